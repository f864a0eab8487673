// Reading the reader master database: header, entries, limits, order rules, what the maps
// hold after each kind of failure, and what the keyed checksum covers.
#include <gtest/gtest.h>

#include "db_fixture.h"

namespace {

// Offers two ways to read. ReadValid sets the right checksum, so an error comes from what the test
// changed; ReadText writes the text exactly as given, so a document that loads completely still
// fails with -146 unless its header already holds the right sum.
class MasterDbRead : public ::testing::Test {
  protected:
    // Reads a document made of the given classes and readers with a valid checksum.
    int ReadValid(const std::string& classes, const std::string& readers, const std::string& vendor = "") {
        // The vendor in the header has to follow the argument, because a file whose vendor differs
        // from the one asked for fails with -209.
        HeaderXml header;
        if (!vendor.empty()) header.vendor = vendor;
        // The first read that finds the checksum uses a parser of its own, so db sees a single
        // read and its maps and lastError belong to that one.
        const std::string path =
            WriteValidDatabase(dir, "db.xml", DocumentXml(header, classes, readers), vendor);
        return db.ReadFile(path, vendor, "", kTestKey);
    }
    int ReadText(const std::string& text, const std::string& vendor = "") {
        return db.ReadFile(dir.Write("db.xml", text), vendor, "", kTestKey);
    }

    TempDir dir;
    ZVRD_XmlParser_ReaderMasterDatabase db;
};

TEST_F(MasterDbRead, ReadsHeaderClassesAndReaders) {
    EntryXml reader = ReaderEntryXml(43);
    // One controller with two banks and one without any, to check both the keys of the nested maps
    // and that an empty controller is accepted.
    reader.SetRaw("controller", Controller("type=\"RFC\"", Bank("Main Configuration", "0", "90", "32") +
                                                               Bank("HW-Settings", "100", "101", "16")) +
                                    Controller("type=\"ACC\"", ""));
    ASSERT_EQ(ReadValid(ClassXml(ClassEntryXml(1)), ReaderXml(reader) + ReaderXml(ReaderEntryXml(303))), 0);
    EXPECT_EQ(db.lastError, 0);

    EXPECT_EQ(db.fileHeader.documentType, "Reader Master Database File");
    // One byte per part: "1.0" becomes 1 << 8 | 0.
    EXPECT_EQ(db.fileHeader.documentVersion, 0x0100);
    // Three parts, one byte each: "05.06.03" becomes 5 << 16 | 6 << 8 | 3.
    EXPECT_EQ(db.fileHeader.zvdmVersion, 0x050603);
    EXPECT_EQ(db.fileHeader.vendor, "Zorv Vantral");
    EXPECT_EQ(db.fileHeader.comment, "test database");

    ASSERT_EQ(db.ClassEntryMap.size(), 1u);
    const MasterDbEntry& cls = *db.ClassEntryMap.at(1);
    EXPECT_EQ(cls.name, "Class 1");
    EXPECT_EQ(cls.shortName, "C1");
    EXPECT_EQ(cls.subMember, "sub");
    EXPECT_EQ(cls.status, 3);  // no "status": stays at its default

    ASSERT_EQ(db.ReaderEntryMap.size(), 2u);
    const MasterDbEntry& r43 = *db.ReaderEntryMap.at(43);
    EXPECT_EQ(r43.name, "RM-43");
    EXPECT_EQ(r43.typeNumber, 43);
    EXPECT_EQ(r43.classNumber, 1);
    EXPECT_EQ(r43.member, "HF-Desktop");
    EXPECT_EQ(r43.manual, "Manual RM-43");
    EXPECT_EQ(r43.hasUsb, 1);
    EXPECT_EQ(r43.hasTcp, 0);
    EXPECT_EQ(r43.hasSerial, 1);
    // "USB" is stored as 1; the table of MasterDbMappings shows the other texts.
    EXPECT_EQ(r43.prefCommInterface, 1);
    EXPECT_EQ(r43.frameSupport, 1);
    ASSERT_EQ(r43.controllers.size(), 2u);
    // Controllers are keyed by type: "RFC" is 2 and "ACC" is 3. Banks work the same way, with
    // "Main Configuration" as 1.
    const MasterDbControllerBlock& rfc = *r43.controllers.at(2);
    ASSERT_EQ(rfc.memoryBanks.size(), 2u);
    EXPECT_EQ(rfc.memoryBanks.at(1)->lastCfgBlock, 90);
    EXPECT_EQ(rfc.memoryBanks.at(1)->cfgBlockSize, 32);
    EXPECT_EQ(rfc.memoryBanks.at(32)->firstCfgBlock, 100);  // "HW-Settings" is bank 32
    EXPECT_TRUE(r43.controllers.at(3)->memoryBanks.empty());
    EXPECT_EQ(db.ReaderEntryMap.begin()->first, 43);  // key order
}

// The order is that of unsigned keys: as a 32-bit unsigned number, -5 is 4,294,967,291 and so
// comes after 863.
TEST_F(MasterDbRead, NegativeNumbersSortAfterPositiveOnes) {
    ASSERT_EQ(ReadValid("", ReaderXml(ReaderEntryXml(-5)) + ReaderXml(ReaderEntryXml(863))), 0);
    ASSERT_EQ(db.ReaderEntryMap.size(), 2u);
    EXPECT_EQ(db.ReaderEntryMap.begin()->first, 863);
    EXPECT_EQ(db.ReaderEntryMap.rbegin()->first, -5);
}

// An empty list simply ends the read. A document that lacks the list element itself fails with
// -203, as HeaderFailures shows.
TEST_F(MasterDbRead, ReaderTypeListWithoutReadersReadsCompletely) {
    EXPECT_EQ(ReadValid(ClassXml(ClassEntryXml(2)), ""), 0);
    EXPECT_EQ(db.ClassEntryMap.size(), 1u);
    EXPECT_TRUE(db.ReaderEntryMap.empty());
}

// One value put into an otherwise valid class or reader, with the code the read must return.
struct LimitCase {
    const char* element;
    std::string text;
    bool inClass;
    int expected;
};
// GoogleTest finds this by argument type and uses it for the parameter. It prints the length,
// since some of the values are 100 characters long.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.element << " of " << c.text.size() << " characters" << (c.inClass ? " in a class" : "");
}

