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

struct SRecordFormat {
    char dataType;      // '2' or '3'
    char endType;       // '8' or '7'
    int addressDigits;  // 6 or 8
    int countOverhead;  // address bytes and checksum byte counted in the byte count
    int (*decode)(std::string_view, int, std::span<uint8_t>);
};
constexpr SRecordFormat kS2{'2', '8', 6, 4, DecodeS2Line};
constexpr SRecordFormat kS3{'3', '7', 8, 5, DecodeS3Line};

// The address and data length of an S-record data line the first pass accepted.
struct SRecordSpan {
    uint64_t address;
    uint64_t length;
};
SRecordSpan ReadSRecordSpan(std::string_view line, const SRecordFormat& format) {
    const int length = static_cast<int>(ParseHexDigits(line.substr(2), 2)) - format.countOverhead;
    return {ParseHexDigits(line.substr(4), format.addressDigits), static_cast<uint64_t>(std::max(length, 0))};
}

// Whether two of the data records that the placing pass places (those before the end record)
// share a byte of the image when a record at address a lands at (a - lowest) * unit. Records
// in address order are judged as they come; a text out of order is judged on a map of the
// image's bytes, imageSize of them, which the caller has bounded by the room for the image.
bool SRecordsOverlap(std::string_view text, const SRecordFormat& format, uint64_t lowest, uint64_t unit,
                     uint64_t imageSize) {
    auto each = [&](auto&& visit) {
        LineCursor lines(text);
        for (std::string_view line; lines.Next(line);) {
            const char type = line[1];  // the first pass saw at least two characters on every line
            if (type == '0' || type == '5') continue;
            if (type == format.endType) break;
            const SRecordSpan span = ReadSRecordSpan(line, format);
            if (!visit((span.address - lowest) * unit, span.length)) return false;
        }
        return true;
    };
    uint64_t placedEnd = 0;
    const bool inOrder = each([&](uint64_t place, uint64_t length) {
        if (place < placedEnd) return false;
        placedEnd = place + length;
        return true;
    });
    if (inOrder) return false;
    std::vector<bool> placed(static_cast<size_t>(imageSize));
    bool overlap = false;
    each([&](uint64_t place, uint64_t length) {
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
    const size_t headerChars = 4 + static_cast<size_t>(format.addressDigits);

    // First pass, up to the end record as the placing pass: the address span, the largest
    // record and the stride. What follows the end record is no part of the image (a second
    // text joined after the first), so it neither widens nor shifts it.
    uint64_t lowest = std::numeric_limits<uint64_t>::max();
    uint64_t highestEnd = 0;
    uint64_t stride = 0;
    int largest = 0;
    int firstLength = 0;
    int dataRecords = 0;
    LineCursor lines(text);
    for (std::string_view line; lines.Next(line);) {
        if (line.size() > kMaxSRecordLine || line.size() < 2 || line[0] != 'S') return kCorrupt;
        const char type = line[1];
        if (type == format.endType) break;
        if (type == '0' || type == '5') continue;
        if (type != format.dataType || line.size() < headerChars) return kCorrupt;
        const int length = static_cast<int>(ParseHexDigits(line.substr(2), 2)) - format.countOverhead;
        const uint64_t address = ParseHexDigits(line.substr(4), format.addressDigits);
        if (length < 1) return kCorrupt;
        lowest = std::min(lowest, address);
        highestEnd = std::max(highestEnd, address + static_cast<uint64_t>(length));
        largest = std::max(largest, length);
        if (++dataRecords == 1) firstLength = length;
        if (dataRecords == 2) stride = address - lowest;
    }
    if (dataRecords == 0) return kCorrupt;

    // The address unit. Records counted in bytes (unit 1) are the rule. The largest record
    // over the stride guesses word addresses from the first two records, and that guess is
    // taken only where the second of them, read in bytes, starts inside the first (32-byte
    // records at 0x000000 and 0x000010): a short first record, a gap, or a later record that patches
    // bytes of another one says nothing about the unit. Records that overlap at the unit taken
    // are placed in the file's order, the later one winning; a text whose first two records
    // claim words but whose records overlap read as words too fits neither reading and is
    // refused.
    const uint64_t span = highestEnd - lowest;
    const uint64_t capacity = ImageCapacity(record);
    if (span > capacity) return kCorrupt;  // no reading fits the room: the image only grows with the unit
    uint64_t unit = 1;
    const uint64_t guessed = stride == 0 ? 1 : static_cast<uint64_t>(largest) / stride;
    if (stride != 0 && stride < static_cast<uint64_t>(firstLength) && guessed >= 2) {
        if (span * guessed > capacity || SRecordsOverlap(text, format, lowest, guessed, span * guessed))
            return kCorrupt;
        unit = guessed;
    }
    const uint64_t imageSize = span * unit;
    if (imageSize == 0) return kCorrupt;

    // Second pass: every data record to its place, up to the end record.
    ImagePlacer image;
    if (const int r = image.Start(imageSize); r != 0) return r;
    std::array<uint8_t, kMaxRecordData> bytes;
    LineCursor placing(text);
    for (std::string_view line; placing.Next(line);) {
        const char type = line[1];  // the first pass saw at least two characters on every line
        if (type == '0' || type == '5') continue;
        if (type == format.endType) break;
        const int length = static_cast<int>(ParseHexDigits(line.substr(2), 2)) - format.countOverhead;
        const uint64_t address = ParseHexDigits(line.substr(4), format.addressDigits);
        if (length < 1) return kCorrupt;
        const uint64_t place = (address - lowest) * unit;
        if (place + static_cast<uint64_t>(length) > imageSize) return kCorrupt;
        const std::span<uint8_t> data(bytes.data(), static_cast<size_t>(length));
        if (format.decode(line, length, data) < 0) return kCorrupt;
        image.Put(static_cast<size_t>(place), data);
    }
    image.StoreIn(record);
    return 0;
}

// The record type of an Intel HEX line of at least 9 characters: 0, 1 or 4, or -1 for any
// other.
int IntelHexType(std::string_view line) {
    if (line[7] != '0') return -1;
    switch (line[8]) {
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

int ConvertIntelHexText(FirmwareControllerRecord& record) {
    const std::string_view text = RecordText(record);
    constexpr size_t kShortestRecord = 11;  // ":LLAAAATTCC"

    // First pass, up to the end record as the placing pass: the sum of the segments' address
    // spans, and where the last segment with data begins. Records after the end record are no
    // part of the image.
    uint64_t imageSize = 0;
    uint64_t segmentLowest = std::numeric_limits<uint64_t>::max();
    uint64_t segmentEnd = 0;
    bool segmentHasData = false;
    uint64_t lastLowest = 0;
    auto closeSegment = [&] {
        if (segmentHasData) {
            imageSize += segmentEnd - segmentLowest;
            lastLowest = segmentLowest;
        }
        segmentLowest = std::numeric_limits<uint64_t>::max();
        segmentEnd = 0;
        segmentHasData = false;
    };
    LineCursor lines(text);
    for (std::string_view line; lines.Next(line);) {
        if (line.size() > kMaxIntelHexLine || line.size() < kShortestRecord || line[0] != ':')
            return kCorrupt;
        const int type = IntelHexType(line);
        if (type == 1) break;
        if (type == 4) {
            closeSegment();
            continue;
        }
        if (type != 0) return kCorrupt;
        const uint64_t length = ParseHexDigits(line.substr(1), 2);
        const uint64_t address = ParseHexDigits(line.substr(3), 4);
        if (length == 0) return kCorrupt;
        segmentLowest = std::min(segmentLowest, address);
        segmentEnd = std::max(segmentEnd, address + length);
        segmentHasData = true;
    }
    closeSegment();
    if (imageSize == 0 || imageSize > ImageCapacity(record)) return kCorrupt;

    // Second pass: records at their own address until the first 04 record, then one after
    // the other.
    ImagePlacer image;
    if (const int r = image.Start(imageSize); r != 0) return r;
    std::array<uint8_t, kMaxRecordData> bytes;
    bool consecutive = false;
    uint64_t nextPlace = 0;
    LineCursor placing(text);
    for (std::string_view line; placing.Next(line);) {
        const int type = IntelHexType(line);  // the first pass saw at least 11 characters
        if (type == 1) break;
        if (type == 4) {
            consecutive = true;
            continue;
        }
        const int length = static_cast<int>(ParseHexDigits(line.substr(1), 2));
        const uint64_t address = ParseHexDigits(line.substr(3), 4);
        if (length == 0) return kCorrupt;
        const uint64_t place = consecutive ? nextPlace : address;
        nextPlace = place + static_cast<uint64_t>(length);
        if (place < lastLowest || place - lastLowest + static_cast<uint64_t>(length) > imageSize)
            return kCorrupt;
        const std::span<uint8_t> data(bytes.data(), static_cast<size_t>(length));
        if (DecodeIntelHexLine(line, length, data) < 0) return kCorrupt;
        image.Put(static_cast<size_t>(place - lastLowest), data);
    }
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
