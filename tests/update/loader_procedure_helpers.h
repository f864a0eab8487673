#pragma once
// What the tests of the RF-controller and bootloader procedures share: a reader whose target
// announces the longest maximum time-out, the transfer frames of one function, the packet
// numbers of the uploads, and the reader information once the reader is up again.
#include <optional>
#include <vector>

#include "platform/os/message_box.h"
#include "procedure_fixture.h"
#include "update/procedures/transfer_frame.h"

namespace zvupd {

// Type 64 uploads with half the reader's maximum time-out: a slower clock keeps that window
// above a second of real time.
inline constexpr double kHalfTimeoutScale = 0.04;

// A reader of `type` whose transfer target `target` announces 65535 ms (and `packetLength`).
inline zv::sim::ReaderOptions LoaderReader(uint16_t type, uint8_t target,
                                           std::optional<uint16_t> packetLength = std::nullopt) {
    zv::sim::ReaderOptions o;
    o.type = type;
    o.bootMs = 2000;
    zv::sim::fw::TransferSettings s;
    s.maxTimeoutMs = 65535;
    s.packetLength = packetLength;
    o.transfer[target] = s;
    return o;
}

inline std::vector<zv::sim::LoggedCommand> FramesOf(ProcedureRig& rig, uint8_t function) {
    std::vector<zv::sim::LoggedCommand> out;
    for (const auto& f : rig.TransferFrames())
        if (f.data.size() >= 2 && f.data[1] == function) out.push_back(f);
    return out;
}

// The parameter bytes of every upload frame, as numbers.
inline std::vector<uint16_t> UploadNumbers(ProcedureRig& rig) {
    std::vector<uint16_t> numbers;
    for (const auto& f : FramesOf(rig, FUNCTION_UPLOAD))
        if (f.data.size() >= 5) numbers.push_back(static_cast<uint16_t>(f.data[3] << 8 | f.data[4]));
    return numbers;
}

// The reader information through the connected reader, asked until the reader is up again
// (a copy; empty when it never answers).
inline std::optional<ReaderInfo> InfoOnceUp(ProcedureRig& rig) {
    for (int i = 0; i < 30; ++i) {
        if (const ReaderInfo* info = rig.reader.QueryReaderInfo(ZVDM_FRAME_STANDARD)) return *info;
        zv::os::SleepMs(ProgramMsFor(100));
    }
    return std::nullopt;
}

// Four failed tries of the upload: the repeat line with 2, 3 and 4 and no fifth, the give-up
// text and its message box, four activates, no reset, and the port's "Timeout" as it was.
inline void ExpectGaveUpAfterFourTries(ProcedureRig& rig, const zv::os::MessageBoxRecorder& boxes) {
    const std::string progress = rig.Progress();
    for (int n : {2, 3, 4})
        EXPECT_TRUE(Has(progress, "Update will be repeated for " + std::to_string(n) + ". time\n"));
    EXPECT_FALSE(Has(progress, "repeated for 5."));
    EXPECT_TRUE(
        Has(progress, "Update process must be cancelled.\nThe Reader may not work after power-up.\n"));
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_UPLOAD);
    EXPECT_EQ(FramesOf(rig, FUNCTION_ACTIVATE).size(), 4u);
    EXPECT_TRUE(FramesOf(rig, FUNCTION_RESET).empty());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
}

}  // namespace zvupd