class MasterDbLimits : public MasterDbRead, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(MasterDbLimits, ValueLengths) {
    const LimitCase& c = GetParam();
    EntryXml cls = ClassEntryXml(1);
    EntryXml reader = ReaderEntryXml(80);
    const std::string element = c.element;
    // A reference, so the edit lands in the entry that goes into the document while the other one
    // keeps its defaults.
    EntryXml& target = c.inClass ? cls : reader;
    // Nested elements are replaced by rebuilding the parent that holds them. Set with such a name
    // would append a new element at the top level of the entry and leave the nested one as it was.
    if (element == "first-cfg-block" || element == "last-cfg-block" || element == "cfg-blocksize") {
        // The two values not under test stay valid, so just the chosen one can cause the error.
        std::string first = "0", last = "15", size = "16";
        (element == "first-cfg-block" ? first : element == "last-cfg-block" ? last : size) = c.text;
        target.SetRaw("controller",
                      Controller("type=\"RFC\"", Bank("Main Configuration", first, last, size)));
    } else if (element == "has-usb" || element == "has-tcp" || element == "has-serial") {
        std::string usb = "0", tcp = "0", serial = "0";
        (element == "has-usb" ? usb : element == "has-tcp" ? tcp : serial) = c.text;
        target.SetRaw("comm-interfaces", CommInterfaces(usb, tcp, serial));
    } else if (element == "support-qsw") {
        target.SetRaw("miscellaneous",
                      "<miscellaneous>" + Element("support-qsw", c.text) + "</miscellaneous>");
    } else {
        target.Set(element, c.text);
    }
    // For a value that is too long, the read that looks for the checksum fails first and the file
    // stays as written; this read then meets the same error.
    EXPECT_EQ(ReadValid(ClassXml(cls), ReaderXml(reader)), c.expected)
        << element << " = \"" << c.text << "\"";
}

// The limits count characters, not size: "999" passes as a class number and "1000" does not. The
// longest accepted texts are 3 characters for class-number, frame-support and the block numbers, 5
// for type-number, 2 for cfg-blocksize and 99 for a name. Flags of two characters are already too
// long.
INSTANTIATE_TEST_SUITE_P(
    Table, MasterDbLimits,
    ::testing::Values(
        LimitCase{"class-number", "999", true, 0}, LimitCase{"class-number", "1000", true, -107},
        LimitCase{"class-number", "1000", false, -107}, LimitCase{"type-number", "12345", false, 0},
        LimitCase{"type-number", "123456", false, -107}, LimitCase{"frame-support", "100", false, 0},
        LimitCase{"frame-support", "1000", true, -107}, LimitCase{"cfg-blocksize", "64", false, 0},
        LimitCase{"cfg-blocksize", "128", false, -107}, LimitCase{"first-cfg-block", "100", false, 0},
        LimitCase{"first-cfg-block", "1000", true, -107}, LimitCase{"last-cfg-block", "1000", false, -107},
        LimitCase{"name", std::string(99, 'n'), false, 0},
        LimitCase{"name", std::string(100, 'n'), false, -107},
        LimitCase{"manual", std::string(100, 'm'), true, -107},
        LimitCase{"status", std::string(100, 's'), false, -107}, LimitCase{"has-usb", "10", false, -107},
        LimitCase{"has-serial", "10", true, -107}, LimitCase{"support-qsw", "10", false, -107}));

