/*
 * Turns a reader's raw answers about itself into fixed blocks with one valid flag per mode, and
 * reads typed values back out of those blocks. Both decoders first let CountRecords check the
 * announced size, then walk the answer record by record, store the bytes of the modes they know
 * and flag what they stored. Reader information lands in the reader object's Info member,
 * diagnostics in a record the caller passes in. Mode 0x00 carries the reader type, and the
 * handling of modes 0x03 and 0x10 and of diagnostic mode 0x05 depends on it, so it has to be
 * decoded before them.
 */
#include "library/reader/reader_info.h"

#include <algorithm>
#include <cstring>

#include "library/base/errors.h"
#include "library/reader/rlx_reader.h"

// ---- ReaderInfo ------------------------------------------------------------------------

void ReaderInfo::Clear() {
    *this = ReaderInfo{};
    // Must follow the assignment above, which zeroes this block along with the rest.
    TransponderTypeBits.fill(0xFF);
}

// Linear search; the position found in kModes is also the position in ModeValidFlags, so the two
// arrays have to keep the same order and length. Mode 0x10, for example, gives index 12.
int ReaderInfo::ModeIndex(uint8_t mode) {
    for (size_t i = 0; i < kModes.size(); ++i)
        if (kModes[i] == mode) return static_cast<int>(i);
    return -1;
}

bool ReaderInfo::IsModeValid(uint8_t mode) const {
    const int index = ModeIndex(mode);
    // The sign test has to come first: -1 cast to size_t would index far outside the flags.
    return index >= 0 && ModeValidFlags[static_cast<size_t>(index)] != 0;
}

// A mode that is not in kModes is ignored without an error.
void ReaderInfo::SetModeValid(uint8_t mode, bool valid) {
    const int index = ModeIndex(mode);
    if (index >= 0) ModeValidFlags[static_cast<size_t>(index)] = valid ? 1 : 0;
}

uint16_t ReaderInfo::GetReaderType() const {
    if (!IsModeValid(0x00)) return 0;
    // Byte 14 is the high byte and byte 4 the low byte: 0x01 and 0x2F give 0x012F, which is type
    // 303.
    return static_cast<uint16_t>(RfcInfo[14] << 8 | RfcInfo[4]);
}

uint32_t ReaderInfo::GetDeviceId() const {
    if (!IsModeValid(0x80)) return 0;
    // Each byte is widened to 32 bits before its shift, because a plain uint8_t would be promoted
    // to signed int and a top byte of 0x80 or more would not fit after the shift by 24.
    return uint32_t{DeviceInfo[0]} << 24 | uint32_t{DeviceInfo[1]} << 16 | uint32_t{DeviceInfo[2]} << 8 |
           DeviceInfo[3];
}

std::string ReaderInfo::GetUserIdentifier() const {
    if (!IsModeValid(0x81)) return std::string();
    // A text that fills all 30 bytes has no zero byte; find then returns end() and the whole block
    // is taken.
    const auto end = std::find(UserIdentifier.begin(), UserIdentifier.end(), uint8_t{0});
    return std::string(UserIdentifier.begin(), end);
}

int ReaderInfo::GetPeripheralDeviceCount() const {
    // Looks at the count byte and not at the valid flag; a cleared record holds 0 there and so
    // reports no devices.
    return std::min<int>(PeripheralDeviceList[0], kMaxPeripheralDevices);
}

// ---- DiagnosticInfo ----------------------------------------------------------------------

int DiagnosticInfo::ModeIndex(uint8_t mode) {
    for (size_t i = 0; i < kModes.size(); ++i)
        if (kModes[i] == mode) return static_cast<int>(i);
    return -1;
}

bool DiagnosticInfo::IsModeValid(uint8_t mode) const {
    const int index = ModeIndex(mode);
    return index >= 0 && ModeValidFlags[static_cast<size_t>(index)] != 0;
}

