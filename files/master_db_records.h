#pragma once
// Records of the reader master database: reader classes and reader types with their names,
// interfaces, controllers and configuration-block ranges.
//
// Texts are bytes (Windows-1252). The reader refuses a text of more than kMasterDbTextMax
// characters, so every text field of a record that came from a file fits the fixed fields of
// the file format; the writer refuses longer texts for the same reason.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Every map of the master database orders its keys as unsigned 32-bit values, so a negative
// number read from the file sorts after every positive one.
struct MasterDbUnsignedLess {
    bool operator()(int a, int b) const { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); }
};

// Longest text of an entry field that a file may hold.
constexpr size_t kMasterDbTextMax = 99;

// Memory banks a controller keeps configuration blocks in ("type" attribute of "memory-bank").
enum MasterDbMemoryBank : int {
    kMasterDbBankUndefined = 0,          // "Undefined"
    kMasterDbBankMainConfiguration = 1,  // "Main Configuration"
    kMasterDbBankHwSettings = 32,        // "HW-Settings" (32, not 2)
};

// Controller types that occur in the database ("type" attribute of "controller").
enum MasterDbControllerType : int {
    kMasterDbControllerFpga = 1,  // "FPGA"
    kMasterDbControllerRfc = 2,   // "RFC"
    kMasterDbControllerAcc = 3,   // "ACC"
};

// Entry kinds of ReadControllerBlocks / WriteControllerBlocks.
enum MasterDbEntryKind : int {
    kMasterDbClassEntry = 1,
    kMasterDbReaderEntry = 2,
};

// Values of MasterDbEntry::prefCommInterface.
enum MasterDbCommInterface : int {
    kMasterDbCommSerial = 0,
    kMasterDbCommUsb = 1,
    kMasterDbCommTcp = 2,
    kMasterDbCommOther = 255,
};

// Values of MasterDbEntry::status.
enum MasterDbStatus : int {
    kMasterDbStatusConfidential = 1,
    kMasterDbStatusPreliminary = 2,  // "public (preliminary)"
    kMasterDbStatusFinal = 3,        // "public (final)"
};

// Range of configuration blocks that a controller keeps in one memory bank.
struct MasterDbBankRecord {
    int bank = 0;  // MasterDbMemoryBank code
    int firstCfgBlock = 0;
    int lastCfgBlock = 0;
    int cfgBlockSize = 0;
};

using MasterDbBankMap = std::map<int, std::unique_ptr<MasterDbBankRecord>, MasterDbUnsignedLess>;

struct MasterDbControllerBlock {
    int controllerType = 0;       // 1 FPGA, 2 RFC, 3 ACC
    MasterDbBankMap memoryBanks;  // by bank code
};

using MasterDbControllerMap = std::map<int, std::unique_ptr<MasterDbControllerBlock>, MasterDbUnsignedLess>;

// One reader class or reader type.
struct MasterDbEntry {
    uint8_t hasSerial = 0;
    uint8_t hasUsb = 0;
    uint8_t hasTcp = 0;
    uint8_t supportQsw = 0;
    int classNumber = 0;
    int typeNumber = 0;  // reader type code (readers only)
    int frameSupport = 1;
    int prefCommInterface = kMasterDbCommSerial;
    int status = kMasterDbStatusFinal;
    std::string name;
    std::string family;
    std::string member;
    std::string subMember;
    std::string shortName;
    MasterDbControllerMap controllers;  // by controller type
    std::string manual;

    // Back to the defaults of a fresh entry (no controllers).
    void Init() { *this = MasterDbEntry(); }
};

using MasterDbEntryMap = std::map<int, std::unique_ptr<MasterDbEntry>, MasterDbUnsignedLess>;

// Header of a master database file; all zero / empty after clearing.
struct MasterDbFileHeader {
    int documentVersion = 0;   // (major & 0xFF) << 8 | (minor & 0xFF)
    int zvdmVersion = 0;       // (a & 0xFF) << 16 | (b & 0xFF) << 8 | (c & 0xFF)
    int checksum = 0;          // keyed checksum of the file
    std::string documentType;  // at most 100 characters
    std::string vendor;        // the vendor the file was accepted for
    std::string comment;       // at most 1,024 characters

    void Clear() { *this = MasterDbFileHeader(); }
};
