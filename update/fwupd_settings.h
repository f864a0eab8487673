#pragma once
// FwUpdSettings: the user's choices that travel between the application, the wizard and the
// update module (port, directories, log switches, keep flags, reader authentication).
//
// The application builds one record at start-up and hands it to the module; the wizard keeps
// a record of its own and hands it over on every page change; the module keeps a copy as its
// `settings` member, which the controller update procedures read when they reconnect and
// authenticate again after a reboot (comPort, busAddress, ipAddressText, ipPort,
// authenticationUsed, authenticationKeyType, authenticationKey).
//
// The authentication key is secret: it is never written to a log, a trace or the screen, and
// the record wipes it when it changes or goes away.
#include <array>
#include <cstdint>
#include <string>

#include "update/procedures/port_kind.h"

// Environment variable that replaces the built-in default authentication key (64 hexadecimal
// digits, the 32 key bytes of an AES-256 key in order).
constexpr const char* kAuthenticationKeySetting = "ZV_AUTHENTICATION_KEY";
constexpr size_t kAuthenticationKeyTextLength = 64;

// The proposed reader-authentication key as hexadecimal text: the setting when it holds 64
// hexadecimal digits, else the built-in default. 0; -106 when the setting is present but
// malformed (key then holds the built-in default).
int DefaultAuthenticationKey(std::string& key);

struct FwUpdSettings {
    // Capacities of the texts, terminating zero included (a longer text is refused where a
    // path is built from it, never cut).
    static constexpr size_t kIpAddressTextSize = 16;
    static constexpr size_t kDirectorySize = 512;

    int portType = 0;  // the port's kind as stored (Port, SetPort): 0 serial, 1 USB, 2 TCP/IP
    int comPort = 0;   // serial port number
    uint8_t busAddress = 0;
    std::array<uint8_t, 4> ipAddress{};  // IPv4 address, first byte first
    int ipPort = 0;
    std::string ipAddressText;      // the same address as dotted text, used to reconnect
    std::string firmwareDirectory;  // last directory of firmware update files
    std::string databaseDirectory;  // directory of the reader master database
    uint8_t dtrOn = 0;
    uint8_t rtsOn = 0;
    uint8_t protocolLogActive = 0;   // the protocol library's log is on now
    uint8_t portLogActive = 0;       // the serial library's log is on now
    uint8_t protocolLogWanted = 0;   // switch the protocol log on for each run
    uint8_t portLogWanted = 0;       // switch the serial-port log on for each run
    uint32_t portLogLevel = 0;       // "LogLevel" of the serial library
    uint8_t keepLogs = 0;            // keep the logs of successful runs
    uint8_t keepConnection = 0;      // leave the reader connected when the wizard closes
    uint8_t authenticationUsed = 0;  // authenticate (host command 0xAE) before an update
    uint8_t authenticationKeyType = 2;
    std::string authenticationKey;  // hexadecimal text; secret

    // Scalars at their defaults, texts and key empty; SetDefaults fills the key.
    FwUpdSettings() = default;
    FwUpdSettings(const FwUpdSettings& other) = default;
    FwUpdSettings& operator=(const FwUpdSettings& other);
    ~FwUpdSettings();

    // Every field to its default: 0 or empty, key type 2, the default key.
    void SetDefaults();

    // The port's kind, as portType stores it for the settings file, the module's callers and
    // every copy of the record: PortKind::None for a value that names no port. SetPort stores a
    // serial, USB or TCP/IP port; another kind leaves portType as it is.
    PortKind Port() const;
    void SetPort(PortKind kind);

    // Field-by-field equality (the key included, compared in constant time).
    bool operator==(const FwUpdSettings& other) const;
};
