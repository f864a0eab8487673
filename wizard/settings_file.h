#pragma once
// The wizard's settings file "ZorvFirmwareUpdateTool.ini": the port settings (section "Port")
// and the last firmware folder (section "LastPath"), read and written key by key.
//
// Reading "Port" takes the keys in the order Type, COM, RTS, DTR, BusAdr, IPAdr, IPPort; a key
// that is missing (or empty) is written with its default at once, and the default takes
// effect at once too, so a first start shows the values the file will hold. Values out of
// range fall back: an IP address number above 255, or one that does not parse, counts as 0; an
// IPPort of 65536 or more as 0; a COM or BusAdr text that is no number leaves the value as it
// was; Type is compared exactly ("tcp" is not "TCP"). Reads and writes go through platform/os
// (the user's own links to the settings file stay, and the file keeps its mode; another user's
// file or link is never read or written); a save replaces the file whole or leaves it as it
// was, and one that cannot be made is told to the user (the file kept), once while it fails,
// and so is a lock on the file that another program holds for too long (the settings are then
// read and saved without it), once while it lasts.
#include <cstdint>
#include <string>

#include "platform/os/ini.h"
#include "update/fwupd_settings.h"

// What "Port" gives besides the settings record: the Detect page's own fields.
struct PortSectionValues {
    uint8_t busAddress = 0;  // the page's bus address (also in the record)
    uint32_t ipAddress = 0;  // first number in the high byte; valid when ipAddressRead
    bool ipAddressRead = false;
    uint32_t ipPort = 0;  // the page's IP port (also in the record)
};

// What a wizard has told its user about its settings file, so the pages' objects of the file
// tell each thing once.
struct SettingsFileNotes {
    // The file whose refusal to be written was told last; cleared by a write that works.
    std::string refusalTold;
    // The file whose lock held for too long was told last; cleared by an access that has the
    // lock again.
    std::string lockTold;
};

class ZVDM_FwUpdSettingsFile {
  public:
    // notes: where the owner keeps what was told. Without it everything is told every time.
    explicit ZVDM_FwUpdSettingsFile(std::string path, SettingsFileNotes* notes = nullptr)
        : path_(std::move(path)), notes_(notes) {}
    const std::string& Path() const { return path_; }

    // Reads section "Port" into the record and page (page starts with the values the page
    // shows now).
    void ReadPortSection(FwUpdSettings& settings, PortSectionValues& page) const;
    // Reads "Path" of "LastPath" into the record's firmware directory (cleared, and written
    // empty, when missing).
    void ReadLastPath(FwUpdSettings& settings) const;

    // The port's kind as the file names it ("SERIAL", "USB", "TCP"); any other kind: "SERIAL".
    void WritePortType(PortKind kind) const;
    void WriteCom(const std::string& comText) const;
    void WriteBusAddress(int busAddress) const;
    void WriteDtrRts(bool dtr, bool rts) const;
    void WriteIp(const std::string& addressText, uint32_t port) const;
    void WriteLastPath(const std::string& path) const;

    // "%u.%u.%u.%u" read the way the file is read: numbers above 255 and numbers that do not
    // parse count as 0; first number in the high byte.
    static uint32_t ParseIpAddress(const std::string& text);

  private:
    // The value of a key cut to size-1 characters; empty when missing.
    std::string Read(const char* section, const char* key, uint32_t size) const;
    void Write(const char* section, const char* key, const std::string& value) const;
    // Tells the user once that the file's lock was passed by, or forgets it was told.
    void NoteLock(const zv::os::ProfileAccess& access) const;

    std::string path_;
    SettingsFileNotes* notes_;
};