// Texts that the parser turns into numbers. None of them makes the read fail, so the expectations
// are about the stored values alone.
struct MappingCase {
    std::string status;     // "" leaves the element out
    std::string preferred;  // "" leaves the element out
    std::string usb;
    int expectedStatus;
    int expectedPreferred;
    int expectedUsb;
};
void PrintTo(const MappingCase& c, std::ostream* os) {
    *os << "status '" << c.status << "', preferred '" << c.preferred << "', has-usb '" << c.usb << "'";
}

class MasterDbMappings : public MasterDbRead, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(MasterDbMappings, TextsAndFlags) {
    const MappingCase& c = GetParam();
    EntryXml reader = ReaderEntryXml(80);
    // An empty text stands for a missing element here, so it has to be removed; Set would leave an
    // empty element, which is a different input.
    if (c.status.empty())
        reader.Remove("status");
    else
        reader.Set("status", c.status);
    // Put together by hand because CommInterfaces always writes the preferred interface.
    std::string interfaces = "<comm-interfaces>" + Element("has-usb", c.usb) + Element("has-tcp", "0") +
                             Element("has-serial", "0");
    if (!c.preferred.empty()) interfaces += Element("pref-comm-interface", c.preferred);
    reader.SetRaw("comm-interfaces", interfaces + "</comm-interfaces>");
    ASSERT_EQ(ReadValid("", ReaderXml(reader)), 0);
    const MasterDbEntry& e = *db.ReaderEntryMap.at(80);
    EXPECT_EQ(e.status, c.expectedStatus);
    EXPECT_EQ(e.prefCommInterface, c.expectedPreferred);
    EXPECT_EQ(e.hasUsb, c.expectedUsb);
}

// Unknown and missing differ. An unknown status becomes 1, a missing one stays at 3; an unknown
// interface becomes 255, a missing one stays at 0. The comparison is exact, so "Public (Final)"
// counts as unknown. A flag is a number reduced to 0 or 1: "7" gives 1, while "x" and an empty
// text give 0.
INSTANTIATE_TEST_SUITE_P(Table, MasterDbMappings,
                         ::testing::Values(MappingCase{"confidential", "Serial", "1", 1, 0, 1},
                                           MappingCase{"public (preliminary)", "USB", "0", 2, 1, 0},
                                           MappingCase{"public (final)", "TCP", "", 3, 2, 0},
                                           MappingCase{"public", "usb", "x", 1, 255, 0},
                                           MappingCase{"", "", "7", 3, 0, 1},
                                           MappingCase{"Public (Final)", "tcp", "1", 1, 255, 1}));

struct OrderCase {
    const char* what;
    // Gets the entries and the block name by reference and edits them in place before the document
    // is built.
    std::function<void(EntryXml& cls, EntryXml& reader, std::string& block)> change;
    int expected;
};
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.what;
}

class MasterDbOrder : public MasterDbRead, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(MasterDbOrder, ElementOrderRules) {
    const OrderCase& c = GetParam();
    EntryXml cls = ClassEntryXml(1);
    EntryXml reader = ReaderEntryXml(80);
    std::string block = "zorv";
    // Without this step the document reads with 0, so any other code is the effect of the one
    // change.
    c.change(cls, reader, block);
    EXPECT_EQ(ReadValid(ClassXml(cls), ReaderXml(reader, block)), c.expected) << c.what;
}

