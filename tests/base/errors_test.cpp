// Error texts: table texts per language, the fallback text for codes without one, and
// the language word.
#include "library/base/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "library/base/file_limits.h"

namespace {

// Sets the process-wide language word for one test and puts it back afterwards.
class LanguageWord {
  public:
    // exchange() swaps in the new value and hands back the old one in a single atomic step, so
    // saved_ holds what was set before. Declare the guard as a named variable in its own block: an
    // unnamed temporary would restore the old value at the end of its own statement, before the
    // checks run.
    explicit LanguageWord(int value) : saved_(ErrorTextLanguage.exchange(value)) {}
    ~LanguageWord() { ErrorTextLanguage.store(saved_); }

  private:
    int saved_;
};

struct TextCase {
    int language;
    int code;
    // 0 when the table holds a text for the code, -116 when the fallback text with the code's
    // number was written instead. The buffer is filled in both cases.
    int expectedResult;
    const char* expectedText;
};

class ErrorTextInLanguage : public ::testing::TestWithParam<TextCase> {};

// The buffer starts full of 'x' with no terminator, so the string comparison passes only if the
// function writes its own. The call names no size because this form takes it from the array type;
// a plain pointer needs the form with an explicit size.
TEST_P(ErrorTextInLanguage, WritesTextAndResult) {
    const TextCase& c = GetParam();
    char buffer[ZVDM_ERROR_TEXT_SIZE];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ErrorCodeToTextInLanguage(c.language, buffer, c.code), c.expectedResult);
    EXPECT_STREQ(buffer, c.expectedText);
}

// The fallback prints the code twice, as a signed number and as its 32-bit two's complement in
// eight hex digits: -209 is 0x100000000 - 0xD1 = 0xFFFFFF2F, and 5 is padded to 0x00000005. Some
// German literals are split right after a \x escape because the escape swallows every hex digit
// that follows: "\xDF" directly followed by "e" would be read as one escape, \xDFe. Keep those
// splits when editing the texts.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorTextInLanguage,
    ::testing::Values(
        TextCase{9, 0, 0, "OK"}, TextCase{7, 0, 0, "OK"},
        TextCase{9, -101, 0, "Error in Module ZVDM: Block size in the access constant is incorrect"},
        TextCase{9, -108, 0,
                 "Error in Module ZVDM: Transferred string contains an odd number of characters. Even "
                 "number of characters expected"},
        TextCase{9, -160, 0, "Error in Module ZVDM: Wrong protcol response length"},
        TextCase{9, -201, 0, "Error in Module ZVDM_XML: File contains no element 'Ulvo'"},
        TextCase{9, -209, 0, "Error in Module ZVDM_XML: The document is not a valid Ulvo file type"},
        TextCase{9, -211, 0, "Error in Module ZVDM_XML: Wrong memory bank type"},
        TextCase{9, -212, 0,
                 "Error in Module ZVDM_XML: File too large (firmware file: 256 MiB, 8 MiB without images; "
                 "database: 8 MiB)"},
        TextCase{9, -213, 0,
                 "Error in Module ZVDM_XML: Document type declaration (<!DOCTYPE>) not supported"},
        TextCase{7, -213, 0,
                 "Fehler in Modul ZVDM_XML: Dokumenttyp-Deklaration (<!DOCTYPE>) wird nicht unterst\xFC"
                 "tzt"},
        TextCase{9, -214, 0, "Error in Module ZVDM_XML: More than one root element"},
        TextCase{9, -215, 0, "Error in Module ZVDM_XML: Unknown entity or invalid character reference"},
        TextCase{9, -216, 0,
                 "Error in Module ZVDM_XML: Character not allowed in XML (zero byte, control character, "
                 "U+FFFE or U+FFFF)"},
        TextCase{7, -216, 0,
                 "Fehler in Modul ZVDM_XML: Zeichen in XML nicht erlaubt (Null-Byte, Steuerzeichen, U+FFFE "
                 "oder U+FFFF)"},
        // German texts are Windows-1252 bytes.
        TextCase{7, -101, 0,
                 "Fehler in Modul ZVDM: Blockgr\xF6\xDF"
                 "e ist falsch"},
        TextCase{7, -129, 0,
                 "Fehler in Modul ZVDM: Fehler beim \xD6"
                 "ffnen der Datei"},
        TextCase{7, -153, 0,
                 "Fehler in Modul ZVDM: L\xE4ngenangabe f\xFCr IDD ist au\xDF"
                 "erhalb des zul\xE4ssigen "
                 "Bereichs"},
        TextCase{7, -211, 0, "Fehler in Modul ZVDM_XML: Ung\xFCltiger Speicherbank-Typ"},
        // German has no text for -209.
        TextCase{7, -209, -116, "Fehler in Modul ZVDM: Unbekannter Fehlercode (-209 | 0xFFFFFF2F)"},
        // Codes between and beyond the families take the fallback.
        TextCase{9, -100, -116, "Error in Module ZVDM: unknown error code (-100 | 0xFFFFFF9C)"},
        TextCase{9, -161, -116, "Error in Module ZVDM: unknown error code (-161 | 0xFFFFFF5F)"},
        TextCase{9, -199, -116, "Error in Module ZVDM: unknown error code (-199 | 0xFFFFFF39)"},
        TextCase{9, -225, -116, "Error in Module ZVDM: unknown error code (-225 | 0xFFFFFF1F)"},
        TextCase{9, -1, -116, "Error in Module ZVDM: unknown error code (-1 | 0xFFFFFFFF)"},
        TextCase{9, 5, -116, "Error in Module ZVDM: unknown error code (5 | 0x00000005)"},
        TextCase{7, -4000, -116, "Fehler in Modul ZVDM: Unbekannter Fehlercode (-4000 | 0xFFFFF060)"},
        // Any nonzero language other than 7 is English.
        TextCase{1, -121, 0, "Error in Module ZVDM: The transferred pointer is NULL"},
        TextCase{-3, -125, 0, "Error in Module ZVDM: Unknown language constant"}));

