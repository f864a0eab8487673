// Reading the reader master database and its keyed checksum.
#include "files/master_db.h"

#include <new>

#include "files/codec.h"
#include "library/base/errors.h"

namespace {

// Reads of one element's value with the database's rules. Each returns 0 when the element was
// taken or an optional one is absent, else the error code (a missing required element gives
// the walker's code, -203).
class EntryFieldReader {
  public:
    // Only borrows the parser: reads move its walker, so calls must follow the order of the
    // elements in the file.
    explicit EntryFieldReader(ZVRD_XmlParser_Base& base) : base(base) {}

    // A text of at most 99 characters (longer: -107).
    int Text(const wchar_t* name, unsigned level, bool next, bool required, std::string& field) {
        std::string text;
        if (!base.TakeText(name, level, next, text)) return required ? base.lastError : ZVDM_OK;
        if (text.size() > kMasterDbTextMax) return ZVDM_ERR_STRING_TOO_LONG;
        field = text;
        return ZVDM_OK;
    }

    // The first word read as a decimal number; a text over `limit` characters gives -107, a
    // text that is no number leaves the field as it is.
    int Number(const wchar_t* name, unsigned level, bool next, bool required, size_t limit, int& field) {
        std::string text;
        if (!base.TakeText(name, level, next, text)) return required ? base.lastError : ZVDM_OK;
        // The limit counts characters, signs and blanks included, so 3 lets 999 through but turns
        // 1000 away.
        if (text.size() > limit) return ZVDM_ERR_STRING_TOO_LONG;
        mdb::ParseNumber(text, field);
        return ZVDM_OK;
    }

    // At most one character; a nonzero number sets the flag.
    int Flag(const wchar_t* name, unsigned level, bool next, bool required, uint8_t& field) {
        std::string text;
        if (!base.TakeText(name, level, next, text)) return required ? base.lastError : ZVDM_OK;
        if (text.size() > 1) return ZVDM_ERR_STRING_TOO_LONG;
        int number = 0;
        // Unlike in Number, a text that is no number is written too: "7" gives 1, while "0", "x"
        // and an empty text give 0.
        field = mdb::ParseNumber(text, number) && number != 0 ? 1 : 0;
        return ZVDM_OK;
    }

    // The first attribute must be "type" with one of the texts; gives its index or -206.
    template <size_t N>
    int TypeAttribute(const ZVDM_XmlItem* item, const char* const (&texts)[N]) {
        std::string name, value;
        // Only attribute 0 is looked at, so an element with another attribute ahead of "type" is
        // refused. The comparison is exact, case included.
        if (base.GetAttribute(item, 0, name, value) != ZVDM_OK || name != "type")
            return ZVDM_XML_ERR_NO_ATTRIBUTE;
        for (size_t i = 0; i < N; ++i)
            if (value == texts[i]) return static_cast<int>(i);
        return ZVDM_XML_ERR_NO_ATTRIBUTE;
    }

  private:
    ZVRD_XmlParser_Base& base;
};

// Each text table runs parallel to the code table after it: TypeAttribute gives an index into the
// texts, which then picks the code. "RFC" gives 1, and kControllerTypeCodes[1] is
// kMasterDbControllerRfc. Keep both in the same order and length.
const char* const kControllerTypeTexts[] = {"FPGA", "RFC", "ACC"};
const int kControllerTypeCodes[] = {kMasterDbControllerFpga, kMasterDbControllerRfc, kMasterDbControllerAcc};
const char* const kBankTypeTexts[] = {"Undefined", "Main Configuration", "HW-Settings"};
const int kBankTypeCodes[] = {kMasterDbBankUndefined, kMasterDbBankMainConfiguration,
                              kMasterDbBankHwSettings};

// The comparison is exact; any other text, an empty one included, counts as confidential.
int StatusFromText(const std::string& text) {
    if (text == "public (preliminary)") return kMasterDbStatusPreliminary;
    if (text == "public (final)") return kMasterDbStatusFinal;
    return kMasterDbStatusConfidential;
}

int CommInterfaceFromText(const std::string& text) {
    if (text == "Serial") return kMasterDbCommSerial;
    if (text == "USB") return kMasterDbCommUsb;
    if (text == "TCP") return kMasterDbCommTcp;
    return kMasterDbCommOther;
}

// "%d.%d" and "%02d.%02d.%02d" of the header: parts that do not read as numbers count as 0.
void ScanDottedNumbers(const std::string& text, int* parts, int count, size_t width) {
    size_t pos = 0;
    // All parts are zeroed first because the scan may stop early. With width 2, "05.06.03" gives
    // 5, 6 and 3; "123.4" gives 12 and then stops at the "3", which is no dot.
    for (int i = 0; i < count; ++i) parts[i] = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.') return;
            ++pos;
        }
        if (!mdb::ScanInt(text, pos, parts[i], width)) return;
    }
}

