// The image converters on any text: -403 with the text kept, or a buffer that holds the image
// and nothing else, never larger than the text; never a read or write outside the record's
// buffer.
//
// First byte below 0x80: the rest is taken as text by all three converters. From 0x80 on, the
// rest describes data records that are written as S2, S3 or Intel HEX text, and the converted
// image must equal the one the records describe.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "library/base/errors.h"
#include "tests/common/record_text.h"
#include "update/image_convert.h"
#include "update/update_errors.h"

namespace {

using Bytes = std::vector<uint8_t>;

FirmwareControllerRecord TextRecord(const std::string& text) {
    FirmwareControllerRecord r;
    r.data.assign(text.begin(), text.end());  // exactly the text, so any overrun is seen
    r.dataSize = static_cast<int32_t>(r.data.size());
    return r;
}

// Runs a converter and checks what holds for every text; returns the result.
int ConvertChecked(int (*convert)(FirmwareControllerRecord&), const std::string& text, Bytes* image) {
    FirmwareControllerRecord r = TextRecord(text);
    const Bytes before = r.data;
    const int result = convert(r);
    if (result == UPD_ERR_FILE_CORRUPTION || result == ZVDM_ERR_NO_MEMORY) {
        if (r.data != before || r.dataSize != static_cast<int32_t>(before.size())) std::abort();
        return result;
    }
    if (result != 0 || r.dataSize <= 0 || r.data.size() != static_cast<size_t>(r.dataSize) ||
        static_cast<size_t>(r.dataSize) > before.size())
        std::abort();
    if (image != nullptr) *image = r.data;
    return result;
}

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Take() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool Empty() const { return pos_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct DataRecord {
    uint32_t address;
    Bytes data;
};

// Records from the input, written in the chosen format, and the image they describe.
void RoundTrip(uint8_t mode, Input& in) {
    enum { kS2, kS3, kHexAbsolute, kHexConsecutive };
    const int format = mode & 3;
    const bool crlf = (mode & 0x04) != 0;
    const bool wordAddresses = (mode & 0x08) != 0 && format <= kS3;
    const bool secondSegment = (mode & 0x10) != 0 && format == kHexConsecutive;
    const size_t length = 1 + in.Take() % 64;
    const size_t count = 1 + in.Take() % 32;
    const size_t unit = wordAddresses && count >= 2 && length % 2 == 0 ? 2 : 1;

    uint32_t base = static_cast<uint32_t>(in.Take()) << 8 | in.Take();
    if (format == kS3) base |= static_cast<uint32_t>(in.Take()) << 24;
    if (format >= kHexAbsolute) base &= 0x7FFF;

    // Slots of `length` bytes: the first two adjacent (the stride), later ones with gaps.
    std::vector<DataRecord> records;
    size_t slot = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i >= 2 && format != kHexConsecutive) slot += in.Take() % 3;
        DataRecord r{base + static_cast<uint32_t>(slot * length / unit), Bytes(length)};
        for (auto& b : r.data) b = in.Take();
        records.push_back(std::move(r));
        ++slot;
    }
    // The order of the text: beyond the first two records (whose distance is the stride),
    // any; Intel HEX placed consecutively keeps the order that makes the image.
    if (format != kHexConsecutive) {
        for (size_t i = 2; i + 1 < records.size(); ++i) {
            const size_t j = i + in.Take() % (records.size() - i);
            std::swap(records[i], records[j]);
        }
    }

    // The image the records describe.
    uint64_t lowest = UINT64_MAX, end = 0;
    for (const DataRecord& r : records) {
        lowest = std::min<uint64_t>(lowest, r.address);
        end = std::max<uint64_t>(end, r.address + r.data.size());
    }
    Bytes expected;
    if (format == kHexConsecutive) {
        for (const DataRecord& r : records) expected.insert(expected.end(), r.data.begin(), r.data.end());
    } else {
        expected.assign((end - lowest) * unit, 0xFF);
        for (const DataRecord& r : records)
            std::copy(r.data.begin(), r.data.end(), expected.begin() + (r.address - lowest) * unit);
    }

    std::string text;
    const size_t half = records.size() / 2;
    for (size_t i = 0; i < records.size(); ++i) {
        const DataRecord& r = records[i];
        switch (format) {
            case kS2:
                text += record_text::S2(r.address & 0xFFFFFF, r.data);
                break;
            case kS3:
                text += record_text::S3(r.address, r.data);
                break;
            case kHexAbsolute:
                text += record_text::HexData(static_cast<uint16_t>(r.address), r.data);
                break;
            default:
                // A new page restarts the addresses, as a file crossing 64 KiB does.
                if (i == 0 || (secondSegment && i == half))
                    text += record_text::HexExtendedLinear(static_cast<uint16_t>(i));
                text += record_text::HexData(
                    static_cast<uint16_t>((i - (secondSegment && i >= half ? half : 0)) * length), r.data);
                break;
        }
    }
    text += format == kS2   ? record_text::SRecordLine('8', 3, 0, {})
            : format == kS3 ? record_text::SRecordLine('7', 4, 0, {})
                            : record_text::HexEnd();
    if (crlf) {
        std::string withCr;
        for (const char c : text) {
            if (c == '\n') withCr += '\r';
            withCr += c;
        }
        text.swap(withCr);
    }

    auto convert = format == kS2   ? static_cast<int (*)(FirmwareControllerRecord&)>(ConvertS2Records)
                   : format == kS3 ? static_cast<int (*)(FirmwareControllerRecord&)>(ConvertS3Records)
                                   : static_cast<int (*)(FirmwareControllerRecord&)>(ConvertIntelHex);
    Bytes image;
    const int result = ConvertChecked(convert, text, &image);
    if (expected.size() > text.size()) {
        if (result != UPD_ERR_FILE_CORRUPTION) std::abort();  // the image does not fit the buffer
        return;
    }
    if (result != 0 || image != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] < 0x80) {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        ConvertChecked(static_cast<int (*)(FirmwareControllerRecord&)>(ConvertS2Records), text, nullptr);
        ConvertChecked(static_cast<int (*)(FirmwareControllerRecord&)>(ConvertS3Records), text, nullptr);
        ConvertChecked(static_cast<int (*)(FirmwareControllerRecord&)>(ConvertIntelHex), text, nullptr);
        return 0;
    }
    Input in(data + 1, size - 1);
    RoundTrip(data[0], in);
    return 0;
}
