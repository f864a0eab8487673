// Writing the reader master database.
#include <cstdio>
#include <ctime>

#include "files/codec.h"
#include "files/master_db.h"
#include "library/base/errors.h"

namespace {

// Builds the master database as an XML tree and writes it to a file. WriteFile drives the
// sequence: it checks the arguments and the entries that will be written, puts the checksum into
// fileHeader, builds the header, class list and reader list under one root, then opens, writes and
// closes the target. The checks come first, so a refused entry leaves the earlier tree and the
// target file alone. The steps share lastError and the tree; a step that fails while building
// drops the tree and passes its code up. A non-empty vendor gives a reduced file with an empty
// class list and blank family texts.
const wchar_t* ControllerTypeText(int type) {
    switch (type) {
        case kMasterDbControllerFpga:
            return L"FPGA";
        case kMasterDbControllerRfc:
            return L"RFC";
        case kMasterDbControllerAcc:
            return L"ACC";
        default:
            return nullptr;
    }
}

// The null result is the signal for an unknown bank code, which CheckControllers turns into
// ZVDM_XML_ERR_MEMORY_BANK_TYPE. kMasterDbBankUndefined is a legal code with a text of its own,
// not the error case.
const wchar_t* BankTypeText(int bank) {
    switch (bank) {
        case kMasterDbBankUndefined:
            return L"Undefined";
        case kMasterDbBankMainConfiguration:
            return L"Main Configuration";
        case kMasterDbBankHwSettings:
            return L"HW-Settings";
        default:
            return nullptr;
    }
}

// A status other than the two public ones becomes "confidential", so an unknown code is not
// refused but is never written as public either.
const char* StatusText(int status) {
    if (status == kMasterDbStatusPreliminary) return "public (preliminary)";
    if (status == kMasterDbStatusFinal) return "public (final)";
    return "confidential";
}

// Falls back to "Serial" for a value that is neither USB nor TCP, so this text is never null and
// needs no error path in BuildEntry.
const char* CommInterfaceText(int preferred) {
    if (preferred == kMasterDbCommUsb) return "USB";
    if (preferred == kMasterDbCommTcp) return "TCP";
    return "Serial";
}

// The limit is on the length of the number's text, not on a numeric range: with chars at 3, 999
// fits and 1000 does not.
bool FitsChars(long long value, size_t chars) {
    return mdb::NumberText(value).size() <= chars;
}

// A text of an entry must come back from the file byte for byte, or the checksum fails.
int CheckEntryText(const std::string& text) {
    if (text.size() > kMasterDbTextMax) return ZVDM_ERR_STRING_TOO_LONG;
    if (!mdb::SurvivesCondensedText(text)) return ZVDM_ERR_PARAMETER;
    return ZVDM_OK;
}

// Element names: a letter, "_" or ":" first, then letters, digits, "-", "_", "." or ":".
bool IsXmlName(const std::string& name) {
    // An empty name is refused here. WriteFile therefore calls this only for a non-empty root
    // name, because there an empty one means the default.
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The ranges are spelled out instead of using isalpha, so the result does not depend on
        // the locale and bytes above 0x7F are refused.
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // Digits, "-" and "." count only after the first character: "a-1" passes, while "1a" fails
        // at i == 0.
        if (!letter && (i == 0 || !other)) return false;
    }
    return true;
}

