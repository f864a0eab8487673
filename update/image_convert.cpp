#include "update/image_convert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "library/base/errors.h"
#include "platform/os/memory.h"
#include "update/update_errors.h"

namespace {

constexpr int kCorrupt = UPD_ERR_FILE_CORRUPTION;
constexpr size_t kMaxSRecordLine = 265;
constexpr size_t kMaxIntelHexLine = 264;
// Erased flash: what the image holds where no record puts data.
constexpr uint8_t kErased = 0xFF;

// Value of a hexadecimal digit; 0xFF for every other character.
constexpr std::array<uint8_t, 256> kNibble = [] {
    std::array<uint8_t, 256> t{};
    t.fill(0xFF);
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
        t['A' + i] = static_cast<uint8_t>(10 + i);
        t['a' + i] = static_cast<uint8_t>(10 + i);
    }
    return t;
}();

// The byte of two hexadecimal digits, or -1 when either is not one.
inline int HexByte(const char* s) {
    const unsigned high = kNibble[static_cast<unsigned char>(s[0])];
    const unsigned low = kNibble[static_cast<unsigned char>(s[1])];
    if (((high | low) & 0xF0u) != 0) return -1;
    return static_cast<int>((high << 4) | low);
}

// The text a record carries: up to its first zero byte, and never past dataSize or the buffer.
std::string_view RecordText(const FirmwareControllerRecord& record) {
    const size_t size = std::min(record.data.size(), static_cast<size_t>(std::max(record.dataSize, 0)));
    const auto* begin = reinterpret_cast<const char*>(record.data.data());
    const void* zero = size == 0 ? nullptr : std::memchr(begin, 0, size);
    return {begin, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : size};
}

// Hands out the lines of a text, split at CR or LF, passing over empty ones. The position of
// the next LF is kept between calls, so a text of CR-only line ends is still read in one sweep.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}

    bool Next(std::string_view& line) {
        while (pos_ < end_ && (*pos_ == '\r' || *pos_ == '\n')) ++pos_;
        if (pos_ == end_) return false;
        if (nextLf_ == nullptr || (nextLf_ != end_ && nextLf_ < pos_)) {
            const void* lf = std::memchr(pos_, '\n', static_cast<size_t>(end_ - pos_));
            nextLf_ = lf != nullptr ? static_cast<const char*>(lf) : end_;
        }
        const void* cr = std::memchr(pos_, '\r', static_cast<size_t>(nextLf_ - pos_));
        const char* stop = cr != nullptr ? static_cast<const char*>(cr) : nextLf_;
        line = std::string_view(pos_, static_cast<size_t>(stop - pos_));
        pos_ = stop;
        return true;
    }

  private:
    const char* pos_;
    const char* end_;
    const char* nextLf_ = nullptr;  // the last LF found (end_ when there is none further)
};

