#include "update/procedures/session/record_selection.h"

#include <iterator>

#include "update/procedures/record_rules.h"
#include "update/update_errors.h"

// ---- the record ------------------------------------------------------------------------------------

FirmwareControllerRecord* RecordSelection::SingleRecord(ControllerType type) {
    const RecordFound found = FindSingleRecord(texts_.Records(), type, texts_.Run().bankDefined != 0);
    return found.record != nullptr ? found.record : NoRecord(RecordFaultCode(found.fault));
}

FirmwareControllerRecord* RecordSelection::RecordOfCurrentBank(ControllerType type) {
    // The driver judges the whole file by the same rule before the first frame of a run; this
    // look is for a file that changed since.
    const RecordFound found = FindRecordOfBank(texts_.Records(), type, texts_.Run().bankDefined != 0,
                                               static_cast<uint32_t>(texts_.Run().currentBank));
    return found.record != nullptr ? found.record : NoRecord(RecordFaultCode(found.fault));
}

FirmwareControllerRecord* RecordSelection::RecordNumberedByDriver(ControllerType type) {
    auto [first, last] = texts_.Records().equal_range(type);
    const auto count = std::distance(first, last);
    if (count == 0) return NoRecord(UPD_ERR_WRONG_CONTROLLER);
    if (count == 1 && !texts_.Run().bankDefined) return first->second.get();
    for (auto it = first; it != last; ++it) {
        if (it->second->bankNumber == static_cast<uint32_t>(texts_.Run().currentBank))
            return it->second.get();
    }
    // The driver always hands over a number that one record carries; should none, nothing is
    // sent rather than the wrong image.
    return NoRecord(UPD_ERR_MULTIPLE_BANKS);
}

FirmwareControllerRecord* RecordSelection::NoRecord(int code) {
    texts_
        .Say(code == UPD_ERR_WRONG_CONTROLLER ? "No Controller info in map"
                                              : "Multiple firmware banks not supported")
        .ToProgress()
        .ToLog();
    texts_.Fail(code);
    return nullptr;
}

bool RecordSelection::ImageOf(const std::vector<uint8_t>& data, int32_t size,
                              std::span<const uint8_t>& image) {
    if (size <= 0 || static_cast<size_t>(size) > data.size()) {
        texts_.Say("Firmware image is empty or damaged").ToProgress().ToLog();
        texts_.Fail(UPD_ERR_FILE_CORRUPTION);
        return false;
    }
    image = std::span<const uint8_t>(data.data(), static_cast<size_t>(size));
    return true;
}