int CheckControllers(const MasterDbEntry& entry) {
    // The reader refuses an entry without a controller block.
    if (entry.controllers.empty()) return ZVDM_XML_ERR_ELEMENT_NOT_FOUND;
    // The map key must equal the code stored inside the block, and the same holds for banks below.
    // WriteControllerBlocks takes the type text from the key, so a mismatch would write something
    // other than what the block says.
    for (const auto& [type, block] : entry.controllers) {
        // WriteControllerBlocks dereferences blocks and banks without a test of its own and relies
        // on this check and the one for banks.
        if (!block) return ZVDM_ERR_NULL_POINTER;
        if (block->controllerType != type) return ZVDM_ERR_PARAMETER;
        if (ControllerTypeText(type) == nullptr) return ZVDM_XML_ERR_CONTROLLER_TYPE;
        for (const auto& [code, bank] : block->memoryBanks) {
            if (!bank) return ZVDM_ERR_NULL_POINTER;
            if (bank->bank != code) return ZVDM_ERR_PARAMETER;
            if (BankTypeText(code) == nullptr) return ZVDM_XML_ERR_MEMORY_BANK_TYPE;
            // Block numbers may take three characters and the block size two, so 999 and 99 are
            // the largest values that pass.
            if (!FitsChars(bank->firstCfgBlock, 3) || !FitsChars(bank->lastCfgBlock, 3) ||
                !FitsChars(bank->cfgBlockSize, 2))
                return ZVDM_ERR_STRING_TOO_LONG;
        }
    }
    return ZVDM_OK;
}

int CheckEntry(const MasterDbEntry& entry, int key, int kind, bool withFamily) {
    const bool isClass = kind == kMasterDbClassEntry;
    // Class entries are keyed by class number and reader entries by type number; an entry filed
    // under another key is refused.
    if ((isClass ? entry.classNumber : entry.typeNumber) != key) return ZVDM_ERR_PARAMETER;
    int r = ZVDM_OK;
    // The assignment inside the condition returns the first non-zero code, which relies on ZVDM_OK
    // being zero.
    for (const std::string* text : {&entry.name, &entry.shortName, &entry.manual})
        if ((r = CheckEntryText(*text))) return r;
    // Without the family texts BuildEntry writes empty elements in their place, so their content
    // cannot do harm in the file and is not checked.
    if (withFamily) {
        for (const std::string* text : {&entry.family, &entry.member, &entry.subMember})
            if ((r = CheckEntryText(*text))) return r;
    }
    if (!FitsChars(entry.classNumber, 3) || !FitsChars(entry.frameSupport, 3))
        return ZVDM_ERR_STRING_TOO_LONG;
    // Only reader entries are written with a type number, so a class entry is not held to this
    // limit.
    if (!isClass && !FitsChars(entry.typeNumber, 5)) return ZVDM_ERR_STRING_TOO_LONG;
    return CheckControllers(entry);
}

}  // namespace

std::wstring ZVRD_XmlParser_ReaderMasterDatabase::BuildHeaderComment(const std::wstring& lines) {
    std::wstring text = L"\n\n<!--\n  Reader Master Database of the Zorv Vantral RFID readers\n";
    if (!lines.empty()) {
        text += lines;
        // Makes sure the closing marker starts on a line of its own, whether or not the caller's
        // text ends with a newline.
        if (text.back() != L'\n') text += L'\n';
    } else {
        text +=
            L"\n"
            L"  Copyright (c) Zorv Vantral. All rights reserved.\n"
            L"  This file names the reader classes and reader types that the update tools serve.\n"
            L"  Its content is protected by the checksum in the file header: an edited file is\n"
            L"  refused. Ask Zorv Vantral reader support for a new database instead.\n";
    }
    text += L"-->\n\n";
    return text;
}