// The table follows from how the walker searches: each field is looked for after the one found
// before it. Foreign elements in between are skipped, but a field that stands too early is already
// behind the walk and counts as missing, -203. Wrong attributes give -206 instead. A class without
// comm-interfaces needs no edit, as ClassEntryXml writes none.
INSTANTIATE_TEST_SUITE_P(Table, MasterDbOrder,
                         ::testing::Values(
                             OrderCase{"foreign element between name and short-name",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           r.InsertBefore("short-name", "<note>x</note>");
                                       },
                                       0},
                             OrderCase{"short-name before name",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           // The find of "name" passes over the moved element, and
                                           // no second short-name follows.
                                           r.MoveBefore("short-name", "name");
                                       },
                                       -203},
                             OrderCase{"family before type-number",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           // Finding type-number moves the walk past family, which
                                           // is then no longer reachable.
                                           r.MoveBefore("family", "type-number");
                                       },
                                       -203},
                             OrderCase{"reader without class-number",
                                       [](EntryXml&, EntryXml& r, std::string&) { r.Remove("class-number"); },
                                       0},
                             OrderCase{"class without class-number",
                                       [](EntryXml& c, EntryXml&, std::string&) { c.Remove("class-number"); },
                                       -203},
                             OrderCase{"class without comm-interfaces",
                                       [](EntryXml& c, EntryXml&, std::string&) { (void)c; }, 0},
                             OrderCase{
                                 "reader without comm-interfaces",
                                 [](EntryXml&, EntryXml& r, std::string&) { r.Remove("comm-interfaces"); },
                                 -203},
                             OrderCase{"reader without controller",
                                       [](EntryXml&, EntryXml& r, std::string&) { r.Remove("controller"); },
                                       -203},
                             OrderCase{"class without controller",
                                       [](EntryXml& c, EntryXml&, std::string&) { c.Remove("controller"); },
                                       -203},
                             OrderCase{"controller before manual",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           // The walk has gone past the controller by the time
                                           // manual is found.
                                           r.MoveBefore("controller", "manual");
                                       },
                                       -203},
                             OrderCase{
                                 "frame-support missing",
                                 [](EntryXml&, EntryXml& r, std::string&) { r.Remove("frame-support"); },
                                 -203},
                             OrderCase{"miscellaneous without support-qsw",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           // Once the block is there, its support-qsw is required;
                                           // classes without the whole block read with 0.
                                           r.SetRaw("miscellaneous", "<miscellaneous/>");
                                       },
                                       -203},
                             OrderCase{"comm-interfaces without has-serial",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           r.SetRaw(
                                               "comm-interfaces",
                                               "<comm-interfaces><has-usb>1</has-usb><has-tcp>0</has-tcp>"
                                               "</comm-interfaces>");
                                       },
                                       -203},
                             OrderCase{"controller type not the first attribute",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           // Only the first attribute is looked at, so the right
                                           // type in second place does not help.
                                           r.SetRaw("controller", Controller("id=\"1\" type=\"RFC\""));
                                       },
                                       -206},
                             OrderCase{"controller type in lower case",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           // Type names are compared with their case.
                                           r.SetRaw("controller", Controller("type=\"rfc\""));
                                       },
                                       -206},
                             OrderCase{"controller without attribute",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           r.SetRaw("controller", "<controller/>");
                                       },
                                       -206},
                             OrderCase{"memory bank of another type",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           r.SetRaw("controller", Controller("type=\"FPGA\"", Bank("Main")));
                                       },
                                       -206},
                             OrderCase{"memory bank without cfg-blocksize",
                                       [](EntryXml&, EntryXml& r, std::string&) {
                                           // The code is -203 and not -206, which shows that the
                                           // bank type "Undefined" was accepted and the missing
                                           // size is what fails.
                                           r.SetRaw(
                                               "controller",
                                               Controller(
                                                   "type=\"RFC\"",
                                                   "<memory-bank "
                                                   "type=\"Undefined\"><first-cfg-block>1</first-cfg-block>"
                                                   "<last-cfg-block>2</last-cfg-block></memory-bank>"));
                                       },
                                       -203},
                             OrderCase{"reader block named vendor in the maker's database",
                                       [](EntryXml&, EntryXml&, std::string& b) { b = "vendor"; }, -203}));

TEST_F(MasterDbRead, WithoutClassListTheReadersAreStillRead) {
    // The class list may be missing altogether, in contrast to the reader list.
    const std::string text = DocumentXml(HeaderXml(), "", ReaderXml(ReaderEntryXml(80)), "Ulvo", false, true);
    EXPECT_EQ(db.ReadFile(WriteValidDatabase(dir, "db.xml", text), "", "", kTestKey), 0);
    EXPECT_EQ(db.ReaderEntryMap.size(), 1u);
}

