#include "wizard/settings_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/ini.h"
#include "platform/os/message_box.h"

namespace {

constexpr const char* kPort = "Port";
constexpr const char* kLastPath = "LastPath";

// "Type" of section "Port": the file's word for each kind of port.
struct PortWord {
    PortKind kind;
    const char* word;
};
constexpr PortWord kPortWords[] = {
    {PortKind::Serial, "SERIAL"},
    {PortKind::Usb, "USB"},
    {PortKind::Tcp, "TCP"},
};

// A leading decimal number, as "%d" reads it (sign, digits, then anything). False when the
// text does not start with one.
bool LeadingInt(const std::string& text, long long& value) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin) return false;
    if (errno == ERANGE) return false;
    value = v;
    return true;
}

// A leading unsigned decimal number ("%u"): digits only, saturating far above any value the
// callers accept.
bool LeadingUnsigned(const char*& p, unsigned long long& value) {
    if (*p < '0' || *p > '9') return false;
    unsigned long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 10'000'000'000ULL) v = v * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    value = v;
    return true;
}

}  // namespace

std::string ZVDM_FwUpdSettingsFile::Read(const char* section, const char* key, uint32_t size) const {
    zv::os::ProfileAccess access;
    std::string value = zv::os::ReadProfileValue(section, key, path_, &access).value_or("");
    NoteLock(access);
    if (size > 0 && value.size() > size - 1) value.resize(size - 1);
    return value;
}

void ZVDM_FwUpdSettingsFile::Write(const char* section, const char* key, const std::string& value) const {
    // Until the wizard knows its settings file (the pages exist before it does), a change is
    // only the record's: nothing is written under an empty name.
    if (path_.empty()) return;
    zv::os::ProfileAccess access;
    const int error = zv::os::WriteProfileValue(section, key, value.c_str(), path_, &access);
    NoteLock(access);
    // The choice still holds for this run; the user learns it will not be remembered, once
    // for as long as the file refuses (a page writes several keys in a row, and every page
    // makes its own object of the file).
    const bool told = notes_ != nullptr && notes_->refusalTold == path_;
    if (error == 0) {
        if (told) notes_->refusalTold.clear();
        return;
    }
    if (told) return;
    if (notes_ != nullptr) notes_->refusalTold = path_;
    // A save is whole or nothing (platform/os/ini.h): the file keeps every setting it held.
    zv::os::MessageBox("The settings cannot be saved in the file\n" + path_ + ":\n" +
                           zv::os::WriteRefusalText(error) +
                           ".\n\nNothing in the file was changed: the settings it holds are kept.\n"
                           "What you choose now holds until the program ends,\n"
                           "but the next start will not know it.",
                       "", zv::os::kMbOk | zv::os::kMbIconWarning);
}

void ZVDM_FwUpdSettingsFile::NoteLock(const zv::os::ProfileAccess& access) const {
    const bool told = notes_ != nullptr && notes_->lockTold == path_;
    if (!access.lockWaitedOut) {
        if (told) notes_->lockTold.clear();
        return;
    }
    // Every key read or written while the holder keeps the lock passes it by; the user hears
    // of it once, until the lock is had again.
    if (told) return;
    if (notes_ != nullptr) notes_->lockTold = path_;
    zv::os::MessageBox("The settings file\n" + path_ +
                           "\nhas been locked by another program for too long.\n\n"
                           "The settings are read and saved without waiting for it.\n"
                           "Should that program save them later,\n"
                           "it may undo what you choose.",
                       "", zv::os::kMbOk | zv::os::kMbIconWarning);
}

uint32_t ZVDM_FwUpdSettingsFile::ParseIpAddress(const std::string& text) {
    uint32_t address = 0;
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    for (int i = 0; i < 4; ++i) {
        unsigned long long number = 0;
        if (i > 0) {
            if (*p != '.') break;
            ++p;
        }
        if (!LeadingUnsigned(p, number)) break;
        if (number <= 255) address |= static_cast<uint32_t>(number) << (8 * (3 - i));
    }
    return address;
}

