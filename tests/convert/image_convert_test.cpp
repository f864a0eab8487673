// Image converters: S2, S3 and Intel HEX text turned into binary images in place on the
// controller record, the line decoders and the hexadecimal digits under them.
#include "update/image_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "library/base/errors.h"
#include "tests/common/record_text.h"
#include "update/update_errors.h"

namespace {

using namespace record_text;
using Bytes = std::vector<uint8_t>;

// Consecutive bytes step by 7, which is odd, so no value repeats within 256 bytes, and a shifted
// or swapped piece shows in the comparison. Pattern(32, 1) starts 41 + 3 = 44, then 51, 58; seed 2
// starts at 85. Below 256, two different seeds give a different byte at every index.
Bytes Pattern(size_t n, unsigned seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed * 41 + i * 7 + 3);
    return b;
}
// Stands for the places of the expected image that no record covers; the converters fill these
// with 0xFF.
Bytes Erased(size_t n) {
    return Bytes(n, 0xFF);
}
// Joins the pieces in address order, which need not be the order of the records in the text.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// Replaces every occurrence. The search goes on after the inserted text, so turning "\n" into
// "\r\n" does not find the LF it has just put in. `from` must not be empty, since an empty string
// is found at every position and the loop would not end.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
// The hexadecimal digits A to F in lower case; the record marks stay as they are.
std::string Lower(std::string text) {
    // S and the colon lie outside A to F, which is why the marks need no special case.
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}
// The line without its LF, padded with blanks to n characters, LF again.
std::string PadLine(std::string line, size_t n) {
    // n counts the characters before the LF. It must be no smaller than the line's own length,
    // because resize would otherwise cut off digits instead of adding blanks.
    line.pop_back();
    line.resize(n, ' ');
    return line + "\n";
}

// The text with the line break after its n-th line (from 1) dropped, or put in place of it.
std::string JoinLine(std::string text, size_t n, std::string_view between = "") {
    // npos + 1 wraps round to 0, so the first search starts at the beginning of the text and each
    // later one just after the break found before. The text must hold at least n line breaks: if
    // the last search finds none, replace throws std::out_of_range.
    size_t at = std::string::npos;
    for (size_t i = 0; i < n; ++i) at = text.find('\n', at + 1);
    return text.replace(at, 1, between);
}
// The record's last checksum digit changed.
std::string BadChecksum(std::string record) {
    // The LF is the last character, so the digit is at size - 2. It becomes another valid
    // hexadecimal digit, which leaves the sum as the one thing wrong with the record. The record
    // must still have its LF.
    char& digit = record[record.size() - 2];
    digit = digit == '0' ? '1' : '0';
    return record;
}
// count records of `length` bytes from address 0, one after the other, with a record of
// `patch` bytes over the end of the first written second: a byte-addressed text, patched.
std::string PatchedSecond(bool s3, size_t count, size_t length, size_t patch, Bytes& image) {
    // The image is an output built along with the text, so whatever the caller's vector held has
    // to go first. For 40 records of 16 bytes with a patch of 8, the records lie at offsets 0, 8
    // (the patch), 16, 32 and so on, and the image has 640 bytes.
    image.clear();
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const Bytes line = Pattern(length, 20 + static_cast<unsigned>(i));
        image.insert(image.end(), line.begin(), line.end());
        // S3 texts start at 0x08000000 and S2 texts at 0. The expected image is the same kind for
        // both, because an image begins at the lowest address of its text.
        text += s3 ? S3(static_cast<uint32_t>(0x08000000 + i * length), line)
                   : S2(static_cast<uint32_t>(i * length), line);
        if (i == 0) {
            // With the seeds 99 and 20 and the sizes used here, every patch byte differs from the
            // byte it covers, so a patch that was ignored cannot pass unnoticed.
            const Bytes p = Pattern(patch, 99);
            // At this point the image holds just the first record, so the copy ends exactly at the
            // image's end: 16 - 8 = 8, bytes 8 to 15. The later record wins, so the patch replaces
            // what the first one wrote.
            std::copy(p.begin(), p.end(), image.begin() + static_cast<long>(length - patch));
            text += s3 ? S3(static_cast<uint32_t>(0x08000000 + length - patch), p)
                       : S2(static_cast<uint32_t>(length - patch), p);
        }
    }
    // The end record has to match the data records: S7 with a 4-byte address closes S3 text, S8
    // with a 3-byte address closes S2 text. The tables expect a refusal when the two are mixed.
    return text + (s3 ? SRecordLine('7', 4, 0, {}) : SRecordLine('8', 3, 0, {}));
}

// dataSize is set to the whole buffer, the usual state before a conversion. A test that wants the
// two to differ changes dataSize afterwards.
FirmwareControllerRecord TextRecord(std::string_view text) {
    FirmwareControllerRecord r;
    r.data.assign(text.begin(), text.end());
    r.dataSize = static_cast<int32_t>(r.data.size());
    return r;
}

// Lets a row of the case tables name its converter, so that one test body serves all three
// formats.
enum class Format { S2, S3, Hex };

int Convert(Format format, FirmwareControllerRecord& r) {
    switch (format) {
        case Format::S2:
            return ConvertS2Records(r);
        case Format::S3:
            return ConvertS3Records(r);
        case Format::Hex:
            return ConvertIntelHex(r);
    }
    // Not reached for any of the three enumerators, each of which returns from the switch.
    return 0;
}

