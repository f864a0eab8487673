// The RF controller's update through the bootloader terminal: XMODEM-CRC blocks, the
// terminal texts, and the whole update against the simulated reader's bootloader on the
// pseudo-terminal and on the USB raw channel, with its faults (refused blocks, a cancel of
// the receiver, an error text) and a cancel of the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/message_box.h"
#include "procedure_fixture.h"
#include "simulator/firmware/bootloader_terminal.h"
#include "tests/update/family_steps.h"
#include "update/procedures/xmodem.h"
#include "update/run_procedure.h"
#include "update/stop_rule.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using zv::sim::fw::TerminalOptions;
using zv::sim::fw::TerminalRecord;
using Bytes = std::vector<uint8_t>;

// ---- blocks -------------------------------------------------------------------------------------

TEST(XmodemBlock, NumberComplementDataAndCrc) {
    Bytes image(300);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    struct Row {
        size_t number;
        uint8_t byte1, byte2;
        size_t dataFrom;  // first image byte of the block
        size_t dataBytes;
    };
    for (const Row& row : {Row{1, 0x01, 0xFE, 0, 128}, Row{2, 0x02, 0xFD, 128, 128},
                           Row{3, 0x03, 0xFC, 256, 44}, Row{4, 0x04, 0xFB, 0, 0}}) {
        SCOPED_TRACE(row.number);
        const XmodemFrame block = BuildXmodemBlock(image, row.number);
        EXPECT_EQ(block[0], kXmodemSoh);
        EXPECT_EQ(block[1], row.byte1);
        EXPECT_EQ(block[2], row.byte2);
        for (size_t i = 0; i < kXmodemBlockSize; ++i)
            ASSERT_EQ(block[3 + i], i < row.dataBytes ? image[row.dataFrom + i] : kXmodemFiller) << i;
        // The CRC of the 128 bytes sent, high byte first, as the receiver computes it.
        const uint16_t crc = zv::sim::fw::TerminalCrc16(block.data() + 3, kXmodemBlockSize);
        EXPECT_EQ(block[131], crc >> 8);
        EXPECT_EQ(block[132], crc & 0xFF);
    }
    EXPECT_EQ(XmodemBlockCount(128), 1u);
    EXPECT_EQ(XmodemBlockCount(129), 2u);
    EXPECT_EQ(XmodemBlockCount(300), 3u);

    // Numbers wrap after 255; 128 zero bytes have the CRC 00 00.
    const Bytes big(257 * 128, 0);
    const XmodemFrame b256 = BuildXmodemBlock(big, 256), b257 = BuildXmodemBlock(big, 257);
    EXPECT_EQ((Bytes{b256[1], b256[2], b256[131], b256[132]}), (Bytes{0x00, 0xFF, 0x00, 0x00}));
    EXPECT_EQ((Bytes{b257[1], b257[2]}), (Bytes{0x01, 0xFE}));
    // The check value of the CRC: "123456789" gives 0x31C3.
    Bytes check(128, 0);
    const std::string digits = "123456789";
    EXPECT_EQ(zv::sim::fw::TerminalCrc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()),
              0x31C3);
}

// ---- terminal texts --------------------------------------------------------------------------------