// One data record: prefix characters (":" or "S2"), then headerBytes bytes whose first is the
// byte count, then the data bytes and the checksum byte. The count is dataLength +
// countOverhead; the sum of all bytes after the prefix must be wantedSum modulo 256.
int DecodeRecord(std::string_view line, size_t prefix, size_t headerBytes, int countOverhead,
                 unsigned wantedSum, int dataLength, std::span<uint8_t> data) {
    if (dataLength < 0 || static_cast<size_t>(dataLength) > data.size()) return kCorrupt;
    const size_t bytes = headerBytes + static_cast<size_t>(dataLength) + 1;
    if (line.size() < prefix + 2 * bytes) return kCorrupt;
    const char* s = line.data() + prefix;
    unsigned sum = 0;
    int invalid = 0;  // negative once a character was no hexadecimal digit
    const int count = HexByte(s);
    if (count != dataLength + countOverhead) return kCorrupt;
    for (size_t i = 0; i < headerBytes; ++i, s += 2) {
        const int v = HexByte(s);
        invalid |= v;
        sum += static_cast<unsigned>(v);
    }
    for (int i = 0; i < dataLength; ++i, s += 2) {
        const int v = HexByte(s);
        invalid |= v;
        data[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
        sum += static_cast<unsigned>(v);
    }
    const int check = HexByte(s);
    invalid |= check;
    sum += static_cast<unsigned>(check);
    if (invalid < 0 || (sum & 0xFFu) != wantedSum) return kCorrupt;
    return dataLength;
}

// Room for the image: the old buffer, as far as dataSize says it is used.
uint64_t ImageCapacity(const FirmwareControllerRecord& record) {
    return std::min<uint64_t>(record.data.size(), static_cast<uint64_t>(std::max(record.dataSize, 0)));
}

// The image as the records are placed: each record's bytes go straight to their place, and
// only what no record fills is erased. Records mostly come in address order, so the image grows
// at its end; a gap before a record is erased as the record comes, the rest at the end. A record
// that lands on bytes placed before writes over them, as the file's later record wins.
class ImagePlacer {
  public:
    // 0, or ZVDM_ERR_NO_MEMORY when the room cannot be had (the text is not at fault then).
    int Start(uint64_t imageSize) {
        try {
            zv::os::ReserveLarge(image_, static_cast<size_t>(imageSize));
        } catch (const std::bad_alloc&) {
            return ZVDM_ERR_NO_MEMORY;
        }
        size_ = static_cast<size_t>(imageSize);
        return 0;
    }

    // The caller has checked that place + bytes.size() lies within the image.
    void Put(size_t place, std::span<const uint8_t> bytes) {
        if (place > image_.size()) image_.insert(image_.end(), place - image_.size(), kErased);
        const size_t over = std::min(bytes.size(), image_.size() - place);
        std::memcpy(image_.data() + place, bytes.data(), over);
        image_.insert(image_.end(), bytes.begin() + static_cast<long>(over), bytes.end());
    }

    // The image replaces the text in the record; the text's memory goes with this placer.
    void StoreIn(FirmwareControllerRecord& record) {
        image_.insert(image_.end(), size_ - image_.size(), kErased);
        record.data.swap(image_);
        record.dataSize = static_cast<int32_t>(record.data.size());
    }

  private:
    std::vector<uint8_t> image_;  // within its reserved room: the capacity never changes
    size_t size_ = 0;
};

// The data bytes of one record line.
constexpr size_t kMaxRecordData = 255;

// Hands out the records of a text one at a time. A line begins with a record's mark ("S" or
// ":"); a record's byte count says where it ends. What follows it on its line is either blanks
// and tabs up to the line's end or, at once, the next record: a line that lost its break holds
// two records, and both are read. Anything else there refuses the text, so no record is passed
// over unread.
class RecordCursor {
  public:
    // headChars: the characters up to and with the byte count; uncountedBytes: the bytes after
    // it that the count leaves out.
    RecordCursor(std::string_view text, char mark, size_t headChars, size_t uncountedBytes, size_t maxLine)
        : lines_(text), mark_(mark), headChars_(headChars), uncounted_(uncountedBytes), maxLine_(maxLine) {}

    // 1 with the next record's characters (its mark through its checksum), 0 at the end of the
    // text, or kCorrupt.
    int Next(std::string_view& record) {
        if (rest_.empty()) {
            if (!lines_.Next(rest_)) return 0;
            if (rest_.size() > maxLine_) return kCorrupt;
        }
        // A record's characters after its mark are pairs of digits.
        if (rest_[0] != mark_ || rest_.size() < headChars_) return kCorrupt;
        const int count = HexByte(rest_.data() + headChars_ - 2);
        if (count < 0) return kCorrupt;
        const size_t chars = headChars_ + 2 * (static_cast<size_t>(count) + uncounted_);
        if (rest_.size() < chars) return kCorrupt;
        record = rest_.substr(0, chars);
        rest_.remove_prefix(chars);
        if (OnlyBlanks(rest_)) {
            rest_ = {};
        } else if (rest_[0] != mark_) {
            return kCorrupt;
        }
        return 1;
    }

  private:
    static bool OnlyBlanks(std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
    }

    LineCursor lines_;
    const char mark_;
    const size_t headChars_;
    const size_t uncounted_;
    const size_t maxLine_;
    std::string_view rest_;  // what is left of the current line: empty, or the next record
};

// Whether every character of a record after its first `prefix` ones is a hexadecimal digit and
// its bytes sum to wantedSum modulo 256; the caller hands out whole records, an even number of
// digits.
bool RecordSumHolds(std::string_view record, size_t prefix, unsigned wantedSum) {
    unsigned sum = 0;
    int invalid = 0;
    for (size_t i = prefix; i + 1 < record.size(); i += 2) {
        const int v = HexByte(record.data() + i);
        invalid |= v;
        sum += static_cast<unsigned>(v);
    }
    return invalid >= 0 && (sum & 0xFFu) == wantedSum;
}

struct SRecordFormat {
    char dataType;      // '2' or '3'
    char endType;       // '8' or '7'
    int addressDigits;  // 6 or 8
    int countOverhead;  // address bytes and checksum byte counted in the byte count
    int (*decode)(std::string_view, int, std::span<uint8_t>);
};
constexpr SRecordFormat kS2{'2', '8', 6, 4, DecodeS2Line};
constexpr SRecordFormat kS3{'3', '7', 8, 5, DecodeS3Line};

// "S", the type and the byte count, which counts every byte after it.
RecordCursor SRecords(std::string_view text) {
    return RecordCursor(text, 'S', 4, 0, kMaxSRecordLine);
}

// A record that carries no data (header S0, count S5, the end record) read whole: its count
// holds at least its address (two bytes for S0 and S5) and checksum, and its checksum holds.
bool SRecordWithoutDataHolds(std::string_view record, int countOverhead) {
    return static_cast<int>(ParseHexDigits(record.substr(2), 2)) >= countOverhead &&
           RecordSumHolds(record, 2, 0xFF);
}

// The address and data length of an S-record data record (its length 0 or below when the
// count leaves no data).
struct SRecordSpan {
    uint64_t address;
    int length;
};
SRecordSpan ReadSRecordSpan(std::string_view record, const SRecordFormat& format) {
    return {ParseHexDigits(record.substr(4), format.addressDigits),
            static_cast<int>(ParseHexDigits(record.substr(2), 2)) - format.countOverhead};
}

// Calls visit(address, length) for each data record up to the end record, in the text's order,
// until visit answers false. The text is one the first pass read through.
template <typename Visit>
void EachSRecordSpan(std::string_view text, const SRecordFormat& format, Visit&& visit) {
    RecordCursor records = SRecords(text);
    for (std::string_view record; records.Next(record) > 0;) {
        const char type = record[1];
        if (type == '0' || type == '5') continue;
        if (type == format.endType) break;
        const SRecordSpan span = ReadSRecordSpan(record, format);
        if (!visit(span.address, static_cast<uint64_t>(span.length))) break;
    }
}

// Whether, read in bytes, every data record starts inside the one before it in address order
// (the second at an address after the first's and before its end, and so on): the way records
// of words longer than a byte lie when their addresses are read as bytes. Texts whose records
// come in address order are judged as they come; any other on a map of the starts over the
// address span, `span` bytes, which the caller has bounded by the room for the image.
bool SRecordsChained(std::string_view text, const SRecordFormat& format, uint64_t lowest, uint64_t span) {
    bool inOrder = true, chained = true, first = true;
    uint64_t previous = 0, previousEnd = 0;
    EachSRecordSpan(text, format, [&](uint64_t address, uint64_t length) {
        if (!first && address <= previous) {
            inOrder = false;
            return false;
        }
        if (!first && address >= previousEnd) chained = false;
        first = false;
        previous = address;
        previousEnd = address + length;
        return true;
    });
    if (inOrder) return chained;
    // The length of the record starting at each byte of the span (0: none starts there).
    std::vector<uint8_t> starts(static_cast<size_t>(span));
    bool distinct = true;
    EachSRecordSpan(text, format, [&](uint64_t address, uint64_t length) {
        uint8_t& at = starts[static_cast<size_t>(address - lowest)];
        distinct = at == 0;
        at = static_cast<uint8_t>(length);
        return distinct;
    });
    if (!distinct) return false;
    uint64_t end = 0;
    first = true;
    for (size_t at = 0; at < starts.size(); ++at) {
        if (starts[at] == 0) continue;
        if (!first && at >= end) return false;
        first = false;
        end = at + starts[at];
    }
    return true;
}

// Whether two of the data records that the placing pass places share a byte of the image when
// a record at address a lands at (a - lowest) * unit. Records in address order are judged as
// they come; a text out of order is judged on a map of the image's bytes, imageSize of them,
// which the caller has bounded by the room for the image.
bool SRecordsOverlap(std::string_view text, const SRecordFormat& format, uint64_t lowest, uint64_t unit,
                     uint64_t imageSize) {
    uint64_t placedEnd = 0;
    bool inOrder = true;
    EachSRecordSpan(text, format, [&](uint64_t address, uint64_t length) {
        const uint64_t place = (address - lowest) * unit;
        inOrder = place >= placedEnd;
        placedEnd = place + length;
        return inOrder;
    });
    if (inOrder) return false;
    std::vector<bool> placed(static_cast<size_t>(imageSize));
    bool overlap = false;
    EachSRecordSpan(text, format, [&](uint64_t address, uint64_t length) {
        const uint64_t place = (address - lowest) * unit;
        const uint64_t end = std::min(place + length, imageSize);
        for (uint64_t at = place; at < end; ++at) {
            if (placed[static_cast<size_t>(at)]) {
                overlap = true;
                return false;
            }
            placed[static_cast<size_t>(at)] = true;
        }
        return true;
    });
    return overlap;
}

int ConvertSRecordText(FirmwareControllerRecord& record, const SRecordFormat& format) {
    const std::string_view text = RecordText(record);

    // First pass, up to the end record as the placing pass: the address span, the largest
    // record and the stride. What follows the end record is no part of the image (a second
    // text joined after the first), so it neither widens nor shifts it; the end record itself
    // is read whole, as a data record is.
    uint64_t lowest = std::numeric_limits<uint64_t>::max();
    uint64_t highestEnd = 0;
    uint64_t stride = 0;
    int largest = 0;
    int dataRecords = 0;
    RecordCursor records = SRecords(text);
    std::string_view rec;
    int got;
    while ((got = records.Next(rec)) > 0) {
        const char type = rec[1];
        if (type == format.endType) {
            if (!SRecordWithoutDataHolds(rec, format.countOverhead)) return kCorrupt;
            break;
        }
        if (type == '0' || type == '5') continue;  // read whole by the placing pass
        if (type != format.dataType) return kCorrupt;
        const auto [address, length] = ReadSRecordSpan(rec, format);
        if (length < 1) return kCorrupt;
        lowest = std::min(lowest, address);
        highestEnd = std::max(highestEnd, address + static_cast<uint64_t>(length));
        largest = std::max(largest, length);
        if (++dataRecords == 2) stride = address - lowest;
    }
    if (got < 0 || dataRecords == 0) return kCorrupt;

    // The address unit. Records counted in bytes (unit 1) are the rule. The largest record over
    // the stride guesses words of that many bytes, and the guess is taken only where the whole
    // text says so: read in bytes, every record starts inside the one before it (32-byte
    // records at 0x000000, 0x000010, 0x000020 ...), and read in words no two lie over one
    // another. A short first record, a gap, or a record that patches bytes of another one
    // anywhere in the text leaves it in bytes, where records over one another are placed in the
    // file's order, the later one winning. A text of records each starting inside the one
    // before whose records lie over one another in words too fits neither reading and is
    // refused.
    const uint64_t span = highestEnd - lowest;
    const uint64_t capacity = ImageCapacity(record);
    if (span > capacity) return kCorrupt;  // no reading fits the room: the image only grows with the unit
    uint64_t unit = 1;
    const uint64_t guessed = stride == 0 ? 1 : static_cast<uint64_t>(largest) / stride;
    if (guessed >= 2 && SRecordsChained(text, format, lowest, span)) {
        if (span * guessed > capacity || SRecordsOverlap(text, format, lowest, guessed, span * guessed))
            return kCorrupt;
        unit = guessed;
    }
    const uint64_t imageSize = span * unit;
    if (imageSize == 0) return kCorrupt;

    // Second pass: every record read whole, every data record to its place, up to the end
    // record.
    ImagePlacer image;
    if (const int r = image.Start(imageSize); r != 0) return r;
    std::array<uint8_t, kMaxRecordData> bytes;
    RecordCursor placing = SRecords(text);
    while ((got = placing.Next(rec)) > 0) {
        const char type = rec[1];
        if (type == '0' || type == '5') {
            if (!SRecordWithoutDataHolds(rec, 3)) return kCorrupt;
            continue;
        }
        if (type == format.endType) break;
        const auto [address, length] = ReadSRecordSpan(rec, format);
        const uint64_t place = (address - lowest) * unit;
        if (length < 1 || place + static_cast<uint64_t>(length) > imageSize) return kCorrupt;
        const std::span<uint8_t> data(bytes.data(), static_cast<size_t>(length));
        if (format.decode(rec, length, data) < 0) return kCorrupt;
        image.Put(static_cast<size_t>(place), data);
    }
    if (got < 0) return kCorrupt;
    image.StoreIn(record);
    return 0;
}

// The record type of an Intel HEX record (at least 11 characters): 0, 1 or 4, or -1 for any
// other.
int IntelHexType(std::string_view record) {
    if (record[7] != '0') return -1;
    switch (record[8]) {
        case '0':
            return 0;
        case '1':
            return 1;
        case '4':
            return 4;
        default:
            return -1;
    }
}

// ":" and the byte count, which counts the data bytes; address (2), type and checksum follow.
RecordCursor IntelHexRecords(std::string_view text) {
    return RecordCursor(text, ':', 3, 4, kMaxIntelHexLine);
}

int ConvertIntelHexText(FirmwareControllerRecord& record) {
    const std::string_view text = RecordText(record);

    // First pass, up to the end record as the placing pass: where the data records lie. A data
    // record's address is its offset over the upper 16 bits that the last extended linear
    // address record gave (0 before the first). Records after the end record are no part of
    // the image; the end record and the address records are read whole here, the data records
    // by the placing pass.
    uint64_t lowest = std::numeric_limits<uint64_t>::max();
    uint64_t highestEnd = 0;
    uint64_t upper = 0;
    bool anyData = false;
    RecordCursor records = IntelHexRecords(text);
    std::string_view rec;
    int got;
    while ((got = records.Next(rec)) > 0) {
        const int type = IntelHexType(rec);  // a whole record has at least 11 characters
        if (type < 0) return kCorrupt;
        if (type != 0 && !RecordSumHolds(rec, 1, 0x00)) return kCorrupt;
        if (type == 1) break;
        const uint64_t length = ParseHexDigits(rec.substr(1), 2);
        if (type == 4) {
            if (length != 2) return kCorrupt;
            upper = ParseHexDigits(rec.substr(9), 4);
            continue;
        }
        const uint64_t address = (upper << 16) + ParseHexDigits(rec.substr(3), 4);
        if (length == 0) return kCorrupt;
        lowest = std::min(lowest, address);
        highestEnd = std::max(highestEnd, address + length);
        anyData = true;
    }
    if (got < 0 || !anyData) return kCorrupt;
    const uint64_t imageSize = highestEnd - lowest;
    if (imageSize > ImageCapacity(record)) return kCorrupt;

    // Second pass: every data record at its address, counted from the lowest.
    ImagePlacer image;
    if (const int r = image.Start(imageSize); r != 0) return r;
    std::array<uint8_t, kMaxRecordData> bytes;
    upper = 0;
    RecordCursor placing = IntelHexRecords(text);
    while ((got = placing.Next(rec)) > 0) {
        const int type = IntelHexType(rec);  // the first pass read these records
        if (type == 1) break;
        if (type == 4) {
            upper = ParseHexDigits(rec.substr(9), 4);
            continue;
        }
        const int length = static_cast<int>(ParseHexDigits(rec.substr(1), 2));
        const uint64_t address = (upper << 16) + ParseHexDigits(rec.substr(3), 4);
        if (length == 0 || address < lowest || address - lowest + static_cast<uint64_t>(length) > imageSize)
            return kCorrupt;
        const std::span<uint8_t> data(bytes.data(), static_cast<size_t>(length));
        if (DecodeIntelHexLine(rec, length, data) < 0) return kCorrupt;
        image.Put(static_cast<size_t>(address - lowest), data);
    }
    if (got < 0) return kCorrupt;
    image.StoreIn(record);
    return 0;
}

// The first record under the key type, or with byBank the first of them in that bank.
FirmwareControllerRecord* FindByKey(ControllerRecordMap& records, ControllerType type, bool byBank,
                                    uint32_t bankIndex) {
    const auto [first, last] = records.equal_range(type);
    for (auto it = first; it != last; ++it) {
        if (it->second && (!byBank || it->second->bankNumber == bankIndex)) return it->second.get();
    }
    return nullptr;
}

}  // namespace

