// Writing firmware update files of both formats: the producer's side of what the readers
// accept. The whole tree is built first; the file is created only at the end, so a write that
// fails leaves an existing file untouched.
#include <climits>
#include <cstdio>
#include <new>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "library/base/errors.h"

namespace {

// Takes a long long so that signed 32-bit values and single bytes both arrive as plain numbers: a
// uint8_t of 65 gives "65", not a character.
std::wstring Decimal(long long value) {
    return std::to_wstring(value);
}

// Base64 text of an image. 0; -105 when size exceeds the bytes held; -119 no memory or a text
// too long for the format's 32-bit lengths.
int EncodeImage(const std::vector<uint8_t>& data, int32_t size, std::string& text) {
    // The sign is tested before the cast, since a negative size would turn into a huge size_t. A
    // size below data.size() is fine: just the first size bytes are encoded.
    if (size < 0 || static_cast<size_t>(size) > data.size()) return ZVDM_ERR_BUFFER_LENGTH;
    const size_t length = Base64EncodedLength(static_cast<size_t>(size));
    // The strict bound keeps length + 1, the size of the buffer made next, within INT_MAX, so the
    // cast to int in the encoder call cannot overflow.
    if (length >= static_cast<size_t>(INT_MAX)) return ZVDM_ERR_NO_MEMORY;
    try {
        text.assign(length + 1, '\0');
    } catch (const std::bad_alloc&) {
        return ZVDM_ERR_NO_MEMORY;
    }
    const int n = Base64Encode(data.data(), text.data(), size, static_cast<int>(text.size()));
    // Cuts the text to the count the encoder reports, dropping the spare character. Callers take
    // text.size() as the data length, so it must hold nothing but Base64 characters.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return 0;
}

}  // namespace

