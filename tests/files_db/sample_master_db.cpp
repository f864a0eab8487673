/*
 * Builds a complete reader database in memory from two constant tables and writes it to a file.
 * Each row of the group table becomes a class entry, and each row of the type table becomes a
 * reader entry that takes its shared properties from its group. Both kinds of entry go through the
 * same two helpers, one for the group's fields and one for the controller block with its memory
 * bank. The writing function fills a database of its own and sets a fixed time on the writer
 * before the file is written.
 */
#include "sample_master_db.h"

#include <ctime>
#include <memory>

namespace {

// Groups of reader types; the class number of each group is its position + 1.
struct ReaderGroup {
    const char* className;
    const char* shortName;
    const char* family;
    const char* member;
    uint8_t usb, tcp, serial;
    // Used for reader entries only; class entries keep their default.
    int preferred;
    int frameSupport;
};

// The order of the rows matters: kReaderTypes refers to them by index and the class numbers follow
// from it. A row inserted in the middle would move the readers behind it to another class.
constexpr ReaderGroup kGroups[] = {
    {"HF Desktop Readers", "HF-DT", "HF", "HF-Desktop", 1, 0, 1, kMasterDbCommUsb, 1},
    {"HF Handheld and Mobile Readers", "HF-HH", "HF", "HF-Handheld", 1, 0, 1, kMasterDbCommUsb, 2},
    {"HF Mid and Long Range Readers", "HF-LR", "HF", "HF-Long-Range", 0, 1, 1, kMasterDbCommTcp, 2},
    {"UHF Readers", "UHF", "UHF", "UHF-Long-Range", 1, 1, 1, kMasterDbCommTcp, 2},
    {"Basic Readers and Modules", "BASIC", "HF", "HF-Basic", 0, 0, 1, kMasterDbCommSerial, 1},
};

// The reader types the program serves with their model names, CFG block counts of the
// reader's parameter bank and CFG block sizes, as the reader-type table gives them.
struct ReaderType {
    int type;
    const char* name;
    int group;  // index into kGroups
    int blocks;
    int blockSize;
};

// For example, type 43 has group 2, so it takes the mid and long range properties and class number
// 3, and its 91 blocks of size 32 become a bank from block 0 to 90. The type number is the key of
// the reader map, so it appears once.
constexpr ReaderType kReaderTypes[] = {
    {11, "RM-11", 4, 0, 16},     {12, "RM-12", 4, 0, 16},     {13, "RM-13", 4, 2, 16},
    {14, "RM-14", 4, 2, 16},     {15, "RM-15", 4, 4, 16},     {20, "RM-20", 4, 0, 16},
    {31, "RM-31", 2, 16, 16},    {32, "RM-32", 4, 0, 16},     {33, "RM-33", 2, 8, 16},
    {43, "RM-43", 2, 91, 32},    {44, "RM-44", 2, 87, 32},    {45, "RM-45", 2, 64, 16},
    {46, "RM-46", 2, 64, 16},    {50, "RM-50", 3, 64, 16},    {51, "RM-51", 3, 64, 16},
    {52, "RM-52", 3, 64, 16},    {54, "RM-54", 3, 64, 16},    {60, "RM-60", 2, 64, 16},
    {61, "RM-61", 2, 64, 16},    {62, "RM-62", 2, 64, 16},    {63, "RM-63", 2, 64, 16},
    {64, "RM-64", 2, 64, 16},    {76, "RM-76", 2, 64, 16},    {77, "RM-77", 2, 64, 16},
    {78, "RM-78", 2, 64, 16},    {80, "RM-80", 0, 16, 16},    {81, "RM-81", 0, 16, 16},
    {82, "RM-82", 0, 16, 16},    {83, "RM-83", 0, 16, 16},    {84, "RM-84", 0, 64, 16},
    {85, "RM-85", 0, 16, 16},    {86, "RM-86", 0, 64, 16},    {89, "RM-89", 0, 16, 16},
    {91, "RM-91", 3, 64, 16},    {94, "RM-94", 3, 88, 32},    {100, "RM-100", 0, 64, 16},
    {101, "RM-101", 3, 64, 16},  {111, "RM-111", 0, 16, 16},  {113, "RM-113", 0, 16, 16},
    {114, "RM-114", 0, 64, 16},  {115, "RM-115", 0, 64, 16},  {116, "RM-116", 0, 64, 16},
    {120, "RM-120", 1, 8, 16},   {121, "RM-121", 4, 0, 16},   {130, "RM-130", 3, 64, 16},
    {131, "RM-131", 3, 64, 16},  {140, "RM-140", 1, 144, 64}, {141, "RM-141", 4, 0, 16},
    {303, "RM-303", 2, 144, 64}, {351, "RM-351", 3, 64, 16},  {396, "RM-396", 1, 64, 64},
    {398, "RM-398", 1, 64, 64},  {607, "RM-607", 3, 64, 16},  {652, "RM-652", 1, 64, 64},
    {654, "RM-654", 1, 144, 64}, {863, "RM-863", 3, 64, 16},
};

// The controller block is made in any case, but a bank is added only for a positive count. With 16
// blocks the bank runs from 0 to 15; a count of 0 would give a last block of -1.
std::unique_ptr<MasterDbControllerBlock> RfcBlock(int blocks, int blockSize) {
    auto block = std::make_unique<MasterDbControllerBlock>();
    block->controllerType = kMasterDbControllerRfc;
    if (blocks > 0) {
        auto bank = std::make_unique<MasterDbBankRecord>();
        bank->bank = kMasterDbBankMainConfiguration;
        bank->firstCfgBlock = 0;
        bank->lastCfgBlock = blocks - 1;
        bank->cfgBlockSize = blockSize;
        // std::move alone moves nothing, so the key can still be read through bank here; the map
        // takes the pointer over inside emplace.
        block->memoryBanks.emplace(bank->bank, std::move(bank));
    }
    return block;
}

// Sets only what a class and its readers have in common. Names, numbers and the preferred
// interface are left to the caller.
void FillFromGroup(MasterDbEntry& e, const ReaderGroup& g) {
    e.family = g.family;
    e.member = g.member;
    e.hasUsb = g.usb;
    e.hasTcp = g.tcp;
    e.hasSerial = g.serial;
    e.frameSupport = g.frameSupport;
}

}  // namespace