// The grouped codes share their low byte with the family: 351, 607 and 863 are 0x15F, 0x25F and
// 0x35F, and 0x5F is 95. This is not applied as a general rule, though: 396 and 652 stay families
// of their own, and the mode 0x03 list names them separately.
unsigned ReaderTypeFamily(unsigned type) {
    switch (type) {
        case 303:
            return 47;
        case 351:
        case 607:
        case 863:
            return 95;
        case 398:
        case 654:
            return 142;
        default:
            return type;
    }
}

// ---- decoding -------------------------------------------------------------------------------

namespace {

// d[first .. first+count-1] into a block (count never exceeds the block).
template <size_t N>
void CopyData(std::array<uint8_t, N>& block, const uint8_t* d, size_t first, size_t count) {
    // The minimum protects only the destination. The caller must keep first + count within the 30
    // data bytes of the record.
    std::memcpy(block.data(), d + first, std::min(count, N));
}

bool InList(unsigned value, std::initializer_list<unsigned> list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Validates the shape of a 0x66 / 0x6E answer: one block of 30 data bytes, or a count and
// that many records of 31 bytes. Returns the record count, or -160 when the answer is
// shorter than what it announces.
int CountRecords(uint8_t mode, const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    // A single-mode answer has no count byte and no mode byte, so 30 bytes are enough; longer
    // answers are accepted and the excess is not read.
    if (mode != 0xFF) return length >= ZVDM_INFO_MODE_DATA_SIZE ? 1 : ZVDM_ERR_RESPONSE_LENGTH;
    if (length < 1) return ZVDM_ERR_RESPONSE_LENGTH;
    const int n = answer[0];
    // The leading 1 is the count byte itself: two records need 1 + 2 * 31 = 63 bytes. A count of 0
    // passes and yields no records.
    if (1 + n * ZVDM_INFO_RECORD_SIZE > length) return ZVDM_ERR_RESPONSE_LENGTH;
    return n;
}

}  // namespace

// Decodes a 0x66 answer into Info. A single-mode answer updates just its own block and leaves the
// others, while a 0xFF answer replaces the whole record. The length is checked before anything is
// cleared, and an error in the 0x00 record ends the walk with the blocks stored so far kept.
int ZVDM_RLXReader::DecodeReaderInfo(uint8_t mode, const uint8_t* answer, int length) {
    const int n = CountRecords(mode, answer, length);
    if (n < 0) return Fail(n);
    const uint8_t* p = answer;
    if (mode == 0xFF) {
        Info.Clear();
        ++p;
    }
    for (int record = 0; record < n; ++record) {
        uint8_t m = mode;
        // In a 0xFF answer each record names its own mode; this byte plus the 30 data bytes below
        // make up the 31 of one record.
        if (mode == 0xFF) m = *p++;
        const uint8_t* d = p;
        // Advanced before the switch, so records with an unknown mode are stepped over as well.
        p += ZVDM_INFO_MODE_DATA_SIZE;
        // Fetched anew for each record, since a 0x00 record earlier in the same answer may just
        // have set it. It is 0 as long as mode 0x00 is not valid.
        const unsigned type = GetReaderType();
        switch (m) {
            case 0x00: {
                // Mirror of the answer in bank 10; 22 bytes cover the block and two more.
                const int address = AccessIdToAddress(ZVDM_AID_RFC_INFO, 32);
                // The mirror is written first; if that fails, the block and its flag are not
                // touched.
                const int rc = SetBytesAt(address, d, 22, 10);
                if (rc < 0) return Fail(rc);
                CopyData(Info.RfcInfo, d, 0, 20);
                // The flag has to be set before the next step, because GetReaderType returns 0
                // while mode 0x00 is not valid.
                Info.SetModeValid(0x00, true);
                const int applied = ApplyReaderType(Info.GetReaderType());
                if (applied < 0) return Fail(applied);
                // Reached only when the type was applied without an error.
                Info.TypeSetMarker = 1;
                break;
            }
            case 0x01:
                CopyData(Info.AccInfo, d, 0, 7);
                Info.SetModeValid(m, true);
                break;
            case 0x02:
                CopyData(Info.UsbControllerInfo, d, 0, 4);
                Info.SetModeValid(m, true);
                break;
            case 0x03: {
                // The family decides whether 4 or 6 bytes are taken. For a family in neither list,
                // including 0 while the type is unknown, the block and its flag stay as they were.
                const unsigned family = ReaderTypeFamily(type);
                if (InList(family, {43, 44, 47, 91, 94, 95, 101, 130, 131, 140, 142, 396, 652})) {
                    CopyData(Info.FpgaInfo, d, 0, 4);
                    Info.SetModeValid(m, true);
                } else if (InList(family, {82, 83, 84, 85, 89, 100, 111, 113, 114, 115, 116, 120})) {
                    CopyData(Info.FpgaInfo, d, 0, 6);
                    Info.SetModeValid(m, true);
                }
                break;
            }
            case 0x04:
                CopyData(Info.FirmwareFunctions, d, 0, 11);
                Info.SetModeValid(m, true);
                break;
            case 0x05:
                CopyData(Info.RfcBootloaderInfo, d, 0, 2);
                Info.SetModeValid(m, true);
                break;
            case 0x06:
                CopyData(Info.KeyboardInfo, d, 0, 8);
                Info.SetModeValid(m, true);
                break;
            case 0x07:
                CopyData(Info.PlnioInfo, d, 0, 7);
                Info.SetModeValid(m, true);
                break;
            case 0x08:
                CopyData(Info.TransponderTypeBits, d, 0, 14);
                Info.SetModeValid(m, true);
                break;
            case 0x09:
                CopyData(Info.WlanModuleInfo, d, 0, 14);
                Info.SetModeValid(m, true);
                break;
            case 0x0A:
                CopyData(Info.BluetoothModuleInfo, d, 0, 3);
                Info.SetModeValid(m, true);
                break;
            case 0x0B:
                CopyData(Info.BarcodeModuleInfo, d, 0, 30);
                Info.SetModeValid(m, true);
                break;
            case 0x10:
                CopyData(Info.HardwareInfo, d, 0, 11);
                Info.SetModeValid(m, true);
                // The flag is only ever raised here; for the listed types it keeps its value, and
                // Clear resets it.
                if (!InList(type, {43, 44, 45, 63, 64, 77, 303})) Info.SecondMode10Flag = 1;
                break;
            case 0x11:
                CopyData(Info.SamInfo, d, 0, 5);
                Info.SetModeValid(m, true);
                break;
            case 0x12:
                CopyData(Info.RfcCpuInfo, d, 0, 8);
                Info.SetModeValid(m, true);
                break;
            case 0x15:
                CopyData(Info.RfStackInfo, d, 0, 4);
                Info.SetModeValid(m, true);
                break;
            case 0x16:
                CopyData(Info.IdtStackInfo, d, 0, 2);
                Info.SetModeValid(m, true);
                break;
            case 0x40:
            case 0x41:
                // Both modes start with the same two bytes, which share one field; the 18
                // permission bytes that follow go to separate blocks.
                CopyData(Info.CfgPageCount, d, 0, 2);
                CopyData(m == 0x40 ? Info.CfgReadPermission : Info.CfgWritePermission, d, 2, 18);
                Info.SetModeValid(m, true);
                break;
            case 0x50:
            case 0x51:
            case 0x52:
            case 0x53:
                // The four LAN modes share this byte, so it reflects the last one decoded, while
                // their remaining bytes go to separate blocks.
                Info.LanFlags = d[0];
                if (m == 0x50) CopyData(Info.LanMacAndLink, d, 1, 7);
                if (m == 0x51) CopyData(Info.LanAddress, d, 1, 20);
                if (m == 0x52) CopyData(Info.LanNetmask, d, 1, 20);
                if (m == 0x53) CopyData(Info.LanGateway, d, 1, 20);
                Info.SetModeValid(m, true);
                break;
            case 0x54:
            case 0x55:
            case 0x56:
            case 0x57:
                Info.WlanFlags = d[0];
                if (m == 0x54) CopyData(Info.WlanMac, d, 1, 6);
                if (m == 0x55) CopyData(Info.WlanAddress, d, 1, 20);
                if (m == 0x56) CopyData(Info.WlanNetmask, d, 1, 20);
                if (m == 0x57) CopyData(Info.WlanGateway, d, 1, 20);
                Info.SetModeValid(m, true);
                break;
            case 0x58:
                CopyData(Info.BluetoothInfo, d, 0, 7);
                Info.SetModeValid(m, true);
                break;
            case 0x60:
                CopyData(Info.IoCapabilities, d, 0, 3);
                Info.SetModeValid(m, true);
                break;
            case 0x61: {
                // An empty list leaves the previous one; a list longer than the record holds
                // is cut to its first devices, and the count with it.
                const int count = d[0];
                if (count == 0) break;
                // With 12 devices announced, 10 are kept and 2 * 10 = 20 bytes copied, which
                // together with the count byte exactly fill the 21-byte list.
                const int kept = std::min(count, ReaderInfo::kMaxPeripheralDevices);
                // Wipes the old list, so that a shorter new one leaves no stale pairs behind its
                // end.
                Info.PeripheralDeviceList.fill(0);
                Info.PeripheralDeviceList[0] = static_cast<uint8_t>(kept);
                std::memcpy(Info.PeripheralDeviceList.data() + 1, d + 1, static_cast<size_t>(2 * kept));
                Info.SetModeValid(m, true);
                // Called last, once the new list and its flag are in place.
                UpdatePeripheralDevices();
                break;
            }
            case 0x80:
                CopyData(Info.DeviceInfo, d, 0, 18);
                Info.SetModeValid(m, true);
                break;
            case 0x81:
                CopyData(Info.UserIdentifier, d, 0, 30);
                Info.SetModeValid(m, true);
                break;
            default:
                break;  // a mode without a block
        }
    }
    return 0;
}

// Works like DecodeReaderInfo but fills the caller's record and returns an error code directly
// instead of passing it through Fail. Without mode 0xFF the record is not cleared, so blocks from
// several single-mode answers add up in it.
int ZVDM_RLXReader::DecodeDiagnostic(uint8_t mode, const uint8_t* answer, int length,
                                     DiagnosticInfo& record) {
    const int n = CountRecords(mode, answer, length);
    if (n < 0) return n;
    const uint8_t* p = answer;
    if (mode == 0xFF) {
        record.Clear();
        ++p;
    }
    for (int i = 0; i < n; ++i) {
        uint8_t m = mode;
        if (mode == 0xFF) m = *p++;
        const uint8_t* d = p;
        p += ZVDM_INFO_MODE_DATA_SIZE;
        switch (m) {
            case 0x01:
                CopyData(record.Mode01, d, 0, 2);
                break;
            case 0x02:
                CopyData(record.Mode02, d, 0, 3);
                break;
            case 0x03:
                CopyData(record.Mode03, d, 0, 8);
                break;
            case 0x04:
                CopyData(record.Mode04, d, 0, 2);
                break;
            case 0x05:
                // The type comes from the reader information in Info, not from this answer. With
                // the short form, bytes 3 to 11 keep what they held.
                CopyData(record.Mode05, d, 0, GetReaderType() == 94 ? 12 : 3);
                break;
            case 0x06:
                CopyData(record.Mode06, d, 0, 6);
                break;
            case 0x07:
                CopyData(record.Mode07, d, 0, 30);
                break;
            case 0x08:
                CopyData(record.Mode08, d, 0, 15);
                break;
            case 0x09:
                CopyData(record.Mode09, d, 0, 16);
                break;
            case 0x10:
                CopyData(record.Mode10, d, 0, 2);
                break;
            case 0x20:
                CopyData(record.Mode20, d, 0, 30);
                break;
            case 0x21:
                CopyData(record.Mode21, d, 0, 1);
                break;
            default:
                // Continues the record loop, skipping the flag lines below; ModeIndex would return
                // -1 for such a mode.
                continue;  // a mode without a block
        }
        // The case labels above match kModes one for one, so the index is never -1 here. A new
        // case needs an entry in kModes too.
        record.ModeValidFlags[static_cast<size_t>(DiagnosticInfo::ModeIndex(m))] = 1;
        record.AnyModeValid = 1;
    }
    return 0;
}