uint32_t CrcOfText(uint32_t crc, const std::string& text) {
    return CalcCrc16(crc, text);
}

}  // namespace

// ---- header ---------------------------------------------------------------------------------

int ZVRD_XmlParser_Reader::ReadFileHeader(ZVDM_XmlItem* root, const std::string& vendor) {
    if (root == nullptr) return Store(ZVDM_ERR_NULL_POINTER);
    ZVRD_XmlParser_Base& base = *owner;
    MasterDbFileHeader& header = base.fileHeader;
    std::string text;

    if (!base.TakeElement(L"file-header", 1, false)) return Store(base.lastError);
    if (!base.TakeText(L"document-type", 2, false, text)) return Store(base.lastError);
    if (!text.empty() && text.size() <= 100) header.documentType = text;

    if (!base.TakeText(L"document-version", 2, true, text)) return Store(base.lastError);
    int version[2];
    ScanDottedNumbers(text, version, 2, 0);
    // One byte for each part: "1.2" gives 0x0102, which is 258. The masks keep an oversized or
    // negative part from spilling into its neighbour.
    header.documentVersion = (version[0] & 0xFF) << 8 | (version[1] & 0xFF);

    if (!base.TakeText(L"vendor", 2, true, text)) return Store(base.lastError);
    const std::string expected = vendor.empty() ? std::string(kMasterDbMakerVendor) : vendor;
    if (text != expected) return Store(ZVDM_XML_ERR_FILE_TYPE);
    header.vendor = expected;

    if (!base.TakeText(L"zvdm-version", 2, true, text)) return Store(base.lastError);
    int zvdm[3];
    ScanDottedNumbers(text, zvdm, 3, 2);
    header.zvdmVersion = (zvdm[0] & 0xFF) << 16 | (zvdm[1] & 0xFF) << 8 | (zvdm[2] & 0xFF);

    if (!base.TakeText(L"comment", 2, true, text)) return Store(base.lastError);
    if (!text.empty() && text.size() <= 1024) header.comment = text;

    if (!base.TakeText(L"checksum", 2, true, text)) return Store(base.lastError);
    mdb::ParseNumber(text, header.checksum);
    return Store(ZVDM_OK);
}

// ---- database -------------------------------------------------------------------------------

ZVRD_XmlParser_ReaderMasterDatabase::ZVRD_XmlParser_ReaderMasterDatabase() {
    SetHeaderComment(BuildHeaderComment());
}

ZVRD_XmlParser_ReaderMasterDatabase::~ZVRD_XmlParser_ReaderMasterDatabase() {
    Clear();
}

void ZVRD_XmlParser_ReaderMasterDatabase::Clear() {
    ReaderEntryMap.clear();
    ClassEntryMap.clear();
}

