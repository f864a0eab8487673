/*
 * Keeps the record of the user's choices: copies it, compares it, resets it and overwrites its key
 * text before that text is replaced or destroyed. The default key comes from an environment
 * variable if that holds well-formed text, else from the built-in constant. Assignment and
 * equality name the fields one by one, so a new field must be added to both by hand, while the
 * defaulted copy constructor picks it up by itself.
 */
#include "update/fwupd_settings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The built-in proposal. It is a setting's default, not a secret of the program: readers that
// are given a key of their own are authenticated with that key.
constexpr const char* kBuiltInAuthenticationKey =
    "5A6F727656616E7472616C2D44656661756C742D417574684B65792D30303031";

bool IsHexKeyText(const char* text) {
    if (std::strlen(text) != kAuthenticationKeyTextLength) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        // The cast matters: a negative char passed to isxdigit is undefined behaviour.
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// The port kinds the settings keep, each at the value portType stores for it.
constexpr PortKind kStoredPorts[] = {PortKind::Serial, PortKind::Usb, PortKind::Tcp};

// Overwrites the key's characters before its memory goes back.
void Wipe(std::string& text) {
    // Writing through volatile keeps the compiler from dropping stores to memory that is about to
    // be released. The zeros must come before clear(), which sets the size to 0 and would leave
    // the loop nothing to do.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

int DefaultAuthenticationKey(std::string& key) {
    const char* value = std::getenv(kAuthenticationKeySetting);
    // An empty variable counts as unset and gives 0, not -106.
    if (value == nullptr || value[0] == '\0') {
        key = kBuiltInAuthenticationKey;
        return 0;
    }
    if (!IsHexKeyText(value)) {
        key = kBuiltInAuthenticationKey;
        return -106;
    }
    key = value;
    return 0;
}

FwUpdSettings& FwUpdSettings::operator=(const FwUpdSettings& other) {
    // Without this test, assigning a record to itself would wipe the key and then copy the emptied
    // text.
    if (this == &other) return *this;
    Wipe(authenticationKey);
    portType = other.portType;
    comPort = other.comPort;
    busAddress = other.busAddress;
    ipAddress = other.ipAddress;
    ipPort = other.ipPort;
    ipAddressText = other.ipAddressText;
    firmwareDirectory = other.firmwareDirectory;
    databaseDirectory = other.databaseDirectory;
    dtrOn = other.dtrOn;
    rtsOn = other.rtsOn;
    protocolLogActive = other.protocolLogActive;
    portLogActive = other.portLogActive;
    protocolLogWanted = other.protocolLogWanted;
    portLogWanted = other.portLogWanted;
    portLogLevel = other.portLogLevel;
    keepLogs = other.keepLogs;
    keepConnection = other.keepConnection;
    authenticationUsed = other.authenticationUsed;
    authenticationKeyType = other.authenticationKeyType;
    authenticationKey = other.authenticationKey;
    return *this;
}

FwUpdSettings::~FwUpdSettings() {
    Wipe(authenticationKey);
}

void FwUpdSettings::SetDefaults() {
    // Going through operator= wipes the old key before the new one is filled in.
    FwUpdSettings defaults;
    *this = defaults;
    DefaultAuthenticationKey(authenticationKey);
}

PortKind FwUpdSettings::Port() const {
    // portType is a plain public int, so it is checked before it indexes the table: 2 gives Tcp,
    // -1 and 3 give None.
    if (portType < 0 || portType >= static_cast<int>(std::size(kStoredPorts))) return PortKind::None;
    return kStoredPorts[portType];
}

void FwUpdSettings::SetPort(PortKind kind) {
    // The table index is the stored value, Usb giving 1, so reordering the table would change what
    // saved records mean.
    for (size_t i = 0; i < std::size(kStoredPorts); ++i)
        if (kStoredPorts[i] == kind) portType = static_cast<int>(i);
}

bool FwUpdSettings::operator==(const FwUpdSettings& other) const {
    // The key compared without an early exit, so the time taken tells nothing of it.
    bool keyEqual = authenticationKey.size() == other.authenticationKey.size();
    unsigned char diff = 0;
    // Differing bits gather in diff: 'A' against 'C' is 0x41 ^ 0x43 = 0x02, and no later match
    // clears it. Keys of unequal length skip the loop, which keeps the index within both texts.
    for (size_t i = 0; keyEqual && i < authenticationKey.size(); ++i) {
        diff |= static_cast<unsigned char>(authenticationKey[i] ^ other.authenticationKey[i]);
    }
    keyEqual = keyEqual && diff == 0;
    return keyEqual && portType == other.portType && comPort == other.comPort &&
           busAddress == other.busAddress && ipAddress == other.ipAddress && ipPort == other.ipPort &&
           ipAddressText == other.ipAddressText && firmwareDirectory == other.firmwareDirectory &&
           databaseDirectory == other.databaseDirectory && dtrOn == other.dtrOn && rtsOn == other.rtsOn &&
           protocolLogActive == other.protocolLogActive && portLogActive == other.portLogActive &&
           protocolLogWanted == other.protocolLogWanted && portLogWanted == other.portLogWanted &&
           portLogLevel == other.portLogLevel && keepLogs == other.keepLogs &&
           keepConnection == other.keepConnection && authenticationUsed == other.authenticationUsed &&
           authenticationKeyType == other.authenticationKeyType;
}