// Expects documentType, documentVersion and checksum to be set in fileHeader already, as WriteFile
// does before the call. On failure the whole tree is gone, root included, so the caller must not
// use root again.
int ZVRD_XmlParser_Writer::WriteFileHeader(ZVDM_XmlItem* root, const std::string& vendor) {
    if (root == nullptr) return Store(ZVDM_ERR_NULL_POINTER);
    ZVRD_XmlParser_Base& base = *owner;
    const MasterDbFileHeader& header = base.fileHeader;
    auto fail = [&]() {
        // The code is copied before DeleteRoots so that it survives whatever the cleanup does to
        // lastError.
        int code = base.lastError;
        base.DeleteRoots();
        return Store(code);
    };
    const std::tm now = Timestamp();
    char date[32] = "";
    char time[64] = "";
    std::strftime(date, sizeof date, "%Y-%m-%d", &now);
    // %X follows the current C locale, so the length of the time text can vary; the date format is
    // fixed at ten characters for a four-digit year.
    std::strftime(time, sizeof time, "%X", &now);
    char version[32];
    // The major number is the second byte and the minor number the lowest: 0x0100 gives "1.0" and
    // 0x020A gives "2.10".
    std::snprintf(version, sizeof version, "%d.%d", (header.documentVersion >> 8) & 0xFF,
                  header.documentVersion & 0xFF);

    ZVDM_XmlItem* item = base.AddContainer(root, L"file-header");
    // The chain stops at the first element that fails, so lastError still belongs to that element.
    // An empty vendor is written as kMasterDbMakerVendor, although WriteFile computes the checksum
    // from the vendor as it was passed, empty included.
    if (item == nullptr || !base.AddTextElement(item, L"document-type", header.documentType) ||
        !base.AddTextElement(item, L"document-version", version) ||
        !base.AddTextElement(item, L"vendor", vendor.empty() ? std::string(kMasterDbMakerVendor) : vendor) ||
        !base.AddTextElement(item, L"zvdm-version", kMasterDbZvdmVersionText) ||
        !base.AddTextElement(item, L"date", date) || !base.AddTextElement(item, L"time", time) ||
        !base.AddTextElement(item, L"comment", header.comment) ||
        !base.AddNumberElement(item, L"checksum", header.checksum))
        return fail();
    return Store(ZVDM_OK);
}

int ZVRD_XmlParser_ReaderMasterDatabase::CheckWritable(const std::string& vendor) const {
    // The reader compares the vendor exactly, so it must survive the file unchanged.
    if (!mdb::SurvivesCondensedText(vendor)) return ZVDM_ERR_PARAMETER;
    // The comment is not checksummed, but a control character (a zero byte above all) would
    // make the whole file unreadable.
    for (unsigned char c : fileHeader.comment)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return ZVDM_ERR_PARAMETER;
    int r = ZVDM_OK;
    // Class entries are written only when no vendor is given, so only then can a bad one block the
    // file.
    if (vendor.empty()) {
        for (const auto& [number, entry] : ClassEntryMap) {
            if (!entry) return ZVDM_ERR_NULL_POINTER;
            if ((r = CheckEntry(*entry, number, kMasterDbClassEntry, true))) return r;
        }
    }
    // Reader entries are written for each vendor, but their family texts count only when the
    // vendor is empty, the same condition that BuildEntry uses.
    for (const auto& [number, entry] : ReaderEntryMap) {
        if (!entry) return ZVDM_ERR_NULL_POINTER;
        if ((r = CheckEntry(*entry, number, kMasterDbReaderEntry, vendor.empty()))) return r;
    }
    return ZVDM_OK;
}