TerminalBuffer Received(const std::string& text) {
    TerminalBuffer b;
    b.Assign({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return b;
}

TEST(XmodemTerminal, OnlyTheReceiversRequestStartsTheTransfer) {
    struct Row {
        std::string text;
        CrcRequest request;
    };
    for (const Row& row : {
             Row{"C", CrcRequest::Start}, Row{"x", CrcRequest::None}, Row{"", CrcRequest::None},
             Row{"\r\nErasing flash... done\r\nStart upload\r\nC", CrcRequest::Start},
             Row{"CC", CrcRequest::Start},
             Row{"\r\nChecking flash\r\n", CrcRequest::None},  // a 'C' in a line is no request
             Row{"C\r\n", CrcRequest::None}, Row{"\r\nerror: flash locked\r\n>", CrcRequest::Error},
             Row{"\r\nERROR\r\nC", CrcRequest::Error},
             Row{std::string("x\0C", 3), CrcRequest::None},  // the text ends at its zero byte
         }) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(JudgeCrcRequestRead(Received(row.text)), row.request);
    }
}

TEST(XmodemTerminal, TheBufferHoldsItsBytesAndAZero) {
    TerminalBuffer b;
    b.Clear();
    const std::string first = "\r\n>abc";
    std::copy(first.begin(), first.end(), b.Tail());
    b.Took(static_cast<int>(first.size()));
    EXPECT_TRUE(HasPrompt(b));
    EXPECT_EQ(b.Text(2), ">abc");
    EXPECT_EQ(b.Text(10), "");
    // A read that claims more than there was room for fills the buffer and no more.
    b.Took(1000);
    EXPECT_TRUE(b.Full());
    EXPECT_EQ(b.Room(), 0);
    EXPECT_EQ(b.Count(), TerminalBuffer::kCapacity);
    b.Took(-1);
    EXPECT_EQ(b.Count(), TerminalBuffer::kCapacity);
    EXPECT_EQ(CancelText(Received("\x18\x18Upload canceled\r\n")), "Upload canceled\r\n");
    EXPECT_FALSE(HasPrompt(Received("no prompt")));
}

// ---- the procedure ------------------------------------------------------------------------------------

// The answer windows of the terminal are the procedure's own: 10 s on a serial port for the
// prompt, the 'C' and each block, 1 s on USB and for the answer to EOT, and each keeps its real
// time (up to a second) whatever the clock: the tests run at the clock of the terminal's readers.

zv::sim::ReaderOptions TerminalReaderOptions() {
    zv::sim::ReaderOptions o;
    o.type = 80;  // a desktop reader, serial and USB, its RFC updated through the terminal
    o.bootMs = 2000;
    return o;
}

std::shared_ptr<TerminalRecord> UseTerminal(ProcedureRig& rig, TerminalOptions options = {}) {
    options.record = std::make_shared<TerminalRecord>();
    zv::sim::fw::SetBootloaderTerminal(rig.Reader(), options);
    return options.record;
}

Bytes Padded(Bytes image) {
    image.resize(XmodemBlockCount(image.size()) * kXmodemBlockSize, kXmodemFiller);
    return image;
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Bytes the procedure sent without waiting for an answer reach the terminal a little later.
bool Eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool Sent(ProcedureRig& rig, uint8_t command) {
    for (const auto& c : rig.Reader().CommandLog())
        if (c.command == command) return true;
    return false;
}

// The wizard's frame as the procedure sees it, its page taking every report into the rig's
// progress at once: only a run in the wizard asks the user anything.
class PageOfRig : public ZVDM_FwUpdMainDialogBase {
  public:
    explicit PageOfRig(ProcedureRig& rig) : ZVDM_FwUpdMainDialogBase(&rig.module, false), rig_(rig) {}
    ~PageOfRig() override { rig_.module.UseWizardFrame(nullptr); }
    int RunModal() override { return 0; }
    void PostUpdateDone(int) override {}

  protected:
    bool SendThreadReport(const char* text, int kind) override {
        if (text != nullptr) {
            RecordProgress(&rig_.progress, 0, CALLBACK_TEXT, 0, 0, text);
        } else if (kind == PROGRESS_TEXT) {
            RecordProgress(&rig_.progress, 0, CALLBACK_PACKET, rig_.module.Progress().currentPacket, 0,
                           nullptr);
        }
        module->AcknowledgeReport();
        return true;
    }

  private:
    ProcedureRig& rig_;
};

// The page is the caller's; the run reports to it while it lives.
[[nodiscard]] std::unique_ptr<PageOfRig> InTheWizard(ProcedureRig& rig) {
    auto page = std::make_unique<PageOfRig>(rig);
    rig.module.SetRunMode(RUN_WIZARD);
    rig.module.UseWizardFrame(page.get());
    return page;
}

// ---- the simulated bootloader, without a port ----------------------------------------------------------

std::vector<uint8_t> Type(zv::sim::SimulatedReader& reader, const std::string& text) {
    return reader.HandleRawBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A command handler hands the line to a raw session through its context; what the session
// writes into the flash runs after the next reset. Only readers whose row names the XMODEM
// procedure have the terminal; only the barcode reader has the engine's configuration reset.
TEST(SimulatedBootloader, TakesTheLineAfterItsStartAndItsImageRunsAfterTheReset) {
    std::string error;
    auto reader = zv::sim::SimulatedReader::Create(TerminalReaderOptions(), &error);
    ASSERT_TRUE(reader) << error;
    zv::sim::HostRequest request;
    request.command = 0x8C;
    request.data = {0x0B, 0x01, 0x41, 0, 0, 0};
    EXPECT_EQ(reader->Execute(request).status, zv::sim::kStatusUnknownCommand);
    request = {};
    request.command = 0x55;
    EXPECT_EQ(reader->Execute(request).status, zv::sim::kStatusOk);
    ASSERT_TRUE(reader->InRawSession());

    const auto prompt = Type(*reader, "\r");
    EXPECT_EQ(std::string(prompt.begin(), prompt.end()), "\r\n>");
    const auto started = Type(*reader, "FLASHALL\r");
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back(), 'C');
    const Bytes image = MakeTestImage(200, kNew);
    for (size_t n = 1; n <= 2; ++n) {
        const XmodemFrame block = BuildXmodemBlock(image, n);
        EXPECT_EQ(reader->HandleRawBytes(block.data(), block.size()), Bytes{kXmodemAck});
    }
    XmodemFrame damaged = BuildXmodemBlock(image, 3);
    damaged[50] ^= 1;
    EXPECT_EQ(reader->HandleRawBytes(damaged.data(), damaged.size()), Bytes{kXmodemNak});
    EXPECT_EQ(reader->HandleRawBytes(&kXmodemEot, 1), Bytes{kXmodemAck});
    EXPECT_EQ(reader->FlashImage(Controller::Rfc), Padded(image));
    EXPECT_NE(reader->ControllerVersion(Controller::Rfc), kNew);
    Type(*reader, "RESET\r");
    EXPECT_FALSE(reader->InRawSession());
    reader->Reset(0);
    EXPECT_EQ(reader->ControllerVersion(Controller::Rfc), kNew);

    zv::sim::ReaderOptions engine;
    engine.type = 396;
    auto barcodeReader = zv::sim::SimulatedReader::Create(engine, &error);
    ASSERT_TRUE(barcodeReader) << error;
    request = {};
    request.command = 0x8C;
    request.data = {0x0B, 0x01, 0x41, 0, 0, 0};
    EXPECT_EQ(barcodeReader->Execute(request).status, zv::sim::kStatusOk);
    // Type 396 starts the flash loader of its RF controller with 0x55, never the terminal.
    request.command = 0x55;
    request.data.clear();
    EXPECT_EQ(barcodeReader->Execute(request).status, zv::sim::kStatusOk);
    EXPECT_FALSE(barcodeReader->InRawSession());
}

TEST(UpdateRfcXmodem, UpdatesTheReaderOverThePseudoTerminal) {
    ProcedureRig rig(kTerminalTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReaderOptions()));
    TerminalOptions options;
    options.promptAfterCrs = 2;  // the prompt comes after the second carriage return
    const auto record = UseTerminal(rig, options);
    const Bytes image = MakeTestImage(1000, kNew);
    rig.AddRecord(CONTROLLER_RFC, image);

    EXPECT_EQ(RunProcedure(UpdateRfcXmodem, rig.module), 0);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_FALSE(rig.module.Failed());
    // The image in the flash, its last block filled up with 0x1A, and the new version.
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), Padded(image));
    EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Rfc), kNew);
    {
        std::lock_guard lock(record->mutex);
        EXPECT_EQ(record->commands, (std::vector<std::string>{"", "", "FLASHALL", "", "RESET"}));
        EXPECT_EQ(record->acknowledged, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(record->eots, 1u);
    }
    EXPECT_EQ(rig.Progress(),
              "Firmware Update of RFC from V2.5.0 to V2.1.0\n"
              "1. Step: Start the Flash Loader in the Reader...OK\n"
              "2. Step: Enter Bootloader Terminal...\n"
              "\r\n\n"
              ">\n"
              "FLASHALL\r\nErasing flash... done\r\nStart XMODEM-CRC upload now\r\nC"
              "\n3. Step: Send EOT to Reader...OK\n"
              "Flash of memory... Please wait (max. 30 seconds)...Programming flash... done\r\n>\n"
              "4. Step: Send RESET to Reader...OK\n"
              "Update successfully finished.\n"
              "Executing a Reader Reset. Please wait....OK\n"
              "Waiting for reboot of Reader...Ready\n");
    EXPECT_EQ(rig.progress.packets, 8);
    EXPECT_TRUE(Has(rig.Log(), "1. Package...ACK\r\n2. Package...ACK\r\n")) << rig.Log();
    // The line as it was, and the CPU reset after the bootloader's RESET.
    char baud[16] = {}, frame[16] = {};
    rig.reader.ReadPortSetting("Baud", baud, sizeof baud);
    rig.reader.ReadPortSetting("Frame", frame, sizeof frame);
    EXPECT_EQ(std::string(baud) + " " + frame, "38400 8E1");
    EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    EXPECT_TRUE(Sent(rig, 0x63));
}