uint32_t ParseHexDigits(std::string_view text, int n) {
    if (n < 0 || n > 8 || text.size() < static_cast<size_t>(n)) return 0;
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t v = kNibble[static_cast<unsigned char>(text[static_cast<size_t>(i)])];
        if (v > 0x0F) return 0;
        value = (value << 4) | v;
    }
    return value;
}

int DecodeIntelHexLine(std::string_view line, int dataLength, std::span<uint8_t> data) {
    // ":" LL AAAA TT data CC; every byte of the record, the checksum included, sums to 0.
    if (line.empty() || line[0] != ':') return kCorrupt;
    return DecodeRecord(line, 1, 4, 0, 0x00, dataLength, data);
}

int DecodeS2Line(std::string_view line, int dataLength, std::span<uint8_t> data) {
    // "S2" CC AAAAAA data KK; count, address, data and checksum sum to 0xFF.
    if (line.size() < 2 || line[0] != 'S' || line[1] != '2') return kCorrupt;
    return DecodeRecord(line, 2, 4, 4, 0xFF, dataLength, data);
}

int DecodeS3Line(std::string_view line, int dataLength, std::span<uint8_t> data) {
    // "S3" CC AAAAAAAA data KK
    if (line.size() < 2 || line[0] != 'S' || line[1] != '3') return kCorrupt;
    return DecodeRecord(line, 2, 5, 5, 0xFF, dataLength, data);
}

int ConvertS2Records(FirmwareControllerRecord& record) {
    return ConvertSRecordText(record, kS2);
}
int ConvertS3Records(FirmwareControllerRecord& record) {
    return ConvertSRecordText(record, kS3);
}
int ConvertIntelHex(FirmwareControllerRecord& record) {
    return ConvertIntelHexText(record);
}

int ConvertS2Records(ControllerRecordMap& records, ControllerType controllerType, bool byBank,
                     uint32_t bankIndex) {
    FirmwareControllerRecord* record = FindByKey(records, controllerType, byBank, bankIndex);
    return record != nullptr ? ConvertS2Records(*record) : kCorrupt;
}

int ConvertS3Records(ControllerRecordMap& records, ControllerType controllerType, bool byBank,
                     uint32_t bankIndex) {
    FirmwareControllerRecord* record = FindByKey(records, controllerType, byBank, bankIndex);
    return record != nullptr ? ConvertS3Records(*record) : kCorrupt;
}

int ConvertIntelHex(ControllerRecordMap& records, ControllerType controllerType) {
    for (auto& [key, record] : records) {
        if (record && record->controllerType == controllerType) return ConvertIntelHex(*record);
    }
    return kCorrupt;
}