TEST_F(MasterDbRead, DuplicateNumbersKeepTheFirstEntryOutsideTheChecksum) {
    ASSERT_EQ(
        ReadValid(ClassXml(ClassEntryXml(1, "first class")) + ClassXml(ClassEntryXml(1, "second class")),
                  ReaderXml(ReaderEntryXml(80, "first")) + ReaderXml(ReaderEntryXml(80, "second"))),
        0);
    EXPECT_EQ(db.ReaderEntryMap.at(80)->name, "first");
    EXPECT_EQ(db.ClassEntryMap.at(1)->name, "first class");
    // Kept to compare with a file that has no second entries. If a duplicate entered the sum, the
    // two numbers would differ.
    const int withDuplicates = db.CalcChecksum("");
    ASSERT_EQ(ReadValid(ClassXml(ClassEntryXml(1, "first class")), ReaderXml(ReaderEntryXml(80, "first"))),
              0);
    EXPECT_EQ(db.CalcChecksum(""), withDuplicates);

    // A second entry is still validated to its end.
    EntryXml broken = ReaderEntryXml(80, "second");
    // Breaks the second reader with number 80. The read must fail although that entry would not be
    // stored, so a duplicate is not skipped unread.
    broken.Remove("frame-support");
    EXPECT_EQ(ReadValid("", ReaderXml(ReaderEntryXml(80)) + ReaderXml(broken)), -203);
}

// These documents keep the checksum "0". That does not matter, because each of them fails before
// the checksum is compared.
TEST_F(MasterDbRead, HeaderFailures) {
    const std::string readers = ReaderXml(ReaderEntryXml(80));
    HeaderXml wrongType;
    wrongType.documentType = "Reader Firmware Update File";
    EXPECT_EQ(ReadText(DocumentXml(wrongType, "", readers)), -209);
    HeaderXml longType;
    // A type that is too long counts as a wrong type, -209, and not as a value over its limit,
    // -107.
    longType.documentType = std::string(101, 'T');
    EXPECT_EQ(ReadText(DocumentXml(longType, "", readers)), -209);
    HeaderXml otherVendor;
    otherVendor.vendor = "Somebody";
    EXPECT_EQ(ReadText(DocumentXml(otherVendor, "", readers)), -209);
    // The same rule seen from the other side: the header names the maker, but the caller asks for
    // another vendor.
    EXPECT_EQ(ReadText(DocumentXml(HeaderXml(), "", readers), "Somebody"), -209);

    std::string noChecksum = DocumentXml(HeaderXml(), "", readers);
    noChecksum.erase(noChecksum.find("<checksum>"), std::string("<checksum>0</checksum>").size());
    EXPECT_EQ(ReadText(noChecksum), -203);
    std::string noVersion = DocumentXml(HeaderXml(), "", readers);
    noVersion.erase(noVersion.find("<document-version>"),
                    std::string("<document-version>1.0</document-version>").size());
    EXPECT_EQ(ReadText(noVersion), -203);
    EXPECT_EQ(db.lastError, -203);
    // Classes are read before the reader list is searched for, so they are already stored when the
    // read fails.
    std::string noReaderList = DocumentXml(HeaderXml(), ClassXml(ClassEntryXml(1)), "", "Ulvo", true, false);
    EXPECT_EQ(ReadText(noReaderList), -203);
    EXPECT_EQ(db.ClassEntryMap.size(), 1u);  // the classes stay
}

TEST_F(MasterDbRead, HeaderNumbers) {
    HeaderXml header;
    header.documentVersion = "x.y";
    header.zvdmVersion = "123.4";
    header.comment = std::string(1025, 'c');
    header.checksum = "abc";
    // Unreadable numbers in the header do not stop the read. They become 0 and the entries load,
    // until the checksum comparison at the end fails with -146.
    EXPECT_EQ(ReadText(DocumentXml(header, "", ReaderXml(ReaderEntryXml(80)))), -146);
    EXPECT_EQ(db.fileHeader.documentVersion, 0);
    EXPECT_EQ(db.fileHeader.zvdmVersion, 12 << 16);  // two digits per part; "3" is not a "."
    EXPECT_EQ(db.fileHeader.comment, "");            // longer than 1,024 characters: not taken
    EXPECT_EQ(db.fileHeader.checksum, 0);
}

