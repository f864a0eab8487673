#pragma once
// The reader profile file: a configuration profile for one reader type.
//
// A profile names the reader type it was made for and a few identifying values of the
// reader (firmware versions of the RFC and ACC, customer id, reader functions, transponder
// driver, frequency, whether a configuration reset is wanted), and carries bank 3 (reader
// EEPROM parameters) with a mask per byte. Loading changes only the masked bits of bank 3
// and stores the masks in CfgMask (bank 30); the identifying values stay in the document
// for its owner. Saving writes the values the document holds and bank 3 with the masks of
// CfgMask.
//
//   <?xml version="1.0" encoding="utf-8" standalone="yes"?>
//   <Ulvo>
//   <file-header>
//   <document-type>Reader Profile File</document-type>
//   <document-version>1.0</document-version>
//   <zvdm-version>05.06.03</zvdm-version>
//   <date>..</date><time>..</time>            (each on its own line)
//   <comment>..</comment>                     (when there is one)
//   </file-header>
//   <reader>
//   <reader-name>..</reader-name>
//   <reader-type>82</reader-type>
//   <cfg-reset>1</cfg-reset>
//   <firmware-version controller-type="RFC">1.2.3</firmware-version>
//   <firmware-version controller-type="ACC">2.0.1</firmware-version>
//   <customer-id>0x00000000</customer-id>
//   <reader-functions>0x00000000</reader-functions>
//   <transponder-driver>0x00000000</transponder-driver>
//   <frequency>..</frequency>
//   </reader>
//   <data-array name="Reader EEPROM-Parameter" ...>  masked form, see data_array.h
//   </Ulvo>
//
// The connected reader owns one document for its whole life. Results are not stored as the
// reader's last result; the document's last error holds them.
#include <cstdint>
#include <map>
#include <string>

#include "library/base/data_base.h"
#include "library/base/xml_document.h"
#include "library/reader/reader_file_values.h"

// The identifying values of a profile; a flag tells whether its value was in the file.
struct ProfileReaderData {
    uint8_t cfgReset = 0;  // the profile asks for a configuration reset
    uint8_t hasCustomerId = 0;
    uint8_t hasReaderFunctions = 0;
    uint8_t hasTransponderDriver = 0;
    uint8_t hasFrequency = 0;
    uint8_t hasRfcFirmware = 0;  // firmwareVersions holds key 2
    uint8_t hasAccFirmware = 0;  // firmwareVersions holds key 3
    uint32_t customerId = 0;
    uint32_t readerFunctions = 0;
    uint32_t transponderDriver = 0;
    int32_t frequency = 0;
    // Key 2 (RFC) and 3 (ACC): (major << 16) + (minor << 8) + patch.
    std::map<ControllerType, PackedFirmwareVersion> firmwareVersions;
};

class ReaderProfileDocument : public ZVDM_XMLBase, public ProfileReaderData {
  public:
    static constexpr ControllerType kRfcController = 2;
    static constexpr ControllerType kAccController = 3;

    ReaderProfileDocument();

    // Reads a profile into bank 3 and CfgMask of `reader` and into the document's values.
    // 0; -121 reader or path null; -129, -200, -201, -132 file; -203 (the find's error) an
    // element "Ulvo", "file-header", "document-type", "document-version" or "reader"
    // missing; -209 not a profile; -207 document version not "1.0"; -205 "reader-type"
    // empty or 64 characters and longer; -145 "reader-type" not the reader's type (bank 3
    // untouched); the errors of ReadMaskedCfgArray.
    int Load(ZVDM_DataBase* reader, const char* path);
    // Writes the document's values and bank 3 with its masks to `path`.
    // 0; -121; -129 file cannot be created; -133 the file could not be written completely;
    // the errors of WriteMaskedCfgArray.
    int Save(ZVDM_DataBase* reader, const char* path);
    // Every flag and number 0, no firmware versions.
    void ResetReaderData();

    std::wstring documentType;     // "document-type" found by Load
    std::wstring documentVersion;  // "document-version" found by Load
    std::wstring comment;          // read from "comment"; written when not empty

  private:
    int Fail(int code);
    int BuildTree(ZVDM_DataBase& reader);
};

// The data store's entry to the profile file: Load when `read`, else Save.
int LoadOrSaveProfileFile(ZVDM_DataBase& reader, ReaderProfileDocument& document, bool read,
                          const char* path);
