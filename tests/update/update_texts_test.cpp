// The update module's texts and small helpers: error texts, the two CRC-16 routines, safe log
// name parts, the settings record and the console progress callback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "library/base/errors.h"
#include "library/base/file_limits.h"
#include "library/reader/rlx_reader_module.h"
#include "update/console_progress.h"
#include "update/fwupd_module.h"
#include "update/update_error_text.h"
#include "update/xmodem_crc.h"

namespace {

// The family spans -400 to -449: a known code returns 0 with its text, and an unassigned one such
// as -434 still gets a text, with the code in decimal and as 32-bit hex, but returns -116.
TEST(UpdateErrorText, EveryCodeOfTheFamilyHasItsText) {
    struct Case {
        int code;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "OK"},
        {-400, 0, "Error -400 in Firmware Update Service: Checksum error"},
        {-405, 0, "Error -405 in Firmware Update Service: Start of background update thread failed"},
        {-417, 0, "Error -417 in Firmware Update Service: User canceled update process"},
        {-427, 0,
         "Error -427 in Firmware Update Service: firmware file is not supported. One or more required "
         "criteria "
         "checks failed"},
        {-428, 0,
         "Error -428 in Firmware Update Service: Selected update file requires a newer Update Tool version"},
        {-429, 0,
         "Error -429 in Firmware Update Service: Firmware file holds more than 64 controllers or 64 "
         "partitions"},
        {-430, 0, "Error -430 in Firmware Update Service: Firmware file holds no controller"},
        {-431, 0, "Error -431 in Firmware Update Service: Firmware file is not signed by a trusted key"},
        {-432, 0,
         "Error -432 in Firmware Update Service: Firmware file holds no update for this reader type"},
        {-433, 0,
         "Error -433 in Firmware Update Service: The history of installs cannot record the update of a "
         "controller only it can judge"},
        {-434, -116, "Error -434 in Firmware Update Service: Unknown error code (-434 | 0xFFFFFE4E)"},
        {-449, -116, "Error -449 in Firmware Update Service: Unknown error code (-449 | 0xFFFFFE3F)"},
    };
    for (const Case& c : cases) {
        // The buffer is refilled for each case, so a call that writes nothing leaves "untouched"
        // behind and fails the text comparison.
        char buffer[256] = "untouched";
        EXPECT_EQ(GetUpdateServiceErrorText(buffer, sizeof buffer, c.code), c.result) << c.code;
        EXPECT_STREQ(buffer, c.text) << c.code;
    }
    // Codes of other families are not this function's: nothing written.
    for (int code : {-399, -450, -116, 5}) {
        // -399 and -450 lie one step outside the two ends of the family, so a range check that is
        // off by one shows here.
        char buffer[32] = "untouched";
        EXPECT_EQ(GetUpdateServiceErrorText(buffer, sizeof buffer, code), -116) << code;
        EXPECT_STREQ(buffer, "untouched") << code;
    }
    // The numbers of -429 are the limits the module applies.
    std::string tooMuch;
    // The overload taking a std::string needs no length, so the whole text is available for the
    // check of its ending.
    GetUpdateServiceErrorText(tooMuch, UPD_ERR_TOO_MUCH_WORK);
    EXPECT_TRUE(tooMuch.ends_with(" more than " + std::to_string(kMaxFirmwareRecords) + " controllers or " +
                                  std::to_string(kMaxFirmwarePartitions) + " partitions"))
        << tooMuch;
    // Twenty bytes cannot hold the text of -400. The result must be an empty string and a length
    // error, not a truncated text; the array starts uninitialised, so the terminator has to come
    // from the call.
    char small[20];
    EXPECT_EQ(GetUpdateServiceErrorText(small, sizeof small, -400), ZVDM_ERR_BUFFER_LENGTH);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(GetUpdateServiceErrorText(nullptr, 10, -400), ZVDM_ERR_NULL_POINTER);
}

