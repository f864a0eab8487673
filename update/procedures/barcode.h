#pragma once
// The barcode engine's update image and version numbers, as UpdateBarcodeEngine reads them.
//
// Image: 8 header bytes, then records (1 byte L of 1..255, 3 bytes the engine does not get,
// L payload bytes), then a zero byte at size - 3 and 2 bytes that are not looked at. Each
// record travels in one upload frame as L followed by its payload.
//
// Versions: "major.minor.patch" with an optional pre-release tag after a minus sign
// ("1.2.3-rc1"); a release sorts after all of its pre-releases (alpha < beta < rc < none).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TaggedVersion {
    int32_t major = -1;
    int32_t minor = -1;
    int32_t patch = -1;
    std::string tag;  // as written ("alpha2"); empty when there is none
    int32_t tagOrder = INT_MAX;

    TaggedVersion() = default;
    TaggedVersion(int32_t major, int32_t minor, int32_t patch, const std::string& tag);
    explicit TaggedVersion(const std::string& text);

    void Reset();
    // "%d.%d.%d" and an optional "-tag". With fewer than three numbers the numbers read so
    // far are kept and the rest stay -1.
    void Parse(const std::string& text);
    // alpha n -> n, beta n -> 1000 + n, rc n -> 2000 + n (the tag is the whole text); any
    // other text: no tag, INT_MAX.
    void ParseTagOrder(const std::string& text);
    // Numbers or tag order differ (the tag texts themselves are not compared).
    bool IsDifferent(const TaggedVersion& other) const;
    bool IsLess(const TaggedVersion& other) const;
};

// The engine's version as an RFC firmware below 1.99.0 reports it: the text "S%i-%i-R%i"
// (C integer forms: 0x.. hexadecimal, a leading 0 octal). False when fewer than three numbers
// are read.
bool ParseBarcodeEngineText(const char* text, TaggedVersion& out);

// The version the engine runs as the reader information tells it (mode 0x0B, read as the RF
// controller's firmware writes it): "major.minor.patch", or "" when the reader does not tell it.
struct ReaderInfo;
std::string BarcodeEngineVersionText(const ReaderInfo& info);

// A read-only view of an update image; owns nothing.
class BarcodeImage {
  public:
    BarcodeImage(const uint8_t* data, size_t size) : data_(data), size_(size), cursor_(size) {}

    // The number of records of a valid image, -1 for an invalid one (a walk that runs into
    // the last two bytes, an end byte that is not at size - 3, an image below 16 bytes).
    int CountRecords() const;
    // The upload packet of the first record (L and its payload), then of the next one; empty
    // after the last record, or where a record would reach beyond the image.
    std::vector<uint8_t> GetFirstRecord();
    std::vector<uint8_t> GetNextRecord();

  private:
    const uint8_t* data_;
    size_t size_;
    size_t cursor_;
};

inline constexpr size_t kBarcodeImageHeader = 8;
inline constexpr size_t kBarcodeRecordGap = 3;  // bytes between L and the payload