void BuildSampleMasterDatabase(ZVRD_XmlParser_ReaderMasterDatabase& db) {
    db.Clear();
    db.ClearFileHeader();
    // Must follow ClearFileHeader, which would otherwise discard the comment.
    db.fileHeader.comment = "Sample database: one entry for every reader type the update program serves";
    for (size_t i = 0; i < std::size(kGroups); ++i) {
        const ReaderGroup& g = kGroups[i];
        auto e = std::make_unique<MasterDbEntry>();
        FillFromGroup(*e, g);
        e->name = g.className;
        e->shortName = g.shortName;
        e->classNumber = static_cast<int>(i) + 1;
        // A class has no configuration blocks of its own, so its controller block stays without a
        // bank.
        e->controllers.emplace(kMasterDbControllerRfc, RfcBlock(0, 0));
        db.ClassEntryMap.emplace(e->classNumber, std::move(e));
    }
    for (const ReaderType& t : kReaderTypes) {
        const ReaderGroup& g = kGroups[t.group];
        auto e = std::make_unique<MasterDbEntry>();
        FillFromGroup(*e, g);
        e->name = t.name;
        e->shortName = t.name;
        // The same number as the key of the group's class entry, which ties the reader to its
        // class.
        e->classNumber = t.group + 1;
        e->typeNumber = t.type;
        e->prefCommInterface = g.preferred;
        e->manual = std::string("Manual ") + t.name;
        e->controllers.emplace(kMasterDbControllerRfc, RfcBlock(t.blocks, t.blockSize));
        db.ReaderEntryMap.emplace(t.type, std::move(e));
    }
}

int WriteSampleMasterDatabase(const std::string& path) {
    ZVRD_XmlParser_ReaderMasterDatabase db;
    BuildSampleMasterDatabase(db);
    // Zero-initialised, so minutes and seconds are 0. tm_year counts from 1900 and tm_mon from 0.
    std::tm fixed{};
    fixed.tm_year = 2025 - 1900;
    fixed.tm_mon = 0;
    fixed.tm_mday = 1;
    fixed.tm_hour = 12;
    // Has to come before WriteFile, and fixed stays in scope until that call has returned.
    db.Writer().SetFixedTimestamp(&fixed);
    return db.WriteFile(path, "", "", DefaultMasterDbFileKey());
}
