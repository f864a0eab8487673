/*
 * Builds the XML texts that the master-database tests read and puts them into a temporary
 * directory. Small functions return pieces of text, EntryXml holds one entry as an ordered list
 * that a test can damage in a single place, and DocumentXml joins header and lists into a
 * document. WriteValidDatabase then lets the parser itself work out the checksum, so a test that
 * changes an entry does not need to know the sum. The default values describe entries that read
 * without an error once that checksum is set.
 */
#pragma once
// Small master-database texts made by the tests: an entry is a list of elements that a test
// can replace, drop or reorder before the document is put together.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "files/codec.h"
#include "files/master_db.h"
#include "library/base/errors.h"
#include "tests/common/temp_dir.h"

// The text goes in unescaped, so a test that wants a markup character in a value has to pass the
// entity itself.
inline std::string Element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

inline std::string Bank(const std::string& type = "Main Configuration", const std::string& first = "0",
                        const std::string& last = "63", const std::string& size = "16") {
    return "<memory-bank type=\"" + type + "\">" + Element("first-cfg-block", first) +
           Element("last-cfg-block", last) + Element("cfg-blocksize", size) + "</memory-bank>";
}

// The attributes are one raw string so that a test can change their order, number or spelling;
// banks may be several banks in a row or empty.
inline std::string Controller(const std::string& attributes = "type=\"RFC\"",
                              const std::string& banks = Bank()) {
    return "<controller " + attributes + ">" + banks + "</controller>";
}

inline std::string CommInterfaces(const std::string& usb = "1", const std::string& tcp = "0",
                                  const std::string& serial = "1", const std::string& preferred = "USB") {
    return "<comm-interfaces>" + Element("has-usb", usb) + Element("has-tcp", tcp) +
           Element("has-serial", serial) + Element("pref-comm-interface", preferred) + "</comm-interfaces>";
}

// The elements of one entry, in file order, each with its whole XML text.
struct EntryXml {
    // The first string is just the key for the edits below; Xml() writes the second one alone, so
    // the two need not agree.
    std::vector<std::pair<std::string, std::string>> elements;

    EntryXml& Set(const std::string& name, const std::string& text) {
        return SetRaw(name, Element(name, text));
    }
    // Replaces in place, so the element keeps its position. An unknown name is appended at the
    // end, where the parser may not look for it; follow with MoveBefore in that case.
    EntryXml& SetRaw(const std::string& name, const std::string& xml) {
        for (auto& [n, x] : elements)
            if (n == name) {
                x = xml;
                return *this;
            }
        elements.emplace_back(name, xml);
        return *this;
    }
    EntryXml& Remove(const std::string& name) {
        std::erase_if(elements, [&](const auto& e) { return e.first == name; });
        return *this;
    }
    // Moves element `name` right before element `before`.
    EntryXml& MoveBefore(const std::string& name, const std::string& before) {
        // The element must be in the list, because the iterator is dereferenced without a test for
        // the end.
        auto it =
            std::find_if(elements.begin(), elements.end(), [&](const auto& e) { return e.first == name; });
        // Copied first, since erase destroys the element and invalidates the iterators behind it.
        // That is also why the target is searched only after the erase.
        auto moved = *it;
        elements.erase(it);
        auto at =
            std::find_if(elements.begin(), elements.end(), [&](const auto& e) { return e.first == before; });
        elements.insert(at, moved);
        return *this;
    }
    // Inserts raw XML right before element `before`.
    EntryXml& InsertBefore(const std::string& before, const std::string& xml) {
        auto at =
            std::find_if(elements.begin(), elements.end(), [&](const auto& e) { return e.first == before; });
        // No XML element name starts with "#", so a later Set or Remove of a real name cannot hit
        // the inserted piece.
        elements.insert(at, {"#inserted", xml});
        return *this;
    }
    std::string Xml() const {
        std::string text;
        for (const auto& [name, xml] : elements) text += xml + "\n";
        return text;
    }
};

// The order of the calls is the order in the file, and the parser depends on it. The type number
// becomes the key in ReaderEntryMap; without a name, type 80 is called "RM-80".
inline EntryXml ReaderEntryXml(int type, const std::string& name = "") {
    EntryXml e;
    const std::string n = name.empty() ? "RM-" + std::to_string(type) : name;
    e.Set("name", n)
        .Set("short-name", n)
        .Set("class-number", "1")
        .Set("type-number", std::to_string(type))
        .Set("family", "HF")
        .Set("member", "HF-Desktop")
        .Set("sub-member", "")
        .Set("manual", "Manual " + n)
        .SetRaw("controller", Controller())
        .SetRaw("comm-interfaces", CommInterfaces())
        .Set("frame-support", "1")
        .Set("status", "public (final)")
        .SetRaw("miscellaneous", "<miscellaneous>" + Element("support-qsw", "0") + "</miscellaneous>");
    return e;
}