TEST_F(MasterDbRead, FileAndArgumentFailures) {
    // A value the parser would not set itself, so that an untouched lastError can be told from a
    // reset one.
    db.lastError = 77;
    EXPECT_EQ(db.ReadFile("", "", "", kTestKey), -107);
    EXPECT_EQ(db.lastError, 77);  // an empty path changes nothing

    EXPECT_EQ(db.ReadFile(dir.File("missing.xml"), "", "", kTestKey), -132);
    EXPECT_EQ(ReadText("<Ulvo><file-header>"), -132);
    EXPECT_EQ(ReadText("<?xml version=\"1.0\"?>\n<Zorv></Zorv>"), -201);
    EXPECT_EQ(db.lastError, -201);
    const std::string custom = DocumentXml(HeaderXml(), "", ReaderXml(ReaderEntryXml(80)), "Custom");
    // The root name goes to both calls. Without it, the read inside WriteValidDatabase would fail
    // with -201 and leave the checksum at "0".
    EXPECT_EQ(
        db.ReadFile(WriteValidDatabase(dir, "c.xml", custom, "", kTestKey, "Custom"), "", "Custom", kTestKey),
        0);
    EXPECT_EQ(db.ReadFile(dir.File("c.xml"), "", "", kTestKey), -201);
    // Root and vendor are checked for their length: 64 characters are too many for the root and
    // 101 for the vendor.
    EXPECT_EQ(db.ReadFile(dir.File("c.xml"), "", std::string(64, 'R'), kTestKey), -107);
    EXPECT_EQ(db.ReadFile(dir.File("c.xml"), std::string(101, 'V'), "", kTestKey), -107);
    // A null key with a length is an argument error; a null key of length 0 is accepted as an
    // empty key, as KeyDecides shows.
    EXPECT_EQ(db.ReadFile(dir.File("c.xml"), "", "", nullptr, 8), -121);
}

// What the maps hold after each kind of failure.
struct FailureCase {
    const char* what;
    std::string classes;
    std::string readers;
    // The expected map sizes after the failed read, which tell a dropped entry from emptied maps.
    size_t classesLeft;
    size_t readersLeft;
    int expected;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class MasterDbFailureState : public MasterDbRead, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MasterDbFailureState, MapsAfterFailure) {
    const FailureCase& c = GetParam();
    // The counts belong to db's own read, since the search for the checksum happens in another
    // parser object.
    EXPECT_EQ(ReadValid(c.classes, c.readers), c.expected) << c.what;
    EXPECT_EQ(db.lastError, c.expected);
    EXPECT_EQ(db.ClassEntryMap.size(), c.classesLeft) << c.what;
    EXPECT_EQ(db.ReaderEntryMap.size(), c.readersLeft) << c.what;
}

// Takes the entry by value, so it works on a temporary and returns a changed copy; this lets the
// table below build its entries within an expression.
EntryXml Without(EntryXml e, const std::string& name) {
    return e.Remove(name);
}
EntryXml WithText(EntryXml e, const std::string& name, const std::string& text) {
    return e.Set(name, text);
}

// The dividing line is the manual field, after which an entry is stored. A failure before it loses
// that entry alone: with member missing in reader 81, two classes and reader 80 remain. A failure
// after it, in the controllers or at frame-support, empties both maps, including entries that had
// been read completely.
INSTANTIATE_TEST_SUITE_P(
    Table, MasterDbFailureState,
    ::testing::Values(
        FailureCase{"entry field missing before manual: that entry only",
                    ClassXml(ClassEntryXml(1)) + ClassXml(ClassEntryXml(2)),
                    ReaderXml(ReaderEntryXml(80)) + ReaderXml(Without(ReaderEntryXml(81), "member")), 2, 1,
                    -203},
        FailureCase{"entry text too long before manual", ClassXml(ClassEntryXml(1)),
                    ReaderXml(WithText(ReaderEntryXml(80), "family", std::string(100, 'f'))), 1, 0, -107},
        FailureCase{"controller failure after the entry was stored: both maps emptied",
                    ClassXml(ClassEntryXml(1)),
                    ReaderXml(ReaderEntryXml(80)) +
                        ReaderXml(ReaderEntryXml(81).SetRaw("controller", Controller("type=\"XYZ\""))),
                    0, 0, -206},
        FailureCase{"field after the controllers: both maps emptied", ClassXml(ClassEntryXml(1)),
                    ReaderXml(Without(ReaderEntryXml(80), "frame-support")), 0, 0, -203},
        FailureCase{"class failing in its controllers empties both maps",
                    ClassXml(ClassEntryXml(1)) + ClassXml(Without(ClassEntryXml(2), "controller")), "", 0, 0,
                    -203}));

TEST_F(MasterDbRead, WrongDocumentTypeLeavesTheMapsEmpty) {
    // Fills the maps first, so that finding them empty afterwards proves that the failed read
    // removed the earlier entries.
    ASSERT_EQ(ReadValid(ClassXml(ClassEntryXml(1)), ReaderXml(ReaderEntryXml(80))), 0);
    HeaderXml header;
    header.documentType = "Something else";
    EXPECT_EQ(ReadText(DocumentXml(header, ClassXml(ClassEntryXml(1)), ReaderXml(ReaderEntryXml(80)))), -209);
    EXPECT_TRUE(db.ClassEntryMap.empty());
    EXPECT_TRUE(db.ReaderEntryMap.empty());
}

