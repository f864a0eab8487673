/*
 * Saves a reader's identity, connection data, optional reader information and configuration banks
 * as an XML file, and applies such a file back to a reader. Save builds the whole item tree first,
 * header, then information, then banks, and only then opens the file. Load goes the other way: it
 * checks the header, applies the reader type and the connection settings, and reads the banks
 * last, because the type fixes their layout. Both work on the one tree the document holds, so each
 * starts by deleting what an earlier run left, and Fail drops the tree when a step goes wrong.
 */
#include "library/reader/reader_config_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "library/base/errors.h"
#include "library/reader/data_array.h"
#include "library/reader/reader_file_values.h"
#include "platform/zvcom.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"

using namespace reader_file_values;

namespace {

// BuildHeader writes this text and the version below, and Load accepts a file only when both match
// exactly. Changing either one makes files that were saved before unloadable.
constexpr wchar_t kDocumentType[] = L"Reader Configuration File";
constexpr wchar_t kDocumentVersion[] = L"1.0";
constexpr wchar_t kLibraryVersion[] = L"05.06.03";
// Load refuses a longer family name in the file even if the reader's own name is the same.
constexpr size_t kMaxFamilyLength = 4;
constexpr size_t kPortParameterSize = 32;

enum class PortKind { Usb, Tcp, Serial };

// The USB bit is tested before the TCP bit, so a handle carrying both counts as USB. Zero and
// negative handles skip both tests and end as Serial.
PortKind PortKindOf(int portHandle) {
    if (portHandle > 0 && (portHandle & ZVDM_PORT_USB_BIT)) return PortKind::Usb;
    if (portHandle > 0 && (portHandle & ZVDM_PORT_TCP_BIT)) return PortKind::Tcp;
    return PortKind::Serial;  // a serial port, or no port at all
}

// One port parameter as text; false when the library reports an error.
template <typename GetPara>
bool PortParameter(GetPara* get, int portHandle, const char* name, std::wstring& value) {
    // The text holds at most 31 characters, because the last byte is overwritten with the
    // terminator whatever the library stored. On an error `value` keeps its old content.
    char text[kPortParameterSize] = {};
    if (get(portHandle, name, text, sizeof text) != 0) return false;
    text[sizeof text - 1] = '\0';
    value = XmlWiden(text);
    return true;
}

// Big-endian number of the bytes block[first] .. block[first + count - 1].
template <size_t N>
uint32_t BigEndian(const std::array<uint8_t, N>& block, size_t first, size_t count) {
    // Each step moves the earlier bytes up by eight bits: 0x02, 0x10 gives 0x0210, which is 528. A
    // count above 4 would push the first bytes out of the 32-bit result, and an index past the
    // block makes at() throw.
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = (value << 8) | block.at(first + i);
    return value;
}

template <size_t N>
std::wstring Version3(const std::array<uint8_t, N>& block) {
    // Bytes 2, 5, 0 give "2.5.0". The parts are decimal and not padded.
    return Format("%d.%d.%d", block.at(0), block.at(1), block.at(2));
}

// "0x%02X" of each byte, separated by blanks.
std::wstring HexBytes(std::initializer_list<uint8_t> bytes) {
    std::wstring text;
    for (uint8_t b : bytes) {
        // The blank goes before each byte but the first, so 0x01, 0xA0 gives "0x01 0xA0" with
        // nothing trailing.
        if (!text.empty()) text += L' ';
        text += Format("0x%02X", b);
    }
    return text;
}

bool IsOneOf(uint32_t type, std::initializer_list<uint32_t> types) {
    for (uint32_t t : types)
        if (t == type) return true;
    return false;
}

}  // namespace

// The code arrives by value, so a caller's GetLastError() is evaluated before DeleteRoots runs.
// The error is stored after the deletion so that it is the one that remains. All item pointers
// into the tree are invalid afterwards.
int ReaderConfigDocument::Fail(int code) {
    DeleteRoots();
    return SetLastError(code);
}

