// Writes sent again: each row of the one sender (TransferSession::SendWrite), against the
// simulated reader. A write goes out as often as its row says, after the failures its row counts
// and no others; the reader's flash and version prove what the sends did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader_procedure_helpers.h"
#include "procedure_fixture.h"
#include "update/procedures/transfer_session.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;

// Every write that may go out again, and those that go out once, by its procedure: the row, the
// reader and its controller, the fault on the write and which frames count as its sends.
struct RewriteCase {
    const char* name;
    const RewriteRow* row;  // the engine's row; nullptr: a family's own (its file has it)
    int sends;              // as the row says
    uint16_t readerType;
    ControllerType controller;
    Controller flash;
    uint8_t target;
    const char* fault;
    uint8_t function;  // the write's frames
    int packet;        // of an upload: the packet's number in its upload (0: any frame of `function`)
    int sent;          // how often it went out
    int result;
};

// The packet of every upload: the second one, of several.
constexpr size_t kImageBytes = 1500;
constexpr uint16_t kPacketLength = 512;

const RewriteCase kCases[] = {
    // The update-flash frame: a transfer that failed is sent again, three sends in all.
    {"UpdateFlashLostTwice", &kUpdateFlashRewrite, 3, 45, CONTROLLER_ACC, Controller::Acc, TARGET_ACC,
     "0x0F/acc/flash:noanswer@1x2", FUNCTION_UPDATE_FLASH, 0, 3, 0},
    {"UpdateFlashLostThrice", &kUpdateFlashRewrite, 3, 45, CONTROLLER_ACC, Controller::Acc, TARGET_ACC,
     "0x0F/acc/flash:noanswer@1x3", FUNCTION_UPDATE_FLASH, 0, 3, UPD_ERR_WAIT_FLASH},
    // ... not an answer that says it failed.
    {"UpdateFlashRefused", &kUpdateFlashRewrite, 3, 45, CONTROLLER_ACC, Controller::Acc, TARGET_ACC,
     "0x0F/acc/flash:status:0x84@1x1", FUNCTION_UPDATE_FLASH, 0, 1, UPD_ERR_WAIT_FLASH},
    // A counted packet: the reader drops a number it took already.
    {"CountedPacketLostTwice", &kCountedPacketRewrite, 3, 64, CONTROLLER_BL, Controller::Bootloader,
     TARGET_BL, "0x0F/bl/upload#2:noanswer@1x2", FUNCTION_UPLOAD, 2, 3, 0},
    // Three sends lost: the try fails (the next one installs the image).
    {"CountedPacketLostThrice", &kCountedPacketRewrite, 3, 64, CONTROLLER_BL, Controller::Bootloader,
     TARGET_BL, "0x0F/bl/upload#2:noanswer@1x3", FUNCTION_UPLOAD, 2, 3, 0},
    // A packet without its number goes out once.
    {"PacketWithoutItsNumber", &kSentOnce, 1, 45, CONTROLLER_BL, Controller::Bootloader, TARGET_BL,
     "0x0F/bl/upload#2:noanswer@1x1", FUNCTION_UPLOAD, 2, 1, UPD_ERR_UPLOAD},
    // The bootloaders' delete: again where the line came in step without its answer, three in all;
    // never after a status.
    {"BootloaderDeleteLostTwice", nullptr, 3, 45, CONTROLLER_BL, Controller::Bootloader, TARGET_BL,
     "0x0F/bl/delete:noanswer@1x2", FUNCTION_DELETE, 0, 3, 0},
    {"BootloaderDeleteRefused", nullptr, 3, 45, CONTROLLER_BL, Controller::Bootloader, TARGET_BL,
     "0x0F/bl/delete:status:0x84@1x1", FUNCTION_DELETE, 0, 1, UPD_ERR_DELETE_FLASH},
    // ... nor after a failure that is no lost answer (the connection gone with it).
    {"BootloaderDeleteDropped", nullptr, 3, 45, CONTROLLER_BL, Controller::Bootloader, TARGET_BL,
     "0x0F/bl/delete:drop@1x1", FUNCTION_DELETE, 0, 1, UPD_ERR_DELETE_FLASH},
};

// The sends of the write: its frames in the transfer's first try (a procedure with tries starts
// again at its activate once a try failed) up to the first one the reader answered (a poll goes
// on with the next write of its own).
int Sent(ProcedureRig& rig, const RewriteCase& c) {
    int sent = 0;
    int packet = 0;
    int activates = 0;
    for (const auto& frame : rig.TransferFrames()) {
        if (frame.data.size() < 2 || frame.data[0] != c.target) continue;
        if (frame.data[1] == FUNCTION_ACTIVATE && ++activates > 1) break;
        if (frame.data[1] != c.function) continue;
        if (c.packet != 0) {
            // A packet sent again carries the number of the one before it.
            const uint16_t number =
                frame.data.size() >= 5 ? static_cast<uint16_t>(frame.data[3] << 8 | frame.data[4]) : 0;
            if (number == 0 || number != packet) ++packet;
            if (packet != c.packet) continue;
        }
        ++sent;
        if (frame.status >= 0) break;
    }
    return sent;
}

class WritesSentAgain : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(WritesSentAgain, AsOftenAsTheRowSaysOnTheFailuresItCounts) {
    const RewriteCase& c = GetParam();
    if (c.row != nullptr) {
        ASSERT_EQ(c.row->sends, c.sends) << c.row->families;
    }
    ProcedureRig rig;
    zv::sim::ReaderOptions options = LoaderReader(c.readerType, c.target, kPacketLength);
    options.versions[c.flash] = zv::sim::Version{1, 8, 3};
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    ASSERT_NO_FATAL_FAILURE(rig.AddFault(c.fault));
    const std::vector<uint8_t> image = MakeTestImage(kImageBytes, kNew);
    rig.AddRecord(c.controller, image);
    rig.module.SetImagesPrepared(true);

    EXPECT_EQ(rig.module.ExecuteUpdates(), c.result) << rig.Log();
    EXPECT_EQ(Sent(rig, c), c.sent) << rig.Log();
    // A send the row does not count is told as the one it was, not as one sent again.
    if (c.sent == 1) {
        EXPECT_FALSE(Has(rig.Log(), "sent again")) << rig.Log();
    }
    if (c.result == 0) {
        EXPECT_EQ(rig.Reader().FlashImage(c.flash), image);
        ASSERT_TRUE(InfoOnceUp(rig));
        EXPECT_EQ(rig.Reader().ControllerVersion(c.flash), kNew);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WritesSentAgain, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RewriteCase>& info) { return info.param.name; });

}  // namespace