TEST(ErrorTexts, BothTablesCoverTheSameCodesExceptGerman209) {
    // The loop runs past the last table code, -224, down to -230, so both ends of each family and
    // the gap from -161 to -199 are tested. A code newly added to a table makes this test fail
    // until the ranges in owned are widened.
    for (int code = -230; code <= 0; ++code) {
        char en[ZVDM_ERROR_TEXT_SIZE];
        char de[ZVDM_ERROR_TEXT_SIZE];
        const int enRc = ErrorCodeToTextInLanguage(9, en, code);
        const int deRc = ErrorCodeToTextInLanguage(7, de, code);
        const bool owned = code == 0 || (code <= -101 && code >= -160) || (code <= -200 && code >= -224);
        EXPECT_EQ(enRc, owned ? 0 : -116) << code;
        // && binds tighter than ?:, so this reads (owned && code != -209) ? 0 : -116.
        EXPECT_EQ(deRc, owned && code != -209 ? 0 : -116) << code;
        if (owned && code != 0) {
            const bool xml = code <= -200;
            // rfind with start position 0 can match only at the very beginning, so a result of 0
            // means "starts with" and anything else gives npos. The colon in the prefix matters:
            // it keeps "ZVDM: " from matching a text that begins with "ZVDM_XML: ".
            EXPECT_EQ(std::string(en).rfind(xml ? "Error in Module ZVDM_XML: " : "Error in Module ZVDM: ", 0),
                      0u);
            // The German answer for -209 is the fallback, which carries the plain ZVDM prefix even
            // though the code lies in the XML family, so the prefix check would fail for it.
            if (code != -209) {
                EXPECT_EQ(
                    std::string(de).rfind(xml ? "Fehler in Modul ZVDM_XML: " : "Fehler in Modul ZVDM: ", 0),
                    0u);
            }
        }
        // The length bounds are checked for every code of the loop, fallback texts included, so a
        // longer text added to either table shows up here.
        EXPECT_LE(std::strlen(en), 113u);
        EXPECT_LE(std::strlen(de), 87u + 20u);
    }
}

// Language 0 means "use ErrorTextLanguage". Each block has its own guard, so the word is put back
// before the next block sets another value.
TEST(ErrorTexts, LanguageZeroFollowsTheLanguageWord) {
    char buffer[ZVDM_ERROR_TEXT_SIZE];
    {
        LanguageWord word(9);
        EXPECT_EQ(ErrorCodeToTextInLanguage(0, buffer, -120), 0);
        EXPECT_STREQ(buffer, "Error in Module ZVDM: No reader found");
    }
    {
        LanguageWord word(7);
        EXPECT_EQ(ErrorCodeToTextInLanguage(0, buffer, -120), 0);
        EXPECT_STREQ(buffer, "Fehler in Modul ZVDM: Kein Leser gefunden");
    }
    {
        // A word of 1 is refused with -125, although 1 passed directly as the language is taken as
        // English. The leniency towards odd values holds for the argument, not for the word.
        LanguageWord word(1);
        // Known content goes in first, so the check below can show that a refused language leaves
        // the buffer alone.
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(ErrorCodeToTextInLanguage(0, buffer, -120), -125);
        EXPECT_STREQ(buffer, "untouched");
    }
}