// Releases the tree itself on every error through Fail, so Save can return the result unchanged.
int ReaderConfigDocument::BuildHeader(ZVDM_RLXReader& reader, ZVDM_XmlItem* root) {
    const int portHandle = reader.GetPortHandle();
    const PortKind port = PortKindOf(portHandle);

    ZVDM_XmlItem* header = AddNode(*this, root, L"file-header");
    // `ok` chains the steps: after the first failure the remaining leaves are not even attempted,
    // so GetLastError() still holds the code of the step that failed.
    bool ok = header != nullptr;
    ok = ok && AddLeaf(*this, header, L"document-type", kDocumentType);
    ok = ok && AddLeaf(*this, header, L"document-version", kDocumentVersion);
    ok = ok && AddLeaf(*this, header, L"reader-family", XmlWiden(reader.GetReaderFamily()));
    ok = ok && AddLeaf(*this, header, L"reader-name", XmlWiden(reader.GetReaderName()));
    ok = ok && AddLeaf(*this, header, L"reader-type", Format("%u", reader.GetReaderType()));
    if (!ok) return Fail(GetLastError());

    std::wstring value;
    // For USB and serial ports a port parameter that cannot be read leaves out both its own leaf
    // and "communication-mode". The TCP branch does not touch the flag, so the mode is written
    // there even without address and port number.
    bool writeMode = true;
    const wchar_t* mode = L"Serial";
    if (port == PortKind::Usb) {
        // The port library's function is looked up at run time. decltype takes the pointer type
        // from the library's own declaration, so the cast follows that signature, and
        // PortParameter can deduce it.
        auto* get = reinterpret_cast<decltype(&ZVUSB_GetDevicePara)>(
            reader.GetUsbLibFunction(FN_ZVUSB_GetDevicePara));
        if (get == nullptr) return Fail(ZVDM_ERR_NULL_POINTER);
        mode = L"USB";
        writeMode = PortParameter(get, portHandle, "Device-ID", value);
        if (writeMode) ok = AddLeaf(*this, header, L"device-id", value);
    } else if (port == PortKind::Tcp) {
        auto* get = reinterpret_cast<decltype(&ZVTCP_GetSocketPara)>(
            reader.GetTcpLibFunction(FN_ZVTCP_GetSocketPara));
        if (get == nullptr) return Fail(ZVDM_ERR_NULL_POINTER);
        mode = L"TCP";
        if (PortParameter(get, portHandle, "HostAdr", value))
            ok = AddLeaf(*this, header, L"host-address", value);
        if (ok && PortParameter(get, portHandle, "PortNr", value))
            ok = AddLeaf(*this, header, L"port-number", value);
    } else {
        auto* get =
            reinterpret_cast<decltype(&ZVCOM_GetPortPara)>(reader.GetComLibFunction(FN_ZVCOM_GetPortPara));
        if (get == nullptr) return Fail(ZVDM_ERR_NULL_POINTER);
        // Written before the port is queried, so the bus address is in the file even when the port
        // number cannot be read.
        ok = AddLeaf(*this, header, L"bus-address", Format("%d", reader.GetBusAddress()));
        writeMode = PortParameter(get, portHandle, "PortNr", value);
        if (ok && writeMode) ok = AddLeaf(*this, header, L"com-port", value);
    }
    if (ok && writeMode) ok = AddLeaf(*this, header, L"communication-mode", mode);
    if (ok && port != PortKind::Usb)
        ok = AddLeaf(*this, header, L"protocol-frame-support",
                     reader.GetProtocolFrame() == ZVDM_FRAME_ADVANCED ? L"advanced" : L"standard");
    if (ok && !comment.empty()) ok = AddLeaf(*this, header, L"comment", comment);
    ok = ok && AddLeaf(*this, header, L"program-name", programName);
    ok = ok && AddLeaf(*this, header, L"program-version", programVersion);
    ok = ok && AddLeaf(*this, header, L"zvdm-version", kLibraryVersion);
    ok = ok && AddLeaf(*this, header, L"date", LocalDateText());
    ok = ok && AddLeaf(*this, header, L"time", LocalTimeText());
    if (!ok) return Fail(GetLastError());
    return 0;
}