// The module answers 0 and its own family itself, including unassigned codes such as -434, and
// gives the reader's answer for the others. Both the buffer form and the form that returns the
// text have to agree with the reader.
TEST(UpdateErrorText, TheModuleHandsOtherCodesToTheReader) {
    // The reader is declared before the module that is given its address, so it is destroyed after
    // it.
    ZVDM_RLXReaderModule reader;
    ZVDM_FwUpdModule module(&reader);
    char mine[256], theirs[256];
    EXPECT_EQ(module.GetErrorText(mine, sizeof mine, 0), 0);
    EXPECT_STREQ(mine, "OK");
    EXPECT_EQ(module.GetErrorText(mine, sizeof mine, -434), -116);
    EXPECT_STREQ(mine, "Error -434 in Firmware Update Service: Unknown error code (-434 | 0xFFFFFE4E)");
    for (int code : {-399, -450, -116, -138, -4003}) {
        // The expected result and text are taken from the reader at run time, so the test keeps
        // holding when the reader's wording changes.
        const int expected = reader.GetErrorText(theirs, sizeof theirs, code);
        EXPECT_EQ(module.GetErrorText(mine, sizeof mine, code), expected) << code;
        EXPECT_STREQ(mine, theirs) << code;
        EXPECT_EQ(module.GetErrorText(code), theirs) << code;
    }
    // With a null buffer and length 0 both arguments are unusable; the null pointer is the error
    // that must be reported.
    EXPECT_EQ(module.GetErrorText(nullptr, 0, -400), ZVDM_ERR_NULL_POINTER);
}

// Reference values from Python's binascii.crc_hqx(data, 0), which is CRC-16/XMODEM.
TEST(XmodemCrc, MatchesAnOutsideReference) {
    // An all-zero block leaves a CRC that starts at 0 at 0, so it proves little by itself; the
    // other three blocks exercise the polynomial and the byte order.
    std::vector<uint8_t> zeros(128, 0), ramp(128), ones(128, 0xFF), digits(128);
    for (int i = 0; i < 128; ++i) {
        ramp[i] = static_cast<uint8_t>(i);
        // Repeats "123456789" through the block: 14 rounds fill 126 bytes, and the last two bytes
        // are '1' and '2'.
        digits[i] = static_cast<uint8_t>('1' + i % 9);
    }
    struct Case {
        const std::vector<uint8_t>* block;
        int crc;
    };
    for (const Case& c :
         {Case{&zeros, 0x0000}, Case{&ramp, 0xE80A}, Case{&ones, 0xEDA9}, Case{&digits, 0xD227}}) {
        // The pointer overload gets no length, so the caller must provide a full block of 128
        // bytes; the span overload carries that size in its type. Both must give the same CRC.
        EXPECT_EQ(CalcXmodemCrc16(c.block->data()), c.crc);
        EXPECT_EQ(CalcXmodemCrc16(std::span<const uint8_t, 128>(c.block->data(), 128)), c.crc);
    }
    EXPECT_EQ(CalcXmodemCrc16(static_cast<const unsigned char*>(nullptr)), ZVDM_ERR_NULL_POINTER);
}

