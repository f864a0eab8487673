#include "update/procedures/record_rules.h"

#include <iterator>

#include "update/update_errors.h"

RecordFound FindSingleRecord(const ControllerRecordMap& records, ControllerType type, bool bankItem) {
    auto [first, last] = records.equal_range(type);
    const auto count = std::distance(first, last);
    if (count == 0) return {nullptr, RecordFault::Missing};
    if (count > 1) return {nullptr, RecordFault::Several};
    if (bankItem) return {nullptr, RecordFault::BankItem};
    return {first->second.get(), RecordFault::None};
}

RecordFound FindRecordOfBank(const ControllerRecordMap& records, ControllerType type, bool bankItem,
                             uint32_t bank) {
    auto [first, last] = records.equal_range(type);
    const auto count = std::distance(first, last);
    if (count == 0) return {nullptr, RecordFault::Missing};
    if (count == 1 && !bankItem) return {first->second.get(), RecordFault::None};
    // Several records are told apart by their bank numbers alone, and only in a run that
    // updates by bank: a record without a number, or a bank named twice, would let one
    // record's image stand in for another's.
    if (!bankItem) return {nullptr, RecordFault::NoBankNumber};
    FirmwareControllerRecord* match = nullptr;
    for (auto it = first; it != last; ++it) {
        FirmwareControllerRecord& record = *it->second;
        if (!record.hasBankNumber) return {nullptr, RecordFault::NoBankNumber};
        if (record.bankNumber != bank) continue;
        if (match != nullptr) return {nullptr, RecordFault::BankTwice};
        match = &record;
    }
    if (match == nullptr) return {nullptr, RecordFault::NoSuchBank};
    return {match, RecordFault::None};
}

int RecordFaultCode(RecordFault fault) {
    switch (fault) {
        case RecordFault::None:
            return 0;
        case RecordFault::Missing:
            return UPD_ERR_WRONG_CONTROLLER;
        default:
            return UPD_ERR_MULTIPLE_BANKS;
    }
}

bool BootloaderTerminalReaches(PortKind port) {
    return port == PortKind::Serial || port == PortKind::Usb;
}