int ZVRD_XmlParser_ReaderMasterDatabase::WriteControllerBlocks(const MasterDbEntry& entry, int kind,
                                                               ZVDM_XmlItem* parent) {
    // The kind is only validated here; the output is the same for classes and readers.
    if (kind != kMasterDbClassEntry && kind != kMasterDbReaderEntry) {
        lastError = ZVDM_ERR_NULL_POINTER;
        return lastError;
    }
    // Takes the code as a value because an unknown type has not been stored in lastError, and
    // because the copy outlives DeleteRoots.
    auto fail = [this](int code) {
        DeleteRoots();
        lastError = code;
        return code;
    };
    for (const auto& [type, block] : entry.controllers) {
        const wchar_t* typeText = ControllerTypeText(type);
        if (typeText == nullptr) return fail(ZVDM_XML_ERR_CONTROLLER_TYPE);
        ZVDM_XmlItem* controller = NewItem(L"controller", true, false);
        if (controller == nullptr) return fail(lastError);
        AddAttribute(controller, L"type", typeText);
        // The attribute is set first, then the item is hung under its parent, and only then do the
        // banks go below it.
        if (AddChild(parent, controller) != ZVDM_OK) return fail(lastError);
        for (const auto& [code, bank] : block->memoryBanks) {
            const wchar_t* bankText = BankTypeText(code);
            if (bankText == nullptr) return fail(ZVDM_XML_ERR_MEMORY_BANK_TYPE);
            ZVDM_XmlItem* bankItem = NewItem(L"memory-bank", true, false);
            if (bankItem == nullptr) return fail(lastError);
            AddAttribute(bankItem, L"type", bankText);
            if (AddChild(controller, bankItem) != ZVDM_OK ||
                !AddNumberElement(bankItem, L"first-cfg-block", bank->firstCfgBlock) ||
                !AddNumberElement(bankItem, L"last-cfg-block", bank->lastCfgBlock) ||
                !AddNumberElement(bankItem, L"cfg-blocksize", bank->cfgBlockSize))
                return fail(lastError);
        }
    }
    lastError = ZVDM_OK;
    return ZVDM_OK;
}

// Appends the elements of one entry to parent in a fixed order. When it fails, the tree has been
// dropped and parent with it, so WriteFile returns at once.
int ZVRD_XmlParser_ReaderMasterDatabase::BuildEntry(const MasterDbEntry& entry, int kind,
                                                    ZVDM_XmlItem* parent, const std::string& vendor) {
    const bool isClass = kind == kMasterDbClassEntry;
    const bool withFamily = isClass || vendor.empty();
    // Reduces any non-zero byte to 1: a stored 5 is written as 1.
    auto flag = [](uint8_t value) { return value ? 1 : 0; };
    auto fail = [this]() {
        int code = lastError;
        DeleteRoots();
        lastError = code;
        return code;
    };
    if (!AddTextElement(parent, L"name", entry.name) ||
        !AddTextElement(parent, L"short-name", entry.shortName) ||
        !AddNumberElement(parent, L"class-number", entry.classNumber))
        return fail();
    if (!isClass && !AddNumberElement(parent, L"type-number", entry.typeNumber)) return fail();
    // The three elements are written even when their texts are withheld, so the structure stays
    // the same for each vendor.
    if (!AddTextElement(parent, L"family", withFamily ? entry.family : std::string()) ||
        !AddTextElement(parent, L"member", withFamily ? entry.member : std::string()) ||
        !AddTextElement(parent, L"sub-member", withFamily ? entry.subMember : std::string()) ||
        !AddTextElement(parent, L"manual", entry.manual))
        return fail();
    // Returned directly, without fail, because a step that fails in there has already dropped the
    // tree and set lastError.
    if (int r = WriteControllerBlocks(entry, kind, parent)) return r;

    // Class entries carry their interface flags too: the checksum covers them, so a file
    // without them would fail its own check.
    ZVDM_XmlItem* interfaces = AddContainer(parent, L"comm-interfaces");
    if (interfaces == nullptr || !AddNumberElement(interfaces, L"has-usb", flag(entry.hasUsb)) ||
        !AddNumberElement(interfaces, L"has-tcp", flag(entry.hasTcp)) ||
        !AddNumberElement(interfaces, L"has-serial", flag(entry.hasSerial)))
        return fail();
    if (!isClass &&
        !AddTextElement(interfaces, L"pref-comm-interface", CommInterfaceText(entry.prefCommInterface)))
        return fail();
    if (!AddNumberElement(parent, L"frame-support", entry.frameSupport)) return fail();
    if (!isClass && !AddTextElement(parent, L"status", StatusText(entry.status))) return fail();
    ZVDM_XmlItem* misc = AddContainer(parent, L"miscellaneous");
    if (misc == nullptr || !AddNumberElement(misc, L"support-qsw", flag(entry.supportQsw))) return fail();
    return ZVDM_OK;
}