// The CPU reset's answer comes damaged, and the reader boots for seconds, silent on its serial
// line meanwhile: a probe sent at once is lost. The reboot wait finds it again, probing once a
// second within its deadline (20 s), and the run ends as the update did: with a boot of 3 s, and
// with one of 12 s, longer than any wait for the lost answer itself would be.
TEST(UpdateRfcXmodem, ALostCpuResetAnswerIsFollowedByTheRebootWait) {
    for (const uint32_t bootMs : {3000u, 12000u}) {
        SCOPED_TRACE(bootMs);
        ProcedureRig rig(kTerminalTimeScale);
        zv::sim::ReaderOptions options = TerminalReaderOptions();
        options.bootMs = bootMs;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, options));
        UseTerminal(rig);
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x63:badcheck"));
        const Bytes image = MakeTestImage(128, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);
        rig.module.SetImagesPrepared(true);
        EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), Padded(image));
        // The reset's answer did not come: the version read back after the run calls it updated.
        EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...Reading the Reader's information"))
            << rig.Progress();
        EXPECT_EQ(rig.module.Outcomes().at(0).outcome, Outcome::Updated) << rig.Progress();
        EXPECT_FALSE(Has(rig.Log(), "nothing more is sent")) << rig.Log();
        EXPECT_EQ(rig.LibraryPara("LineInStep"), "1");
    }
}

