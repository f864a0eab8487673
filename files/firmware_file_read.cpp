// Reading firmware update files of both formats.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "library/base/errors.h"
#include "library/base/file_limits.h"

const FirmwareFileFormat kFirmwareFormat13 = {
    kDocumentVersion13,
    0x0102,
    false,
    "Ulvo",
    L"firmware-version",
    false,
    false,
    false,
    L"\n\n"
    L"<!-- Copyright (C) Zorv Vantral. All rights reserved. -->\n"
    L"<!-- Zorv Vantral reader support: support@zorv-vantral.example -->\n"
    L"<!-- This file is a Reader Firmware Update File (document version 1.3). -->\n"
    L"\n\n",
};

const FirmwareFileFormat kFirmwareFormat20 = {
    kDocumentVersion20,
    kDocumentVersion20,
    true,
    "Zorv",
    L"min-firmware-version",
    true,
    true,
    true,
    L"\n\n"
    L"<!-- Copyright (C) Zorv Vantral. All rights reserved. -->\n"
    L"<!-- Zorv Vantral reader support: support@zorv-vantral.example -->\n"
    L"<!-- This file is a Reader Firmware Update File of document version 2.0. -->\n"
    L"\n\n",
};

namespace {

// "%u": leading blanks allowed, the number ends at the first other character, cut to 32 bits;
// a text without a number gives 0.
uint32_t ReadDecimal(const std::string& text) {
    unsigned value = 0;
    std::sscanf(text.c_str(), "%u", &value);
    return value;
}

// A declared data length (Base64 characters) that no file the program reads can hold: more
// than a firmware file may be, or more than 32 bits, which "%u" would cut to a small number
// (4294967296 would read as 0, the mark of a partitioned image). The number is read in full,
// as "%u" reads it (blanks, a sign, digits); a sign before a number other than 0 is beyond
// the limits too.
bool DataLengthTooLarge(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > kMaxFirmwareFileBytes) return true;
    }
    return negative && value != 0;
}

