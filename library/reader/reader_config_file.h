#pragma once
// The reader configuration file: one reader's identity, how it was connected, its protocol
// frame, optionally its reader information, and its configuration banks 3 (EEPROM) and 4
// (RAM) as data arrays.
//
//   <?xml version="1.0" encoding="utf-8" standalone="yes"?>
//   <Ulvo>
//   <file-header>
//   <document-type>Reader Configuration File</document-type>
//   <document-version>1.0</document-version>
//   <reader-family>RLX</reader-family>
//   <reader-name>..</reader-name>
//   <reader-type>82</reader-type>
//   port: <device-id> (USB) | <host-address>, <port-number> (TCP) | <bus-address>,
//         <com-port> (serial or no port); then <communication-mode>USB|TCP|Serial
//   <protocol-frame-support>standard|advanced</protocol-frame-support>   (not for USB)
//   <comment>..</comment>                                                (when there is one)
//   <program-name/> <program-version/> <zvdm-version>05.06.03</zvdm-version> <date/> <time/>
//   </file-header>
//   <reader-info> .. </reader-info>                 (when readerInfo is set, see WriteReaderInfo)
//   <data-array name="Reader EEPROM-Parameter" ..>  (bank 3)
//   <data-array name="Reader RAM-Parameter" ..>     (bank 4, when the reader type has one)
//   </Ulvo>
//
// Loading checks that the file is a configuration file of this reader family, applies the
// file's reader type (the CFG geometry the banks are read with), bus address and protocol
// frame, and reads the banks back. The steps change the reader one after the other; a
// failure after the reader type leaves the earlier changes in place.
#include <string>

#include "library/base/xml_document.h"
#include "library/reader/reader_info.h"
#include "library/reader/rlx_reader.h"

class ReaderConfigDocument : public ZVDM_XMLBase {
  public:
    ReaderConfigDocument() = default;

    // Reads the file at `path` into `reader`.
    // 0; -121 reader or path null; -129, -200, -201, -132 file; the find's error (normally
    // -203) for a missing "Ulvo", "file-header", "document-type", "document-version" or
    // "reader-family"; -209 not a configuration file; -207 document version not "1.0";
    // -208 another reader family; the refusal of ApplyReaderType (-122) for a reader type
    // the library does not serve, before any bank is read; the errors of ReadCfgDataArrays.
    int Load(ZVDM_RLXReader* reader, const char* path);
    // Writes `reader` to `path`.
    // 0; -121 reader or path null, or the port library of the reader's port cannot be bound
    // (nothing written); -129 the file cannot be created; -133 the file could not be
    // written completely; the errors of WriteReaderInfo and WriteCfgDataArrays.
    int Save(ZVDM_RLXReader* reader, const char* path);
    // Builds the "reader-info" tree from *readerInfo under `parent`. 0 or the document's
    // error (-121 when readerInfo or parent is null).
    int WriteReaderInfo(ZVDM_RLXReader* reader, ZVDM_XmlItem* parent);

    const ReaderInfo* readerInfo = nullptr;  // Save writes "reader-info" from it when set
    std::wstring documentType;               // "document-type" found by Load
    std::wstring documentVersion;            // "document-version" found by Load
    std::wstring comment;                    // read from "comment"; written when not empty
    std::wstring programName;                // written as "program-name"
    std::wstring programVersion;             // written as "program-version"
    std::wstring hostAddress;                // "host-address" found by Load
    std::wstring portNumber;                 // "port-number" found by Load
    std::wstring communicationMode;          // "communication-mode" found by Load

  private:
    int Fail(int code);
    int BuildHeader(ZVDM_RLXReader& reader, ZVDM_XmlItem* root);
};

// The data store's entry to the configuration file: Load when `read`, else Save.
int LoadOrSaveConfigFile(ZVDM_RLXReader& reader, ReaderConfigDocument& document, bool read, const char* path);

// Loads (`read`) or saves the reader's configuration file through a document of its own
// (so without reader information) and stores the result as the reader's last result.
int LoadOrSaveConfiguration(ZVDM_RLXReader& reader, bool read, const char* path);
