// The simulated reader's firmware side: the transfer command 0x0F of the ACC target driven
// frame by frame, what a reboot makes of the flash, the checks a host must pass, the
// faults per function and packet, the dispatch rows and image versions, and the whole
// cycle through the protocol library on each transport, with the serial line's pacing.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/os/time.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"
#include "sim_test_util.h"
#include "simulator/firmware/dispatch.h"
#include "simulator/firmware/image_version.h"
#include "simulator/firmware/transfer.h"
#include "simulator/firmware/transfer_target.h"
#include "simulator/reader_service.h"
#include "simulator/standard_commands.h"
#include "tests/common/real_time.h"

namespace zv::sim::test {
namespace {

using fw::kFlagMorePackets;
using fw::kFnActivate;
using fw::kFnDelete;
using fw::kFnReset;
using fw::kFnUpdateFlash;
using fw::kFnUpload;
using fw::kTargetAcc;

constexpr Version kOld{1, 8, 3};
constexpr Version kNew{2, 1, 0};

std::vector<uint8_t> Body(uint8_t target, uint8_t function, uint8_t flags = 0, uint16_t parameter = 0,
                          const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> b{target, function, flags, static_cast<uint8_t>(parameter >> 8),
                           static_cast<uint8_t>(parameter)};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// One 0x0F exchange: the body in, the answer out (nothing when none came).
using Sender = std::function<std::optional<Answer>(const std::vector<uint8_t>& body)>;

Sender Direct(SimulatedReader& r) {
    return [&r](const std::vector<uint8_t>& body) { return Exchange(r, fw::kCmdFirmwareTransfer, body); };
}

int StatusOf(const std::optional<Answer>& a) {
    return a ? a->status : -1;
}

// Packet length and maximum time-out of an activate answer.
std::pair<int, int> Announced(const Answer& a) {
    if (a.data.size() != 4) return {-1, -1};
    return {a.data[0] << 8 | a.data[1], a.data[2] << 8 | a.data[3]};
}

// The upload as an update procedure makes it: packets of `packet` bytes, the more-flag on
// all but the last. Stops at the first answer that is not OK; returns its status.
int Upload(const Sender& send, const std::vector<uint8_t>& image, size_t packet) {
    for (size_t off = 0; off < image.size(); off += packet) {
        const size_t n = std::min(packet, image.size() - off);
        const uint8_t flags = off + n < image.size() ? kFlagMorePackets : 0;
        const std::vector<uint8_t> data(image.begin() + static_cast<long>(off),
                                        image.begin() + static_cast<long>(off + n));
        const int status = StatusOf(send(Body(kTargetAcc, kFnUpload, flags, 0, data)));
        if (status != 0) return status;
    }
    return 0;
}

struct FlashPoll {
    int busy = 0;
    std::string text;  // the pieces of the 0x94 answers and the final answer's data
    int status = -1;   // of the last answer
};

// Update flash polled until the answer is neither busy nor a text piece (at most `limit` polls).
FlashPoll PollFlash(const Sender& send, int limit = 100) {
    FlashPoll p;
    for (int i = 0; i < limit; ++i) {
        const auto a = send(Body(kTargetAcc, kFnUpdateFlash));
        p.status = StatusOf(a);
        if (a) p.text.append(a->data.begin(), a->data.end());
        if (p.status == kStatusBusy) {
            ++p.busy;
        } else if (p.status != kStatusMoreData) {
            break;
        }
    }
    return p;
}

ReaderOptions AccReader(uint16_t type = 45) {
    ReaderOptions o;
    o.type = type;
    o.versions[Controller::Acc] = kOld;
    o.bootMs = 200;
    fw::TransferSettings s;
    s.packetLength = 4096;
    o.transfer[kTargetAcc] = s;
    return o;
}

std::vector<uint8_t> AccInfo(SimulatedReader& r) {
    auto a = Exchange(r, kCmdReaderInfo, {0x01});
    if (!a || a->status != 0) return {};
    return std::vector<uint8_t>(a->data.begin(), a->data.begin() + 3);
}

template <class Cond>
bool WaitFor(Cond cond, int64_t programMs) {
    os::Deadline d(programMs);
    while (!cond()) {
        if (d.Expired()) return false;
        os::SleepMs(static_cast<uint32_t>(os::ToProgramMs(5) + 1));
    }
    return true;
}

// The reader answers transfer frames for this target byte (other targets may be there too).
bool HasTarget(SimulatedReader& r, uint8_t target) {
    const auto targets = r.TransferTargets();
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

class FirmwareSide : public ::testing::Test {
  protected:
    zvtest::ScopedTimeScale scale_{0.05};
};

// ---------------------------------------------------------------- the ACC cycle, frame by frame

TEST_F(FirmwareSide, AccCycleLeavesTheImageInFlashAndRunsItAfterTheReboot) {
    ReaderOptions o = AccReader();
    // Looked at while it boots: the boot keeps a second of real time.
    o.bootMs = static_cast<uint32_t>(zvtest::ProgramMsFor(zvtest::kPeerRealMs));
    auto r = MakeReader(o);
    const Sender send = Direct(*r);
    EXPECT_TRUE(HasTarget(*r, kTargetAcc));
    EXPECT_EQ(AccInfo(*r), (std::vector<uint8_t>{1, 8, 3}));
    const auto image = fw::MakeTestImage(10000, kNew);

    auto activate = send(Body(kTargetAcc, kFnActivate));
    ASSERT_TRUE(activate);
    EXPECT_EQ(activate->status, 0);
    EXPECT_EQ(Announced(*activate), std::make_pair(4096, 5000));
    EXPECT_EQ(Upload(send, image, 4096), 0);
    const FlashPoll poll = PollFlash(send);
    EXPECT_EQ(poll.status, 0);
    EXPECT_EQ(poll.busy, 3);
    EXPECT_EQ(poll.text, "\nACC flash: 10000 bytes written\r\nACC flash: image check OK\r");
    EXPECT_EQ(r->FlashImage(Controller::Acc), image);
    EXPECT_EQ(AccInfo(*r), (std::vector<uint8_t>{1, 8, 3})) << "the old image runs until the reboot";

    const FrameOutcome reset =
        r->HandleFrame(Request(fw::kCmdFirmwareTransfer, Body(kTargetAcc, kFnReset)), TransportKind::Tcp);
    ASSERT_TRUE(ParseAnswer(reset.reply));
    EXPECT_EQ(ParseAnswer(reset.reply)->status, 0);
    EXPECT_TRUE(reset.reset);
    EXPECT_FALSE(r->IsUp());
    ASSERT_TRUE(zvtest::WaitUntil([&] { return r->IsUp(); }));
    EXPECT_EQ(AccInfo(*r), (std::vector<uint8_t>{2, 1, 0}));
    EXPECT_EQ(r->ControllerVersion(Controller::Acc), kNew);
    EXPECT_EQ(r->FlashImage(Controller::Acc), image);

    // 0x66, activate, 3 packets, 3 busy + 2 texts + done, 0x66, reset, 0x66
    const auto log = r->CommandLog();
    ASSERT_EQ(log.size(), 1u + 1 + 3 + 6 + 1 + 1 + 1u);  // with the three reader-information queries
    EXPECT_EQ(log[1].data, Body(kTargetAcc, kFnActivate));
    // Of a packet the log keeps the first bytes (the header among them) and the length.
    EXPECT_EQ(log[4].dataSize, 5u + 10000 - 2 * 4096);
    EXPECT_EQ(log[4].data.size(), kCommandLogDataDefault);
    EXPECT_EQ(log[4].data[2], 0x00);
    EXPECT_EQ(log[5].status, kStatusBusy);
    EXPECT_EQ(log[8].status, kStatusMoreData);
}

TEST_F(FirmwareSide, PartitionsFollowOneAnotherUntilTheReboot) {
    // Type 94 has an ACC of its own; its image may come in partitions, each with its own
    // activate, upload and update flash, before one reset.
    ReaderOptions o = AccReader(94);
    o.versions.clear();
    auto r = MakeReader(o);
    const Sender send = Direct(*r);
    ASSERT_TRUE(HasTarget(*r, kTargetAcc));
    const auto p1 = fw::MakeTestImage(5000, Version{9, 9, 9}, 1);
    const auto p2 = fw::MakeTestImage(4096, Version{}, 2);
    const auto p5 = fw::MakeTestImage(700, Version{3, 0, 0}, 5);
    std::vector<uint8_t> all;
    for (const auto* p : {&p1, &p2, &p5}) {
        ASSERT_EQ(StatusOf(send(Body(kTargetAcc, kFnActivate))), 0);
        ASSERT_EQ(Upload(send, *p, 1024), 0);
        ASSERT_EQ(PollFlash(send).status, 0);
        all.insert(all.end(), p->begin(), p->end());
    }
    EXPECT_EQ(r->FlashImage(Controller::Acc), all);
    // Without the ACC reset the next reboot (here a CPU reset) starts the new image; the
    // last version text of the image counts.
    EXPECT_EQ(StatusOf(Exchange(*r, kCmdCpuReset)), 0);
    EXPECT_EQ(r->ControllerVersion(Controller::Acc), (Version{3, 0, 0}));
    // After the boot a new transfer replaces the flash.
    ASSERT_TRUE(WaitFor([&] { return r->IsUp(); }, 10000));
    ASSERT_EQ(StatusOf(send(Body(kTargetAcc, kFnActivate))), 0);
    ASSERT_EQ(Upload(send, p2, 4096), 0);
    ASSERT_EQ(PollFlash(send).status, 0);
    EXPECT_EQ(r->FlashImage(Controller::Acc), p2);
}

TEST_F(FirmwareSide, ActivateAnnouncesTheTargetSettings) {
    struct Row {
        std::optional<uint16_t> packet;
        uint16_t timeout;
        int wantPacket;
    };
    for (const Row& row : {Row{std::nullopt, 5000, 32000},  // the largest UpdateAcc takes
                           Row{32001, 100, 32001}, Row{0, 65535, 0}, Row{1024, 1, 1024}}) {
        ReaderOptions o = AccReader();
        o.transfer[kTargetAcc].packetLength = row.packet;
        o.transfer[kTargetAcc].maxTimeoutMs = row.timeout;
        auto r = MakeReader(o);
        auto a = Exchange(*r, fw::kCmdFirmwareTransfer, Body(kTargetAcc, kFnActivate));
        ASSERT_TRUE(a);
        EXPECT_EQ(Announced(*a), std::make_pair(row.wantPacket, static_cast<int>(row.timeout)));
    }
}

TEST_F(FirmwareSide, TextsAndBusyPollsFollowTheSettings) {
    ReaderOptions o = AccReader();
    o.transfer[kTargetAcc].flashBusyPolls = 0;
    o.transfer[kTargetAcc].flashTexts = std::vector<std::string>{"abc\r", "def\n", "\r"};
    o.transfer[kTargetAcc].flashDoneText = "done";
    auto r = MakeReader(o);
    const Sender send = Direct(*r);
    ASSERT_EQ(StatusOf(send(Body(kTargetAcc, kFnActivate))), 0);
    ASSERT_EQ(Upload(send, {1, 2, 3}, 4096), 0);
    const FlashPoll poll = PollFlash(send);
    EXPECT_EQ(poll.busy, 0);
    EXPECT_EQ(poll.text, "abc\rdef\n\rdone");
    EXPECT_EQ(poll.status, 0);
    // A poll repeated after the end (its answer was lost) gets the end again.
    EXPECT_EQ(StatusOf(send(Body(kTargetAcc, kFnUpdateFlash))), 0);
    EXPECT_EQ(r->FlashImage(Controller::Acc), (std::vector<uint8_t>{1, 2, 3}));
}

// ---------------------------------------------------------------- what the reader refuses

TEST_F(FirmwareSide, RefusesFramesAHostMustNotSend) {
    const auto act = Body(kTargetAcc, kFnActivate);
    const std::vector<uint8_t> k1(1024, 0x11);
    const std::vector<uint8_t> k2(2048, 0x22);
    const auto up = [](uint8_t flags, const std::vector<uint8_t>& d, uint16_t param = 0) {
        return Body(kTargetAcc, kFnUpload, flags, param, d);
    };
    struct Step {
        std::vector<uint8_t> body;
        int status;
    };
    struct Row {
        const char* what;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"upload before activate", {{up(0, k1), fw::kStatusTransferError}}},
        {"update flash before the last packet",
         {{act, 0},
          {up(kFlagMorePackets, k1), 0},
          {Body(kTargetAcc, kFnUpdateFlash), fw::kStatusTransferError}}},
        {"upload after the last packet", {{act, 0}, {up(0, k1), 0}, {up(0, k1), fw::kStatusTransferError}}},
        {"packet above the announced length",
         {{act, 0}, {up(0, std::vector<uint8_t>(4097)), kStatusLengthError}}},
        {"empty packet", {{act, 0}, {up(0, {}), kStatusLengthError}}},
        {"shorter packet with the more-flag",
         {{act, 0}, {up(kFlagMorePackets, k2), 0}, {up(kFlagMorePackets, k1), kStatusLengthError}}},
        {"last packet longer than the first",
         {{act, 0}, {up(kFlagMorePackets, k1), 0}, {up(0, k2), kStatusLengthError}}},
        {"packet number where the ACC wants 00 00", {{act, 0}, {up(0, k1, 1), fw::kStatusTransferError}}},
        {"unknown flags", {{act, 0}, {up(0x40, k1), fw::kStatusTransferError}}},
        {"activate in the revision form",
         {{Body(kTargetAcc, kFnActivate, 0x01, 0x0300, {0x00}), kStatusParameterRange}}},
        {"activate without parameter bytes", {{{kTargetAcc, kFnActivate}, kStatusParameterRange}}},
        {"a controller the reader lacks", {{Body(fw::kTargetFpga, kFnActivate), kStatusParameterRange}}},
        {"no such target", {{Body(0x07, kFnActivate), kStatusParameterRange}}},
        {"a function the ACC does not know",
         {{act, 0}, {Body(kTargetAcc, fw::kFnStartUpdate), kStatusParameterRange}}},
        {"body without a function", {{{kTargetAcc}, kStatusLengthError}}},
        {"upload with half a header", {{act, 0}, {{kTargetAcc, kFnUpload, 0x00}, kStatusLengthError}}},
        {"delete after the upload began",
         {{act, 0}, {up(kFlagMorePackets, k1), 0}, {Body(kTargetAcc, kFnDelete), fw::kStatusTransferError}}},
        {"upload beyond the flash",
         {{act, 0}, {up(kFlagMorePackets, k2), 0}, {up(0, k2), kStatusLengthError}}},
        {"a reset ends the upload",
         {{act, 0}, {up(kFlagMorePackets, k1), 0}, {Body(kTargetAcc, kFnReset), 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReaderOptions o = AccReader();
        o.transfer[kTargetAcc].flashCapacity = 3000;
        auto r = MakeReader(o);
        for (size_t i = 0; i < row.steps.size(); ++i)
            EXPECT_EQ(StatusOf(Direct(*r)(row.steps[i].body)), row.steps[i].status) << "step " << i;
        EXPECT_TRUE(r->FlashImage(Controller::Acc).empty());
    }
}

// What a reader knows is not meant for it: an activate that names another reader's revision or
// assembly (or the revision form where the reader has neither, or the plain frame where it has
// one), flags or parameter bytes on a frame that carries none, an XMODEM transfer without a
// block, the same partition twice before the reboot. Each is refused, and the controller keeps
// the flash it had and the firmware it runs.
TEST_F(FirmwareSide, RefusesWhatIsNotForThisReader) {
    constexpr uint8_t kStartLoader = 0x55;
    constexpr uint8_t kRaw = 0;  // bytes on the line of the bootloader terminal
    constexpr uint8_t kEot = 0x04, kNak = 0x15;
    struct Sent {
        uint8_t command;
        std::vector<uint8_t> bytes;
        int answer;  // the status; for bytes on the terminal's line, its first answer byte
    };
    struct Row {
        const char* what;
        ReaderOptions reader;
        Controller controller;
        std::vector<Sent> sent;
        std::vector<uint8_t> flash;  // what the controller's flash holds afterwards
    };
    const auto held = fw::MakeTestImage(600, kOld, 9);  // the flash before, at the old version
    const auto image = fw::MakeTestImage(600, kNew, 1);
    const auto part1 = fw::MakeTestImage(300, kNew, 1);
    const auto part2 = fw::MakeTestImage(300, kNew, 2);
    std::vector<uint8_t> bothParts = part1;
    bothParts.insert(bothParts.end(), part2.begin(), part2.end());
    const auto reader = [&](uint16_t type, Controller c, uint8_t revision = 0, Version running = kOld) {
        ReaderOptions o;
        o.type = type;
        o.bootMs = 200;
        o.readerRevision = revision;
        o.versions[c] = running;
        o.flash[c] = held;
        fw::TransferSettings s;
        s.packetLength = 1024;
        s.flashBusyPolls = 0;
        s.flashTexts = std::vector<std::string>{};
        for (uint8_t target : {fw::kTargetAcc, fw::kTargetRfc, fw::kTargetBootloader, fw::kTargetWlanKermit})
            o.transfer[target] = s;
        return o;
    };
    const auto transfer = [](uint8_t target, uint8_t function, uint8_t flags = 0, uint16_t parameter = 0,
                             const std::vector<uint8_t>& data = {}, int answer = 0) {
        return Sent{fw::kCmdFirmwareTransfer, Body(target, function, flags, parameter, data), answer};
    };
    const auto revisionForm = [&](uint8_t target, uint8_t rr, uint8_t aa, int answer) {
        return transfer(target, kFnActivate, 0x01, static_cast<uint16_t>(0x0300 | rr), {aa}, answer);
    };
    const auto plain = [&](uint8_t target, int answer) {
        return transfer(target, kFnActivate, 0, 0, {}, answer);
    };
    const auto partition = [&](const std::vector<uint8_t>& p, int flashAnswer) {
        return std::vector<Sent>{plain(kTargetAcc, 0), transfer(kTargetAcc, kFnUpload, 0, 0, p),
                                 transfer(kTargetAcc, kFnUpdateFlash, 0, 0, {}, flashAnswer)};
    };
    const auto join = [](std::initializer_list<std::vector<Sent>> parts) {
        std::vector<Sent> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Sent startLoader{kStartLoader, {}, 0};
    const uint8_t bl = fw::kTargetBootloader, rfc = fw::kTargetRfc;
    const int refused = kStatusParameterRange;

    const Row rows[] = {
        {"bootloader of type 45 in the revision form, 00/00 and FF/FF",
         reader(45, Controller::Bootloader),
         Controller::Bootloader,
         {revisionForm(bl, 0x00, 0x00, refused), revisionForm(bl, 0xFF, 0xFF, refused)},
         held},
        {"bootloader of type 64 of revision 1: the plain frame, the bytes swapped, then its own",
         reader(64, Controller::Bootloader, 1),
         Controller::Bootloader,
         {plain(bl, refused), revisionForm(bl, 0x00, 0x01, refused), revisionForm(bl, 0x01, 0x00, 0)},
         held},
        {"RF controller of type 54 in the revision form",
         reader(54, Controller::Rfc),
         Controller::Rfc,
         {startLoader, revisionForm(rfc, 0x00, 0x00, refused), revisionForm(rfc, 0xFF, 0xFF, refused)},
         held},
        {"RF controller of type 77 with firmware 2.9: the revision its hardware type names",
         reader(77, Controller::Rfc, 0, Version{2, 9, 1}),
         Controller::Rfc,
         {startLoader, plain(rfc, refused), revisionForm(rfc, 0x01, 0x00, 0)},
         held},
        {"RF controller of type 351 (assembly 1): the plain frame, the bytes swapped, then its own",
         reader(351, Controller::Rfc),
         Controller::Rfc,
         {startLoader, plain(rfc, refused), revisionForm(rfc, 0x01, 0x00, refused),
          revisionForm(rfc, 0x00, 0x01, 0)},
         held},
        {"RF controller of type 64 in the revision form, FF/FF",
         reader(64, Controller::Rfc),
         Controller::Rfc,
         {startLoader, revisionForm(rfc, 0xFF, 0xFF, refused)},
         held},
        {"update flash with the upload's flags or a parameter",
         reader(45, Controller::Acc),
         Controller::Acc,
         {plain(kTargetAcc, 0), transfer(kTargetAcc, kFnUpload, 0, 0, image),
          transfer(kTargetAcc, kFnUpdateFlash, kFlagMorePackets, 0, {}, refused),
          transfer(kTargetAcc, kFnUpdateFlash, 0, 0x1234, {}, refused)},
         held},
        {"delete of the Kermit-fed WLAN module with a parameter: nothing erased",
         reader(140, Controller::Wlan),
         Controller::Wlan,
         {plain(fw::kTargetWlanKermit, 0),
          transfer(fw::kTargetWlanKermit, kFnDelete, 0, 0x0001, {}, refused)},
         held},
        {"reset with the upload's flags or a parameter: no reboot into the new image",
         reader(45, Controller::Acc), Controller::Acc,
         join({partition(image, 0),
               {transfer(kTargetAcc, kFnReset, kFlagMorePackets, 0, {}, refused),
                transfer(kTargetAcc, kFnReset, 0, 0x1234, {}, refused)}}),
         image},
        // FLASHALL has erased the flash; no block came, so nothing is programmed into it.
        {"XMODEM: EOT right after FLASHALL",
         reader(80, Controller::Rfc),
         Controller::Rfc,
         {startLoader,
          {kRaw, {'\r'}, '\r'},
          {kRaw, {'F', 'L', 'A', 'S', 'H', 'A', 'L', 'L', '\r'}, 'F'},
          {kRaw, {kEot}, kNak}},
         {}},
        {"the same partition twice before the reboot", reader(94, Controller::Acc), Controller::Acc,
         join({partition(part1, 0), partition(part2, 0), partition(part2, fw::kStatusTransferError)}),
         bothParts},
        // (Where the first part comes again the host has started its update over: it replaces.)
        {"the first partition again", reader(94, Controller::Acc), Controller::Acc,
         join({partition(part1, 0), partition(part2, 0), partition(part1, 0)}), part1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto r = MakeReader(row.reader);
        ASSERT_TRUE(r);
        for (size_t i = 0; i < row.sent.size(); ++i) {
            const Sent& sent = row.sent[i];
            int answer = -1;
            if (sent.command == kRaw) {
                const auto out = r->HandleRawBytes(sent.bytes.data(), sent.bytes.size());
                if (!out.empty()) answer = out[0];
            } else {
                // Type 80 hears only the standard frame; the transfer needs the advanced one.
                const auto kind = sent.command == fw::kCmdFirmwareTransfer ? wire::FrameKind::Advanced
                                                                           : wire::FrameKind::Standard;
                answer = StatusOf(Exchange(*r, sent.command, sent.bytes, kind));
            }
            EXPECT_EQ(answer, sent.answer) << "step " << i;
            ASSERT_TRUE(zvtest::WaitUntil([&] { return r->IsUp(); }));
        }
        EXPECT_EQ(r->FlashImage(row.controller), row.flash);
        EXPECT_EQ(r->ControllerVersion(row.controller), row.reader.versions.at(row.controller));
    }
}

TEST_F(FirmwareSide, DeleteErasesTheFlash) {
    auto r = MakeReader(AccReader());
    const Sender send = Direct(*r);
    ASSERT_EQ(StatusOf(send(Body(kTargetAcc, kFnActivate))), 0);
    ASSERT_EQ(Upload(send, {7, 7, 7}, 4096), 0);
    ASSERT_EQ(PollFlash(send).status, 0);
    ASSERT_EQ(StatusOf(send(Body(kTargetAcc, kFnActivate))), 0);
    EXPECT_EQ(StatusOf(send(Body(kTargetAcc, kFnDelete))), 0);
    EXPECT_TRUE(r->FlashImage(Controller::Acc).empty());
    // A controller with an empty flash keeps reporting its last version.
    EXPECT_EQ(StatusOf(Exchange(*r, kCmdCpuReset)), 0);
    EXPECT_EQ(r->ControllerVersion(Controller::Acc), kOld);
}

// ---------------------------------------------------------------- faults per function and packet

TEST_F(FirmwareSide, FaultsPickOneFunctionOrPacket) {
    const auto image = fw::MakeTestImage(3 * 1024 + 10, kNew);
    struct Row {
        const char* rule;
        // what the host sees of each packet and of the flash polls, and what the reader holds after
        std::function<void(SimulatedReader&, const Sender&)> check;
    };
    const Row rows[] = {
        {"0x0F/acc/upload#2:noanswer",
         [&](SimulatedReader& r, const Sender& send) {
             EXPECT_EQ(Upload(send, image, 1024), -1);
             // The lost packet was not kept: the same packet again goes on where it stopped.
             const std::vector<uint8_t> second(image.begin() + 1024, image.begin() + 2048);
             EXPECT_EQ(StatusOf(send(Body(kTargetAcc, kFnUpload, kFlagMorePackets, 0, second))), 0);
             EXPECT_EQ(r.CommandLog().back().status, 0);
         }},
        {"0x0F/2/3#3:badcheck",
         [&](SimulatedReader&, const Sender& send) {
             EXPECT_EQ(Upload(send, image, 1024), -1);  // the answer does not parse
             // ... but the packet was taken: the fourth follows.
             const std::vector<uint8_t> last(image.begin() + 3072, image.end());
             EXPECT_EQ(StatusOf(send(Body(kTargetAcc, kFnUpload, 0, 0, last))), 0);
             EXPECT_EQ(PollFlash(send).status, 0);
         }},
        {"0x0F/acc/flash:status:0x84@2",
         [&](SimulatedReader&, const Sender& send) {
             EXPECT_EQ(Upload(send, image, 1024), 0);
             const FlashPoll p = PollFlash(send);
             EXPECT_EQ(p.busy, 1);
             EXPECT_EQ(p.status, 0x84);
         }},
        {"0x0F/acc/flash:busy@1x0",
         [&](SimulatedReader& r, const Sender& send) {
             EXPECT_EQ(Upload(send, image, 1024), 0);
             const FlashPoll p = PollFlash(send, 200);
             EXPECT_EQ(p.busy, 200);
             EXPECT_TRUE(r.FlashImage(Controller::Acc).empty());
         }},
        {"0x0F/acc/upload#4:drop",
         [&](SimulatedReader& r, const Sender&) {
             for (size_t i = 0; i < 3; ++i) {
                 const std::vector<uint8_t> d(image.begin() + 1024 * i, image.begin() + 1024 * (i + 1));
                 EXPECT_EQ(StatusOf(Direct(r)(Body(kTargetAcc, kFnUpload, kFlagMorePackets, 0, d))), 0);
             }
             const std::vector<uint8_t> last(image.begin() + 3072, image.end());
             const FrameOutcome out =
                 r.HandleFrame(Request(fw::kCmdFirmwareTransfer, Body(kTargetAcc, kFnUpload, 0, 0, last)),
                               TransportKind::Tcp);
             EXPECT_TRUE(out.dropConnection);
             EXPECT_TRUE(out.reply.empty());
         }},
        {"0x0F/acc/upload:status:0x17@2",
         [&](SimulatedReader&, const Sender& send) { EXPECT_EQ(Upload(send, image, 1024), 0x17); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        std::string error;
        const auto rule = ParseFaultRule(row.rule, &error);
        ASSERT_TRUE(rule) << error;
        auto r = MakeReader(AccReader());
        r->AddFault(*rule);
        ASSERT_EQ(StatusOf(Direct(*r)(Body(kTargetAcc, kFnActivate))), 0);
        row.check(*r, Direct(*r));
    }
}

TEST_F(FirmwareSide, AResetThatNeverComesBack) {
    for (const char* rule : {"0x0F/acc/reset:never", "0x0F/acc/reset:gone"}) {
        SCOPED_TRACE(rule);
        auto r = MakeReader(AccReader());
        r->AddFault(*ParseFaultRule(rule, nullptr));
        const Sender send = Direct(*r);
        ASSERT_EQ(StatusOf(send(Body(kTargetAcc, kFnActivate))), 0);
        ASSERT_EQ(Upload(send, fw::MakeTestImage(2000, kNew), 4096), 0);
        ASSERT_EQ(PollFlash(send).status, 0);
        const FrameOutcome out =
            r->HandleFrame(Request(fw::kCmdFirmwareTransfer, Body(kTargetAcc, kFnReset)), TransportKind::Tcp);
        const bool gone = std::string(rule).ends_with("gone");
        EXPECT_EQ(!out.reply.empty(), gone) << "gone answers first, never does not";
        EXPECT_EQ(out.reset, gone);
        os::SleepMs(2000);  // ten boot times
        EXPECT_FALSE(r->IsUp());
        EXPECT_EQ(r->ControllerVersion(Controller::Acc), kOld);
    }
}

// An upload's present room is drawn from the process's budget while its session holds it, and
// given back when the session ends, however it is handed on.
TEST(UploadRoom, PresentRoomIsGivenBackWithItsSession) {
    const size_t before = fw::UploadRoom::PresentInProcess();
    {
        std::vector<uint8_t> image, next;
        fw::UploadRoom room;
        room.Take(image, 2u << 20, 2u << 20);
        if (room.Present() == 0) GTEST_SKIP() << "this kernel makes no pages present on request";
        EXPECT_GE(image.capacity(), 2u << 20);
        EXPECT_EQ(fw::UploadRoom::PresentInProcess(), before + room.Present());
        fw::UploadRoom moved = std::move(room);
        EXPECT_EQ(room.Present(), 0u);
        EXPECT_EQ(fw::UploadRoom::PresentInProcess(), before + moved.Present());
        moved.Take(next, 1u << 20, 1u << 20);  // a new activate: the old room goes back first
        EXPECT_LE(moved.Present(), 1u << 20);
        EXPECT_EQ(fw::UploadRoom::PresentInProcess(), before + moved.Present());
        room = std::move(moved);
        EXPECT_EQ(fw::UploadRoom::PresentInProcess(), before + room.Present());
    }
    EXPECT_EQ(fw::UploadRoom::PresentInProcess(), before);
}

// The room is made present in steps ahead of the packets: at the activate only the first step
// is drawn on the budget, the next before the packet that would pass it, and the pages asked
// for are there before they are written.
TEST(UploadRoom, PagesComeInStepsAheadOfThePackets) {
    constexpr size_t kStep = 2u << 20;
    const size_t before = fw::UploadRoom::PresentInProcess();
    std::vector<uint8_t> image;
    fw::UploadRoom room;
    room.Take(image, 5 * kStep, kStep);
    if (room.Present() == 0) GTEST_SKIP() << "this kernel makes no pages present on request";
    EXPECT_GE(image.capacity(), 5 * kStep);
    EXPECT_LE(room.Present(), kStep);
    const size_t first = room.Present();
    room.KeepAhead(image, kStep / 2);  // within the first step: nothing more
    EXPECT_EQ(room.Present(), first);
    room.KeepAhead(image, kStep + 1);  // passes it: one step more
    EXPECT_GT(room.Present(), first);
    EXPECT_LE(room.Present(), 2 * kStep);
    EXPECT_EQ(fw::UploadRoom::PresentInProcess(), before + room.Present());
    // The pages of both steps, the page between them included, are present.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(image.data()) + page - 1) & ~(page - 1);
    std::vector<unsigned char> resident(room.Present() / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), resident.size() * page, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; }), 0);
    room.KeepAhead(image, 10 * kStep);  // past the capacity: up to its end, no further
    EXPECT_LE(room.Present(), image.capacity());
}

TEST(FaultRules, SelectorsOfTheFirmwareTransfer) {
    struct Row {
        const char* text;
        int command, target, function;
        uint32_t packet, first, times;
        FaultKind kind;
    };
    for (const Row& row : {
             Row{"0x0F/acc/upload#3:noanswer", 0x0F, 2, 3, 3, 1, 1, FaultKind::NoAnswer},
             Row{"0x0F/0x03/5:busy@1x0", 0x0F, 3, 5, 0, 1, 0, FaultKind::Busy},
             Row{"0x0F/*/reset:gone", 0x0F, -1, 4, 0, 1, 1, FaultKind::Gone},
             Row{"0x0F/wlan-kermit:drop@2", 0x0F, 8, -1, 0, 2, 1, FaultKind::DropConnection},
             Row{"15#2:badcheck", 0x0F, -1, -1, 2, 1, 1, FaultKind::BadCheck},
             Row{"0x66:status:0x84", 0x66, -1, -1, 0, 1, 1, FaultKind::Status},
         }) {
        SCOPED_TRACE(row.text);
        std::string error;
        const auto r = ParseFaultRule(row.text, &error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(r->command, row.command);
        EXPECT_EQ(r->target, row.target);
        EXPECT_EQ(r->function, row.function);
        EXPECT_EQ(r->packet, row.packet);
        EXPECT_EQ(r->firstCall, row.first);
        EXPECT_EQ(r->times, row.times);
        EXPECT_EQ(r->kind, row.kind);
    }
    for (const char* bad :
         {"0x66/acc:noanswer", "0x0F/xyz:noanswer", "0x0F/acc/jump:noanswer", "0x0F/acc/upload#0:noanswer",
          "0x0F/acc/upload/1:noanswer", "0x52#2:noanswer", "0x0F/acc:gone:1"}) {
        std::string error;
        EXPECT_FALSE(ParseFaultRule(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // The packet selector counts from the activate, the call count among the selected calls.
    FaultRule rule = *ParseFaultRule("0x0F/acc/upload#2:noanswer@2", nullptr);
    EXPECT_FALSE(rule.Selects(FaultSubject{0x0F, 2, 3, 1}));
    EXPECT_TRUE(rule.Selects(FaultSubject{0x0F, 2, 3, 2}));
    EXPECT_FALSE(rule.Selects(FaultSubject{0x0F, 3, 3, 2}));
    EXPECT_FALSE(rule.FiresOn(1));
    EXPECT_TRUE(rule.FiresOn(2));
}

// ---------------------------------------------------------------- dispatch rows, versions, line time

TEST(FirmwareDispatch, RowsNameTheProceduresOfAReaderType) {
    using P = fw::Procedure;
    struct Row {
        uint16_t type;
        uint8_t revision;
        std::vector<P> procedures;
    };
    for (const Row& row : {
             Row{84, 0, {P::Acc, P::KeyboardController, P::RfcType82, P::ModuleBank, P::BlType84}},
             Row{44,
                 0,
                 {P::AccSingleImage, P::AccPartitions, P::RfcFpga, P::RfcXmodem, P::ModuleBank,
                  P::GpcType44}},
             Row{43,
                 0,
                 {P::Acc, P::Fpga, P::RfcType43, P::ModuleBank, P::BlType43, P::GpcType43, P::LedController}},
             Row{86, 0, {P::Acc, P::RfcType86, P::ModuleBank}},
             Row{86, 1, {P::Acc, P::RfcType89, P::ModuleBank, P::BlType89}},
             Row{86, 2, {P::Acc, P::ModuleBank}},
             Row{396, 0, {P::Acc, P::RfcType89, P::ModuleBank, P::BlType89, P::WlanKermit, P::BarcodeEngine}},
             Row{64, 0, {P::Acc, P::RfcType64, P::ModuleBank, P::BlType64, P::WlanType64}},
             Row{130, 0, {P::Acc, P::RfcBanks, P::ModuleBank, P::UpcController}},
             Row{11, 0, {P::Acc, P::RfcXmodem, P::ModuleBank}},
         }) {
        EXPECT_EQ(fw::DispatchRow(row.type, row.revision), row.procedures)
            << row.type << "/" << int(row.revision);
    }
    EXPECT_STREQ(fw::InfoOf(P::RfcType43).name, "UpdateRfcType43");
    EXPECT_EQ(fw::InfoOf(P::RfcType43).packetLimit, 528);
    EXPECT_EQ(fw::InfoOf(P::BarcodeEngine).target, fw::kTargetBarcode);
}

TEST(FirmwareDispatch, OnlyReadersWithAnAccHaveTheAccTarget) {
    EXPECT_TRUE(HasTarget(*MakeReader(Opts(44)), kTargetAcc));
    // Type 44 also opens and closes the update of the people counter on its bus.
    EXPECT_TRUE(HasTarget(*MakeReader(Opts(44)), fw::kTargetGpc));
    auto plain = MakeReader(Opts(84));
    EXPECT_FALSE(HasTarget(*plain, kTargetAcc));
    EXPECT_EQ(Exchange(*plain, kCmdReaderInfo, {0x01})->status, kStatusUnknownMode);
    // An ACC given in the options brings the target and reader-information mode 0x01.
    auto equipped = MakeReader(AccReader(84));
    EXPECT_TRUE(HasTarget(*equipped, kTargetAcc));
    EXPECT_EQ(AccInfo(*equipped), (std::vector<uint8_t>{1, 8, 3}));
}

TEST(FirmwareImages, VersionTextInTheImage) {
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    struct Row {
        std::string image;
        std::optional<Version> version;
    };
    for (const Row& row : {
             Row{std::string("\x01\x02ZVFW-VERSION=2.10.3\0tail", 25), Version{2, 10, 3}},
             Row{"ZVFW-VERSION=1.0.0 ZVFW-VERSION=1.2.3", Version{1, 2, 3}},  // the last counts
             Row{"ZVFW-VERSION=1.2.3 ZVFW-VERSION=9.9", Version{1, 2, 3}},    // a broken one does not
             Row{"ZVFW-VERSION=256.0.0", std::nullopt},
             Row{"ZVFW-VERSION=1.2.3.4", std::nullopt},
             Row{"ZVFW-VERSION=1.2.", std::nullopt},
             Row{"ZVFW-VERSION=", std::nullopt},
             Row{"no version here", std::nullopt},
         }) {
        EXPECT_EQ(fw::FindImageVersion(bytes(row.image)), row.version) << row.image;
    }
    const auto image = fw::MakeTestImage(1000, Version{3, 0, 1}, 7);
    EXPECT_EQ(image.size(), 1000u);
    EXPECT_EQ(fw::FindImageVersion(image), (Version{3, 0, 1}));
    EXPECT_EQ(image, fw::MakeTestImage(1000, Version{3, 0, 1}, 7));
    EXPECT_NE(image, fw::MakeTestImage(1000, Version{3, 0, 1}, 8));
    EXPECT_EQ(fw::FindImageVersion(fw::MakeTestImage(10, Version{3, 0, 1})), std::nullopt);
}

TEST(LinePacing, LineTimeOfARequestAndItsAnswer) {
    // 10 bits a byte, rounded up to the microsecond, plus the turnaround
    EXPECT_EQ(LineTimeUs(12, 8, 9600, 0), 20834);
    EXPECT_EQ(LineTimeUs(1036, 8, 115200, 1000), 90625 + 1000);
    EXPECT_EQ(LineTimeUs(1036, 8, 921600, 1000), 11329 + 1000);
    EXPECT_EQ(LineTimeUs(5, 5, 0, 500), 500);
}

// ---------------------------------------------------------------- through the protocol library

constexpr uint32_t kUsbId = 0x00A0CC01;

// One reader with an ACC on one transport, reached through the project's protocol library.
class AccOverLibraries : public ::testing::TestWithParam<TransportKind> {
  protected:
    void SetUp() override {
        // Real time: the line's pace and the library's answer windows stay as they are.
        os::SetTimeScale(1.0);
        const auto base = (std::filesystem::temp_directory_path() / "zvsim-fw-XXXXXX").string();
        std::vector<char> t(base.begin(), base.end());
        t.push_back('\0');
        ASSERT_TRUE(mkdtemp(t.data()));
        dir_ = t.data();
    }
    void TearDown() override {
        if (rh_ > 0) ZVRLX_DeleteReader(rh_);
        ClosePort();
        service_.reset();
        std::filesystem::remove_all(dir_);
    }

    void Start(ReaderOptions o, LinePacing pacing = {}) {
        ServiceOptions s;
        s.reader = std::move(o);
        s.linePacing = pacing;
        switch (GetParam()) {
            case TransportKind::Tcp:
                s.tcpPort = 0;
                break;
            case TransportKind::Serial:
                s.pty = true;
                break;
            default:
                s.usbDeviceId = kUsbId;
                s.usbDeviceDir = dir_;
                setenv("ZVUSB_DEVICE_DIR", dir_.c_str(), 1);
                break;
        }
        std::string error;
        service_ = ReaderService::Start(s, &error);
        ASSERT_TRUE(service_) << error;
        if (GetParam() == TransportKind::Serial)
            setenv("ZVCOM_PORTS", ("7=" + service_->PtyPath()).c_str(), 1);
        ASSERT_EQ(OpenPort(), 0);
        rh_ = ZVRLX_NewReader(port_);
        ASSERT_GT(rh_, 0);
        ASSERT_EQ(ZVRLX_SetReaderPara(rh_, "FrameSupport", "ADVANCED"), 0);
        ASSERT_EQ(ZVRLX_SetReaderPara(rh_, "Timeout", "5000"), 0);
    }
    int OpenPort() {
        switch (GetParam()) {
            case TransportKind::Tcp:
                port_ = ZVTCP_Connect("127.0.0.1", service_->TcpPort());
                break;
            case TransportKind::Serial:
                port_ = ZVCOM_OpenPort("7");
                if (port_ > 0) {
                    ZVCOM_SetPortPara(port_, "Baud", std::to_string(Reader().Options().baud).c_str());
                    ZVCOM_SetPortPara(port_, "Frame", Reader().Options().charFrame.c_str());
                }
                break;
            default:
                port_ = ZVUSB_OpenDevice(kUsbId);
                break;
        }
        return port_ > 0 ? 0 : port_;
    }
    void ClosePort() {
        if (port_ <= 0) return;
        if (GetParam() == TransportKind::Tcp) ZVTCP_DisConnect(port_);
        if (GetParam() == TransportKind::Serial) ZVCOM_ClosePort(port_);
        if (GetParam() == TransportKind::Usb) ZVUSB_CloseDevice(port_);
        port_ = 0;
    }
    // After the reboot, as the update procedures find the reader again: a new connection
    // on TCP and USB (whose device is gone until the reader has booted), the baud probe on
    // the serial line.
    bool Reconnect() {
        if (GetParam() == TransportKind::Serial) {
            ZVRLX_SetReaderPara(rh_, "Timeout", "1000");  // as the procedures' serial search
            return WaitFor([&] { return ZVRLX_0x52_GetBaud(rh_, 0xFF) == 0; }, 20000);
        }
        ClosePort();
        if (!WaitFor([&] { return OpenPort() == 0; }, 20000)) return false;
        return ZVRLX_SetReaderPara(rh_, "PortHnd", std::to_string(port_).c_str()) == 0;
    }
    // The frame as an update procedure hands it over: without its check, which the library adds.
    Sender Library() {
        return [this](const std::vector<uint8_t>& body) -> std::optional<Answer> {
            const auto frame =
                wire::BuildFrame(wire::FrameKind::Advanced, 0xFF, fw::kCmdFirmwareTransfer, body);
            std::vector<uint8_t> reply(4100);
            const int n = ZVRLX_SendTransparent(rh_, frame.data(), static_cast<int>(frame.size()) - 2,
                                                reply.data(), static_cast<int>(reply.size()), 1, 0);
            if (n <= 0) return std::nullopt;
            reply.resize(static_cast<size_t>(n));
            return ParseAnswer(reply);
        };
    }
    std::vector<uint8_t> AccVersion() {
        uint8_t buf[64];
        int n = 0;
        if (ZVRLX_0x66_ReaderInfo(rh_, 0xFF, 0x01, buf, sizeof buf, &n) != 0 || n < 3) return {};
        return std::vector<uint8_t>(buf, buf + 3);
    }
    SimulatedReader& Reader() { return service_->Reader(); }

    std::string dir_;
    std::unique_ptr<ReaderService> service_;
    int port_ = 0;
    int rh_ = 0;
};

TEST_P(AccOverLibraries, UpdateEndsWithTheImageInFlashAndTheNewVersion) {
    ReaderOptions o = AccReader(45);
    o.baud = 921600;
    o.bootMs = 300;
    Start(o);
    const auto image = fw::MakeTestImage(40000, kNew);
    const Sender send = Library();
    EXPECT_EQ(AccVersion(), (std::vector<uint8_t>{1, 8, 3}));
    auto activate = send(Body(kTargetAcc, kFnActivate));
    ASSERT_TRUE(activate);
    ASSERT_EQ(activate->status, 0);
    // The serial cap of the update procedures: 1024 on a serial port, the reader's length elsewhere.
    const size_t packet = GetParam() == TransportKind::Serial ? 1024 : Announced(*activate).first;

    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Upload(send, image, packet), 0);
    const auto upload = std::chrono::steady_clock::now() - t0;
    const FlashPoll poll = PollFlash(send);
    EXPECT_EQ(poll.status, 0);
    EXPECT_EQ(poll.busy, 3);
    EXPECT_EQ(StatusOf(send(Body(kTargetAcc, kFnReset))), 0);
    ASSERT_TRUE(Reconnect());
    EXPECT_EQ(Reader().FlashImage(Controller::Acc), image);
    EXPECT_EQ(AccVersion(), (std::vector<uint8_t>{2, 1, 0}));

    if (GetParam() == TransportKind::Serial) {
        // Stop and wait at 921600 baud: no packet can come back before the line carried it.
        int64_t lineUs = 0;
        for (size_t off = 0; off < image.size(); off += packet)
            lineUs +=
                LineTimeUs(12 + std::min(packet, image.size() - off), 8, 921600, LinePacing{}.turnaroundUs);
        const auto tookUs = std::chrono::duration_cast<std::chrono::microseconds>(upload).count();
        EXPECT_GE(tookUs, lineUs);
        std::printf("[ line    ] %zu bytes in %zu-byte packets: %.1f ms, line %.1f ms (%.0f%%)\n",
                    image.size(), packet, tookUs / 1000.0, lineUs / 1000.0,
                    100.0 * static_cast<double>(lineUs) / tookUs);
    }
}

TEST_P(AccOverLibraries, FlashBusyForEverLeavesTheOldFirmware) {
    ReaderOptions o = AccReader(45);
    o.baud = 921600;
    Start(o);
    Reader().AddFault(*ParseFaultRule("0x0F/acc/flash:busy@1x0", nullptr));
    const Sender send = Library();
    ASSERT_EQ(StatusOf(send(Body(kTargetAcc, kFnActivate))), 0);
    ASSERT_EQ(Upload(send, fw::MakeTestImage(3000, kNew), 1024), 0);
    EXPECT_EQ(PollFlash(send, 20).busy, 20);
    EXPECT_TRUE(Reader().FlashImage(Controller::Acc).empty());
    EXPECT_EQ(AccVersion(), (std::vector<uint8_t>{1, 8, 3}));
}

INSTANTIATE_TEST_SUITE_P(Transports, AccOverLibraries,
                         ::testing::Values(TransportKind::Tcp, TransportKind::Serial, TransportKind::Usb),
                         [](const auto& info) { return std::string(TransportName(info.param)); });

// Without pacing the same serial upload goes as fast as the pseudo-terminal carries it.
class SerialPacing : public AccOverLibraries {};

TEST_P(SerialPacing, CanBeSwitchedOff) {
    ReaderOptions o = AccReader(45);
    o.baud = 9600;
    Start(o, LinePacing{false, 0});
    const auto image = fw::MakeTestImage(8192, kNew);
    const Sender send = Library();
    ASSERT_EQ(StatusOf(send(Body(kTargetAcc, kFnActivate))), 0);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Upload(send, image, 1024), 0);
    const auto tookUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    int64_t lineUs = 0;
    for (int i = 0; i < 8; ++i) lineUs += LineTimeUs(12 + 1024, 8, 9600, 0);
    // Measured, not asserted: a loaded machine may take any time.
    std::printf("[ line    ] unpaced: %.1f ms where a 9600-baud line needs %.1f ms\n", tookUs / 1000.0,
                lineUs / 1000.0);
    EXPECT_EQ(PollFlash(send).status, 0);
    EXPECT_EQ(Reader().FlashImage(Controller::Acc), image);
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialPacing, ::testing::Values(TransportKind::Serial),
                         [](const auto& info) { return std::string(TransportName(info.param)); });

}  // namespace
}  // namespace zv::sim::test