// Every wait of the procedure is announced while it lasts, with a bound no shorter than the wait
// can last by the procedure's windows, for the views: the terminal's prompt (its window and the
// five carriage returns after it), RESET typed a character at a time on a serial line (each with
// the 500 ms of its echo), and the reader's reset (four dots a second apart, then the CPU reset's
// answer).
TEST(UpdateRfcXmodem, ItsWaitsAreAnnounced) {
    struct Wait {
        const char* what;
        int64_t leastMs;  // program ms
    };
    struct Row {
        TransportKind kind;
        std::vector<Wait> waits;
    };
    const Row rows[] = {
        {TransportKind::Serial,
         {{"Waiting for the prompt of the bootloader terminal", 6 * 10000},
          {"Waiting for the bootloader terminal to take RESET", 5 * 500},
          {"Waiting for the reset of the Reader", 4 * 1000 + 10000}}},
        {TransportKind::Usb,
         {{"Waiting for the prompt of the bootloader terminal", 6 * 1000},
          {"Waiting for the reset of the Reader", 4 * 1000 + 1000}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(zv::sim::TransportName(row.kind));
        ProcedureRig rig(kTerminalTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, TerminalReaderOptions()));
        UseTerminal(rig);
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(200, kNew));
        std::vector<WaitNotice> announced;
        rig.module.SetWaitListener([&](const WaitNotice* wait) {
            if (wait != nullptr) announced.push_back(*wait);
        });
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        for (const Wait& wait : row.waits) {
            SCOPED_TRACE(wait.what);
            const auto it = std::find_if(announced.begin(), announced.end(),
                                         [&](const WaitNotice& n) { return n.what == wait.what; });
            ASSERT_NE(it, announced.end());
            EXPECT_GE(it->boundMs, wait.leastMs);
        }
    }
}

// A terminal that takes 150 ms of real time for each answer, on a clock run fifty times faster: every window
// in which it must answer (the prompt, each character's echo, the 'C', each block's ACK) keeps its own length
// in real time up to a second, so the update goes through.
TEST(UpdateRfcXmodem, ATerminalSlowToAnswerIsWaitedForWhateverTheClock) {
    for (const TransportKind kind : {TransportKind::Serial, TransportKind::Usb}) {
        SCOPED_TRACE(zv::sim::TransportName(kind));
        ProcedureRig rig(kProcedureTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(kind, TerminalReaderOptions()));
        TerminalOptions options;
        options.answerDelayRealMs = 150;
        UseTerminal(rig, options);
        const Bytes image = MakeTestImage(256, kNew);  // two blocks
        rig.AddRecord(CONTROLLER_RFC, image);
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Log();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
        EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Rfc), kNew);
    }
}

TEST(UpdateRfcXmodem, UpdatesTheReaderOverTheUsbRawChannel) {
    ProcedureRig rig(kTerminalTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, TerminalReaderOptions()));
    const auto record = UseTerminal(rig);
    const Bytes image = MakeTestImage(640, kNew);  // five whole blocks, no filler
    rig.AddRecord(CONTROLLER_RFC, image);

    RunProcedure(UpdateRfcXmodem, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
    EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Rfc), kNew);
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->commands, (std::vector<std::string>{"", "FLASHALL", "", "RESET"}));
    EXPECT_EQ(record->eots, 1u);
    EXPECT_TRUE(Has(rig.Progress(), "Update successfully finished.\n")) << rig.Progress();
}

// Reader type 61 leaves the USB bus with the CPU reset and is opened again under the id it
// had; the handle the run goes on with is the new one. The wait adds no text of its own when
// the reader is back; one that is not back in 20 s fails with -420, and "Ready" ends the
// procedure only where it is back.
TEST(UpdateRfcXmodem, ReaderType61IsOpenedAgainAfterItsReset) {
    struct Row {
        const char* what;
        bool otherIdAfterReset;  // the device comes back under another id: never found
        int code;
        const char* end;
    };
    for (const Row& row : {Row{"back", false, 0, "Waiting for reboot of Reader...Ready\n"},
                           Row{"not back", true, UPD_ERR_ENUMERATION,
                               "Waiting for reboot of Reader...failed after 20s elapsed.\n"}}) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kTerminalTimeScale);
        zv::sim::ReaderOptions options = TerminalReaderOptions();
        options.type = 61;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, options, row.otherIdAfterReset));
        UseTerminal(rig);
        const Bytes image = MakeTestImage(200, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);
        const int before = rig.reader.GetPortHandle();
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.code) << rig.Progress();
        EXPECT_EQ(rig.module.Failed(), row.code != 0);
        EXPECT_TRUE(rig.Progress().ends_with(row.end)) << rig.Progress();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), Padded(image));
        if (row.code == 0) {
            EXPECT_NE(rig.reader.GetPortHandle(), before);
            EXPECT_GT(rig.reader.GetPortHandle(), 0);
            EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Rfc), kNew);
        }
    }
}

