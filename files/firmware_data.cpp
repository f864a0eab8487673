/*
 * Translates controller types to and from their short names, formats packed versions, and keeps
 * the records of a loaded file together with their update order. Both name lookups search one
 * table, so a type absent from it has no name in either direction. AddRecord extends map and
 * sequence together, and ClearControllerMap empties both.
 */
#include "files/firmware_data.h"

#include <cstdio>

namespace {

struct NamedController {
    ControllerType type;
    const char* name;
};
constexpr NamedController kNamedControllers[] = {
    {CONTROLLER_FPGA, "FPGA"}, {CONTROLLER_RFC, "RFC"}, {CONTROLLER_ACC, "ACC"},   {CONTROLLER_BL, "BL"},
    {CONTROLLER_KB, "KB"},     {CONTROLLER_SCR, "SCR"}, {CONTROLLER_WLAN, "WLAN"}, {CONTROLLER_BC, "BC"},
};

}  // namespace

const char* ControllerTypeName(ControllerType type, bool withBarcodeEngine) {
    if (type == CONTROLLER_BC && !withBarcodeEngine) return nullptr;
    for (const auto& c : kNamedControllers) {
        if (c.type == type) return c.name;
    }
    return nullptr;
}

ControllerType ControllerTypeFromName(std::string_view name, bool withBarcodeEngine) {
    for (const auto& c : kNamedControllers) {
        // The match is case-sensitive: "fpga" gives 0, as does "BC" without the barcode engine.
        if (name == c.name) return (c.type == CONTROLLER_BC && !withBarcodeEngine) ? 0 : c.type;
    }
    return 0;
}

std::string FormatFirmwareVersion(PackedFirmwareVersion version) {
    // The longest text, "255.255.255", fits with its terminator; two digits are only a minimum, so
    // 0x010C80 gives "01.12.128".
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", static_cast<int>((version >> 16) & 0xFF),
                  static_cast<int>((version >> 8) & 0xFF), static_cast<int>(version & 0xFF));
    return text;
}

int MinVersionFlagIndex(ControllerType type) {
    switch (type) {
        case CONTROLLER_FPGA:
            return 0;
        case CONTROLLER_RFC:
            return 1;
        case CONTROLLER_ACC:
            return 2;
        case CONTROLLER_BL:
            return 3;
        case CONTROLLER_KB:
            return 4;
        case CONTROLLER_GPC:
            // GPC keeps slot 5, while LED and UPC have none, so BC (11) lands on 8.
            return 5;
        case CONTROLLER_SCR:
            return 6;
        case CONTROLLER_WLAN:
            return 7;
        case CONTROLLER_BC:
            return 8;
        default:
            return -1;
    }
}

void FirmwareUpdateData::ClearUpdateItem(FirmwareControllerRecord& record) {
    // Also drops this record's hold on shared images; other holders keep them alive.
    record = FirmwareControllerRecord{};
}

void FirmwareUpdateData::ClearControllerMap() {
    for (auto& entry : controllerRecords) {
        if (entry.second) ClearUpdateItem(*entry.second);
    }
    controllerRecords.clear();
    updateSequence.clear();
}

FirmwareControllerRecord& FirmwareUpdateData::AddRecord(std::unique_ptr<FirmwareControllerRecord> record) {
    // Read before the move below, which leaves `record` null; the caller must pass a non-null
    // record.
    const ControllerType type = record->controllerType;
    auto it = controllerRecords.emplace(type, std::move(record));
    // Adding ACC, RFC, ACC gives the sequence 3, 2, 3, while the map iterates 2, 3, 3.
    updateSequence.push_back(type);
    return *it->second;
}