// ErrorCodeToText takes the language from the word and answers 0 even where
// ErrorCodeToTextInLanguage answers -116, so its callers cannot tell a table text from the
// fallback. Other failures still come through: -121 for a null buffer and -125 for a bad language
// word.
TEST(ErrorTexts, ErrorCodeToTextAnswersZeroAlsoForTheFallback) {
    char buffer[ZVDM_ERROR_TEXT_SIZE];
    // Holds only while no earlier test in the process leaves the word changed, which is why the
    // tests set it through LanguageWord.
    EXPECT_EQ(ErrorTextLanguage.load(), 9);  // the program's start value
    EXPECT_EQ(ErrorCodeToText(buffer, -104), 0);
    EXPECT_STREQ(buffer, "Error in Module ZVDM: Array boundary of a data container was exceeded");
    EXPECT_EQ(ErrorCodeToText(buffer, -300), 0);
    EXPECT_STREQ(buffer, "Error in Module ZVDM: unknown error code (-300 | 0xFFFFFED4)");
    // A null pointer has no array type to take a size from, so the size is given explicitly.
    EXPECT_EQ(ErrorCodeToText(nullptr, 16, -104), -121);
    {
        LanguageWord word(8);
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(ErrorCodeToText(buffer, -104), -125);
        EXPECT_STREQ(buffer, "untouched");
    }
    {
        LanguageWord word(7);
        EXPECT_EQ(ErrorCodeToText(buffer, -209), 0);
        EXPECT_STREQ(buffer, "Fehler in Modul ZVDM: Unbekannter Fehlercode (-209 | 0xFFFFFF2F)");
    }
}

// The text of a file over its limit names the limits the readers apply, in both languages.
TEST(ErrorTexts, FileTooLargeNamesTheLimits) {
    // The shift by 20 divides by 1048576 and drops any remainder: 268435456 bytes become "256
    // MiB". A limit that is not a whole number of MiB would be rounded down here.
    const auto mib = [](uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; };
    for (const int language : {9, 7}) {
        const std::string text = ErrorCodeToString(ZVDM_XML_ERR_FILE_TOO_LARGE, language);
        // The limits are looked up together with the punctuation around them, which the German
        // text must share. In the English text ": 256 MiB, 8 MiB" can match only the firmware
        // part.
        EXPECT_NE(text.find(": " + mib(kMaxFirmwareFileBytes) + ", " + mib(kMaxFirmwareTextBytes)),
                  std::string::npos)
            << text;
        // The colon before and the bracket after the number tie this match to the database limit
        // at the end; a bare "8 MiB" would also be found in the firmware part.
        EXPECT_NE(text.find(": " + mib(kMaxMasterDbFileBytes) + ")"), std::string::npos) << text;
    }
}

TEST(ErrorTexts, ShortBufferIsRefusedAndStaysTerminated) {
    // Twelve bytes hold eleven characters and the terminator, so the text is cut after "Error in
    // Mo".
    char small[12];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(ErrorCodeToTextInLanguage(9, small, -104), -105);
    EXPECT_STREQ(small, "Error in Mo");
    EXPECT_EQ(ErrorCodeToTextInLanguage(9, small, 0, -104), -105);
    // The short buffer outranks the unknown code: the answer is -105, not the -116 that the
    // fallback gives when it fits.
    EXPECT_EQ(ErrorCodeToTextInLanguage(9, small, 500), -105);  // fallback does not fit either
    // Two characters and the terminator fill the array exactly, so this size must still be
    // accepted.
    char exact[3];
    EXPECT_EQ(ErrorCodeToTextInLanguage(9, exact, 0), 0);
    EXPECT_STREQ(exact, "OK");
    EXPECT_EQ(ErrorCodeToString(-113, 9), "Error in Module ZVDM: Unknown memory ID");
}

}  // namespace