TEST(UpdateRfcXmodem, ARefusedBlockIsSentAgain) {
    ProcedureRig rig(kTerminalTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReaderOptions()));
    TerminalOptions options;
    options.nakBlock = 2;
    options.nakTimes = 2;
    UseTerminal(rig, options);
    const Bytes image = MakeTestImage(300, kNew);
    rig.AddRecord(CONTROLLER_RFC, image);
    rig.module.SetRunMode(RUN_FILE);
    RunProcedure(UpdateRfcXmodem, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_TRUE(Has(WithoutCr(rig.Log()), "1. Package...ACK\n2. Package...NAK\nNAK\nACK\n3. Package...ACK\n"))
        << rig.Log();
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), Padded(image));
}

// A transfer the reader refuses is ended the XMODEM way and never with EOT, which would have
// the bootloader flash and start part of an image: the reader stays in its bootloader,
// without the CPU reset.
TEST(UpdateRfcXmodem, ATransferTheReaderRefusesIsCancelledNotEnded) {
    struct Row {
        const char* what;
        uint32_t nakTimes;     // block 2 refused this often
        uint32_t cancelBlock;  // the receiver cancels at this block
        const char* text;
    };
    for (const Row& row : {
             Row{"a block refused ten times", 100, 0, "The Reader refused block 2 10 times"},
             Row{"the receiver cancels", 0, 3, "The Reader has canceled the update process"},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kTerminalTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReaderOptions()));
        TerminalOptions options;
        options.nakBlock = 2;
        options.nakTimes = row.nakTimes;
        options.cancelBlock = row.cancelBlock;
        const auto record = UseTerminal(rig, options);
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(1000, kNew));
        zv::os::MessageBoxRecorder boxes;
        boxes.QueueAnswer(zv::os::kIdNo);  // no restart
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_UPLOAD);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Log(), row.text)) << rig.Log();
        EXPECT_TRUE(Has(rig.Progress(),
                        "Transfer aborted. The Reader stays in its bootloader: it is damaged and the "
                        "update can't be repeated.\nPlease get in contact with your distributor.\n"))
            << rig.Progress();
        EXPECT_FALSE(Has(rig.Progress(), "Update successfully finished."));
        if (row.cancelBlock == 0) {  // else the receiver has ended the transfer itself
            EXPECT_TRUE(Eventually([&] {
                std::lock_guard lock(record->mutex);
                return record->hostCancels == 1;
            }));
        }
        {
            std::lock_guard lock(record->mutex);
            EXPECT_EQ(record->eots, 0u);
        }
        EXPECT_FALSE(Sent(rig, 0x63));
        EXPECT_TRUE(rig.Reader().FlashImage(Controller::Rfc).empty());
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    }
}

