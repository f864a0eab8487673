#pragma once
// The reader master database: an XML file ("Pellock_ReaderMasterDatabase.xml" in the
// master-database folder) that lists reader classes and reader types with their names,
// interfaces, controllers and configuration-block ranges. ReadFile loads it into two ordered
// maps and proves with a keyed checksum that it comes from the maker; WriteFile writes the
// loaded content back with a fresh checksum.
//
// The vendor argument selects the file variant: empty for the maker's own database (header
// vendor "Zorv Vantral", reader data in a "zorv" block), otherwise a reduced copy made for
// that vendor (reader data in a "vendor" block, no classes, no family texts). The root name
// empty means "Ulvo". The key is appended to the checksum input; GetMasterDbFileKey
// (files/master_db_key.h) gives the key the program uses.
//
// Callers treat every nonzero result of ReadFile as a database that is not loaded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/master_db_key.h"
#include "files/master_db_parser.h"
#include "files/master_db_records.h"

// File name of the database in its folder.
constexpr const char* kMasterDbFileName = "Pellock_ReaderMasterDatabase.xml";
// "document-type" of a master database file.
constexpr const char* kMasterDbDocumentType = "Reader Master Database File";
// Header vendor of the maker's own database.
constexpr const char* kMasterDbMakerVendor = "Zorv Vantral";
// Library version written into "zvdm-version".
constexpr const char* kMasterDbZvdmVersionText = "05.06.03";

class ZVRD_XmlParser_ReaderMasterDatabase : public ZVRD_XmlParser_Base {
  public:
    // Fixed initial value of the database's keyed checksum.
    static constexpr uint32_t kChecksumSeed = 0x3A5C;

    ZVRD_XmlParser_ReaderMasterDatabase();
    ~ZVRD_XmlParser_ReaderMasterDatabase() override;

    // Reads the database. 0; -107 empty path (nothing changes, not even lastError), a vendor
    // or root name too long, a value over its limit; -119; -121; -129/-132/-201 the file cannot
    // be opened, loaded or parsed, or has another root; -203 a required element is missing or
    // an entry has no controller; -206 a bad controller or memory-bank type; -209 wrong
    // document type or vendor; -146 checksum mismatch (the entries stay loaded).
    int ReadFile(const std::string& path, const std::string& vendor, const std::string& rootName,
                 const uint8_t* key, size_t keyLength) override;
    // Writes the loaded content. 0; -107 empty path or a text or number longer than the file
    // holds; -106 a text that would not read back unchanged or an entry filed under another
    // number than its own; -203 an entry without controller; -210/-211 a controller type or
    // bank code outside the tables; -121; the XML layer's open and write errors (-129, -133).
    // The maps are never changed; no file is left half-built in memory.
    int WriteFile(const std::string& path, const std::string& vendor, const std::string& rootName,
                  const uint8_t* key, size_t keyLength) override;
    int ReadFile(const std::string& path, const std::string& vendor, const std::string& rootName,
                 const MasterDbFileKey& key) {
        return ReadFile(path, vendor, rootName, key.data(), key.size());
    }
    int WriteFile(const std::string& path, const std::string& vendor, const std::string& rootName,
                  const MasterDbFileKey& key) {
        return WriteFile(path, vendor, rootName, key.data(), key.size());
    }

    // The 16-bit checksum of the loaded content before the key.
    int CalcChecksum(const std::string& vendor) const;
    // Frees every entry of both maps.
    void Clear();
    // The "controller" elements of an entry at `level`, after the element last read there.
    int ReadControllerBlocks(MasterDbEntry& entry, int kind, ZVDM_XmlItem* parent, unsigned level);
    // The "controller" elements of an entry under parent.
    int WriteControllerBlocks(const MasterDbEntry& entry, int kind, ZVDM_XmlItem* parent);

    // The fixed comment the writer puts after the XML declaration: the first line, then
    // `lines` in place of the standard notice when given.
    static std::wstring BuildHeaderComment(const std::wstring& lines = std::wstring());

    MasterDbEntryMap ReaderEntryMap;  // by typeNumber
    MasterDbEntryMap ClassEntryMap;   // by classNumber

  private:
    int ReadEntry(int kind, unsigned level);
    int CheckWritable(const std::string& vendor) const;
    int BuildEntry(const MasterDbEntry& entry, int kind, ZVDM_XmlItem* parent, const std::string& vendor);
    uint32_t ChecksumOfEntry(uint32_t crc, const MasterDbEntry& entry, int kind, bool withFamily) const;
};