int ReaderConfigDocument::Save(ZVDM_RLXReader* reader, const char* path) {
    if (reader == nullptr || path == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    // Removes a tree left by an earlier Load or Save, which would otherwise be written along with
    // the new one.
    DeleteRoots();
    ZVDM_XmlItem* root = AddNode(*this, nullptr, L"Ulvo");
    if (root == nullptr) return GetLastError();
    if (const int rc = BuildHeader(*reader, root); rc != 0) return rc;
    if (readerInfo != nullptr) {
        // WriteReaderInfo and WriteCfgDataArrays may leave a partly built tree behind, hence Fail
        // here and not a plain return.
        if (const int rc = WriteReaderInfo(reader, root); rc != 0) return Fail(rc);
    }
    if (const int rc = WriteCfgDataArrays(*reader, *this, root); rc != 0) return Fail(rc);
    // The file is first opened here, so an error while building the tree leaves an existing file
    // at `path` as it was.
    return WriteWholeFile(*this, path);
}

int ReaderConfigDocument::WriteReaderInfo(ZVDM_RLXReader* reader, ZVDM_XmlItem* parent) {
    if (reader == nullptr || parent == nullptr || readerInfo == nullptr)
        return SetLastError(ZVDM_ERR_NULL_POINTER);
    const ReaderInfo& info = *readerInfo;
    const uint32_t type = reader->GetReaderType();

    ZVDM_XmlItem* infoItem = AddNode(*this, parent, L"reader-info");
    // Fail deletes the whole tree, `parent` included, so the caller must not use `parent` after
    // this error.
    if (infoItem == nullptr) return Fail(GetLastError());

    bool ok = AddLeaf(*this, infoItem, L"reader-name", XmlWiden(reader->GetReaderName()));
    ok = ok && AddLeaf(*this, infoItem, L"reader-type", Format("%u", type));

    // A "controller" group with its attribute "type".
    auto controller = [&](const wchar_t* name) -> ZVDM_XmlItem* {
        ZVDM_XmlItem* item = AddNode(*this, infoItem, L"controller");
        // The item already belongs to the tree at this point, so when the attribute fails it is
        // not deleted here; null only stops the chain.
        if (item != nullptr && AddAttribute(item, L"type", name) != 0) return nullptr;
        return item;
    };
    ZVDM_XmlItem* group = nullptr;

    // Each block below depends on its own mode flag. A mode that was not read leaves its group out
    // and is not an error.
    if (ok && info.IsModeValid(0x00)) {
        const auto& rfc = info.RfcInfo;
        ok = (group = controller(L"RFC")) != nullptr;
        ok = ok && AddLeaf(*this, group, L"firmware-version", Version3(rfc));
        ok = ok && AddLeaf(*this, group, L"hardware-type", Format("0x%02X", rfc.at(3)));
        // Type 62 reports two transponder drivers, HF in bytes 5-6 and UHF in bytes 11-12. Other
        // types have one, in bytes 5-6.
        if (type == 62) {
            ok = ok &&
                 AddLeaf(*this, group, L"hf-transponder-driver", Format("0x%02X%02X", rfc.at(5), rfc.at(6)));
            ok = ok && AddLeaf(*this, group, L"uhf-transponder-driver",
                               Format("0x%02X%02X", rfc.at(11), rfc.at(12)));
        } else {
            ok = ok &&
                 AddLeaf(*this, group, L"transponder-driver", Format("0x%02X%02X", rfc.at(5), rfc.at(6)));
        }
        // High byte first: bytes 0x02, 0x00 give "512".
        ok = ok && AddLeaf(*this, group, L"rx-buffer-size", Format("%u", BigEndian(rfc, 7, 2)));
        ok = ok && AddLeaf(*this, group, L"tx-buffer-size", Format("%u", BigEndian(rfc, 9, 2)));
    }
    if (ok && info.IsModeValid(0x01)) {
        ok = (group = controller(L"ACC")) != nullptr;
        ok = ok && AddLeaf(*this, group, L"firmware-version", Version3(info.AccInfo));
    }
    if (ok && info.IsModeValid(0x02)) {
        ok = (group = controller(L"USBC")) != nullptr;
        ok = ok && AddLeaf(*this, group, L"firmware-version", Version3(info.UsbControllerInfo));
    }
    if (ok && info.IsModeValid(0x03)) {
        const auto& fpga = info.FpgaInfo;
        // The meaning of this block depends on the reader type: raw decoder bytes and a self-test
        // byte for 82 and 83, a version for 43, 44 and 94. Any other type gets no group, even when
        // the mode is valid.
        if (type == 82 || type == 83) {
            ok = (group = controller(L"RFD")) != nullptr;
            ok = ok && AddLeaf(*this, group, L"decoder-info",
                               HexBytes({fpga.at(0), fpga.at(1), fpga.at(2), fpga.at(3), fpga.at(4)}));
            ok = ok && AddLeaf(*this, group, L"self-test", Format("0x%02X", fpga.at(5)));
        } else if (IsOneOf(type, {43, 44, 94})) {
            ok = (group = controller(L"FPGA")) != nullptr;
            ok = ok && AddLeaf(*this, group, L"firmware-version", Version3(fpga));
        }
    }
    if (ok && info.IsModeValid(0x05)) {
        const auto& boot = info.RfcBootloaderInfo;
        ok = (group = controller(L"BOOT")) != nullptr;
        ok = ok && AddLeaf(*this, group, L"firmware-version", Format("%d.%d", boot.at(0), boot.at(1)));
    }
    if (ok && info.IsModeValid(0x04)) {
        const auto& f = info.FirmwareFunctions;
        // The group is created before the type is looked at, so a type in none of the lists below
        // gets an empty group.
        ok = (group = AddNode(*this, infoItem, L"additional-firmware-info")) != nullptr;
        if (IsOneOf(type, {80, 81})) {
            ok = ok && AddLeaf(*this, group, L"template", Format("0x%02X", f.at(0)));
            ok = ok && AddLeaf(*this, group, L"function-list", Format("0x%02X", f.at(1)));
        } else if (IsOneOf(type, {82, 83, 84, 85, 86, 89, 100, 111, 113})) {
            ok = ok && AddLeaf(*this, group, L"template", Format("0x%02X", f.at(0)));
            ok = ok && AddLeaf(*this, group, L"function-list", HexBytes({f.at(1), f.at(2), f.at(3)}));
            ok = ok && AddLeaf(*this, group, L"identifier", HexBytes({f.at(9), f.at(10)}));
        } else if (IsOneOf(type, {43, 44, 50, 94})) {
            // The eleventh value is byte 0 of the bootloader block; the ten before it are bytes 1
            // to 10 of the firmware functions.
            ok = ok && AddLeaf(*this, group, L"identifier",
                               HexBytes({f.at(1), f.at(2), f.at(3), f.at(4), f.at(5), f.at(6), f.at(7),
                                         f.at(8), f.at(9), f.at(10), info.RfcBootloaderInfo.at(0)}));
        }
    }
    if (ok && info.IsModeValid(0x10)) {
        const auto& hw = info.HardwareInfo;
        ok = (group = AddNode(*this, infoItem, L"additional-hardware-info")) != nullptr;
        if (IsOneOf(type, {43, 44, 54, 62, 94})) {
            ok = ok && AddLeaf(*this, group, L"hw-info", Format("0x%02X%02X", hw.at(0), hw.at(1)));
            ok = ok && AddLeaf(*this, group, L"ahw-info", Format("0x%02X%02X", hw.at(4), hw.at(5)));
            ok = ok && AddLeaf(*this, group, L"dhw-info", Format("0x%02X%02X", hw.at(2), hw.at(3)));
            // A zero byte writes no "frequency" leaf. Otherwise the two low bits decide: 0x05 & 3
            // is 1 and gives "EU", while 0x04 & 3 is 0 and gives a leaf with empty text.
            if (hw.at(6) != 0) {
                const int band = hw.at(6) & 3;
                ok = ok && AddLeaf(*this, group, L"frequency", band == 1 ? L"EU" : band == 2 ? L"FCC" : L"");
            }
        }
    }
    if (ok && info.IsModeValid(0x80)) {
        const auto& d = info.DeviceInfo;
        ok = (group = AddNode(*this, infoItem, L"device-info")) != nullptr;
        ok = ok && AddLeaf(*this, group, L"device-id", Format("%u", info.GetDeviceId()));
        ok = ok && AddLeaf(*this, group, L"customer-id", Format("0x%08X", BigEndian(d, 4, 4)));
        ok = ok && AddLeaf(*this, group, L"firmware-version", Format("0x%04X", BigEndian(d, 8, 2)));
        // Driver and function words come in pairs from byte 10 on. Type 62 has an HF pair in bytes
        // 10-13 and a UHF pair in bytes 14-17; the others have only the first pair.
        if (type == 62) {
            ok = ok && AddLeaf(*this, group, L"hf-transponder-driver", Format("0x%04X", BigEndian(d, 10, 2)));
            ok = ok && AddLeaf(*this, group, L"hf-reader-functions", Format("0x%04X", BigEndian(d, 12, 2)));
            ok =
                ok && AddLeaf(*this, group, L"uhf-transponder-driver", Format("0x%04X", BigEndian(d, 14, 2)));
            ok = ok && AddLeaf(*this, group, L"uhf-reader-functions", Format("0x%04X", BigEndian(d, 16, 2)));
        } else {
            ok = ok && AddLeaf(*this, group, L"transponder-driver", Format("0x%04X", BigEndian(d, 10, 2)));
            ok = ok && AddLeaf(*this, group, L"reader-functions", Format("0x%04X", BigEndian(d, 12, 2)));
        }
    }
    // The partly built tree stays in place here; Save hands the code to Fail, which deletes it.
    if (!ok) return GetLastError();
    return SetLastError(0);
}

int ReaderConfigDocument::Load(ZVDM_RLXReader* reader, const char* path) {
    if (reader == nullptr || path == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    DeleteRoots();
    ZVDM_XmlItem* root = nullptr;
    ZVDM_XmlItem* header = nullptr;
    if (const int rc = LoadFileHeader(*this, path, kDocumentType, kDocumentVersion, root, header); rc != 0)
        return rc;
    documentType = kDocumentType;
    documentVersion = kDocumentVersion;
    const ZVDM_XmlItem* item = nullptr;

    item = FindAndAttach(*this, header, L"reader-family");
    if (item == nullptr) return Fail(GetLastError());
    // The comparison is exact, including upper and lower case. It comes before the first change to
    // the reader, so a file of another family leaves the reader untouched.
    if (item->value.size() > kMaxFamilyLength || item->value != XmlWiden(reader->GetReaderFamily()))
        return Fail(ZVDM_XML_ERR_OTHER_READER_FAMILY);

    // The reader type fixes the geometry of the configuration banks. A type the library does
    // not serve leaves a geometry the banks must not be read with.
    uint32_t type = 0;
    // A missing leaf and one that is not a number both reach ApplyReaderType as type 0.
    if ((item = FindAndAttach(*this, header, L"reader-type")) != nullptr && !ParseUnsigned(item->value, type))
        type = 0;
    // Only a negative result is a refusal; positive ones are accepted.
    if (const int rc = reader->ApplyReaderType(type); rc < 0) return Fail(rc);

    // A bus address that is not a number from 0 to 255 leaves the reader's own in place.
    if ((item = FindAndAttach(*this, header, L"bus-address")) != nullptr) {
        uint32_t address = 0;
        // The range check comes before the cast, which would otherwise cut 300 down to 44.
        if (ParseUnsigned(item->value, address) && address <= 255)
            reader->SetBusAddress(static_cast<uint8_t>(address));
    }
    const struct {
        const wchar_t* name;
        std::wstring* field;
    } texts[] = {{L"host-address", &hostAddress},
                 {L"port-number", &portNumber},
                 {L"communication-mode", &communicationMode}};
    // These leaves are optional. A missing one leaves its field as it was, and the error its
    // search may store is replaced by the final SetLastError.
    for (const auto& t : texts)
        if ((item = FindAndAttach(*this, header, t.name)) != nullptr) *t.field = item->value;

    // Any text but exactly "advanced" selects the standard frame; without the leaf the reader
    // keeps its current one.
    if ((item = FindAndAttach(*this, header, L"protocol-frame-support")) != nullptr)
        reader->SetProtocolFrame(item->value == L"advanced" ? ZVDM_FRAME_ADVANCED : ZVDM_FRAME_STANDARD);
    if ((item = FindAndAttach(*this, header, L"comment")) != nullptr) comment = item->value;

    // The result is kept in `rc` because the tree, no longer needed once the banks are read, is
    // deleted before the result is stored. The document's text fields are copies and outlive it.
    const int rc = ReadCfgDataArrays(*reader, *this, root);
    DeleteRoots();
    return SetLastError(rc);
}

int LoadOrSaveConfigFile(ZVDM_RLXReader& reader, ReaderConfigDocument& document, bool read,
                         const char* path) {
    return read ? document.Load(&reader, path) : document.Save(&reader, path);
}

int LoadOrSaveConfiguration(ZVDM_RLXReader& reader, bool read, const char* path) {
    // The document lives only for this call, so a saved file has no comment and empty program
    // leaves, and the host address, port number and mode found by a load are discarded.
    ReaderConfigDocument document;
    const int rc = LoadOrSaveConfigFile(reader, document, read, path);
    reader.SetLastResult(rc);
    return rc;
}