// Where a cancel comes decides what the terminal is told. Before FLASHALL has run nothing is
// erased: the word begun is taken back, the bootloader ended with RESET, the CPU reset sent,
// and the reader runs its firmware. Once FLASHALL went out the flash is erased: a run without a
// window finishes it (every block, EOT, the flash, RESET and the CPU reset) before the cancel
// takes effect, and the procedure ends as it would have. (In the wizard the user may choose to
// stop all the same: below.)
TEST(UpdateRfcXmodem, ACancelGivesTheReaderBackByWhatItsFlashHolds) {
    enum class Left : uint8_t { AsBefore, Erased, Image };
    struct Row {
        const char* what;
        TransportKind kind;
        const char* onText;  // the cancel comes with this text, or at the tick of `onPacket`
        int onPacket;
        int code;
        Left flash;
        const char* told;  // in the log
    };
    const Bytes before = MakeTestImage(384, zv::sim::Version{1, 8, 3}, 3);
    const Bytes image = MakeTestImage(1000, kNew);  // 8 blocks
    constexpr const char* kNotErased = "The flash of the RF controller was not erased";
    constexpr const char* kFinished =
        "The update was cancelled while the RF controller was being updated: it was "
        "finished first";
    for (const Row& row : {
             Row{"at the prompt", TransportKind::Serial, "2. Step: Enter Bootloader Terminal...", 0,
                 UPD_ERR_CANCELED, Left::AsBefore, kNotErased},
             Row{"at the prompt", TransportKind::Usb, "2. Step: Enter Bootloader Terminal...", 0,
                 UPD_ERR_CANCELED, Left::AsBefore, kNotErased},
             // The command is typed, its carriage return not yet.
             Row{"as FLASHALL is typed", TransportKind::Serial, "FLASHALL", 0, UPD_ERR_CANCELED,
                 Left::AsBefore, kNotErased},
             Row{"during the blocks", TransportKind::Serial, nullptr, 3, 0, Left::Image, kFinished},
             Row{"during the blocks", TransportKind::Usb, nullptr, 3, 0, Left::Image, kFinished},
             Row{"at the last block's tick", TransportKind::Serial, nullptr, 8, 0, Left::Image, kFinished},
             Row{"after the last block", TransportKind::Serial, "3. Step: Send EOT to Reader...", 0, 0,
                 Left::Image, kFinished},
             Row{"after the last block", TransportKind::Usb, "3. Step: Send EOT to Reader...", 0, 0,
                 Left::Image, kFinished},
         }) {
        SCOPED_TRACE(std::string(row.what) + " on " + zv::sim::TransportName(row.kind));
        ProcedureRig rig(kTerminalTimeScale);
        zv::sim::ReaderOptions options = TerminalReaderOptions();
        options.flash[Controller::Rfc] = before;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
        const auto record = UseTerminal(rig);
        rig.AddRecord(CONTROLLER_RFC, image);
        rig.progress.onCall = [&](const std::string& text, int packet) {
            if ((row.onText != nullptr && Has(text, row.onText)) ||
                (row.onText == nullptr && packet == row.onPacket))
                rig.module.RequestCancel();
        };
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.code) << rig.Log();
        EXPECT_FALSE(rig.module.Failed()) << "a cancel is no failure";
        EXPECT_TRUE(Has(rig.Log(), row.told)) << rig.Log();

        // What the driver tells of the controller the cancel stopped: untouched, or to be
        // updated again.
        ASSERT_EQ(rig.module.Outcomes().size(), 1u);
        EXPECT_EQ(rig.module.Outcomes()[0].outcome, row.flash == Left::AsBefore ? Outcome::Untouched
                                                    : row.flash == Left::Erased ? Outcome::Erased
                                                                                : Outcome::Updated);
        const bool restarted = row.flash != Left::Erased;
        EXPECT_EQ(Sent(rig, 0x63), restarted);
        EXPECT_TRUE(Eventually([&] {
            std::lock_guard lock(record->mutex);
            return std::count(record->commands.begin(), record->commands.end(), "RESET") ==
                       (restarted ? 1 : 0) &&
                   record->hostCancels == (row.flash == Left::Erased ? 1u : 0u);
        }));
        {
            std::lock_guard lock(record->mutex);
            EXPECT_EQ(record->erased, row.flash != Left::AsBefore);
            EXPECT_EQ(record->eots, row.flash == Left::Image ? 1u : 0u);
        }
        switch (row.flash) {
            case Left::AsBefore:
                EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), before);
                break;
            case Left::Erased:
                EXPECT_TRUE(rig.Reader().FlashImage(Controller::Rfc).empty());
                EXPECT_TRUE(rig.Reader().InRawSession()) << "the reader stays in its bootloader";
                break;
            case Left::Image:
                EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), Padded(image));
                break;
        }
        // Restarted, the reader runs its firmware again and answers; a way back has asked it.
        if (restarted) {
            EXPECT_TRUE(Eventually([&] { return rig.Reader().IsUp() && !rig.Reader().InRawSession(); }));
        }
        EXPECT_EQ(Has(rig.Log(), "The Reader answers: it was restarted with its firmware"),
                  row.flash == Left::AsBefore)
            << rig.Log();
        if (row.code == 0) {
            EXPECT_TRUE(Has(rig.Progress(), "Update successfully finished.\n"));
        }
    }
}