// Builds the tree, puts the checksum into it, then opens, writes and closes the file. Once
// building has started, each way out drops the tree with DeleteRoots, and each result goes through
// SetLastError.
int FirmwareUpdateFileBase::WriteFile(const char* path, const char* vendor, const char* rootName,
                                      const unsigned char* key, int keyLength) {
    if (path == nullptr || updateData == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (path[0] == '\0') return SetLastError(ZVDM_ERR_STRING_TOO_LONG);
    // A negative length must stop here, as it is later cast to size_t for the CRC. A null key with
    // length 0 passes and gives the checksum without a key.
    if (keyLength < 0) return SetLastError(ZVDM_ERR_PARAMETER);
    if (key == nullptr && keyLength > 0) return SetLastError(ZVDM_ERR_NULL_POINTER);

    isWriting = 1;
    ClearFileHeader();
    fileHeader.documentType = kFirmwareDocumentType;
    fileHeader.documentVersion = format_.documentVersion;
    fileHeader.minToolVersion = format_.hasMinToolVersion ? minToolVersionSetting : 0;

    // Points into the tree, which owns the element, so it must not be used after DeleteRoots.
    ZVDM_XmlItem* checksumItem = nullptr;
    // BuildTree returns at its first error and may leave a half-built tree behind. It is dropped
    // here, so the many returns in there need no cleanup of their own.
    if (const int r = BuildTree(vendor, rootName, checksumItem); r != 0) {
        DeleteRoots();
        return SetLastError(r);
    }

    // The checksum covers the data lengths just set, so it comes after the tree.
    uint32_t value = CalcChecksum();
    // The key is worked in on top of the plain checksum, which goes into the CRC as its first
    // argument. With keyLength 0 the plain checksum stands.
    if (keyLength > 0) value = CalcCrc16(value, key, static_cast<size_t>(keyLength));
    fileHeader.checksum = value;
    // Written as a signed number: a checksum of 0xFFFFFFFE becomes "-2". fileHeader.checksum keeps
    // the unsigned value.
    SetItemValue(checksumItem, Decimal(static_cast<int32_t>(value)));

    // Mode "w" empties an existing file, so whatever can be refused beforehand must be refused
    // above this line.
    if (const int r = OpenFile(path, "w"); r != 0) {
        DeleteRoots();
        return SetLastError(r);
    }
    const int written = WriteDocument();
    // Closed even after a failed write, so the file is not left open. The result counts too, since
    // buffered output may fail only on closing; a write error is reported first, as the earlier
    // cause.
    const int closed = CloseFile();
    DeleteRoots();
    if (written != 0) return SetLastError(written);
    if (closed != 0) return SetLastError(closed);
    return SetLastError(0);
}

// Builds the whole document tree; checksumItem receives the header's "checksum" element.
int FirmwareUpdateFileBase::BuildTree(const char* vendor, const char* rootName, ZVDM_XmlItem*& checksumItem) {
    const FirmwareFileCriteria& c = updateData->criteria;
    const std::string rootText =
        (rootName != nullptr && rootName[0] != '\0') ? rootName : format_.defaultRootName;
    // The name must leave room for a terminator: the longest one accepted has kTextSize - 1
    // characters.
    if (rootText.size() >= FirmwareFileHeader::kTextSize) return ZVDM_ERR_STRING_TOO_LONG;

    ZVDM_XmlItem* root = NewItem(XmlWiden(rootText), true, false);
    if (root == nullptr) return lastError;
    if (const int r = AddChild(nullptr, root); r != 0) return r;

    // Only negative results are errors here, unlike the calls around it, where anything but 0 ends
    // the build.
    if (const int r = WriteFileHeader(root, vendor); r < 0) return r;
    // The header's last child is its "checksum"; its value is set once the tree is complete.
    ZVDM_XmlItem* header = root->children.empty() ? nullptr : root->children.back().get();
    // This relies on the header being the root's last child, so it must run before "reader" is
    // added. The name is compared so that a changed header layout ends the write instead of
    // putting the checksum into another element.
    if (header == nullptr || header->children.empty() || header->children.back()->name != L"checksum") {
        return ZVDM_XML_ERR_ELEMENT_NOT_FOUND;
    }
    checksumItem = header->children.back().get();

    // Adds a leaf with a value under parent; 0 or the layer's code.
    auto leaf = [&](ZVDM_XmlItem* parent, const wchar_t* name, const std::wstring& value,
                    ZVDM_XmlItem** made = nullptr) -> int {
        // made hands the new element back to callers that still have attributes to add; the others
        // leave it null.
        ZVDM_XmlItem* item = NewItem(name, false, false);
        if (item == nullptr) return lastError;
        SetItemValue(item, value);
        if (made != nullptr) *made = item;
        return AddChild(parent, item);
    };
    // The counterpart of leaf for elements that hold children and have no value of their own.
    auto node = [&](ZVDM_XmlItem* parent, const wchar_t* name, ZVDM_XmlItem*& made) -> int {
        made = NewItem(name, true, false);
        if (made == nullptr) return lastError;
        return AddChild(parent, made);
    };

    ZVDM_XmlItem* reader = nullptr;
    if (const int r = node(root, L"reader", reader); r != 0) return r;
    if (const int r = leaf(reader, L"reader-name", XmlWiden(c.readerName)); r != 0) return r;
    if (const int r = leaf(reader, L"reader-type", Decimal(static_cast<int32_t>(c.readerType))); r != 0)
        return r;

    for (const auto& [type, version] : c.minFirmwareVersions) {
        // The type is written by name, as an attribute of the version element. A type without a
        // name in this format refuses the whole write rather than being left out.
        const char* name = ControllerTypeName(type, format_.withBarcodeEngine);
        if (name == nullptr) return ZVDM_XML_ERR_CONTROLLER_TYPE;
        ZVDM_XmlItem* item = nullptr;
        if (const int r =
                leaf(reader, format_.minVersionElement, XmlWiden(FormatFirmwareVersion(version)), &item);
            r != 0) {
            return r;
        }
        if (const int r = AddAttribute(item, L"controller-type", XmlWiden(name)); r != 0) return r;
    }

    // Presence is decided by the flag and not by the value, so a 0 whose flag is set is still
    // written. Values go out signed: 4294967295 is written as "-1".
    const struct {
        const wchar_t* name;
        uint32_t value;
        uint8_t present;
    } numbers[] = {
        {L"device-id", c.deviceId, c.hasDeviceId},
        {L"customer-id", c.customerId, c.hasCustomerId},
        {L"reader-functions", c.readerFunctions, c.hasReaderFunctions},
        {L"transponder-driver", c.transponderDriver, c.hasTransponderDriver},
        {L"region", c.region, c.hasRegion},
    };
    for (const auto& n : numbers) {
        if (!n.present) continue;
        if (const int r = leaf(reader, n.name, Decimal(static_cast<int32_t>(n.value))); r != 0) return r;
    }

    if (c.hasPortTypes) {
        static const wchar_t* const kPortNames[] = {L"Serial", L"Serial_RS4xx", L"TCP",
                                                    L"WLAN",   L"USB",          L"Bluetooth"};
        // One element for each set bit, lowest first, with the bit number as index into
        // kPortNames. Bits above 5 are ignored. For example, 0x14 has bits 2 and 4 set and gives
        // "TCP", "LAN" and "USB".
        for (unsigned bit = 0; bit < 6; ++bit) {
            if ((c.portTypes & (1u << bit)) == 0) continue;
            if (const int r = leaf(reader, L"port-type", kPortNames[bit]); r != 0) return r;
            // Bit 2 stands for two names, so it writes a second element after "TCP".
            if (bit == 2) {
                if (const int r = leaf(reader, L"port-type", L"LAN"); r != 0) return r;
            }
        }
    }
    if (c.hasFirmwareIdentifier) {
        if (const int r = leaf(reader, L"firmware-identifier", XmlWiden(c.firmwareIdentifier)); r != 0)
            return r;
    }
    if (c.hasOptional) {
        for (const std::string& entry : c.optionalEntries) {
            if (const int r = leaf(reader, L"optional", XmlWiden(entry)); r != 0) return r;
        }
    }
    if (format_.hasRevisionsAndAssemblies) {
        // The flags are tested, not the lists: a list that is flagged but empty passes and writes
        // no element.
        if (!c.hasReaderRevisions || !c.hasReaderAssemblies) return FWFILE_ERR_NO_REVISIONS;
        for (const uint8_t b : c.readerRevisions) {
            if (const int r = leaf(reader, L"reader-revision", Decimal(b)); r != 0) return r;
        }
        for (const uint8_t b : c.readerAssemblies) {
            if (const int r = leaf(reader, L"reader-assembly", Decimal(b)); r != 0) return r;
        }
    }

    // Controllers in update order. A type listed several times takes its records in map
    // order; only FPGA, RFC and ACC may have more than one.
    uint32_t written[4] = {};
    // The sequence decides what is written and in which order; a type without records is skipped.
    // With two FPGA records, the sequence FPGA, ACC, FPGA writes the first record, then ACC's,
    // then the second.
    for (const ControllerType t : updateData->updateSequence) {
        const auto range = updateData->controllerRecords.equal_range(t);
        const auto count = static_cast<uint32_t>(std::distance(range.first, range.second));
        if (count == 0) continue;
        auto it = range.first;
        if (count > 1) {
            if (t != CONTROLLER_FPGA && t != CONTROLLER_RFC && t != CONTROLLER_ACC) {
                return ZVDM_XML_ERR_MEMORY_BANK_TYPE;
            }
            // written[t] counts the records of this type already written. Testing it before the
            // advance keeps the iterator inside the range, so a type listed more often than it has
            // records is refused. The index is used only after the type check above, so the array
            // must cover the values of those three types.
            if (written[t] >= count) return ZVDM_XML_ERR_MEMORY_BANK_TYPE;
            std::advance(it, written[t]);
            ++written[t];
        }
        if (!it->second) return ZVDM_ERR_NULL_POINTER;
        if (const int r = WriteRecord(root, *it->second, t); r != 0) return r;
    }
    return 0;
}

// Changes the record as well as the tree: it stores the lengths of the encoded texts, which the
// file checksum covers. WriteFile therefore calculates that checksum only after every record has
// been through here.
int FirmwareUpdateFileBase::WriteRecord(ZVDM_XmlItem* root, FirmwareControllerRecord& record,
                                        ControllerType key) {
    // A record the readers could not take back is refused here rather than written: without
    // an image and without partitions it would read as a partitioned image with no partition.
    if (record.hasPartitions) {
        if (record.partitionDataSize.empty()) return ZVDM_XML_ERR_NO_CONTENT;
        for (const auto& [number, size] : record.partitionDataSize) {
            if (size <= 0) return ZVDM_XML_ERR_NO_CONTENT;
        }
    } else if (record.dataSize <= 0) {
        return ZVDM_XML_ERR_NO_CONTENT;
    }

    auto leaf = [&](ZVDM_XmlItem* parent, const wchar_t* name, const std::wstring& value,
                    ZVDM_XmlItem** made = nullptr) -> int {
        ZVDM_XmlItem* item = NewItem(name, false, false);
        if (item == nullptr) return lastError;
        SetItemValue(item, value);
        if (made != nullptr) *made = item;
        return AddChild(parent, item);
    };
    auto node = [&](ZVDM_XmlItem* parent, const wchar_t* name, ZVDM_XmlItem*& made) -> int {
        made = NewItem(name, true, false);
        if (made == nullptr) return lastError;
        return AddChild(parent, made);
    };
    // The two forms differ from 0x80000000 up: 0xFFFFFFFF is "4294967295" unsigned and "-1"
    // signed. Which one an element uses is part of the file's format.
    auto unsignedText = [](uint32_t v) { return std::to_wstring(v); };
    auto signedText = [](uint32_t v) { return std::to_wstring(static_cast<int32_t>(v)); };

    ZVDM_XmlItem* controller = nullptr;
    if (const int r = node(root, L"controller", controller); r != 0) return r;
    if (const int r = leaf(controller, L"controller-type", signedText(key)); r != 0) return r;
    if (const int r = leaf(controller, L"controller-sub-type", signedText(record.controllerSubType)); r != 0)
        return r;
    if (record.hasBankNumber) {
        if (const int r = leaf(controller, L"bank-number", signedText(record.bankNumber)); r != 0) return r;
    }
    if (const int r = leaf(controller, L"acc-reset", record.accReset ? L"1" : L"0"); r != 0) return r;
    if (const int r = leaf(controller, L"rfc-reset", record.rfcReset ? L"1" : L"0"); r != 0) return r;
    if (const int r = leaf(controller, L"firmware-file", XmlWiden(record.firmwareFile)); r != 0) return r;
    if (const int r = leaf(controller, L"firmware-version", XmlWiden(record.firmwareVersion)); r != 0)
        return r;

    if (record.hasOptionalInfo) {
        ZVDM_XmlItem* info = nullptr;
        if (const int r = node(controller, L"optional-info", info); r != 0) return r;
        if (const int r = leaf(info, L"manufacturer-id", unsignedText(record.manufacturerId)); r != 0)
            return r;
        if (const int r = leaf(info, L"chip-type-id", unsignedText(record.chipTypeId)); r != 0) return r;
        ZVDM_XmlItem* item = nullptr;
        if (const int r = leaf(info, L"revision-code", unsignedText(record.revisionCode), &item); r != 0)
            return r;
        if (const int r = AddAttribute(item, L"verify", record.verifyRevisionCode ? L"1" : L"0"); r != 0)
            return r;
        // item is reused: leaf points it at the new element, so the "verify" below belongs to
        // "flashsize" and not to "revision-code".
        if (const int r = leaf(info, L"flashsize", unsignedText(record.flashSize), &item); r != 0) return r;
        if (const int r = AddAttribute(item, L"verify", record.verifyFlashSize ? L"1" : L"0"); r != 0)
            return r;
    }

    if (const int r = leaf(controller, L"checksum", signedText(record.checksum)); r != 0) return r;

    std::string text;
    if (!record.hasPartitions) {
        if (const int r = EncodeImage(record.data, record.dataSize, text); r != 0) return r;
        // Counts Base64 characters, not image bytes: three image bytes take four characters.
        record.dataLength = static_cast<uint32_t>(text.size());
    } else {
        record.dataLength = 0;  // marks the partitioned image to the readers
    }
    if (const int r = leaf(controller, L"data-length", signedText(record.dataLength)); r != 0) return r;
    // For a partitioned image text is still empty here, so "data" is written without content,
    // matching the length 0 before it.
    if (const int r = leaf(controller, L"data", XmlWiden(text)); r != 0) return r;

    if (record.hasPartitions) {
        // The lengths are those of the texts written, for exactly the partitions written.
        record.partitionDataLength.clear();
        for (const auto& [number, size] : record.partitionDataSize) {
            ZVDM_XmlItem* partition = nullptr;
            if (const int r = node(controller, L"partition", partition); r != 0) return r;
            if (const int r = AddAttribute(partition, L"no", unsignedText(number)); r != 0) return r;
            // A partition without a checksum entry is written with 0, whereas one without data
            // ends the write a few lines below.
            const auto sum = record.partitionChecksum.find(number);
            const uint32_t checksum = sum != record.partitionChecksum.end() ? sum->second : 0;
            if (const int r = leaf(partition, L"checksum", signedText(checksum)); r != 0) return r;
            const auto data = record.partitionData.find(number);
            if (data == record.partitionData.end()) return ZVDM_ERR_BUFFER_LENGTH;
            // EncodeImage assigns text anew, so nothing of the previous partition carries over
            // into this one.
            if (const int r = EncodeImage(data->second, size, text); r != 0) return r;
            record.partitionDataLength[number] = static_cast<uint32_t>(text.size());
            if (const int r = leaf(partition, L"data-length", signedText(static_cast<uint32_t>(text.size())));
                r != 0) {
                return r;
            }
            if (const int r = leaf(partition, L"data", XmlWiden(text)); r != 0) return r;
        }
    }
    return 0;
}
