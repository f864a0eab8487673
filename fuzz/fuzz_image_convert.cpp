// The image converters on any text: -403 with the text kept, or a buffer that holds the image
// and nothing else, never larger than the text; never a read or write outside the record's
// buffer.
//
// First byte below 0x80: the rest is taken as text by all three converters. From 0x80 on, the
// rest describes data records that are written as S2, S3 or Intel HEX text (some lines holding
// several records), and the converted image must equal the one the records describe at their
// addresses.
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
    enum { kS2, kS3, kHexAbsolute, kHexLinear };
    const int format = mode & 3;
    const bool crlf = (mode & 0x04) != 0;
    const bool wordAddresses = (mode & 0x08) != 0 && format <= kS3;
    // Intel HEX with extended linear address records: the records run over a new page.
    const bool pageBoundary = (mode & 0x10) != 0 && format == kHexLinear;
    // Records joined on one line wherever the line can hold them.
    const bool joined = (mode & 0x20) != 0;
    const size_t length = 1 + in.Take() % 64;
    const size_t count = 1 + in.Take() % 32;
    const size_t unit = wordAddresses && count >= 2 && length % 2 == 0 ? 2 : 1;

    uint32_t base = static_cast<uint32_t>(in.Take()) << 8 | in.Take();
    if (format == kS3 || format == kHexLinear) base |= static_cast<uint32_t>(in.Take()) << 24;
    if (format == kS2) base &= 0xFFFF;
    if (format == kHexAbsolute) base &= 0x7FFF;
    if (pageBoundary) base |= 0xF000;

    // Slots of `length` bytes: the first two adjacent (the stride), later ones with gaps, except
    // in a text of word addresses, whose records run on (each starting inside the one before
    // when read in bytes).
    std::vector<DataRecord> records;
    size_t slot = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i >= 2 && unit == 1) slot += in.Take() % 3;
        DataRecord r{base + static_cast<uint32_t>(slot * length / unit), Bytes(length)};
        for (auto& b : r.data) b = in.Take();
        records.push_back(std::move(r));
        ++slot;
    }
    // The order of the text: beyond the first two records (whose distance is the stride), any.
    for (size_t i = 2; i + 1 < records.size(); ++i) {
        const size_t j = i + in.Take() % (records.size() - i);
        std::swap(records[i], records[j]);
    }

    // The image the records describe.
    uint64_t lowest = UINT64_MAX, end = 0;
    for (const DataRecord& r : records) {
        lowest = std::min<uint64_t>(lowest, r.address);
        end = std::max<uint64_t>(end, r.address + r.data.size());
    }
    Bytes expected;
    if ((end - lowest) * unit <= (1u << 20)) {  // larger never fits the text: refused below
        expected.assign((end - lowest) * unit, 0xFF);
        for (const DataRecord& r : records)
            std::copy(r.data.begin(), r.data.end(), expected.begin() + (r.address - lowest) * unit);
    } else {
        expected.resize((1u << 20) + 1);
    }

    const size_t longestLine = format <= kS3 ? 265 : 264;
    std::string text;
    size_t lineLength = 0;
    auto append = [&](std::string line) {
        line.pop_back();  // its LF
        if (!joined || lineLength == 0 || lineLength + line.size() > longestLine) {
            if (lineLength != 0) text += crlf ? "\r\n" : "\n";
            lineLength = 0;
        }
        text += line;
        lineLength += line.size();
    };
    uint32_t upper = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const DataRecord& r = records[i];
        switch (format) {
            case kS2:
                append(record_text::S2(r.address & 0xFFFFFF, r.data));
                break;
            case kS3:
                append(record_text::S3(r.address, r.data));
                break;
            case kHexAbsolute:
                append(record_text::HexData(static_cast<uint16_t>(r.address), r.data));
                break;
            default:
                if (i == 0 || r.address >> 16 != upper) {
                    upper = r.address >> 16;
                    append(record_text::HexExtendedLinear(static_cast<uint16_t>(upper)));
                }
                append(record_text::HexData(static_cast<uint16_t>(r.address), r.data));
                break;
        }
    }
    append(format == kS2   ? record_text::SRecordLine('8', 3, 0, {})
           : format == kS3 ? record_text::SRecordLine('7', 4, 0, {})
                           : record_text::HexEnd());
    text += crlf ? "\r\n" : "\n";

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