void ZVDM_FwUpdSettingsFile::ReadPortSection(FwUpdSettings& settings, PortSectionValues& page) const {
    std::string value = Read(kPort, "Type", 16);
    if (value.empty()) {
        WritePortType(PortKind::Serial);
        settings.SetPort(PortKind::Serial);
    }
    // A word the file does not know leaves the record's port as it is.
    for (const PortWord& port : kPortWords)
        if (value == port.word) settings.SetPort(port.kind);

    long long number = 0;
    value = Read(kPort, "COM", 4);
    if (value.empty()) {
        Write(kPort, "COM", "1");
        settings.comPort = 1;
    } else if (LeadingInt(value, number)) {
        settings.comPort = static_cast<int>(number);
    }

    value = Read(kPort, "RTS", 4);
    if (value.empty()) Write(kPort, "RTS", "OFF");
    settings.rtsOn = value == "1" ? 1 : 0;

    value = Read(kPort, "DTR", 4);
    if (value.empty()) Write(kPort, "DTR", "OFF");
    settings.dtrOn = value == "1" ? 1 : 0;

    value = Read(kPort, "BusAdr", 4);
    if (value.empty()) {
        Write(kPort, "BusAdr", "255");
        page.busAddress = 255;
        settings.busAddress = 255;
    } else if (LeadingInt(value, number)) {
        page.busAddress = static_cast<uint8_t>(number & 0xFF);
        settings.busAddress = page.busAddress;
    }

    value = Read(kPort, "IPAdr", 20);
    if (value.empty()) {
        Write(kPort, "IPAdr", "");
        page.ipAddressRead = false;
    } else {
        page.ipAddress = ParseIpAddress(value);
        page.ipAddressRead = true;
    }

    value = Read(kPort, "IPPort", 20);
    if (value.empty()) {
        Write(kPort, "IPPort", "10001");
        page.ipPort = 10001;
        settings.ipPort = 10001;
    } else {
        const char* p = value.c_str();
        while (*p == ' ') ++p;
        unsigned long long port = 0;
        if (LeadingUnsigned(p, port)) {
            page.ipPort = port >= 65536 ? 0 : static_cast<uint32_t>(port);
            settings.ipPort = static_cast<int>(page.ipPort);
        }
    }
}

void ZVDM_FwUpdSettingsFile::ReadLastPath(FwUpdSettings& settings) const {
    const std::string value = Read(kLastPath, "Path", 511);
    if (value.empty()) {
        settings.firmwareDirectory.clear();
        Write(kLastPath, "Path", "");
    } else {
        settings.firmwareDirectory = value;
    }
}

void ZVDM_FwUpdSettingsFile::WritePortType(PortKind kind) const {
    const char* text = kPortWords[0].word;
    for (const PortWord& port : kPortWords)
        if (port.kind == kind) text = port.word;
    Write(kPort, "Type", text);
}

void ZVDM_FwUpdSettingsFile::WriteCom(const std::string& comText) const {
    Write(kPort, "COM", comText);
}

void ZVDM_FwUpdSettingsFile::WriteBusAddress(int busAddress) const {
    Write(kPort, "BusAdr", std::to_string(busAddress));
}

void ZVDM_FwUpdSettingsFile::WriteDtrRts(bool dtr, bool rts) const {
    Write(kPort, "DTR", dtr ? "1" : "0");
    Write(kPort, "RTS", rts ? "1" : "0");
}

void ZVDM_FwUpdSettingsFile::WriteIp(const std::string& addressText, uint32_t port) const {
    Write(kPort, "IPAdr", addressText);
    Write(kPort, "IPPort", std::to_string(port));
}

void ZVDM_FwUpdSettingsFile::WriteLastPath(const std::string& path) const {
    Write(kLastPath, "Path", path);
}