// Loads in a fixed order: document, root, header, optional class list, reader list, checksum. The
// checksum comes last because it is computed from the header and the maps, not from the file's
// bytes. A failure does not mean empty maps: entries read before it may remain, unless ReadEntry
// cleared them.
int ZVRD_XmlParser_ReaderMasterDatabase::ReadFile(const std::string& path, const std::string& vendor,
                                                  const std::string& rootName, const uint8_t* key,
                                                  size_t keyLength) {
    // This test has to stay ahead of the clearing, so that an empty path keeps the loaded content.
    if (path.empty()) return ZVDM_ERR_STRING_TOO_LONG;
    ClearFileHeader();
    Clear();
    // Every lookup overwrites lastError, and the one that ends a list leaves "not found" there, so
    // the final code is stored again on the way out.
    auto finish = [this](int code) {
        lastError = code;
        return code;
    };
    if (vendor.size() > kMasterDbVendorMax || rootName.size() > kMasterDbRootNameMax)
        return finish(ZVDM_ERR_STRING_TOO_LONG);
    if (key == nullptr && keyLength != 0) return finish(ZVDM_ERR_NULL_POINTER);

    int result = OpenFile(path, "r");
    if (result == ZVDM_OK) result = LoadDocument(rootName);
    if (result != ZVDM_OK) return finish(result);
    // Has to be set before the first AddChild: with the flag at 0, AddChild goes to the reader,
    // which deletes the item passed to it.
    isWriting = 0;

    const std::wstring rootWide = XmlWiden(rootName.empty() ? std::string("Ulvo") : rootName);
    ZVDM_XmlItem* root = FindNestedItem(rootWide, 0, false);
    if (root == nullptr) return finish(ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
    result = ReadFileHeader(root, vendor);
    // Frees the root item whether or not the header was good, which is why result is tested only
    // afterwards.
    AddChild(nullptr, root);
    if (result < 0) return finish(result);
    if (fileHeader.documentType != kMasterDbDocumentType) return finish(ZVDM_XML_ERR_FILE_TYPE);

    // Lookups go forward, so this list must stand before the reader list. When it is absent the
    // position stays on the header, and the search for the readers starts from there.
    if (TakeElement(L"class-type-list", 1, true)) {
        for (bool first = true; TakeElement(L"class", 2, !first); first = false)
            if ((result = ReadEntry(kMasterDbClassEntry, 3)) != ZVDM_OK) return finish(result);
    }

    if (!TakeElement(L"reader-type-list", 1, true)) return finish(ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
    const wchar_t* block = vendor.empty() ? L"zorv" : L"vendor";
    for (bool first = true; TakeElement(L"reader", 2, !first); first = false) {
        // A reader has one more layer than a class, this block, so its fields start at level 4
        // instead of 3.
        if (!TakeElement(block, 3, false)) return finish(ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
        if ((result = ReadEntry(kMasterDbReaderEntry, 4)) != ZVDM_OK) return finish(result);
    }

    uint32_t checksum = static_cast<uint32_t>(CalcChecksum(vendor));
    if (keyLength != 0) checksum = CalcCrc16(checksum, key, keyLength);
    return finish(static_cast<int>(checksum) == fileHeader.checksum ? ZVDM_OK : ZVDM_ERR_FILE_CHECKSUM);
}

// Reads one entry by walking its fields in file order and files it under its number. It returns
// the code and leaves it to ReadFile to put it into lastError. Classes and readers differ in which
// number is required and whether the interface block may be missing.
int ZVRD_XmlParser_ReaderMasterDatabase::ReadEntry(int kind, unsigned level) {
    const bool isClass = kind == kMasterDbClassEntry;
    const unsigned M = level;
    EntryFieldReader read(*this);
    std::unique_ptr<MasterDbEntry> entry(new (std::nothrow) MasterDbEntry);
    if (!entry) return ZVDM_ERR_NO_MEMORY;

    // Up to "manual" a failure discards only this entry.
    int r = ZVDM_OK;
    // Each read gives 0 on success, so the chain stops at the first error code and r holds it. The
    // first read starts at the first child and the others go forward, so fields in another order
    // are not found.
    if ((r = read.Text(L"name", M, false, true, entry->name)) ||
        (r = read.Text(L"short-name", M, true, true, entry->shortName)) ||
        (r = read.Number(L"class-number", M, true, isClass, 3, entry->classNumber)) ||
        (!isClass && (r = read.Number(L"type-number", M, true, true, 5, entry->typeNumber))) ||
        (r = read.Text(L"family", M, true, true, entry->family)) ||
        (r = read.Text(L"member", M, true, true, entry->member)) ||
        (r = read.Text(L"sub-member", M, true, true, entry->subMember)) ||
        (r = read.Text(L"manual", M, true, true, entry->manual)))
        return r;

    // Stored now; a later number already in the map keeps the first entry, and this one is
    // read to its end for validation only.
    MasterDbEntryMap& map = isClass ? ClassEntryMap : ReaderEntryMap;
    const int key = isClass ? entry->classNumber : entry->typeNumber;
    std::unique_ptr<MasterDbEntry> discarded;
    // Taken before the move below, which empties entry. The object lives on in the map or in
    // discarded until the function returns, so target stays valid for both.
    MasterDbEntry* target = entry.get();
    if (map.count(key) == 0)
        map.emplace(key, std::move(entry));
    else
        discarded = std::move(entry);

    // From here on a failure empties both maps.
    auto fail = [this](int code) {
        Clear();
        return code;
    };
    if ((r = ReadControllerBlocks(*target, kind, nullptr, M)) != ZVDM_OK) return fail(r);
    if (target->controllers.empty()) return fail(ZVDM_XML_ERR_ELEMENT_NOT_FOUND);

    // Optional for a class, required for a reader. Once the block is there, its three flags must
    // be too, in this order; the preferred interface may be missing.
    if (TakeElement(L"comm-interfaces", M, true)) {
        if ((r = read.Flag(L"has-usb", M + 1, false, true, target->hasUsb)) ||
            (r = read.Flag(L"has-tcp", M + 1, true, true, target->hasTcp)) ||
            (r = read.Flag(L"has-serial", M + 1, true, true, target->hasSerial)))
            return fail(r);
        std::string preferred;
        if (TakeText(L"pref-comm-interface", M + 1, true, preferred)) {
            if (preferred.size() > kMasterDbTextMax) return fail(ZVDM_ERR_STRING_TOO_LONG);
            target->prefCommInterface = CommInterfaceFromText(preferred);
        }
    } else if (!isClass) {
        return fail(lastError);
    }
    if ((r = read.Number(L"frame-support", M, true, true, 3, target->frameSupport))) return fail(r);
    std::string status;
    if (TakeText(L"status", M, true, status)) {
        if (status.size() > kMasterDbTextMax) return fail(ZVDM_ERR_STRING_TOO_LONG);
        target->status = StatusFromText(status);
    }
    if (TakeElement(L"miscellaneous", M, true)) {
        if ((r = read.Flag(L"support-qsw", M + 1, false, true, target->supportQsw))) return fail(r);
    }
    return ZVDM_OK;
}

// Collects the controllers and, inside each, its memory banks. The search starts behind the
// element last found at level, so the entry's earlier fields must have been read first. On an
// error the entry may be left partly filled; ReadEntry then clears both maps.
int ZVRD_XmlParser_ReaderMasterDatabase::ReadControllerBlocks(MasterDbEntry& entry, int kind,
                                                              ZVDM_XmlItem* /*parent*/, unsigned level) {
    if (kind != kMasterDbClassEntry && kind != kMasterDbReaderEntry) {
        lastError = ZVDM_ERR_NULL_POINTER;
        return lastError;
    }
    EntryFieldReader read(*this);
    auto finish = [this](int code) {
        lastError = code;
        return code;
    };
    const unsigned L = level;
    while (ZVDM_XmlItem* controllerItem = FindNestedItem(L"controller", L, true)) {
        int type = read.TypeAttribute(controllerItem, kControllerTypeTexts);
        AddChild(nullptr, controllerItem);
        if (type < 0) return finish(type);
        std::unique_ptr<MasterDbControllerBlock> block(new (std::nothrow) MasterDbControllerBlock);
        if (!block) return finish(ZVDM_ERR_NO_MEMORY);
        block->controllerType = kControllerTypeCodes[type];
        // The first block of a type is kept. A second "FPGA" block is still read through target,
        // so its errors count, and is dropped at the end of this pass.
        std::unique_ptr<MasterDbControllerBlock> discardedBlock;
        MasterDbControllerBlock* target = block.get();
        if (entry.controllers.count(target->controllerType) == 0)
            entry.controllers.emplace(target->controllerType, std::move(block));
        else
            discardedBlock = std::move(block);

        for (bool first = true;; first = false) {
            ZVDM_XmlItem* bankItem = FindNestedItem(L"memory-bank", L + 1, !first);
            if (bankItem == nullptr) break;
            int bankType = read.TypeAttribute(bankItem, kBankTypeTexts);
            AddChild(nullptr, bankItem);
            if (bankType < 0) return finish(bankType);
            std::unique_ptr<MasterDbBankRecord> bank(new (std::nothrow) MasterDbBankRecord);
            if (!bank) return finish(ZVDM_ERR_NO_MEMORY);
            bank->bank = kBankTypeCodes[bankType];
            std::unique_ptr<MasterDbBankRecord> discardedBank;
            MasterDbBankRecord* record = bank.get();
            if (target->memoryBanks.count(record->bank) == 0)
                target->memoryBanks.emplace(record->bank, std::move(bank));
            else
                discardedBank = std::move(bank);
            int r = ZVDM_OK;
            // The limits count characters: block numbers go up to 999, the block size up to 99.
            if ((r = read.Number(L"first-cfg-block", L + 2, false, true, 3, record->firstCfgBlock)) ||
                (r = read.Number(L"last-cfg-block", L + 2, true, true, 3, record->lastCfgBlock)) ||
                (r = read.Number(L"cfg-blocksize", L + 2, true, true, 2, record->cfgBlockSize)))
                return finish(r);
        }
    }
    // The lookup that ended the loop left its error in lastError; this replaces it with success.
    return finish(ZVDM_OK);
}

// ---- checksum -------------------------------------------------------------------------------

uint32_t ZVRD_XmlParser_ReaderMasterDatabase::ChecksumOfEntry(uint32_t crc, const MasterDbEntry& entry,
                                                              int kind, bool withFamily) const {
    // The order of the fields below is part of the file format: moving, adding or dropping one
    // changes the sum, and databases already written no longer match.
    const bool isClass = kind == kMasterDbClassEntry;
    crc = CrcOfText(crc, entry.name);
    crc = CrcOfText(crc, entry.shortName);
    crc = CalcCrc16OfInt(crc, isClass ? entry.classNumber : entry.typeNumber);
    if (withFamily) {
        crc = CrcOfText(crc, entry.family);
        crc = CrcOfText(crc, entry.member);
        crc = CrcOfText(crc, entry.subMember);
    }
    crc = CrcOfText(crc, entry.manual);
    crc = CalcCrc16OfInt(crc, entry.hasUsb ? 1 : 0);
    crc = CalcCrc16OfInt(crc, entry.hasTcp ? 1 : 0);
    crc = CalcCrc16OfInt(crc, entry.hasSerial ? 1 : 0);
    crc = CalcCrc16OfInt(crc, entry.frameSupport);
    for (const auto& [type, block] : entry.controllers) {
        if (!block) continue;
        crc = CalcCrc16OfInt(crc, block->controllerType);
        for (const auto& [code, bank] : block->memoryBanks) {
            if (!bank) continue;
            crc = CalcCrc16OfInt(crc, bank->bank);
            crc = CalcCrc16OfInt(crc, bank->firstCfgBlock);
            crc = CalcCrc16OfInt(crc, bank->lastCfgBlock);
            crc = CalcCrc16OfInt(crc, bank->cfgBlockSize);
        }
    }
    return crc;
}

// Works on the parsed values, so "007" and "7" in a number field give the same sum. The vendor's
// name is not summed; only whether it is empty matters, as that decides on class entries and
// family texts. The ordered maps make the sum follow the entry numbers, not their order in the
// file.
int ZVRD_XmlParser_ReaderMasterDatabase::CalcChecksum(const std::string& vendor) const {
    uint32_t crc = kChecksumSeed;
    crc = CrcOfText(crc, fileHeader.documentType);
    crc = CalcCrc16OfInt(crc, fileHeader.documentVersion);
    if (vendor.empty()) {
        for (const auto& [number, entry] : ClassEntryMap)
            if (entry) crc = ChecksumOfEntry(crc, *entry, kMasterDbClassEntry, true);
    }
    for (const auto& [number, entry] : ReaderEntryMap)
        if (entry) crc = ChecksumOfEntry(crc, *entry, kMasterDbReaderEntry, vendor.empty());
    return static_cast<int>(crc);
}