// A firmware version as the files write it: decimal numbers joined by points, three of them
// for a reader's minimum version ("02.00.00"); the version of a controller's image may have
// another count and a pre-release tag after a hyphen ("1.2.3-rc1"). Nothing else: a blank, a
// no-break space or a quote before, in or after it would be passed over by the numbers read
// from it here and stand in the text compared with the reader's version after the update.
bool IsVersionText(std::string_view text, bool minimum) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    int numbers = 0;
    for (;;) {
        const size_t from = i;
        while (i < text.size() && digit(text[i])) ++i;
        if (i == from) return false;
        ++numbers;
        if (i == text.size() || text[i] != '.') break;
        ++i;
    }
    if (minimum) return numbers == 3 && i == text.size();
    if (i < text.size() && text[i] == '-') {
        const size_t tag = ++i;
        while (i < text.size() &&
               (digit(text[i]) || (text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
            ++i;
        if (i == tag) return false;
    }
    return i == text.size();
}

}  // namespace

FirmwareUpdateFileBase::FirmwareUpdateFileBase(const FirmwareFileFormat& format, FirmwareUpdateData* data)
    : ZVDM_XmlParser_Base(format.documentVersion, XML_READER_ZVDM, 1), updateData(data), format_(format) {
    SetHeaderComment(format.headerComment);
}

int FirmwareUpdateFileBase::ReadFile(const char* path, const char* vendor, const char* rootName,
                                     const unsigned char* key, int keyLength) {
    if (path == nullptr || updateData == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (path[0] == '\0') return ZVDM_ERR_STRING_TOO_LONG;
    if (keyLength < 0) return SetLastError(ZVDM_ERR_PARAMETER);
    if (key == nullptr && keyLength > 0) return SetLastError(ZVDM_ERR_NULL_POINTER);

    ClearFileHeader();
    updateData->ClearControllerMap();
    updateData->criteria.Clear();

    if (!textAlreadyLoaded) {
        // A file over the limit is refused before anything of it is read.
        if (const int r = CheckFirmwareFileSize(path); r != 0) return SetLastError(r);
        // The text comes from the scan, with the payloads cut out; the scan judges the
        // declaration, the root and the header lines by the rule the header probe uses.
        payloads_.clear();
        std::wstring text;
        if (const int r = ScanFile(path, rootName, text, loadData != 0); r != 0) {
            payloads_.clear();
            return SetLastError(r);
        }
        if (const int r = TakeDocumentText(std::move(text)); r != 0) {
            payloads_.clear();
            return SetLastError(r);
        }
    }
    const int r = ReadDocument(vendor, rootName, key, keyLength);
    DeleteRoots();
    std::vector<std::vector<uint8_t>>().swap(payloads_);
    return r;
}

// The element walk of ReadFile after the document text is in place. The caller deletes the
// tree afterwards whatever the result.
int FirmwareUpdateFileBase::ReadDocument(const char* vendor, const char* rootName, const unsigned char* key,
                                         int keyLength) {
    isWriting = 0;
    isLoaded = 0;

    const std::string rootText =
        (rootName != nullptr && rootName[0] != '\0') ? rootName : format_.defaultRootName;
    ZVDM_XmlItem* root = FindNestedItem(XmlWiden(rootText), 0, false);
    if (root == nullptr) return lastError;
    AddChild(nullptr, root);

    if (const int r = ReadFileHeader(root, vendor); r < 0) return SetLastError(r);
    if (fileHeader.documentType != kFirmwareDocumentType) return SetLastError(ZVDM_XML_ERR_FILE_TYPE);
    const bool versionOk = format_.exactVersion ? fileHeader.documentVersion == format_.documentVersion
                                                : fileHeader.documentVersion >= format_.minimumReadVersion;
    if (!versionOk) return SetLastError(ZVDM_XML_ERR_DOCUMENT_VERSION);
    if (format_.hasMinToolVersion &&
        static_cast<uint32_t>(kToolVersion) < static_cast<uint32_t>(fileHeader.minToolVersion)) {
        return SetLastError(FWFILE_ERR_NEWER_TOOL_REQUIRED);
    }

    if (const int r = ReadReader(root); r != 0) return SetLastError(r);

    for (;;) {
        ZVDM_XmlItem* controller = FindNestedItem(L"controller", 1, true);
        if (controller == nullptr) {
            // Only "no further element" ends the list; any other failure of the lookup would
            // otherwise drop the controllers after it without a word.
            if (lastError == ZVDM_XML_ERR_ELEMENT_NOT_FOUND) break;
            const int code = lastError;
            updateData->ClearControllerMap();
            return SetLastError(code);
        }
        // A controller's items serve only while it is read: they go with it right after, rather
        // than stay in the tree to the end of the read, so a file of thousands of controllers
        // holds the items of one at a time.
        const int r = ReadController(root, controller);
        DiscardItem(controller);
        if (r != 0) {
            updateData->ClearControllerMap();
            return SetLastError(r);
        }
    }

    // A document without a controller is no update: taken, it would look like a file with
    // nothing left to do (a controller's end tag that does not match its start tag is refused
    // by the scan, so none is dropped unseen).
    if (updateData->controllerRecords.empty()) return SetLastError(FWFILE_ERR_NO_CONTROLLER);

    isLoaded = 1;
    if (verifyChecksum) {
        uint32_t value = CalcChecksum();
        if (keyLength > 0) value = CalcCrc16(value, key, static_cast<size_t>(keyLength));
        if (value != fileHeader.checksum) {
            updateData->ClearControllerMap();
            return SetLastError(ZVDM_ERR_FILE_CHECKSUM);
        }
    }
    return SetLastError(0);
}

namespace {

// One lookup below a parent: FindNestedItem with next set, the value taken and the item
// handed to its parent. Values longer than the read buffers are refused, not cut: a cut
// value would be read as another value than the file holds.
struct Lookup {
    ZVDM_XmlParser_Base& base;

    // 1 found (value filled), 0 not found (lastError holds the lookup's code), or -107.
    int Value(const wchar_t* name, int level, ZVDM_XmlItem* parent, std::string& value) {
        ZVDM_XmlItem* item = base.FindNestedItem(name, level, true);
        if (item == nullptr) return 0;
        const bool tooLong = item->value.size() > kMaxElementValueLength;
        if (!tooLong) value = ItemValueNarrow(item);
        base.AddChild(parent, item);
        return tooLong ? ZVDM_ERR_STRING_TOO_LONG : 1;
    }
};

}  // namespace

int FirmwareUpdateFileBase::ReadReader(ZVDM_XmlItem* root) {
    FirmwareFileCriteria& c = updateData->criteria;
    Lookup look{*this};
    std::string value;

    ZVDM_XmlItem* reader = FindNestedItem(L"reader", 1, true);
    if (reader == nullptr) return lastError;
    AddChild(root, reader);

    // Required: not found fails with the lookup's code. Optional: returns whether found.
    auto required = [&](const wchar_t* name) -> int {
        const int r = look.Value(name, 2, reader, value);
        return r == 1 ? 0 : (r == 0 ? lastError : r);
    };

    if (const int r = look.Value(L"reader-name", 2, reader, value); r < 0) return r;
    if (const int r = required(L"reader-type"); r != 0) return r;
    c.readerType = ReadDecimal(value);

    // Minimum versions per controller; the first entry of a controller stays.
    for (;;) {
        ZVDM_XmlItem* item = FindNestedItem(format_.minVersionElement, 2, true);
        if (item == nullptr) break;
        const bool tooLong = item->value.size() > kMaxElementValueLength;
        value = tooLong ? std::string() : ItemValueNarrow(item);
        std::string attrName, attrValue;
        const int a = GetAttribute(item, 0, attrName, attrValue);
        AddChild(reader, item);
        if (tooLong) return ZVDM_ERR_STRING_TOO_LONG;
        if (a != 0) return a;
        const ControllerType type = ControllerTypeFromName(attrValue, format_.withBarcodeEngine);
        if (attrName != "controller-type" || type == 0) return ZVDM_XML_ERR_NO_ATTRIBUTE;
        if (!IsVersionText(value, true)) return ZVDM_XML_ERR_VERSION_TEXT;
        int major = 0, minor = 0, patch = 0;
        std::sscanf(value.c_str(), "%d.%d.%d", &major, &minor, &patch);
        c.minFirmwareVersions.emplace(
            type, PackFirmwareVersion(static_cast<uint32_t>(major), static_cast<uint32_t>(minor),
                                      static_cast<uint32_t>(patch)));
        c.hasMinVersion[static_cast<size_t>(MinVersionFlagIndex(type))] = 1;
    }

    struct OptionalNumber {
        const wchar_t* name;
        uint32_t* field;
        uint8_t* flag;
    };
    const OptionalNumber numbers[] = {
        {L"device-id", &c.deviceId, &c.hasDeviceId},
        {L"customer-id", &c.customerId, &c.hasCustomerId},
        {L"reader-functions", &c.readerFunctions, &c.hasReaderFunctions},
        {L"transponder-driver", &c.transponderDriver, &c.hasTransponderDriver},
        {L"region", &c.region, &c.hasRegion},
    };
    for (const auto& n : numbers) {
        const int r = look.Value(n.name, 2, reader, value);
        if (r < 0) return r;
        if (r == 1) {
            *n.field = ReadDecimal(value);
            *n.flag = 1;
        }
    }

    c.portTypes = 0;
    for (;;) {
        const int r = look.Value(L"port-type", 2, reader, value);
        if (r < 0) return r;
        if (r == 0) break;
        if (value == "Serial") {
            c.portTypes |= PORT_TYPE_SERIAL;
        } else if (value == "Serial_RS4xx") {
            c.portTypes |= PORT_TYPE_SERIAL_RS4XX;
        } else if (value == "TCP" || value == "LAN") {
            c.portTypes |= PORT_TYPE_TCP;
        } else if (value == "WLAN") {
            c.portTypes |= PORT_TYPE_WLAN;
        } else if (value == "USB") {
            c.portTypes |= PORT_TYPE_USB;
        } else if (value == "Bluetooth") {
            c.portTypes |= PORT_TYPE_BLUETOOTH;
        }
        c.hasPortTypes = 1;
    }

    if (const int r = look.Value(L"firmware-identifier", 2, reader, value); r < 0) {
        return r;
    } else if (r == 1) {
        c.firmwareIdentifier = value;
        c.hasFirmwareIdentifier = 1;
    }

    for (;;) {
        const int r = look.Value(L"optional", 2, reader, value);
        if (r < 0) return r;
        if (r == 0) break;
        c.optionalEntries.push_back(value);
        c.hasOptional = 1;
    }

    if (format_.hasRevisionsAndAssemblies) {
        struct ByteList {
            const wchar_t* name;
            std::vector<uint8_t>* list;
            uint8_t* flag;
        };
        const ByteList lists[] = {{L"reader-revision", &c.readerRevisions, &c.hasReaderRevisions},
                                  {L"reader-assembly", &c.readerAssemblies, &c.hasReaderAssemblies}};
        for (const auto& l : lists) {
            if (const int r = required(l.name); r != 0) return r;
            for (;;) {
                l.list->push_back(static_cast<uint8_t>(ReadDecimal(value) & 0xFF));
                const int r = look.Value(l.name, 2, reader, value);
                if (r < 0) return r;
                if (r == 0) break;
            }
            *l.flag = 1;
        }
    }
    return 0;
}

// Looks up the "data" element below parent at level, which must hold text, and, when loadData
// is on, decodes it into out. Every read looks it up alike, whether or not it decodes, so the
// file list refuses what the update refuses. 0, the lookup's code, -205 for an empty text,
// -119 when the buffers cannot be had.
int FirmwareUpdateFileBase::DecodePayload(ZVDM_XmlItem* parent, int level, std::vector<uint8_t>& out,
                                          int32_t& size) {
    ZVDM_XmlItem* item = FindNestedItem(L"data", level, true);
    if (item == nullptr) return lastError;
    const std::wstring& text = item->value;
    if (text.empty()) {
        AddChild(parent, item);
        return ZVDM_XML_ERR_NO_CONTENT;
    }
    if (!loadData) {
        AddChild(parent, item);
        return 0;
    }
    // A payload the full scan decoded already, or the element's own text.
    const std::wstring_view reference(kPayloadReference);
    bool keptAside = false;
    if (text.size() > reference.size() && text.compare(0, reference.size(), reference) == 0) {
        const std::string number = XmlNarrow(std::wstring_view(text).substr(reference.size()));
        char* end = nullptr;
        const unsigned long index = std::strtoul(number.c_str(), &end, 10);
        if (end != nullptr && *end == '\0' && index < payloads_.size()) {
            out = std::move(payloads_[index]);
            keptAside = true;
        }
    }
    try {
        if (!keptAside) {
            // The element's text reduced to bytes; the decoder passes over what is not Base64.
            std::string narrow;
            narrow.reserve(text.size());
            for (const wchar_t ch : text)
                narrow.push_back(static_cast<char>(static_cast<uint32_t>(ch) & 0xFFu));
            out.clear();
            out.reserve(narrow.size() / 4 * 3 + 2);
            Base64StreamDecoder decoder(out);
            decoder.Feed(narrow.data(), narrow.size());
            decoder.Finish();
        }
    } catch (const std::bad_alloc&) {
        AddChild(parent, item);
        return ZVDM_ERR_NO_MEMORY;
    }
    if (out.size() > static_cast<size_t>(INT32_MAX)) {
        AddChild(parent, item);
        return ZVDM_ERR_NO_MEMORY;
    }
    size = static_cast<int32_t>(out.size());
    // The decoded image is all that is needed of the text: give its memory back now rather
    // than at the end of the read.
    std::wstring().swap(item->value);
    AddChild(parent, item);
    return 0;
}

int FirmwareUpdateFileBase::ReadController(ZVDM_XmlItem* root, ZVDM_XmlItem* controller) {
    (void)root;
    Lookup look{*this};
    std::string value;
    auto required = [&](const wchar_t* name, int level, ZVDM_XmlItem* parent) -> int {
        const int r = look.Value(name, level, parent, value);
        return r == 1 ? 0 : (r == 0 ? lastError : r);
    };

    if (const int r = required(L"controller-type", 2, controller); r != 0) return r;
    const ControllerType type = ReadDecimal(value);

    FirmwareControllerRecord* record = nullptr;
    try {
        auto fresh = std::make_unique<FirmwareControllerRecord>();
        FirmwareUpdateData::ClearUpdateItem(*fresh);
        fresh->controllerType = type;
        record = &updateData->AddRecord(std::move(fresh));
    } catch (const std::bad_alloc&) {
        return ZVDM_ERR_NO_MEMORY;
    }

    if (const int r = required(L"controller-sub-type", 2, controller); r != 0) return r;
    record->controllerSubType = ReadDecimal(value);

    if (const int r = look.Value(L"bank-number", 2, controller, value); r < 0) {
        return r;
    } else if (r == 1) {
        record->hasBankNumber = 1;
        record->bankNumber = ReadDecimal(value);
    }

    if (const int r = required(L"acc-reset", 2, controller); r != 0) return r;
    record->accReset = ReadDecimal(value) != 0 ? 1 : 0;
    if (const int r = required(L"rfc-reset", 2, controller); r != 0) return r;
    record->rfcReset = ReadDecimal(value) != 0 ? 1 : 0;

    if (const int r = look.Value(L"firmware-file", 2, controller, value); r < 0) {
        return r;
    } else if (r == 1) {
        if (value.size() >= FirmwareControllerRecord::kFirmwareFileSize) return ZVDM_ERR_STRING_TOO_LONG;
        record->firmwareFile = value;
    }
    if (const int r = required(L"firmware-version", 2, controller); r != 0) return r;
    if (value.size() >= FirmwareControllerRecord::kFirmwareVersionSize) return ZVDM_ERR_STRING_TOO_LONG;
    if (!IsVersionText(value, false)) return ZVDM_XML_ERR_VERSION_TEXT;
    record->firmwareVersion = value;

    if (ZVDM_XmlItem* info = FindNestedItem(L"optional-info", 2, true); info != nullptr) {
        AddChild(controller, info);
        record->hasOptionalInfo = 1;
        if (const int r = required(L"manufacturer-id", 3, controller); r != 0) return r;
        record->manufacturerId = ReadDecimal(value);
        if (const int r = required(L"chip-type-id", 3, controller); r != 0) return r;
        record->chipTypeId = ReadDecimal(value);

        struct Verified {
            const wchar_t* name;
            uint32_t* field;
            uint8_t* verify;
        };
        const Verified verified[] = {{L"revision-code", &record->revisionCode, &record->verifyRevisionCode},
                                     {L"flashsize", &record->flashSize, &record->verifyFlashSize}};
        for (const auto& v : verified) {
            ZVDM_XmlItem* item = FindNestedItem(v.name, 3, true);
            if (item == nullptr) return lastError;
            const bool tooLong = item->value.size() > kMaxElementValueLength;
            value = tooLong ? std::string() : ItemValueNarrow(item);
            std::string attrName, attrValue;
            const int a = GetAttribute(item, 0, attrName, attrValue);
            AddChild(controller, item);
            if (tooLong) return ZVDM_ERR_STRING_TOO_LONG;
            // No attribute, or verify="1": the value is read and checked; any other first
            // attribute: not checked and not read.
            if (a != 0 || (attrName == "verify" && attrValue == "1")) {
                *v.field = ReadDecimal(value);
                *v.verify = 1;
            } else {
                *v.verify = 0;
            }
        }
    }

    if (const int r = required(L"checksum", 2, controller); r != 0) return r;
    record->checksum = ReadDecimal(value);
    if (const int r = required(L"data-length", 2, controller); r != 0) return r;
    if (DataLengthTooLarge(value)) return ZVDM_XML_ERR_FILE_TOO_LARGE;
    record->dataLength = ReadDecimal(value);

    // "data" is looked up by every read, decoded only with loadData.
    if (record->dataLength != 0) {
        if (const int r = DecodePayload(controller, 2, record->data, record->dataSize); r != 0) return r;
        return 0;
    }
    // Looked up but not decoded: a partitioned image keeps an empty "data" element.
    ZVDM_XmlItem* item = FindNestedItem(L"data", 2, true);
    if (item == nullptr) return lastError;
    AddChild(controller, item);

    ZVDM_XmlItem* partition = FindNestedItem(L"partition", 2, true);
    if (partition == nullptr) return lastError;
    while (partition != nullptr) {
        std::string attrName, attrValue;
        const int a = GetAttribute(partition, 0, attrName, attrValue);
        AddChild(controller, partition);
        if (a != 0) return a;
        if (attrName != "no") return FWFILE_ERR_PARTITION_NUMBER_MISSING;
        const uint32_t number = ReadDecimal(attrValue);
        if (record->partitionChecksum.count(number) != 0) return FWFILE_ERR_PARTITION_NUMBER_TWICE;

        if (const int r = required(L"checksum", 3, controller); r != 0) return r;
        record->partitionChecksum[number] = ReadDecimal(value);
        if (const int r = required(L"data-length", 3, controller); r != 0) return r;
        if (DataLengthTooLarge(value)) return ZVDM_XML_ERR_FILE_TOO_LARGE;
        record->partitionDataLength[number] = ReadDecimal(value);
        std::vector<uint8_t> bytes;
        int32_t size = 0;
        if (const int r = DecodePayload(controller, 3, bytes, size); r != 0) return r;
        if (loadData) {
            record->partitionData[number] = std::move(bytes);
            record->partitionDataSize[number] = size;
        }
        partition = FindNestedItem(L"partition", 2, true);
        // As with controllers, only "no further partition" ends the list.
        if (partition == nullptr && lastError != ZVDM_XML_ERR_ELEMENT_NOT_FOUND) return lastError;
    }
    record->hasPartitions = 1;
    return 0;
}