TEST(ModuleCrc, IsCrc16Mcrf4xxWithTheCallersPreset) {
    const auto* abc = reinterpret_cast<const unsigned char*>("abc");
    const auto* digits = reinterpret_cast<const unsigned char*>("123456789");
    EXPECT_EQ(ZVDM_FwUpdBase::CalcCrc16(digits, 9, 0xFFFF), 0x6F91);  // the catalogue's check value
    // "abc" by the bit-wise definition, worked out by hand in the test.
    int crc = 0xFFFF;
    for (unsigned char byte : {'a', 'b', 'c'}) {
        // The low bit is processed first, hence the right shift and 0x8408, the mirrored form of
        // 0x1021. For 'a' (0x61) the register becomes 0xFF9E; its low bit is 0, so it shifts to
        // 0x7FCF, whose low bit is 1, giving 0x3FE7 ^ 0x8408 = 0xBBEF.
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    EXPECT_EQ(ZVDM_FwUpdBase::CalcCrc16(abc, 3, 0xFFFF), crc);
    EXPECT_EQ(ZVDM_FwUpdBase::CalcCrc16(abc, 0, 0xFFFF), 0xFFFF);
    // A negative length counts as no data, like 0. The different preset shows that the caller's
    // value comes back and not a fixed 0xFFFF.
    EXPECT_EQ(ZVDM_FwUpdBase::CalcCrc16(abc, -5, 0x1234), 0x1234);
    // Continuing over a split gives the CRC of the whole.
    EXPECT_EQ(ZVDM_FwUpdBase::CalcCrc16(digits + 4, 5, ZVDM_FwUpdBase::CalcCrc16(digits, 4, 0xFFFF)), 0x6F91);
}

TEST(LogNames, PartsFromOutsideAreReducedToASafeSet) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Letters, digits, '.', '-' and '_' stay; each other byte becomes one '_', so the length does
    // not change. Dots survive, but without slashes "../../etc/passwd" becomes the single name
    // part ".._.._etc_passwd".
    const Case cases[] = {
        {"RM-84", "RM-84"},
        {"0000A1B2", "0000A1B2"},
        {"192.168.10.10", "192.168.10.10"},
        {"fe80::1%eth0", "fe80__1_eth0"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a b\tc\nd\re", "a_b_c_d_e"},
        {"$(rm -rf ~);`x`|&>", "__rm_-rf_____x____"},
        {"\xC4rger\\C:", "_rger_C_"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeLogNamePart(c.in), c.out) << c.in;
}

TEST(Settings, DefaultsAndTheRoundTripThroughTheModule) {
    // SetDefaults takes the key from this environment variable when it is set, so a value
    // inherited from the shell would replace the built-in proposal checked below.
    unsetenv(kAuthenticationKeySetting);
    FwUpdSettings s;
    // These two fields get other values first, to show that SetDefaults resets a used record and
    // does not merely fill a fresh one.
    s.portType = 2;
    s.firmwareDirectory = "/old";
    s.SetDefaults();
    FwUpdSettings zero;
    zero.authenticationKey = s.authenticationKey;
    EXPECT_TRUE(s == zero);  // every field 0 or empty but the key ...
    EXPECT_EQ(s.authenticationKeyType, 2);
    EXPECT_EQ(s.authenticationKey.size(), 64u);  // ... which is the 64-digit proposal
    EXPECT_EQ(s.authenticationKey.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);

    // The values differ from the defaults, including key type 0 instead of 2 and a key of 32
    // digits instead of 64, so a field lost on the way through the module would make the
    // comparison fail.
    FwUpdSettings custom;
    custom.SetDefaults();
    custom.portType = 2;
    custom.comPort = 7;
    custom.busAddress = 3;
    custom.ipAddress = {10, 0, 0, 5};
    custom.ipPort = 10001;
    custom.ipAddressText = "10.0.0.5";
    custom.firmwareDirectory = "/fw";
    custom.databaseDirectory = "/db";
    custom.dtrOn = custom.rtsOn = custom.protocolLogActive = custom.portLogActive = 1;
    custom.protocolLogWanted = custom.portLogWanted = custom.keepLogs = custom.keepConnection = 1;
    custom.portLogLevel = 5;
    custom.authenticationUsed = 1;
    custom.authenticationKeyType = 0;
    custom.authenticationKey = "00112233445566778899AABBCCDDEEFF";
    ZVDM_RLXReaderModule reader;
    ZVDM_FwUpdModule module(&reader);
    module.SetSettings(custom);
    FwUpdSettings back;
    module.GetSettings(back);
    EXPECT_TRUE(back == custom);
    // Changes one digit of the key, which shows that the comparison takes the key's content into
    // account.
    back.authenticationKey[0] = '1';
    EXPECT_FALSE(back == custom);
}

// The port's kind and the value the record stores for it, which the settings file and the
// module's callers keep: 0 serial, 1 USB, 2 TCP/IP. Any other stored value names no port, and a
// kind the record does not keep leaves the stored value as it is.
TEST(Settings, ThePortsKindIsTheStoredValuesOwn) {
    const std::pair<int, PortKind> stored[] = {{0, PortKind::Serial}, {1, PortKind::Usb}, {2, PortKind::Tcp}};
    for (const auto& [value, kind] : stored) {
        FwUpdSettings read;
        read.portType = value;
        EXPECT_EQ(read.Port(), kind) << value;
        FwUpdSettings set;
        // 7 names no port, so the expected value can only come from SetPort; the None and Other
        // calls that follow must then leave it alone.
        set.portType = 7;
        set.SetPort(kind);
        EXPECT_EQ(set.portType, value);
        for (const PortKind none : {PortKind::None, PortKind::Other}) {
            set.SetPort(none);
            EXPECT_EQ(set.portType, value);
        }
    }
    // -1 and 3 are the direct neighbours of the valid range 0 to 2.
    for (const int value : {-1, 3, 255}) {
        FwUpdSettings read;
        read.portType = value;
        EXPECT_EQ(read.Port(), PortKind::None) << value;
    }
}

TEST(Settings, TheProposedKeyIsASetting) {
    // 64 times 'C' is a well-formed hex key of the proposal's length, yet differs from the
    // built-in one, as the last check confirms.
    const std::string key(64, 'C');
    setenv(kAuthenticationKeySetting, key.c_str(), 1);
    FwUpdSettings s;
    s.SetDefaults();
    EXPECT_EQ(s.authenticationKey, key);
    std::string proposed;
    setenv(kAuthenticationKeySetting, "not a key", 1);
    // The call reports the malformed setting with -106 and still fills in a usable key, so a
    // caller must not take a nonzero result to mean an empty string.
    EXPECT_EQ(DefaultAuthenticationKey(proposed), -106);
    // Needed for reading the built-in key, and it also keeps the setting from leaking into later
    // tests of the same process.
    unsetenv(kAuthenticationKeySetting);
    std::string builtIn;
    EXPECT_EQ(DefaultAuthenticationKey(builtIn), 0);
    EXPECT_EQ(proposed, builtIn);  // a malformed setting falls back to the built-in proposal
    EXPECT_NE(builtIn, key);
}

// The console output of a run, as a terminal would receive it.
std::string ConsoleOutput(int mode, const std::vector<std::function<void(ConsoleProgress&)>>& calls) {
    char* data = nullptr;
    size_t size = 0;
    // The stream writes into a growing heap buffer. The pointer and size are dependable only after
    // a flush or close, so the text is copied after fclose, and the buffer then belongs to the
    // caller, who frees it.
    std::FILE* out = open_memstream(&data, &size);
    ConsoleProgress console;
    console.mode = mode;
    console.out = out;
    // The calls share one ConsoleProgress, so what the callback remembers from one call affects
    // the next.
    for (const auto& call : calls) call(console);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

TEST(ConsoleProgressCallback, WritesTextsAndACounterThatOverwritesItself) {
    // These helpers return the call instead of making it, because the ConsoleProgress exists only
    // inside ConsoleOutput. The text is captured as a pointer, which is fine for the literals used
    // here.
    auto text = [](const char* t) {
        return [t](ConsoleProgress& c) { ConsoleProgressCallback(&c, 0, CALLBACK_TEXT, 0, 0, t); };
    };
    auto packet = [](int n, int total) {
        return [n, total](ConsoleProgress& c) {
            ConsoleProgressCallback(&c, 0, CALLBACK_PACKET, n, total, nullptr);
        };
    };
    auto other = [](int type) {
        return [type](ConsoleProgress& c) { ConsoleProgressCallback(&c, 0, type, 0, 9, nullptr); };
    };
    auto error = [](const char* t) {
        return [t](ConsoleProgress& c) { ConsoleProgressCallback(&c, -411, CALLBACK_TEXT, 0, 0, t); };
    };
    // After each '\r' the line is written again from its start, so the text "Upload: " has to be
    // repeated with every counter. The last call carries the code -411, and its text appears below
    // the cancel line.
    EXPECT_EQ(
        ConsoleOutput(2, {text("Upload: "), packet(1, 3), packet(2, 3), packet(3, 3), other(CALLBACK_TOTAL),
                          text("\nflashed\n"), other(CALLBACK_DONE), error("lost")}),
        "Upload: 1 of 3\rUpload: 2 of 3\rUpload: 3 of 3...\nflashed\nUpdate canceled with Error:\nlost");
    // A packet number of 0 writes nothing, not "0 of 3".
    EXPECT_EQ(ConsoleOutput(2, {packet(0, 3)}), "");
    // The application runs the wizard: the callback stays silent there.
    EXPECT_EQ(ConsoleOutput(8, {text("x"), packet(1, 2)}), "");
}

}  // namespace