// Checksum coverage: each edit of a valid file either keeps it valid or makes it fail.
struct CoverageCase {
    const char* what;
    std::function<void(EntryXml& cls, EntryXml& reader, HeaderXml& header)> edit;
    // True if the edit changes the sum, so that the old checksum no longer fits and the read ends
    // with -146.
    bool covered;
};
void PrintTo(const CoverageCase& c, std::ostream* os) {
    *os << c.what;
}

class MasterDbChecksum : public MasterDbRead, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(MasterDbChecksum, Coverage) {
    const CoverageCase& c = GetParam();
    EntryXml cls = ClassEntryXml(1);
    EntryXml reader = ReaderEntryXml(80);
    // The default class has no interfaces, and one table row needs flags to change. SetRaw appends
    // the element at the end, so it is moved to its place between controller and frame-support.
    cls.SetRaw("comm-interfaces", CommInterfaces("0", "0", "0", "Serial"))
        .MoveBefore("comm-interfaces", "frame-support");
    const std::string path =
        WriteValidDatabase(dir, "db.xml", DocumentXml(HeaderXml(), ClassXml(cls), ReaderXml(reader)));
    ASSERT_EQ(db.ReadFile(path, "", "", kTestKey), 0);
    // The number that fits the unedited contents. It goes into the edited document unchanged, so
    // the result depends just on whether the edit touches summed data.
    const std::string checksum = std::to_string(db.fileHeader.checksum);

    HeaderXml header;
    header.checksum = checksum;
    c.edit(cls, reader, header);
    // ReadText and not ReadValid, which would work out a new checksum and hide the difference.
    const int result = ReadText(DocumentXml(header, ClassXml(cls), ReaderXml(reader)));
    EXPECT_EQ(result, c.covered ? -146 : 0) << c.what;
    if (c.covered) {
        // The comparison comes after loading, so the one class and the one reader are both in the
        // maps.
        EXPECT_EQ(db.ReaderEntryMap.size() + db.ClassEntryMap.size(), 2u) << "entries stay after -146";
    }
}

using E = EntryXml;
using H = HeaderXml;
// Each edit leaves a document that is still valid in form, so -146 can only come from the sum.
// Fields marked false are read and stored or skipped, but do not protect the file against a
// change. The reader's class number can even become 7, a class that is not in the file, and the
// read still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Table, MasterDbChecksum,
    ::testing::Values(
        CoverageCase{"reader status", [](E&, E& r, H&) { r.Set("status", "confidential"); }, false},
        CoverageCase{"reader preferred interface",
                     [](E&, E& r, H&) { r.SetRaw("comm-interfaces", CommInterfaces("1", "0", "1", "TCP")); },
                     false},
        CoverageCase{"reader class number", [](E&, E& r, H&) { r.Set("class-number", "7"); }, false},
        CoverageCase{"reader support-qsw",
                     [](E&, E& r, H&) {
                         // Changes the flag from 0 to 1 inside a block of the same form.
                         r.SetRaw("miscellaneous",
                                  "<miscellaneous><support-qsw>1</support-qsw></miscellaneous>");
                     },
                     false},
        CoverageCase{"header comment", [](E&, E&, H& h) { h.comment = "another comment"; }, false},
        CoverageCase{"header zvdm-version", [](E&, E&, H& h) { h.zvdmVersion = "01.02.03"; }, false},
        CoverageCase{"foreign element", [](E&, E& r, H&) { r.InsertBefore("manual", "<note>n</note>"); },
                     false},
        CoverageCase{"reader manual", [](E&, E& r, H&) { r.Set("manual", "other"); }, true},
        CoverageCase{"reader name", [](E&, E& r, H&) { r.Set("name", "RM-80x"); }, true},
        CoverageCase{"reader sub-member", [](E&, E& r, H&) { r.Set("sub-member", "s"); }, true},
        CoverageCase{"reader has-tcp",
                     [](E&, E& r, H&) { r.SetRaw("comm-interfaces", CommInterfaces("1", "1", "1", "USB")); },
                     true},
        CoverageCase{"reader frame-support", [](E&, E& r, H&) { r.Set("frame-support", "2"); }, true},
        CoverageCase{"reader bank size",
                     [](E&, E& r, H&) {
                         // Differs from the default bank in the size alone, 32 instead of 16.
                         r.SetRaw("controller",
                                  Controller("type=\"RFC\"", Bank("Main Configuration", "0", "63", "32")));
                     },
                     true},
        CoverageCase{"reader controller type",
                     [](E&, E& r, H&) { r.SetRaw("controller", Controller("type=\"ACC\"")); }, true},
        CoverageCase{"class family", [](E& c, E&, H&) { c.Set("family", "UHF"); }, true},
        CoverageCase{
            "class interface flag",
            [](E& c, E&, H&) { c.SetRaw("comm-interfaces", CommInterfaces("1", "0", "0", "Serial")); }, true},
        CoverageCase{"document version", [](E&, E&, H& h) { h.documentVersion = "1.1"; }, true}));

