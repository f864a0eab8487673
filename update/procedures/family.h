#pragma once
// A family: everything the engine reads of a family of procedures, one value written in the
// family's own file next to its steps. The dispatch table (update/update_dispatch.cpp) is made of
// the cases the families serve; the driver runs their steps, the run's record reads their flash
// rules, the session's wait for the reader reads their waits, the check of a file's records reads
// how their steps find their record. Adding a family is its own file and one line of
// family_list.h; the rules every family shares stay in the engine.
//
// How to write one: update/procedures/README.md, "Writing a procedure: the ACC family whole".
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "files/firmware_data.h"
#include "update/procedures/flash_rules.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"

// The conversion of a record's image run before its procedure.
enum class Conversion : uint8_t {
    None,
    S2,        // ConvertS2Records (type, 0, 0)
    S3,        // ConvertS3Records (type, 0, 0)
    S3Banked,  // ConvertS3Records (type, the record's hasBankNumber, its bankNumber)
    IntelHex,  // ConvertIntelHex (type)
};

// What else a case asks of the record and the reader.
enum class DispatchCondition : uint8_t {
    Always,
    Partitions,  // the record's image comes in partitions
    OneImage,    // it does not
    Revision0,   // the reader's own ReaderRevision byte (reader information 0x00, byte 13)
    Revision1,
    OtherRevision,    // neither 0 nor 1
    HardwareBit80,    // bit 0x80 of the HardwareType byte (0x00, byte 3) set
    NoHardwareBit80,  // clear
};

// Reader types of a case; empty: every type not listed by another case of the controller.
struct ReaderTypeList {
    std::array<uint16_t, 12> types{};
    size_t count = 0;
    constexpr ReaderTypeList() = default;
    constexpr ReaderTypeList(std::initializer_list<uint16_t> list) {
        for (uint16_t t : list) types[count++] = t;
    }
    constexpr bool Contains(unsigned type) const {
        for (size_t i = 0; i < count; ++i)
            if (types[i] == type) return true;
        return false;
    }
    constexpr bool Empty() const { return count == 0; }
};

// The readers of the type-89 platform, which two families serve (its RF controller and its
// bootloader).
inline constexpr ReaderTypeList kType89Readers{89, 111, 113, 114, 115, 116, 140, 396, 398, 652, 654};

// One case a family serves: the controller types of the records (one type, or a range of module
// bank codes), the reader types, a condition on the record or the reader, and the conversion of
// the image before the steps.
struct FamilyCase {
    ControllerType firstType;
    ControllerType lastType;
    ReaderTypeList readerTypes;
    DispatchCondition condition;
    Conversion conversion;
};

// How a family's steps find their record among the file's records of its controller type.
enum class RecordLook : uint8_t {
    Single,     // the one record of the type (of its bank, for a bank item)
    OfBank,     // the record of the bank the reader's hardware names
    HandedOut,  // the record the driver hands out, numbered (several to a file)
};

struct Family {
    // The steps' function by name, as messages, the tests and the simulated reader's rows name it.
    const char* name = "";
    UpdateProcedure steps = nullptr;
    // What its requests do to its controller's flash.
    const FlashRules* flash = nullptr;
    // Its waits for the reader, one row per place its steps wait (s.WaitForReader(ReaderWait::...)).
    std::span<const ReaderWaitRow> waits = {};
    // The deadline (seconds) its steps give a wait in place of the row's for a file's records,
    // where they choose it at run time (a reboot into a firmware that converts the reader's
    // data); nullptr: the rows' own.
    int (*runTimeDeadlineS)(const ControllerRecordMap& records) = nullptr;
    // The reader types and records it serves.
    std::span<const FamilyCase> serves = {};
    RecordLook records = RecordLook::Single;
    // Its steps go through the reader's bootloader terminal, which not every port reaches.
    bool throughBootloaderTerminal = false;
};

// Every family, each defined in its own file as k<Name>Family and named once in family_list.h;
// its steps are called Update<Name> (its `name`).
#define ZV_FAMILY(name) extern const Family k##name##Family;
#include "update/procedures/family_list.h"
#undef ZV_FAMILY

// The families of family_list.h, in its order.
std::span<const Family* const> Families();
