// The RF-controller procedures that go through the reader's flash loader, against the
// simulated reader on the ports each member serves: the whole update (flash and version
// after the reboot), the activate forms, the four tries, the numbered packets sent up to
// three times, the waits after the loader start, the configuration check, cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/message_box.h"
#include "procedure_fixture.h"
#include "update/procedures/procedures.h"
#include "update/procedures/transfer_frame.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;

// The waits of these procedures are 20 or 30 s; at this scale they keep a second of real
// time or more for a reader that has to come back.
constexpr double kScale = 0.05;

zv::sim::ReaderOptions RfcReader(uint16_t type, uint8_t revision = 0) {
    zv::sim::ReaderOptions o;
    o.type = type;
    o.readerRevision = revision;
    o.bootMs = 2000;
    zv::sim::fw::TransferSettings s;
    s.packetLength = 256;
    s.maxTimeoutMs = 65535;
    o.transfer[TARGET_RFC] = s;
    return o;
}

std::vector<zv::sim::LoggedCommand> FramesOf(ProcedureRig& rig, uint8_t function) {
    std::vector<zv::sim::LoggedCommand> frames;
    for (auto& f : rig.TransferFrames())
        if (f.data.size() >= 2 && f.data[1] == function) frames.push_back(f);
    return frames;
}

int CommandsOf(ProcedureRig& rig, uint8_t command) {
    int n = 0;
    for (auto& c : rig.Reader().CommandLog())
        if (c.command == command) ++n;
    return n;
}

Bytes ReportedRfcVersion(ProcedureRig& rig) {
    const ReaderInfo* info = rig.reader.QueryReaderInfo(ZVDM_FRAME_STANDARD);
    if (info == nullptr) return {};
    return {info->RfcInfo[0], info->RfcInfo[1], info->RfcInfo[2]};
}

const char* Name(TransportKind kind) {
    return zv::sim::TransportName(kind);
}

const Bytes kPlainActivate{TARGET_RFC, FUNCTION_ACTIVATE, 0x00, 0x00, 0x00};

TEST(RfcFlashLoader, EveryMemberUpdatesTheReaderOnItsPorts) {
    struct Row {
        UpdateProcedure procedure;
        const char* name;
        uint16_t type;
        uint8_t revision;
        TransportKind port;
        Bytes activate;  // body of the activate frame
        uint16_t firstPacketNumber;
    };
    // Type 86 of revision 1 and the WLAN types send the revision form (the simulated reader
    // reports the type's high byte as its assembly); type 652 numbers its packets.
    const Bytes revision86{TARGET_RFC, FUNCTION_ACTIVATE, 0x01, 0x03, 0x01, 0x00};
    const Bytes revision652{TARGET_RFC, FUNCTION_ACTIVATE, 0x01, 0x03, 0x00, 0x02};
    const Row rows[] = {
        {UpdateRfcType82, "82", 82, 0, TransportKind::Tcp, kPlainActivate, 0},
        {UpdateRfcType82, "82", 84, 0, TransportKind::Usb, kPlainActivate, 0},
        {UpdateRfcType82, "82", 120, 0, TransportKind::Serial, kPlainActivate, 0},
        {UpdateRfcType86, "86", 86, 0, TransportKind::Serial, kPlainActivate, 0},
        {UpdateRfcType86, "86", 86, 0, TransportKind::Usb, kPlainActivate, 0},
        {UpdateRfcType89, "89", 86, 1, TransportKind::Serial, revision86, 0},
        {UpdateRfcType89, "89", 89, 0, TransportKind::Tcp, kPlainActivate, 0},
        {UpdateRfcType89, "89", 111, 0, TransportKind::Usb, kPlainActivate, 0},
        {UpdateRfcType89, "89", 652, 0, TransportKind::Usb, revision652, 1},
        {UpdateRfcType13, "13", 13, 0, TransportKind::Serial, kPlainActivate, 0},
        {UpdateRfcType20, "20", 20, 0, TransportKind::Serial, kPlainActivate, 0},
        {UpdateRfcType20, "20", 20, 0, TransportKind::Usb, kPlainActivate, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("UpdateRfcType") + row.name + " on type " + std::to_string(row.type) +
                     " over " + Name(row.port));
        ProcedureRig rig(kScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, RfcReader(row.type, row.revision)));
        const auto image = MakeTestImage(600, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);

        EXPECT_EQ(row.procedure(&rig.module), 0);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_EQ(rig.module.failed, 0);
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
        EXPECT_EQ(ReportedRfcVersion(rig), (Bytes{kNew.major, kNew.minor, kNew.patch}));

        EXPECT_EQ(CommandsOf(rig, 0x55), 1);
        const auto activates = FramesOf(rig, FUNCTION_ACTIVATE);
        ASSERT_EQ(activates.size(), 1u);
        EXPECT_EQ(activates[0].data, row.activate);
        // 600 bytes in packets of 256: 256, 256, 88, the more-flag on all but the last.
        const auto uploads = FramesOf(rig, FUNCTION_UPLOAD);
        ASSERT_EQ(uploads.size(), 3u);
        for (size_t i = 0; i < uploads.size(); ++i) {
            EXPECT_EQ(uploads[i].data.size() - 5, i < 2 ? 256u : 88u);
            EXPECT_EQ(uploads[i].data[2], i < 2 ? 0x80 : 0x00);
            const uint16_t number = row.firstPacketNumber == 0 ? 0 : static_cast<uint16_t>(i + 1);
            EXPECT_EQ(uploads[i].data[3] << 8 | uploads[i].data[4], number);
        }
        EXPECT_EQ(rig.module.totalPackets, 3);
        EXPECT_EQ(FramesOf(rig, FUNCTION_RESET).size(), 1u);
        EXPECT_TRUE(Has(rig.Progress(), "reconnected successful\n")) << rig.Progress();
        EXPECT_TRUE(rig.Progress().ends_with("Ready\n")) << rig.Progress();
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

}  // namespace