// In the wizard the user confirms a cancel once the flash is erased (it leaves the reader in
// its bootloader). Declined, the update goes on to its end, the request stays as the window
// made it, and a later one counts again.
TEST(UpdateRfcXmodem, InTheWizardACancelAfterTheEraseIsTheUsersToConfirm) {
    struct Row {
        const char* what;
        std::vector<int> answers;
        int code;
        const char* onText = nullptr;  // the cancel with this text instead, asking nothing
    };
    for (const Row& row :
         {Row{"declined", {zv::os::kIdNo}, 0},
          Row{"declined, then confirmed", {zv::os::kIdNo, zv::os::kIdYes}, UPD_ERR_CANCELED},
          // Every block is in: the image is whole, and it is flashed and the reader restarted.
          Row{"after the last block", {}, 0, "3. Step: Send EOT to Reader..."}}) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kTerminalTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReaderOptions()));
        const auto record = UseTerminal(rig);
        const Bytes image = MakeTestImage(1000, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);
        const auto page = InTheWizard(rig);
        zv::os::MessageBoxRecorder boxes;
        for (const int answer : row.answers) boxes.QueueAnswer(answer);
        // A request at block 3 and, where the row has a second answer, another at block 5.
        rig.progress.onCall = [&](const std::string& text, int packet) {
            if (row.onText != nullptr) {
                if (text == row.onText) rig.module.RequestCancel();
                return;
            }
            if (packet == 3 || (packet == 5 && row.answers.size() > 1)) rig.module.RequestCancel();
        };
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.code) << rig.Log();
        ASSERT_EQ(boxes.Boxes().size(), row.answers.size() + (row.code != 0 ? 1u : 0u));
        if (row.onText != nullptr) {
            EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), Padded(image));
            EXPECT_TRUE(Sent(rig, 0x63));
            continue;
        }
        EXPECT_TRUE(Has(boxes.Boxes()[0].text, "Do you really want to cancel the update process?"));
        EXPECT_TRUE(rig.module.CancelRequested()) << "only whoever asks writes the request";
        // The reader's state first: the terminal's record is locked while the reader's lock is
        // held, never the other way round.
        const Bytes flash = rig.Reader().FlashImage(Controller::Rfc);
        std::lock_guard lock(record->mutex);
        if (row.code == 0) {
            EXPECT_EQ(flash, Padded(image));
            EXPECT_EQ(record->hostCancels, 0u);
        } else {
            // The second request was confirmed at block 5: blocks 1 to 4 are in, the rest never went.
            EXPECT_EQ(record->acknowledged, (std::vector<uint32_t>{1, 2, 3, 4}));
            EXPECT_EQ(record->eots, 0u);
            EXPECT_TRUE(Has(boxes.Boxes().back().text, "the update can't be repeated"))
                << boxes.Boxes().back().text;
            EXPECT_TRUE(
                Has(rig.Log(), "The update was cancelled after the flash of the RF controller was erased."))
                << rig.Log();
        }
    }
}

// A restart the user chooses goes back to the terminal's prompt and sends the image from its
// first block again; a transfer the receiver still runs is cancelled with CAN bytes first.
TEST(UpdateRfcXmodem, ARestartStartsAgainAtTheTerminal) {
    struct Row {
        const char* what;
        uint32_t cancelBlock;  // the receiver cancels at this block, once
        uint32_t nakTimes;     // block 2 is refused this often
        const char* question;
    };
    for (const Row& row : {
             Row{"after the receiver's cancel", 2, 0,
                 "The Reader has cancled the update process\nDo you want to restart the update process?"},
             Row{"after a block refused ten times", 0, 10,
                 "The Reader refused block 2 10 times.\nDo you want to restart the update process?"},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kTerminalTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReaderOptions()));
        TerminalOptions options;
        options.cancelBlock = row.cancelBlock;
        options.nakBlock = 2;
        options.nakTimes = row.nakTimes;
        const auto record = UseTerminal(rig, options);
        const Bytes image = MakeTestImage(500, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);
        const auto page = InTheWizard(rig);
        zv::os::MessageBoxRecorder boxes;
        boxes.QueueAnswer(zv::os::kIdYes);
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Log();
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, row.question);
        EXPECT_TRUE(Has(rig.Progress(), "\n\nRestart of Update")) << rig.Progress();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), Padded(image));
        std::lock_guard lock(record->mutex);
        EXPECT_EQ(record->acknowledged, (std::vector<uint32_t>{1, 1, 2, 3, 4}));
        EXPECT_EQ(record->hostCancels, row.cancelBlock != 0 ? 0u : 1u);
        EXPECT_EQ(record->eots, 1u);
    }
}

TEST(UpdateRfcXmodem, NoRequestOfTheReceiverEndsTheUpdate) {
    struct Row {
        const char* what;
        const char* errorText;  // FLASHALL answers this line; nullptr: nothing at all
        const char* log;
    };
    for (const Row& row : {
             // An error text ends the wait at once, in whatever case it is written.
             Row{"an error text", "error: flash is locked", "error: flash is locked"},
             Row{"silence", nullptr, " Failed 5. time with Communication Error: "},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kTerminalTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReaderOptions()));
        TerminalOptions options;
        options.silentAfterFlashAll = row.errorText == nullptr;
        if (row.errorText != nullptr) options.errorText = row.errorText;
        UseTerminal(rig, options);
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(300, kNew));
        const auto page = InTheWizard(rig);
        zv::os::MessageBoxRecorder boxes;
        boxes.QueueAnswer(zv::os::kIdNo);
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_DELETE_FLASH);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Log(), row.log)) << rig.Log();
        EXPECT_TRUE(
            Has(rig.Log(), "Get no response from the Bootloader Terminal. The NCG-Byte ('C') doesn't come"));
        EXPECT_EQ(Has(rig.Log(), "Communication Error"), row.errorText == nullptr);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text,
                  "Get no response from the Bootloader Terminal\nThe NCG-Byte ('C') "
                  "doesn't come\n\nDo you want to restart the update process?");
        EXPECT_FALSE(Sent(rig, 0x63));
    }
}