int ZVRD_XmlParser_ReaderMasterDatabase::WriteFile(const std::string& path, const std::string& vendor,
                                                   const std::string& rootName, const uint8_t* key,
                                                   size_t keyLength) {
    if (path.empty()) return ZVDM_ERR_STRING_TOO_LONG;
    auto finish = [this](int code) {
        lastError = code;
        return code;
    };
    if (vendor.size() > kMasterDbVendorMax || rootName.size() > kMasterDbRootNameMax)
        return finish(ZVDM_ERR_STRING_TOO_LONG);
    // An empty root name is allowed and replaced by the default further down.
    if (!rootName.empty() && !IsXmlName(rootName)) return finish(ZVDM_ERR_PARAMETER);
    // A null key together with length zero means that no key is used.
    if (key == nullptr && keyLength != 0) return finish(ZVDM_ERR_NULL_POINTER);
    // Has to run before DeleteRoots and the header changes below, so that a refusal changes
    // nothing but lastError.
    if (int r = CheckWritable(vendor)) return finish(r);

    isWriting = 1;
    DeleteRoots();
    fileHeader.documentType = kMasterDbDocumentType;
    fileHeader.documentVersion = 0x0100;
    uint32_t checksum = static_cast<uint32_t>(CalcChecksum(vendor));
    // The checksum so far is the start value for the run over the key bytes, so the result depends
    // on both. Without a key the plain checksum stands.
    if (keyLength != 0) checksum = CalcCrc16(checksum, key, keyLength);
    fileHeader.checksum = static_cast<int>(checksum);

    ZVDM_XmlItem* root = NewItem(XmlWiden(rootName.empty() ? std::string("Ulvo") : rootName), true, false);
    if (root == nullptr) return finish(lastError);
    // A null parent makes the item a root of the tree, where DeleteRoots can find it.
    if (AddChild(nullptr, root) != ZVDM_OK) return finish(lastError);
    if (int r = WriteFileHeader(root, vendor)) return finish(r);

    auto fail = [this, &finish]() {
        int code = lastError;
        DeleteRoots();
        return finish(code);
    };
    // The list element is written even when it stays empty for a vendor file.
    ZVDM_XmlItem* classes = AddContainer(root, L"class-type-list");
    if (classes == nullptr) return fail();
    if (vendor.empty()) {
        for (const auto& [number, entry] : ClassEntryMap) {
            ZVDM_XmlItem* item = AddContainer(classes, L"class");
            if (item == nullptr) return fail();
            if (int r = BuildEntry(*entry, kMasterDbClassEntry, item, vendor)) return finish(r);
        }
    }
    ZVDM_XmlItem* readers = AddContainer(root, L"reader-type-list");
    if (readers == nullptr) return fail();
    for (const auto& [number, entry] : ReaderEntryMap) {
        ZVDM_XmlItem* item = AddContainer(readers, L"reader");
        ZVDM_XmlItem* block =
            item != nullptr ? AddContainer(item, vendor.empty() ? L"zorv" : L"vendor") : nullptr;
        // One test covers both items, since block is also null when the reader item could not be
        // created.
        if (block == nullptr) return fail();
        if (int r = BuildEntry(*entry, kMasterDbReaderEntry, block, vendor)) return finish(r);
    }

    // The XML layer writes beside the target and moves the file over it at CloseFile only
    // when complete, so a failed write never leaves a broken database where a good one stood.
    int result = OpenFile(path, "w");
    if (result != ZVDM_OK) {
        DeleteRoots();
        return finish(result);
    }
    result = WriteDocument();
    // The file is closed even when writing failed; otherwise it would stay open.
    const int closed = CloseFile();
    DeleteRoots();
    // The first error wins. A failed close must still be reported, because the target is only
    // replaced at that point.
    if (result == ZVDM_OK) result = closed;
    return finish(result);
}
