#pragma once
// ZvdmRlxReport_ReaderInfo: the reader-information record of a connected reader as plain
// text, one section per reader-information mode.
//
// The update module writes the full report (BuildReport with mode 255) into the header of
// every update log, so each line is fixed text: section lines end with "\r\n", the full
// report puts a bare "\n" between sections.
//
// Two sources of bytes. The full report reads the ReaderInfo record. A report of one mode
// reads the data store's bank 10 instead, where the last single-mode query left its answer
// (mode 0x00 its mirror in block 5, every other mode the answer area of block 20). A few
// values come from the record in both cases; the sections say which.
//
// Texts that come from the reader (user identifier, barcode revision, characters) are
// printed up to their first zero byte, with control characters shown as '?', so a reader
// can neither add lines to a log nor cut one short.
#include <array>
#include <cstdint>
#include <string>

class ZVDM_RLXReader;
struct ReaderInfo;

// Names of the set bits of a port-type byte ("Serial", "RS4xx", "LAN", "WLAN", "USB",
// "Bluetooth", "Discovery"), with ", " after a name whenever a higher bit is set.
void ZvdmRlxAppendPortTypeNames(std::string& out, uint8_t ports);

class ZvdmRlxReport_ReaderInfo {
  public:
    // The reader (usually the connected reader) is not owned.
    explicit ZvdmRlxReport_ReaderInfo(ZVDM_RLXReader* reader);
    virtual ~ZvdmRlxReport_ReaderInfo() = default;
    ZvdmRlxReport_ReaderInfo(const ZvdmRlxReport_ReaderInfo&) = delete;
    ZvdmRlxReport_ReaderInfo& operator=(const ZvdmRlxReport_ReaderInfo&) = delete;

    // Mode 255: the full report from the record. A mode with a section: that section
    // from the data store, appended only while the mode is valid in the record. Any other
    // mode appends nothing. 0, or -121 without a reader.
    int BuildReport(uint8_t mode, std::string& out);

    // Display name of a transponder-type code of mode 0x08; "" for an unlisted code.
    static const char* TransponderTypeName(uint8_t code);

    // ---- sections: each appends to `out` ------------------------------------------------
    virtual void AddRfcFirmwareText(std::string& out, bool fromDataStore);         // 0x00
    virtual void AddAccFirmwareText(std::string& out, bool fromDataStore);         // 0x01
    virtual void AddUsbControllerText(std::string& out, bool fromDataStore);       // 0x02
    virtual void AddFpgaText(std::string& out, bool fromDataStore);                // 0x03
    virtual void AddFirmwareFunctionsText(std::string& out, bool fromDataStore);   // 0x04
    virtual void AddRfcBootloaderText(std::string& out, bool fromDataStore);       // 0x05
    virtual void AddKeyboardText(std::string& out, bool fromDataStore);            // 0x06
    virtual void AddPlnioText(std::string& out, bool fromDataStore);               // 0x07
    virtual void AddTransponderTypesText(std::string& out, bool fromDataStore);    // 0x08
    virtual void AddWlanModuleText(std::string& out, bool fromDataStore);          // 0x09
    virtual void AddBluetoothModuleText(std::string& out, bool fromDataStore);     // 0x0A
    virtual void AddBarcodeModuleText(std::string& out, bool fromDataStore);       // 0x0B
    virtual void AddHardwareInfoText(std::string& out, bool fromDataStore);        // 0x10
    virtual void AddSamText(std::string& out, bool fromDataStore);                 // 0x11
    virtual void AddRfcCpuText(std::string& out, bool fromDataStore);              // 0x12
    virtual void AddRfStackText(std::string& out, bool fromDataStore);             // 0x15
    virtual void AddIdtStackText(std::string& out, bool fromDataStore);            // 0x16
    virtual void AddCfgReadPermissionText(std::string& out, bool fromDataStore);   // 0x40
    virtual void AddCfgWritePermissionText(std::string& out, bool fromDataStore);  // 0x41
    virtual void AddLanMacText(std::string& out, bool fromDataStore);              // 0x50
    virtual void AddLanAddressText(std::string& out, bool fromDataStore);          // 0x51
    virtual void AddLanNetmaskText(std::string& out, bool fromDataStore);          // 0x52
    virtual void AddLanGatewayText(std::string& out, bool fromDataStore);          // 0x53
    virtual void AddWlanMacText(std::string& out, bool fromDataStore);             // 0x54
    virtual void AddWlanAddressText(std::string& out, bool fromDataStore);         // 0x55
    virtual void AddWlanNetmaskText(std::string& out, bool fromDataStore);         // 0x56
    virtual void AddWlanGatewayText(std::string& out, bool fromDataStore);         // 0x57
    virtual void AddBluetoothText(std::string& out, bool fromDataStore);           // 0x58
    virtual void AddIoCapabilitiesText(std::string& out, bool fromDataStore);      // 0x60
    virtual void AddPeripheralDevicesText(std::string& out, bool fromDataStore);   // 0x61
    virtual void AddDeviceInfoText(std::string& out, bool fromDataStore);          // 0x80
    virtual void AddUserIdentifierText(std::string& out, bool fromDataStore);      // 0x81
    // The whole LAN block of reader type 303, from the record.
    virtual void AddLanCombinedText(std::string& out);
    // Every valid section from the record, in mode order.
    virtual void BuildFullReport(std::string& out);

  protected:
    using ModeBytes = std::array<uint8_t, 30>;

    // The 30 data bytes of a mode as the reader answered them: from the record, or from
    // the data store's bank 10. Bytes the source does not hold are 0.
    ModeBytes Bytes(uint8_t mode, bool fromDataStore) const;
    const ReaderInfo& Info() const;
    unsigned InfoType() const;      // 16-bit type of mode 0x00, 0 until it was read
    unsigned StoredType() const;    // type code the reader object was set to
    unsigned StoredFamily() const;  // family of the stored type
    std::string ModelName() const;

    ZVDM_RLXReader* reader;

  private:
    void AddAddressSection(std::string& out, bool fromDataStore, uint8_t mode, bool wlan);
    void AddMacSection(std::string& out, bool fromDataStore, uint8_t mode, bool wlan);
};