// A version other than 1.0 is no reason to refuse a file; it just has to agree with the sum. "2.5"
// is stored as 2 << 8 | 5.
TEST_F(MasterDbRead, DocumentVersionOnlyEntersTheChecksum) {
    HeaderXml header;
    header.documentVersion = "2.5";
    const std::string path =
        WriteValidDatabase(dir, "db.xml", DocumentXml(header, "", ReaderXml(ReaderEntryXml(80))));
    EXPECT_EQ(db.ReadFile(path, "", "", kTestKey), 0);
    EXPECT_EQ(db.fileHeader.documentVersion, 0x0205);
}

TEST_F(MasterDbRead, KeyDecides) {
    const std::string path =
        WriteValidDatabase(dir, "db.xml", DocumentXml(HeaderXml(), "", ReaderXml(ReaderEntryXml(80))));
    EXPECT_EQ(db.ReadFile(path, "", "", kTestKey), 0);
    MasterDbFileKey other = kTestKey;
    // Flips the lowest bit of the last byte, '1' to '0'. A CRC changes with any single flipped
    // bit, so the smallest change of the key is enough.
    other[7] ^= 1;
    EXPECT_EQ(db.ReadFile(path, "", "", other), -146);
    // An empty key adds nothing to the sum, so the file made with the test key does not match.
    EXPECT_EQ(db.ReadFile(path, "", "", nullptr, 0), -146);
    // Checksum plus 65,536 is another number.
    const std::string plus =
        dir.Write("plus.xml", WithChecksum(TempDir::Read(path), db.fileHeader.checksum + 65536));
    // The low 16 bits equal those of the right checksum, so this passes only if the number is
    // compared in full.
    EXPECT_EQ(db.ReadFile(plus, "", "", kTestKey), -146);
}

TEST_F(MasterDbRead, VendorDatabase) {
    // The entry has empty family and member texts, and its fields stand in a "vendor" block, which
    // the maker's database refuses.
    const std::string readers = ReaderXml(ReaderEntryXml(80).Set("family", "").Set("member", ""), "vendor");
    EXPECT_EQ(ReadValid("", readers, "Acme"), 0);
    EXPECT_EQ(db.fileHeader.vendor, "Acme");
    EXPECT_EQ(db.ReaderEntryMap.size(), 1u);
    // Family texts of a vendor database are outside its checksum.
    HeaderXml header;
    header.vendor = "Acme";
    // The sum found with empty family texts goes into a document whose reader has "HF" and
    // "HF-Desktop" again. It still fits, whereas the family of a class in the maker's database is
    // covered.
    header.checksum = std::to_string(db.fileHeader.checksum);
    EXPECT_EQ(ReadText(DocumentXml(header, "", ReaderXml(ReaderEntryXml(80), "vendor")), "Acme"), 0);
    // Read as the maker's database it fails at the header, before any entry.
    EXPECT_EQ(ReadText(DocumentXml(header, "", ReaderXml(ReaderEntryXml(80), "vendor"))), -209);
    EXPECT_TRUE(db.ReaderEntryMap.empty());
}

TEST_F(MasterDbRead, TextsKeepTheirBytesAndLoseTheirEntities) {
    // The literal is split after \xDC because a hex escape takes in every hex digit that follows,
    // and the "b" and "e" of "ber" are such digits. The entities stand in the file as written and
    // are decoded when the name is read.
    ASSERT_EQ(ReadValid("", ReaderXml(ReaderEntryXml(80,
                                                     "Ger\xE4t \xDC"
                                                     "ber &amp; &lt;Co&gt;"))),
              0);
    EXPECT_EQ(db.ReaderEntryMap.at(80)->name,
              "Ger\xE4t \xDC"
              "ber & <Co>");
}

}  // namespace