// Unlike a reader, a class has no type-number, comm-interfaces, status or miscellaneous here, and
// its class number is the key in ClassEntryMap.
inline EntryXml ClassEntryXml(int number, const std::string& name = "") {
    EntryXml e;
    const std::string n = name.empty() ? "Class " + std::to_string(number) : name;
    e.Set("name", n)
        .Set("short-name", "C" + std::to_string(number))
        .Set("class-number", std::to_string(number))
        .Set("family", "HF")
        .Set("member", "HF-Desktop")
        .Set("sub-member", "sub")
        .Set("manual", "")
        .SetRaw("controller", Controller())
        .Set("frame-support", "1");
    return e;
}

// The fields sit one level deeper than in a class, inside a block named "zorv" for the maker's
// database and "vendor" for a vendor's.
inline std::string ReaderXml(const EntryXml& e, const std::string& block = "zorv") {
    return "<reader><" + block + ">\n" + e.Xml() + "</" + block + "></reader>\n";
}
inline std::string ClassXml(const EntryXml& e) {
    return "<class>\n" + e.Xml() + "</class>\n";
}

struct HeaderXml {
    std::string documentType = "Reader Master Database File";
    std::string documentVersion = "1.0";
    std::string vendor = "Zorv Vantral";
    std::string zvdmVersion = "05.06.03";
    std::string comment = "test database";
    std::string checksum = "0";
    std::string Xml() const {
        return "<file-header>\n" + Element("document-type", documentType) +
               Element("document-version", documentVersion) + Element("vendor", vendor) +
               Element("zvdm-version", zvdmVersion) + Element("date", "2024-01-01") +
               Element("time", "12:00:00") + Element("comment", comment) + Element("checksum", checksum) +
               "\n</file-header>\n";
    }
};

// A whole document; classes and readers are the contents of the two lists, which can be
// left out.
inline std::string DocumentXml(const HeaderXml& header, const std::string& classes,
                               const std::string& readers, const std::string& root = "Ulvo",
                               bool withClassList = true, bool withReaderList = true) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<" + root + ">\n";
    text += header.Xml();
    if (withClassList) text += "<class-type-list>\n" + classes + "</class-type-list>\n";
    if (withReaderList) text += "<reader-type-list>\n" + readers + "</reader-type-list>\n";
    text += "</" + root + ">\n";
    return text;
}

// Replaces the first "<checksum>...</checksum>" of a text.
inline std::string WithChecksum(const std::string& text, int checksum) {
    // Both tags must be present: substr throws if the closing one is not found. The tail starts at
    // the closing tag, so that tag is kept and just the number between the two changes.
    const size_t start = text.find("<checksum>");
    const size_t end = text.find("</checksum>");
    return text.substr(0, start) + "<checksum>" + std::to_string(checksum) + text.substr(end);
}

// The test key (not the program's key: the tests prove that any key works the same way).
inline const MasterDbFileKey kTestKey = {'T', 'e', 's', 't', 'K', 'e', 'y', '1'};

// Writes the text with the checksum that its own content needs for vendor and key, found by
// a first read (which fails with -146 but loads the entries). Returns the path.
inline std::string WriteValidDatabase(const TempDir& dir, const std::string& name, const std::string& text,
                                      const std::string& vendor = "", const MasterDbFileKey& key = kTestKey,
                                      const std::string& root = "") {
    const std::string path = dir.Write(name, text);
    ZVRD_XmlParser_ReaderMasterDatabase db;
    // Any other result leaves the file as it was written. A deliberately broken document therefore
    // keeps its own error, which the test's read then reports instead of -146.
    if (db.ReadFile(path, vendor, root, key) != ZVDM_ERR_FILE_CHECKSUM) return path;
    // The sum over the loaded contents is the start value for a CRC over the key bytes, as if the
    // key followed the contents. The order matters: key first would give another number.
    uint32_t crc = static_cast<uint32_t>(db.CalcChecksum(vendor));
    crc = CalcCrc16(crc, key.data(), key.size());
    return dir.Write(name, WithChecksum(text, static_cast<int>(crc)));
}