// A run without a window (run modes 1 and 2) asks nothing: every question is answered as
// nobody would (no restart), whatever the message service would answer (here, as without a
// window: its default, yes), so a terminal that keeps failing cannot keep the run going.
TEST(UpdateRfcXmodem, RunsWithoutAWindowNeverAskAndEnd) {
    struct Fault {
        const char* what;
        int mode;
        TerminalOptions options;
        int code;
    };
    TerminalOptions silent, error, refused, cancelled;
    silent.silentAfterFlashAll = true;
    error.errorText = "error: flash is locked";
    refused.nakBlock = 2;
    refused.nakTimes = UINT32_MAX;
    cancelled.cancelBlock = 2;
    for (const Fault& fault :
         {Fault{"silent after FLASHALL", RUN_FILE, silent, UPD_ERR_DELETE_FLASH},
          Fault{"silent after FLASHALL", RUN_FILE_CALLBACK, silent, UPD_ERR_DELETE_FLASH},
          Fault{"an error line", RUN_FILE_CALLBACK, error, UPD_ERR_DELETE_FLASH},
          Fault{"a block refused for ever", RUN_FILE_CALLBACK, refused, UPD_ERR_UPLOAD},
          Fault{"the receiver cancels", RUN_FILE_CALLBACK, cancelled, UPD_ERR_UPLOAD}}) {
        SCOPED_TRACE(std::string(fault.what) + " in run mode " + std::to_string(fault.mode));
        ProcedureRig rig(kTerminalTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReaderOptions()));
        UseTerminal(rig, fault.options);
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(300, kNew));
        rig.module.SetRunMode(fault.mode);
        zv::os::MessageBoxRecorder boxes;
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), fault.code) << rig.Log();
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
        EXPECT_FALSE(Has(rig.Log(), "User selects restart of update"));
        EXPECT_FALSE(Sent(rig, 0x63));
    }
}

// In the wizard the user may choose a restart, but not for ever: after five restarts the
// question is not asked again and the run ends as if the user had said no. (FLASHALL answered
// with an error text asks at once; a silent terminal asks the same after its windows.)
TEST(UpdateRfcXmodem, RestartsTheUserChoosesAreBounded) {
    ProcedureRig rig(kTerminalTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReaderOptions()));
    TerminalOptions options;
    options.errorText = "error: flash is locked";
    UseTerminal(rig, options);
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(300, kNew));
    const auto page = InTheWizard(rig);
    zv::os::MessageBoxRecorder boxes;  // every question answered yes
    RunProcedure(UpdateRfcXmodem, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_DELETE_FLASH);
    EXPECT_EQ(boxes.Boxes().size(), 5u);
    size_t restarts = 0;
    for (size_t at = rig.Log().find("User selects restart"); at != std::string::npos;
         at = rig.Log().find("User selects restart", at + 1))
        ++restarts;
    EXPECT_EQ(restarts, 5u);
}

// Once FLASHALL went out, a cancel the wizard's user confirms ends the wait for the receiver's
// 'C' within about a second of real time, however long the terminal is given to answer (10 s):
// the transfer is cancelled, nothing else is sent.
TEST(UpdateRfcXmodem, AConfirmedCancelEndsTheWaitForTheReceiverWithinASecond) {
    ProcedureRig rig(kTerminalTimeScale);  // the 'C' is given a second of real time
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReaderOptions()));
    TerminalOptions options;
    options.silentAfterFlashAll = true;
    UseTerminal(rig, options);
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(300, kNew));
    const auto page = InTheWizard(rig);
    zv::os::MessageBoxRecorder boxes;  // the cancel confirmed
    CancelAfterText cancel(rig, "FLASHALL");
    RunProcedure(UpdateRfcXmodem, rig.module);
    const long long ms = cancel.MsSinceCancel();
    ASSERT_GE(ms, 0) << rig.Progress();
    EXPECT_LT(ms, 2500);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_CANCELED) << rig.Log();
    EXPECT_FALSE(rig.module.Failed());
    EXPECT_TRUE(Has(rig.Log(), "The user has canceled the update process")) << rig.Log();
    // (The window hears nothing after a cancel; the log does.)
    EXPECT_TRUE(Has(rig.Log(), "failed (error code = -417 - ")) << rig.Log();
    EXPECT_FALSE(Sent(rig, 0x63));
    EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
}

TEST(UpdateRfcXmodem, TcpIsRefusedBeforeTheFlashLoaderStarts) {
    ProcedureRig rig(kTerminalTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, TerminalReaderOptions()));
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(300, kNew));
    RunProcedure(UpdateRfcXmodem, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_PORT_TYPE);
    EXPECT_TRUE(rig.module.Failed());
    EXPECT_TRUE(
        Has(rig.Progress(), "\r\nPort type TCP/IP is not supported for XModem based firmware update.\n"));
    EXPECT_FALSE(Sent(rig, 0x55));
}

}  // namespace