struct Case {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, as GoogleTest demands.
    std::string name;
    Format format;
    std::string text;
    // Either 0 or kCorrupt. The test body also goes by it to decide whether to look for an image
    // or for the untouched text.
    int result;
    Bytes image;  // expected on success
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The P patterns fill a 32-byte record and the Q patterns a 16-byte one. Their seeds all differ,
// so a piece that lands in another's place is noticed.
const Bytes P1 = Pattern(32, 1), P2 = Pattern(32, 2), P3 = Pattern(32, 3);
const Bytes Q1 = Pattern(16, 4), Q2 = Pattern(16, 5);
// Every refusal in these tests is expected with this one code, whatever is wrong with the text;
// the case names tell the reasons apart.
constexpr int kCorrupt = UPD_ERR_FILE_CORRUPTION;

std::vector<Case> SRecordCases() {
    // Each address is the one before plus 0x20, the 32 bytes of a record, so read as byte
    // addresses the three records join without gap or overlap. Many rows below are this text with
    // one thing changed.
    const std::string three = S2(0x000000, P1) + S2(0x000020, P2) + S2(0x000040, P3);
    const Bytes threeImage = Cat({P1, P2, P3});
    const std::string header = SRecordLine('0', 2, 0, Bytes{'h', 'd', 'r'});
    const std::string s8 = SRecordLine('8', 3, 0, {});
    const std::string s7 = SRecordLine('7', 4, 0, {});
    std::string badSum = S2(0, P1);
    // Size - 2 is the last checksum digit, just before the LF. The new digit is a valid one, so
    // the refusal must come from the sum.
    badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
    // A 00 data byte written "ZZ": the checksum still holds when "ZZ" counts as 0.
    std::string notHex = S2(0, Bytes{0x12, 0x00, 0x34});
    // The mark, count and address take 2 + 2 + 6 = 10 characters, and the byte 0x12 takes places
    // 10 and 11, so the 00 byte is at 12 and 13.
    notHex.replace(12, 2, "ZZ");
    std::string truncated = S2(0x20, P2);
    // Takes the 10 characters before the LF, which are four data bytes and the checksum, and keeps
    // the LF. The line shrinks from 76 to 66 characters while its count field still announces the
    // full record.
    truncated.erase(truncated.size() - 11, 10);
    // Mark 2, count 2, address 6, data 252 and checksum 2 make the 264. One more data byte gives
    // 266 characters, past the 265 that the padded-line rows show as the longest line accepted.
    const std::string longest = S2(0, Pattern(126, 6));  // 264 characters
    // An 8-byte record, short enough to lie wholly inside a 32-byte one, for the patch rows and
    // for the records placed after an end record.
    const Bytes R = Pattern(8, 7);
    // A short first line, then full lines from where it ends: 16 + 18 * 32 bytes, byte-addressed.
    std::string shortFirst = S2(0x000000, Q1);
    Bytes shortFirstImage = Q1;
    // The addresses run 0x10, 0x30, 0x50 and on, the last line ending at 16 + 18 * 32 = 592. If
    // the unit were guessed from the distance between the first two records, 16, against a line of
    // 32 bytes, the image would come out at twice its size.
    for (uint32_t i = 0; i < 18; ++i) {
        const Bytes line = Pattern(32, 10 + i);
        shortFirst += S2(0x000010 + 32 * i, line);
        shortFirstImage.insert(shortFirstImage.end(), line.begin(), line.end());
    }

    // Filled by the two calls that follow, so those must run before the table copies the images.
    Bytes patchedS2Image, patchedS3Image;
    const std::string patchedS2 = PatchedSecond(false, 40, 16, 8, patchedS2Image);
    const std::string patchedS3 = PatchedSecond(true, 40, 16, 8, patchedS3Image);

    // Read as words, offsets and image size both double. P1 at 0 and P2 at 0x10 overlap by 16
    // bytes as byte addresses; as words P2 goes to 0x20, and the size is (0x10 + 32) * 2 = 96,
    // which leaves the 32 erased bytes at the end. An image must also fit in the room of its text:
    // Q1 at 0 and Q2 at 0x100 need 272 bytes, but their two lines have only 90 characters, so that
    // text is refused.
    return {
        {"S2_ThreeRecordsOf32Bytes", Format::S2, three, 0, threeImage},
        {"S2_WordAddressesGiveUnit2", Format::S2, S2(0x000000, P1) + S2(0x000010, P2), 0,
         Cat({P1, P2, Erased(32)})},
        {"S2_SingleRecordHasUnit1", Format::S2, S2(0x001000, Q1), 0, Q1},
        {"S2_SecondRecordAtLowestAddressHasUnit1", Format::S2, S2(0x000020, P1) + S2(0x000000, P2), 0,
         Cat({P2, P1})},
        {"S2_GapIsErasedFlash", Format::S2, S2(0x000000, P1) + S2(0x000020, P2) + S2(0x000060, P3), 0,
         Cat({P1, P2, Erased(32), P3})},
        // Addresses count bytes unless the records, read so, lie over one another.
        {"S2_ShortFirstRecordDoesNotStretchTheImage", Format::S2, shortFirst, 0, shortFirstImage},
        {"S2_OneByteFirstRecordDoesNotStretchTheImage", Format::S2,
         S2(0x000000, Bytes{0x5A}) + S2(0x000001, P1) + S2(0x000021, P2), 0, Cat({Bytes{0x5A}, P1, P2})},
        {"S2_GapAfterAShortFirstRecordIsErasedFlash", Format::S2, S2(0x000000, Q1) + S2(0x000020, P1), 0,
         Cat({Q1, Erased(16), P1})},
        {"S2_RecordsOutOfOrderInBytes", Format::S2, S2(0x000030, P2) + S2(0x000000, Q1) + S2(0x000010, P1), 0,
         Cat({Q1, P1, P2})},
        {"S2_WordAddressesOutOfOrderGiveUnit2", Format::S2,
         S2(0x000000, P1) + S2(0x000010, P2) + S2(0x000030, Q1) + S2(0x000020, P3), 0,
         Cat({P1, P2, P3, Q1, Erased(16)})},
        {"S3_WordAddressesGiveUnit2", Format::S3,
         S3(0x08000000, P1) + S3(0x08000010, P2) + S3(0x08000020, P3), 0, Cat({P1, P2, P3, Erased(32)})},
        {"S2_GapBeyondTheTextIsRefused", Format::S2, S2(0x000000, Q1) + S2(0x000100, Q2), kCorrupt, {}},
        // A record over bytes of an earlier one patches them, the later record winning; only
        // the first two records lying over one another in bytes make the text read as words.
        {"S2_SameAddressTwiceTheLaterWins", Format::S2,
         S2(0x000000, P1) + S2(0x000020, P2) + S2(0x000020, P3), 0, Cat({P1, P3})},
        {"S2_OverlapAfterAGapTheLaterWins", Format::S2,
         S2(0x000000, Q1) + S2(0x000040, Q2) + S2(0x000048, Q1), 0,
         Cat({Q1, Erased(0x30), Bytes(Q2.begin(), Q2.begin() + 8), Q1})},
        // At word addresses the patch would land in the hole after the second record.
        {"S2_PatchInsideTheSecondRecordStaysInBytes", Format::S2,
         S2(0x000000, Q1) + S2(0x000010, P1) + S2(0x000028, R) + S2(0x000030, P2), 0,
         Cat({Q1, Bytes(P1.begin(), P1.begin() + 24), R, P2})},
        {"S2_SecondRecordOverFewerThanHalfTheFirstStaysInBytes", Format::S2,
         S2(0x000000, P1) + S2(0x000018, P2), 0, Cat({Bytes(P1.begin(), P1.begin() + 24), P2})},
        // Neither reading fits: the first two records over one another in bytes, and records
        // over one another at the guessed unit too.
        {"S2_OverlapInBytesAndInWordsIsRefused",
         Format::S2,
         S2(0x000000, P1) + S2(0x000010, P2) + S2(0x000018, P3),
         kCorrupt,
         {}},
        {"S2_HeaderCountAndEndRecords", Format::S2,
         header + S2(0, P1) + S2(0x20, P2) + SRecordLine('5', 2, 2, {}) + s8 + S2(0x40, P3), 0,
         Cat({P1, P2})},
        // What follows the end record (a second text joined after the first) is not read: it
        // neither moves the image nor is refused.
        {"S2_RecordAfterTheEndBelowTheOthersIsNotRead", Format::S2,
         S2(0x000100, P1) + S2(0x000120, P2) + s8 + S2(0x000000, R), 0, Cat({P1, P2})},
        {"S2_TextAfterTheEndIsNotRead", Format::S2, S2(0, P1) + s8 + "not a record\n" + S2(0x10, P2), 0, P1},
        {"S3_RecordAfterTheEndBelowTheOthersIsNotRead", Format::S3,
         S3(0x08000100, P1) + S3(0x08000120, P2) + s7 + S3(0x08000000, R), 0, Cat({P1, P2})},
        {"S2_CrLfLineEnds", Format::S2, Replace(three, "\n", "\r\n"), 0, threeImage},
        {"S2_CrLineEndsAndBlankLines", Format::S2, "\n\n" + Replace(three, "\n", "\r\r"), 0, threeImage},
        {"S2_LowerCaseDigits", Format::S2, Lower(three), 0, threeImage},
        {"S2_ZeroByteEndsTheText", Format::S2, three + std::string(1, '\0') + "garbage", 0, threeImage},
        {"S2_LongestRecord", Format::S2, longest, 0, Pattern(126, 6)},
        {"S2_LineOf265Characters", Format::S2, PadLine(S2(0, P1), 265), 0, P1},
        {"S2_LineOf266CharactersIsRefused", Format::S2, PadLine(S2(0, P1), 266), kCorrupt, {}},
        {"S2_RecordOf127BytesIsRefused", Format::S2, S2(0, Pattern(127, 6)), kCorrupt, {}},
        {"S2_S1RecordIsRefused", Format::S2, S2(0, P1) + SRecordLine('1', 2, 0x20, P2), kCorrupt, {}},
        {"S2_S3EndRecordIsRefused", Format::S2, S2(0, P1) + s7, kCorrupt, {}},
        {"S2_S9RecordIsRefused", Format::S2, S2(0, P1) + SRecordLine('9', 2, 0, {}), kCorrupt, {}},
        {"S2_BadChecksumIsRefused", Format::S2, badSum + S2(0x20, P2), kCorrupt, {}},
        {"S2_NonHexDigitIsRefused", Format::S2, notHex, kCorrupt, {}},
        {"S2_TruncatedRecordIsRefused", Format::S2, S2(0, P1) + truncated, kCorrupt, {}},
        {"S2_RecordWithoutDataIsRefused",
         Format::S2,
         S2(0, P1) + SRecordLine('2', 3, 0x20, {}),
         kCorrupt,
         {}},
        {"S2_LineWithoutSIsRefused", Format::S2, S2(0, P1) + " " + S2(0x20, P2), kCorrupt, {}},
        {"S2_LoneSIsRefused", Format::S2, S2(0, P1) + "S\n", kCorrupt, {}},
        {"S2_NoDataRecordIsRefused", Format::S2, header + s8, kCorrupt, {}},
        {"S2_EmptyTextIsRefused", Format::S2, "", kCorrupt, {}},
        {"S2_ImageLargerThanTheTextIsRefused",
         Format::S2,
         S2(0, P1) + S2(0x20, P2) + S2(0x10000, P3),
         kCorrupt,
         {}},
        {"S3_RecordsFromTheLowestAddress", Format::S3, header + S3(0x08000000, P1) + S3(0x08000020, P2) + s7,
         0, Cat({P1, P2})},
        {"S3_S2RecordIsRefused", Format::S3, S3(0, P1) + S2(0x20, P2), kCorrupt, {}},
        {"S3_S2EndRecordIsRefused", Format::S3, S3(0, P1) + s8, kCorrupt, {}},
        // A line that lost its break holds two records: both are read, each where its count
        // says it ends; what else may follow a checksum is blanks and tabs to the line's end.
        {"S2_TwoRecordsOnOneLine", Format::S2, JoinLine(three, 1), 0, threeImage},
        {"S3_TwoRecordsOnOneLine", Format::S3, JoinLine(S3(0x100, P1) + S3(0x120, P2) + s7, 1), 0,
         Cat({P1, P2})},
        {"S2_RecordAndEndRecordOnOneLine", Format::S2, JoinLine(S2(0, P1) + s8 + S2(0x20, P2), 1), 0, P1},
        {"S2_HeaderAndRecordOnOneLine", Format::S2, JoinLine(header + S2(0, P1), 1), 0, P1},
        {"S2_BlanksAndTabsAfterTheChecksum", Format::S2, JoinLine(JoinLine(three, 2, " \t\n"), 1, "\t \n"), 0,
         threeImage},
        {"S2_CharactersAfterTheChecksumAreRefused", Format::S2, JoinLine(three, 1, "x\n"), kCorrupt, {}},
        {"S2_BlankThenRecordIsRefused", Format::S2, JoinLine(three, 1, " "), kCorrupt, {}},
        {"S2_CharactersAfterTheEndRecordAreRefused",
         Format::S2,
         S2(0, P1) + JoinLine(s8, 1, "x\n"),
         kCorrupt,
         {}},
        {"S2_SecondRecordOfALineCutShortIsRefused",
         Format::S2,
         JoinLine(three, 2).erase(JoinLine(three, 2).size() - 3, 1),
         kCorrupt,
         {}},
        {"S2_SecondRecordOfALineWithABadChecksumIsRefused",
         Format::S2,
         S2(0, P1).substr(0, S2(0, P1).size() - 1) + BadChecksum(S2(0x20, P2)),
         kCorrupt,
         {}},
        {"S2_TwoRecordsLongerThanALineAreRefused",
         Format::S2,
         JoinLine(S2(0, Pattern(100, 1)) + S2(100, Pattern(100, 2)), 1),
         kCorrupt,
         {}},
        // The end record is read whole, as a data record is, and so are the records passed over.
        {"S2_EndRecordWithABadChecksumIsRefused", Format::S2, S2(0, P1) + BadChecksum(s8), kCorrupt, {}},
        {"S3_EndRecordWithABadChecksumIsRefused", Format::S3, S3(0, P1) + BadChecksum(s7), kCorrupt, {}},
        {"S2_EndRecordWithoutAddressIsRefused",
         Format::S2,
         S2(0, P1) + SRecordLine('8', 2, 0, {}),
         kCorrupt,
         {}},
        {"S2_HeaderWithABadChecksumIsRefused", Format::S2, BadChecksum(header) + S2(0, P1), kCorrupt, {}},
        {"S2_CountRecordWithABadChecksumIsRefused",
         Format::S2,
         S2(0, P1) + BadChecksum(SRecordLine('5', 2, 1, {})),
         kCorrupt,
         {}},
        // A patch record second, over the end of the first: the rest of the text runs on in
        // bytes, so it stays in bytes (640 bytes, not twice as many with every other stretch a hole).
        {"S2_PatchRecordSecondStaysInBytes", Format::S2, patchedS2, 0, patchedS2Image},
        {"S3_PatchRecordSecondStaysInBytes", Format::S3, patchedS3, 0, patchedS3Image},
        // Word addresses are what the whole text says: a word-addressed text with a hole reads
        // in bytes, as the tools read it, the later of two records over one another winning.
        {"S2_WordAddressesWithAGapReadInBytes", Format::S2,
         S2(0x000000, P1) + S2(0x000010, P2) + S2(0x000040, P3), 0,
         Cat({Bytes(P1.begin(), P1.begin() + 16), P2, Erased(16), P3})},
    };
}

std::vector<Case> IntelHexCases() {
    const std::string absolute = HexData(0x0100, Q1) + HexData(0x0110, Q2) + HexEnd();
    std::string badSum = HexData(0x0100, Q1);
    badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
    std::string notHex = HexData(0, Bytes{0x12, 0x00, 0x34});
    // The colon, count, offset and type take 1 + 2 + 4 + 2 = 9 characters and the byte 0x12 two
    // more, so the 00 byte starts at 11, one place before that of an S2 line.
    notHex.replace(11, 2, "ZZ");

    // An extended linear address gives the upper 16 bits: 0x0800 with offset 0xFFF0 is 0x0800FFF0,
    // whose 16 bytes end where 0x0801 with offset 0 begins, so the two pieces touch. Q2 at
    // 0x00010000 after Q1 at 0 would need 65552 bytes from a text of 116 characters and is
    // refused. The longest line here is 264 characters, one less than for S-records: 126 data
    // bytes make 263, 127 make 265.
    return {
        {"Hex_AbsoluteAddressesFromTheLowest", Format::Hex, absolute, 0, Cat({Q1, Q2})},
        {"Hex_GapIsErasedFlash", Format::Hex, HexData(0x0100, Q1) + HexData(0x0130, Q2) + HexEnd(), 0,
         Cat({Q1, Erased(32), Q2})},
        // After an extended linear address record as before it, every record at its address.
        {"Hex_LeadingExtendedAddressPlacesAtTheAddresses", Format::Hex,
         HexExtendedLinear(0x0800) + HexData(0x0000, Q1) + HexData(0x0040, Q2) + HexEnd(), 0,
         Cat({Q1, Erased(0x30), Q2})},
        {"Hex_DataAboveOffset0IsPlacedFromTheFirstByte", Format::Hex,
         HexExtendedLinear(0) + HexData(0x8000, Q1) + HexData(0x8010, Q2) + HexEnd(), 0, Cat({Q1, Q2})},
        {"Hex_SegmentsOfSeveralPages", Format::Hex,
         HexExtendedLinear(0x0800) + HexData(0xFFF0, Q1) + HexExtendedLinear(0x0801) + HexData(0x0000, Q2) +
             HexEnd(),
         0, Cat({Q1, Q2})},
        {"Hex_SegmentAfterDataAtItsAddress", Format::Hex,
         HexData(0xFFF0, Q1) + HexExtendedLinear(0x0001) + HexData(0x0000, Q2) + HexEnd(), 0, Cat({Q1, Q2})},
        {"Hex_ExtendedAddressBelowTheDataBefore", Format::Hex,
         HexExtendedLinear(0x0801) + HexData(0x0000, Q2) + HexExtendedLinear(0x0800) + HexData(0xFFF0, Q1) +
             HexEnd(),
         0, Cat({Q1, Q2})},
        // Records that the room of the text cannot hold at their addresses are refused, never
        // moved together.
        {"Hex_SegmentFarBeyondTheDataIsRefused",
         Format::Hex,
         HexData(0x0000, Q1) + HexExtendedLinear(0x0001) + HexData(0x0000, Q2) + HexEnd(),
         kCorrupt,
         {}},
        {"Hex_ExtendedAddressOfOtherLengthIsRefused",
         Format::Hex,
         IntelHexLine(4, 0, Bytes{0x08, 0x00, 0x00}) + HexData(0, Q1),
         kCorrupt,
         {}},
        {"Hex_ExtendedAddressWithABadChecksumIsRefused",
         Format::Hex,
         BadChecksum(HexExtendedLinear(0x0800)) + HexData(0, Q1),
         kCorrupt,
         {}},
        {"Hex_EndRecordWithABadChecksumIsRefused",
         Format::Hex,
         HexData(0, Q1) + BadChecksum(HexEnd()),
         kCorrupt,
         {}},
        {"Hex_TwoRecordsOnOneLine", Format::Hex, JoinLine(absolute, 1), 0, Cat({Q1, Q2})},
        {"Hex_RecordAndEndRecordOnOneLine", Format::Hex, JoinLine(absolute, 2), 0, Cat({Q1, Q2})},
        {"Hex_ExtendedAddressAndRecordOnOneLine", Format::Hex,
         JoinLine(HexExtendedLinear(0x0800) + HexData(0x0010, Q1) + HexData(0x0020, Q2), 1), 0,
         Cat({Q1, Q2})},
        {"Hex_BlanksAfterTheChecksum", Format::Hex, JoinLine(absolute, 1, "  \t\n"), 0, Cat({Q1, Q2})},
        {"Hex_CharactersAfterTheChecksumAreRefused", Format::Hex, JoinLine(absolute, 1, ";\n"), kCorrupt, {}},
        {"Hex_SecondRecordOfALineWithABadChecksumIsRefused",
         Format::Hex,
         HexData(0x0100, Q1).substr(0, HexData(0x0100, Q1).size() - 1) + BadChecksum(HexData(0x0110, Q2)),
         kCorrupt,
         {}},
        // Records out of order, one reaching past the end placed so far: the later one wins.
        {"Hex_LaterRecordWritesOverAnEarlierOne", Format::Hex,
         HexData(0x0110, Q2) + HexData(0x0100, Q1) + HexData(0x0118, Q2) + HexEnd(), 0,
         Cat({Q1, Bytes(Q2.begin(), Q2.begin() + 8), Q2})},
        {"Hex_EndRecordEndsTheText", Format::Hex, HexData(0, Q1) + HexEnd() + HexData(0x10, Q2), 0, Q1},
        {"Hex_RecordAfterTheEndBelowTheOthersIsNotRead", Format::Hex,
         HexData(0x0100, Q1) + HexData(0x0110, Q2) + HexEnd() + HexData(0x0000, Q1), 0, Cat({Q1, Q2})},
        {"Hex_TextAfterTheEndIsNotRead", Format::Hex, HexData(0, Q1) + HexEnd() + "not a record\n", 0, Q1},
        {"Hex_NoEndRecord", Format::Hex, HexData(0, Q1) + HexData(0x10, Q2), 0, Cat({Q1, Q2})},
        {"Hex_CrLfLineEnds", Format::Hex, Replace(absolute, "\n", "\r\n"), 0, Cat({Q1, Q2})},
        {"Hex_LowerCaseDigits", Format::Hex, Lower(absolute), 0, Cat({Q1, Q2})},
        {"Hex_LongestRecord", Format::Hex, HexData(0, Pattern(126, 7)), 0, Pattern(126, 7)},
        {"Hex_LineOf264Characters", Format::Hex, PadLine(HexData(0, Q1), 264), 0, Q1},
        {"Hex_LineOf265CharactersIsRefused", Format::Hex, PadLine(HexData(0, Q1), 265), kCorrupt, {}},
        {"Hex_RecordOf127BytesIsRefused", Format::Hex, HexData(0, Pattern(127, 7)), kCorrupt, {}},
        {"Hex_RecordBelowTheOthersAfterAnExtendedAddress", Format::Hex,
         HexData(0x0010, Q1) + HexExtendedLinear(0) + HexData(0x0000, Q2), 0, Cat({Q2, Q1})},
        {"Hex_SegmentAddressRecordIsRefused",
         Format::Hex,
         HexData(0, Q1) + IntelHexLine(2, 0, Bytes{0x10, 0}),
         kCorrupt,
         {}},
        {"Hex_StartSegmentRecordIsRefused",
         Format::Hex,
         HexData(0, Q1) + IntelHexLine(3, 0, Bytes{0, 0, 0, 0}),
         kCorrupt,
         {}},
        {"Hex_StartLinearRecordIsRefused",
         Format::Hex,
         HexData(0, Q1) + IntelHexLine(5, 0, Bytes{8, 0, 0, 0}),
         kCorrupt,
         {}},
        {"Hex_TypeByte10IsRefused", Format::Hex, IntelHexLine(0x10, 0, Q1), kCorrupt, {}},
        {"Hex_BadChecksumIsRefused", Format::Hex, badSum + HexEnd(), kCorrupt, {}},
        {"Hex_NonHexDigitIsRefused", Format::Hex, notHex, kCorrupt, {}},
        {"Hex_RecordWithoutDataIsRefused", Format::Hex, HexData(0, Q1) + HexData(0x10, {}), kCorrupt, {}},
        {"Hex_LineWithoutColonIsRefused", Format::Hex, HexData(0, Q1) + "00000001FF\n", kCorrupt, {}},
        {"Hex_ShortLineIsRefused", Format::Hex, HexData(0, Q1) + ":000000\n", kCorrupt, {}},
        {"Hex_NoDataRecordIsRefused", Format::Hex, HexExtendedLinear(0x0800) + HexEnd(), kCorrupt, {}},
        {"Hex_ImageLargerThanTheTextIsRefused",
         Format::Hex,
         HexData(0, Q1) + HexData(0xFFF0, Q2),
         kCorrupt,
         {}},
    };
}

// Has no state of its own; it ties the test body to the Case parameter, and both tables are run
// through it.
class ConvertText : public testing::TestWithParam<Case> {};

TEST_P(ConvertText, ImageOrRefusalWithTextKept) {
    const Case& c = GetParam();
    FirmwareControllerRecord r = TextRecord(c.text);
    // The conversion works in place, so the text must be copied beforehand to have something to
    // compare with after a refusal.
    const Bytes before = r.data;
    // Fatal on a mismatch, because the checks below are chosen by the expected result and would
    // mislead if the actual one differed.
    ASSERT_EQ(Convert(c.format, r), c.result);
    if (c.result != 0) {
        // A converter may not write a partial image before it finds a bad record further down:
        // both the buffer and dataSize must be as they were.
        EXPECT_EQ(r.data, before) << "the text stays as it was";
        EXPECT_EQ(r.dataSize, static_cast<int32_t>(before.size()));
        return;
    }
    ASSERT_EQ(r.dataSize, static_cast<int32_t>(c.image.size()));
    // Compares the whole vectors, so the buffer must have been cut down to the image as well;
    // leftover text after dataSize bytes would fail here.
    EXPECT_EQ(r.data, c.image) << "the buffer holds the image and nothing else";
}

// The lambda names each test after its case, as in
// SRecords/ConvertText.ImageOrRefusalWithTextKept/S2_LoneSIsRefused; without it GoogleTest would
// number them, and a new row would shift the numbers.
INSTANTIATE_TEST_SUITE_P(SRecords, ConvertText, testing::ValuesIn(SRecordCases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(IntelHex, ConvertText, testing::ValuesIn(IntelHexCases()),
                         [](const auto& info) { return info.param.name; });

// A plain TEST can share the fixture's name because the parameterized tests run under the prefixed
// suites SRecords/ConvertText and IntelHex/ConvertText.
TEST(ConvertText, TextEndsAtDataSize) {
    // Only the first two records lie within dataSize; the image has to fit there too.
    FirmwareControllerRecord r = TextRecord(S2(0, P1) + S2(0x20, P2) + S2(0x40, P3));
    // Both lines have 77 characters with their LF, so 154 ends exactly after the second one. The
    // image of 64 bytes fits in that; reading the third record too would give 96.
    r.dataSize = static_cast<int32_t>(2 * S2(0, P1).size());
    ASSERT_EQ(ConvertS2Records(r), 0);
    EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + r.dataSize), Cat({P1, P2}));

    // A dataSize beyond the buffer reads no further than the buffer.
    FirmwareControllerRecord beyond = TextRecord(HexData(0, Q1));
    // The buffer holds a single line of 44 characters, far fewer than the 1048576 claimed here.
    beyond.dataSize = 1 << 20;
    ASSERT_EQ(ConvertIntelHex(beyond), 0);
    // On success dataSize is set to the image's size, so the excessive value does not survive the
    // call.
    EXPECT_EQ(beyond.dataSize, 16);
}

// The records of a file as the update module holds them.
struct RecordMap {
    // Several records can share a controller type. Those with equal keys keep the order in which
    // they were added, and the choice tests rely on this when they expect the first one to be
    // taken.
    ControllerRecordMap map;
    // Returns a reference to the record itself. The map holds it through a unique_ptr, so the
    // reference stays good while further records are added, for as long as the map keeps the
    // entry.
    FirmwareControllerRecord& Add(ControllerType type, uint32_t bank, std::string_view text) {
        auto r = std::make_unique<FirmwareControllerRecord>(TextRecord(text));
        r->controllerType = type;
        r->bankNumber = bank;
        r->hasBankNumber = 1;
        return *map.emplace(type, std::move(r))->second;
    }
};

TEST(ConvertChoice, SRecordsTakeTheFirstOfTheTypeOrOfTheBank) {
    RecordMap m;
    FirmwareControllerRecord& bank0 = m.Add(CONTROLLER_RFC, 0, S3(0, P1));
    FirmwareControllerRecord& bank1 = m.Add(CONTROLLER_RFC, 1, S3(0, P2));
    // Has the same bank number as bank1 but another controller type, so a search that went by the
    // bank alone could pick it.
    FirmwareControllerRecord& other = m.Add(CONTROLLER_BL, 1, S3(0, P3));
    const Bytes otherText = other.data;

    // bank0 comes first in the map, so the search has to pass over it to reach the record of bank
    // 1.
    ASSERT_EQ(ConvertS3Records(m.map, CONTROLLER_RFC, true, 1), 0);
    EXPECT_EQ(Bytes(bank1.data.begin(), bank1.data.begin() + bank1.dataSize), P2);
    EXPECT_EQ(bank0.data[0], 'S') << "the other bank keeps its text";

    // Depends on the call before having left bank0 as text. The bank argument is still 1, yet the
    // first record of the type is taken, and that is bank0.
    ASSERT_EQ(ConvertS3Records(m.map, CONTROLLER_RFC, false, 1), 0) << "without byBank the bank is not asked";
    EXPECT_EQ(Bytes(bank0.data.begin(), bank0.data.begin() + bank0.dataSize), P1);
    EXPECT_EQ(other.data, otherText);

    // The type is there but has no bank 7; in the next call the type itself is absent. Both give
    // the same code as a damaged text.
    EXPECT_EQ(ConvertS3Records(m.map, CONTROLLER_RFC, true, 7), kCorrupt);
    EXPECT_EQ(ConvertS2Records(m.map, CONTROLLER_LED, false, 0), kCorrupt);
}

TEST(ConvertChoice, IntelHexTakesTheFirstRecordOfTheController) {
    RecordMap m;
    // S-record text under another controller type: if the Intel HEX converter picked it, the
    // conversion would fail.
    m.Add(CONTROLLER_RFC, 0, S2(0, P1));
    FirmwareControllerRecord& kb = m.Add(CONTROLLER_KB, 0, HexData(0, Q1) + HexEnd());
    FirmwareControllerRecord& later = m.Add(CONTROLLER_KB, 0, HexData(0, Q2) + HexEnd());
    ASSERT_EQ(ConvertIntelHex(m.map, CONTROLLER_KB), 0);
    EXPECT_EQ(Bytes(kb.data.begin(), kb.data.begin() + kb.dataSize), Q1);
    // The colon shows that the second record of the same type is still text, so one call converts
    // one record.
    EXPECT_EQ(later.data[0], ':');
    EXPECT_EQ(ConvertIntelHex(m.map, CONTROLLER_WLAN), kCorrupt);
}

TEST(ConvertChoice, RecordWithoutTextIsRefused) {
    RecordMap m;
    FirmwareControllerRecord& r = m.Add(CONTROLLER_ACC, 0, "");
    // The record is found in the map but brings partitions instead of text of its own, so the
    // refusal comes from the empty text, not from a failed search.
    r.hasPartitions = 1;
    EXPECT_EQ(ConvertS3Records(m.map, CONTROLLER_ACC, false, 0), kCorrupt);
    EXPECT_EQ(ConvertIntelHex(m.map, CONTROLLER_ACC), kCorrupt);
}

// Each decoder's cases: the line, the data length asked for, and the result.
struct DecodeCase {
    const char* name;
    // The three line decoders share this signature: the line, the expected number of data bytes
    // and the room for them. They return the number of bytes written or the error code.
    int (*decode)(std::string_view, int, std::span<uint8_t>);
    std::string line;
    int dataLength;
    int result;
};

TEST(DecodeLine, ChecksumsLengthsAndDigits) {
    const Bytes d = {0x02, 0x33, 0x7A};
    // The bytes 03 00 30 00 02 33 7A add up to 0xE2, and the checksum 1E brings the sum to 0x100,
    // whose low byte is 0 as Intel HEX requires.
    const std::string hex = ":0300300002337A1E";  // the classic example record
    // The helpers end a record with LF while the decoders here are given bare lines, so the last
    // character is cut. For S2 the count 07, the address and the data add up to 0x152; the
    // checksum is the complement of the low byte 0x52, which is 0xAD.
    const std::string s2 = S2(0x123456, d).substr(0, S2(0x123456, d).size() - 1);
    const std::string s3 = S3(0x12345678, d).substr(0, S3(0x12345678, d).size() - 1);
    // These lines have no LF, so the last character is itself the checksum digit, unlike in
    // BadChecksum, which has to step over the line end.
    auto flipLast = [](std::string s) {
        s.back() = s.back() == '0' ? '1' : '0';
        return s;
    };
    // The S2 line cut to 12 characters keeps its mark, count, address and one data byte of three.
    // In the S3 line "33" occurs once, as the second data byte, so replacing it with "3G" spoils
    // exactly one digit.
    const DecodeCase cases[] = {
        {"hex", DecodeIntelHexLine, hex, 3, 3},
        {"hex lower case", DecodeIntelHexLine, Lower(hex), 3, 3},
        {"hex trailing blanks", DecodeIntelHexLine, hex + "  ", 3, 3},
        {"hex bad checksum", DecodeIntelHexLine, flipLast(hex), 3, kCorrupt},
        {"hex length not the count", DecodeIntelHexLine, hex, 2, kCorrupt},
        {"hex line too short", DecodeIntelHexLine, hex.substr(0, hex.size() - 1), 3, kCorrupt},
        {"hex no colon", DecodeIntelHexLine, hex.substr(1), 3, kCorrupt},
        {"hex negative length", DecodeIntelHexLine, hex, -1, kCorrupt},
        {"s2", DecodeS2Line, s2, 3, 3},
        {"s2 bad checksum", DecodeS2Line, flipLast(s2), 3, kCorrupt},
        {"s2 given s3", DecodeS2Line, s3, 3, kCorrupt},
        {"s2 line too short", DecodeS2Line, s2.substr(0, 12), 3, kCorrupt},
        {"s3", DecodeS3Line, s3, 3, 3},
        {"s3 given s2", DecodeS3Line, s2, 3, kCorrupt},
        {"s3 not a digit", DecodeS3Line, Replace(s3, "33", "3G"), 3, kCorrupt},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than the three bytes of the record, so in the table the room is never the reason
        // for a refusal.
        uint8_t out[8] = {};
        ASSERT_EQ(c.decode(c.line, c.dataLength, std::span<uint8_t>(out)), c.result);
        // All rows that succeed carry the same three bytes, whatever the format, so one expected
        // value serves them.
        if (c.result > 0) {
            EXPECT_EQ(Bytes(out, out + c.result), d);
        }
    }
    // Room for fewer bytes than the record holds: refused, and nothing written past the room.
    uint8_t small[3] = {0xAA, 0xAA, 0xAA};
    // The span covers two of the three bytes and the third is a guard. The record's third data
    // byte is 0x7A, so a decoder that wrote past its room would change the 0xAA.
    EXPECT_EQ(DecodeIntelHexLine(hex, 3, std::span<uint8_t>(small, 2)), kCorrupt);
    EXPECT_EQ(small[2], 0xAA);
}

// 0 is also the answer for digits that cannot be read, so a caller cannot tell "00" from "1G" by
// the value. That is why the converters are tested separately with a "ZZ" that leaves the checksum
// intact.
TEST(ParseHexDigits, ValueOrZero) {
    struct {
        const char* text;
        // The number of digits to read, not the length of the text: "0800F2" with 4 gives 0x0800.
        // Asking for more digits than the text has, for a negative number or for 9, which is more
        // than 32 bits can hold, gives 0.
        int n;
        uint32_t value;
    } const cases[] = {
        {"1A", 2, 0x1A}, {"ff", 2, 0xFF}, {"0800F2", 4, 0x0800}, {"DEADbeef", 8, 0xDEADBEEF}, {"", 0, 0},
        {"1G", 2, 0},    {" 1", 2, 0},    {"12", 3, 0},          {"123456789", 9, 0},         {"12", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseHexDigits(c.text, c.n), c.value);
    }
}

}  // namespace
