// Parameter descriptions: round trips through the writer for each kind of control, and how
// hand-written elements read.
#include <gtest/gtest.h>

#include "db_fixture.h"

namespace {

// Fixture with one database that both helpers share. Each helper sets isWriting itself before it
// touches the database, so a test can write with it and then read the text back. GoogleTest builds
// a new fixture object for each test, so no test sees another's items.
class Parameters : public ::testing::Test {
  protected:
    // The elements WriteParameter makes under a "parameter" root, as text.
    std::wstring Write(const ParameterDescription& p, int expected = 0) {
        db.isWriting = 1;
        ZVDM_XmlItem* root = db.NewItem(L"parameter", true, false);
        EXPECT_EQ(db.AddChild(nullptr, root), 0);
        // The code is compared with a non-fatal check, so a test that expects a refusal passes the
        // error code in and drops the returned text. The default of 0 is for calls that must
        // succeed.
        EXPECT_EQ(db.Writer().WriteParameter(p, root), expected);
        return db.Writer().BuildDocumentText();
    }
    // Returns the reader's code instead of checking it, because many tests expect a failure. The
    // caller must point p.gui at a record first; without one the result is -121.
    int Read(const std::wstring& text, ParameterDescription& p) {
        db.isWriting = 0;
        EXPECT_EQ(db.Reader().SetDocumentText(text), 0);
        ZVDM_XmlItem* root = db.FindNestedItem(L"parameter", 0, false);
        // A fatal ASSERT cannot be used here, since GoogleTest allows it only in functions that
        // return void.
        EXPECT_NE(root, nullptr);
        const int result = db.Reader().ReadParameter(p, root, 1);
        db.AddChild(nullptr, root);
        return result;
    }
    int Read(const std::string& text, ParameterDescription& p) { return Read(XmlWiden(text), p); }

    ZVRD_XmlParser_ReaderMasterDatabase db;
};

// Fills a description so that a lost or swapped field shows up after a round trip. The result
// keeps a pointer to the caller's gui, which must outlive it. softReset, accReset and detection
// are left at their defaults, so ExpectSame also checks that flags which were not set stay that
// way.
ParameterDescription FullParameter(GuiControlDescription& gui, int controlType) {
    ParameterDescription p;
    p.hardReset = 1;
    p.rfcReset = 1;
    p.lsbFirst = 1;
    p.uid = 4711;
    p.dataType = kParamDataUInteger;
    // The three formats differ, so a mix-up between default value, lower range and upper range
    // would fail the comparison.
    p.defaultValueFormat = kValueFormatHex;
    p.lowerRangeFormat = kValueFormatDez;
    p.upperRangeFormat = kValueFormatString;
    // A 0 would not survive the round trip: WrittenShape expects it to be written as 2.
    p.userLevelFilter = 1;
    p.profileFilter = "Standard;Expert";
    p.logicalName = "OperatingMode.Mode";
    p.physicalName = "CFG1.Byte0";
    p.supplementText = "see manual";
    p.abbreviation = "OM";
    // The ampersand and the angle brackets force the writer to escape and the reader to undo it.
    p.description = "Operating mode of the reader: Host & Buffered <default>";
    p.helpLink = "help/om.html";
    // Seven parts separated by spaces, in the order family, memory, block number, byte number,
    // number of bytes, bit number, number of bits. Each part becomes an element of its own without
    // the leading zero, so "03" is written as 3 and padded to two digits again on reading.
    p.accessId = "03 03 01 00 01 00 00";
    p.defaultValue = "00";
    p.lowerRange = "0";
    p.upperRange = "Buffered";
    gui.enabled = 1;
    gui.isPassword = controlType == kGuiHexPasswordEdit ? 1 : 0;
    gui.controlType = controlType;
    // This relies on the numeric order of the control codes: everything from kGuiNumStringEdit up
    // counts as an edit field except the two IP address controls. A new code added in that range
    // gets these fields too, and a mask as well unless it is excluded like kGuiStringEdit.
    if (controlType >= kGuiNumStringEdit && controlType != kGuiIpv4AddressEdit &&
        controlType != kGuiIpv6AddressEdit) {
        gui.minChars = 2;
        gui.maxChars = 16;
        if (controlType != kGuiStringEdit) {
            gui.mask = "HH:HH";
            gui.literal = ":";
        }
    }
    if (controlType == kGuiGroupedFlagField || controlType == kGuiCombobox) {
        for (int i = 0; i < 3; ++i) {
            auto item = std::make_unique<GuiValueItem>();
            item->label = "Option " + std::to_string(i);
            // Grouped flags get the indexes 7, 6 and 5, so an index rebuilt from the position in
            // the list would be noticed. Combobox items get 0, 1 and 2, the same as their
            // position.
            item->index = controlType == kGuiGroupedFlagField ? 7 - i : i;
            if (controlType == kGuiCombobox) {
                item->value = std::to_string(i);
                // Three consecutive format codes, one for each item. Item 1 gets hex, which
                // WrittenShape looks for in the text.
                item->valueFormat = kValueFormatBin + i;
                // Only the middle item has a filter, so one list covers items with and without it,
                // and a filter carried over into item 2 would fail the comparison.
                if (i == 1) {
                    item->hasFilter = 1;
                    item->filterLabel = "Filter";
                    item->filterValue = "0F";
                    item->filterValueFormat = kValueFormatHex;
                }
            }
            gui.items.push_back(std::move(item));
        }
    }
    gui.postEditExpression = "value > 0";
    gui.dependencyExpression = "R1 && R2";
    // The rules differ in number, name and operators, so their order can be checked after reading.
    for (int i = 1; i <= 2; ++i) {
        auto rule = std::make_unique<DependencyRule>();
        rule->ruleNumber = i;
        rule->logicalName = "OperatingMode.Other" + std::to_string(i);
        rule->filterOp = i;
        rule->comparisonOp = 5 + i;  // 7 is no operator and is written as 0
        rule->filterMask = "FF";
        rule->comparisonValue = "01";
        gui.dependencyRules.push_back(std::move(rule));
    }
    p.gui = &gui;
    return p;
}

// Compares field by field and reports every difference up to the item lists. Both gui pointers
// must be set, as they are dereferenced. The two expressions and the dependency rules are left to
// the caller, because they do not come back unchanged in each case: the post-edit expression is
// lost without a control, and operator 7 returns as 0.
void ExpectSame(const ParameterDescription& a, const ParameterDescription& b) {
    EXPECT_EQ(a.hardReset, b.hardReset);
    EXPECT_EQ(a.softReset, b.softReset);
    EXPECT_EQ(a.accReset, b.accReset);
    EXPECT_EQ(a.rfcReset, b.rfcReset);
    EXPECT_EQ(a.detection, b.detection);
    EXPECT_EQ(a.lsbFirst, b.lsbFirst);
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.dataType, b.dataType);
    EXPECT_EQ(a.defaultValueFormat, b.defaultValueFormat);
    EXPECT_EQ(a.lowerRangeFormat, b.lowerRangeFormat);
    EXPECT_EQ(a.upperRangeFormat, b.upperRangeFormat);
    EXPECT_EQ(a.userLevelFilter, b.userLevelFilter);
    EXPECT_EQ(a.profileFilter, b.profileFilter);
    EXPECT_EQ(a.logicalName, b.logicalName);
    EXPECT_EQ(a.physicalName, b.physicalName);
    EXPECT_EQ(a.supplementText, b.supplementText);
    EXPECT_EQ(a.abbreviation, b.abbreviation);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.helpLink, b.helpLink);
    EXPECT_EQ(a.accessId, b.accessId);
    EXPECT_EQ(a.defaultValue, b.defaultValue);
    EXPECT_EQ(a.lowerRange, b.lowerRange);
    EXPECT_EQ(a.upperRange, b.upperRange);
    const GuiControlDescription& g = *a.gui;
    const GuiControlDescription& h = *b.gui;
    EXPECT_EQ(g.enabled, h.enabled);
    EXPECT_EQ(g.isPassword, h.isPassword);
    EXPECT_EQ(g.controlType, h.controlType);
    EXPECT_EQ(g.minChars, h.minChars);
    EXPECT_EQ(g.maxChars, h.maxChars);
    EXPECT_EQ(g.mask, h.mask);
    EXPECT_EQ(g.literal, h.literal);
    // Fatal, because the loop indexes both lists by the size of the first. It leaves only this
    // function; the calling test continues.
    ASSERT_EQ(g.items.size(), h.items.size());
    for (size_t i = 0; i < g.items.size(); ++i) {
        EXPECT_EQ(g.items[i]->label, h.items[i]->label);
        EXPECT_EQ(g.items[i]->index, h.items[i]->index);
        EXPECT_EQ(g.items[i]->value, h.items[i]->value);
        EXPECT_EQ(g.items[i]->valueFormat, h.items[i]->valueFormat);
        EXPECT_EQ(g.items[i]->hasFilter, h.items[i]->hasFilter);
        EXPECT_EQ(g.items[i]->filterLabel, h.items[i]->filterLabel);
        EXPECT_EQ(g.items[i]->filterValue, h.items[i]->filterValue);
        EXPECT_EQ(g.items[i]->filterValueFormat, h.items[i]->filterValueFormat);
    }
}

class ParameterRoundTrip : public Parameters, public ::testing::WithParamInterface<int> {};

// Writes a full description for one control code, looks for the control's element in the text,
// then reads that text into empty records and compares them with the original.
TEST_P(ParameterRoundTrip, EachControlType) {
    const int controlType = GetParam();
    GuiControlDescription gui;
    const ParameterDescription written = FullParameter(gui, controlType);
    const std::wstring text = Write(written);
    ASSERT_FALSE(text.empty());
    // Without a control there is no element name to search for.
    if (controlType != kGuiControlNone) {
        EXPECT_NE(text.find(L"<" + XmlWiden(GuiControlElementName(controlType)) + L">\n"),
                  std::wstring::npos);
    }

    GuiControlDescription readGui;
    ParameterDescription read;
    read.gui = &readGui;
    ASSERT_EQ(Read(text, read), 0) << XmlNarrow(text);
    ExpectSame(written, read);
    if (controlType == kGuiControlNone) {
        // Without a control nothing after "enabled" and "is-password" is read from "gui".
        EXPECT_EQ(readGui.postEditExpression, "");
    } else {
        EXPECT_EQ(readGui.postEditExpression, "value > 0");
    }
    // The dependency list is read with or without a control, so these checks stand outside the
    // branch.
    EXPECT_EQ(readGui.dependencyExpression, "R1 && R2");
    ASSERT_EQ(readGui.dependencyRules.size(), 2u);
    EXPECT_EQ(readGui.dependencyRules[0]->logicalName, "OperatingMode.Other1");
    EXPECT_EQ(readGui.dependencyRules[0]->filterOp, 1);
    EXPECT_EQ(readGui.dependencyRules[0]->comparisonOp, 6);
    EXPECT_EQ(readGui.dependencyRules[1]->filterOp, 2);
    EXPECT_EQ(readGui.dependencyRules[1]->comparisonOp, 0);
    EXPECT_EQ(readGui.dependencyRules[1]->ruleNumber, 2);
}

// The end of Range is exclusive, so this runs codes 0 to 11. The lambda turns the element name
// into the test name, with "none" where the name is empty, since GoogleTest refuses empty test
// names.
INSTANTIATE_TEST_SUITE_P(AllControls, ParameterRoundTrip, ::testing::Range(0, 12), [](const auto& info) {
    const char* name = GuiControlElementName(info.param);
    std::string id = *name ? name : "none";
    // Test names may not contain dashes, so "hex-string-edit" becomes "hexstringedit". The names
    // must still be unique after this.
    std::erase(id, '-');
    return id;
});

// The loops only prove that text and code invert each other; a misspelling on both sides would
// pass, so two texts are also checked literally. An unknown text gives 0, with case taken into
// account ("HEX" is unknown), and a code outside the range gives an empty string, not null.
TEST(ParameterCodes, TextsAndCodesMatch) {
    for (int code = 1; code <= 7; ++code)
        EXPECT_EQ(ParameterDataTypeFromText(ParameterDataTypeText(code)), code);
    for (int code = 1; code <= 4; ++code) EXPECT_EQ(ValueFormatFromText(ValueFormatText(code)), code);
    for (int code = 1; code <= 11; ++code)
        EXPECT_EQ(GuiControlTypeFromElementName(GuiControlElementName(code)), code);
    EXPECT_STREQ(ParameterDataTypeText(6), "BCD-String");
    EXPECT_STREQ(ValueFormatText(3), "dez");
    EXPECT_EQ(ParameterDataTypeFromText("boolean"), 0);
    EXPECT_EQ(ValueFormatFromText("HEX"), 0);
    EXPECT_STREQ(ParameterDataTypeText(8), "");
    EXPECT_STREQ(ValueFormatText(-1), "");
}

// A hand-written parameter; tests replace parts of it.
const std::string kParameter =
    "<parameter>\n"
    "<uid>7</uid><logical-name>L</logical-name><physical-name>P</physical-name>"
    "<description>D</description><help-link>H</help-link><data-type>UByte</data-type>\n"
    "<default-value format=\"hex\">01</default-value><lower-range format=\"hex\">00</lower-range>"
    "<upper-range format=\"hex\">FF</upper-range>\n"
    "<gui><enabled>1</enabled><checkbox/></gui>\n"
    "<access-id><family>3</family><memory>16</memory><block-number>0</block-number><byte-number>1</"
    "byte-number>"
    "<number-of-bytes>4</number-of-bytes><bit-number>0</bit-number><number-of-bits>0</number-of-bits></"
    "access-id>\n"
    "<user-level-filter>1</user-level-filter><profile-filter>all</profile-filter>\n"
    "</parameter>";

// Replaces only the first occurrence and works on a copy, so kParameter stays unchanged. If from
// is not found, the failed expectation prints it, and then replace throws std::out_of_range, which
// also ends the test.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST_F(Parameters, HandWrittenParameter) {
    GuiControlDescription gui;
    ParameterDescription p;
    p.gui = &gui;
    ASSERT_EQ(Read(kParameter, p), 0);
    EXPECT_EQ(p.uid, 7);
    EXPECT_EQ(p.dataType, kParamDataUByte);
    // Built from the seven access-id elements in document order, each padded to two digits: 3
    // gives "03", 16 stays "16", 4 gives "04".
    EXPECT_EQ(p.accessId, "03 16 00 01 04 00 00");
    EXPECT_EQ(p.defaultValue, "01");
    EXPECT_EQ(p.defaultValueFormat, kValueFormatHex);
    EXPECT_EQ(p.userLevelFilter, 1);
    EXPECT_EQ(p.profileFilter, "all");
    EXPECT_EQ(gui.enabled, 1);
    EXPECT_EQ(gui.controlType, kGuiCheckbox);
}

// One edit of kParameter: the first occurrence of from becomes to, then the text is read and the
// code compared with expected.
struct ParameterCase {
    const char* what;
    std::string from;
    std::string to;
    int expected;
    // May be null, then only the code is compared. It also runs after an expected failure; the
    // last table entry uses this to check that a dependency rule with a missing element is not
    // left in the list.
    std::function<void(const ParameterDescription&)> check;
};
// GoogleTest finds this through the namespace of ParameterCase, so it must stay beside the type.
// Failures then show the case's text instead of raw bytes.
void PrintTo(const ParameterCase& c, std::ostream* os) {
    *os << c.what;
}

class ParameterElements : public Parameters, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ParameterElements, Read) {
    const ParameterCase& c = GetParam();
    GuiControlDescription gui;
    ParameterDescription p;
    p.gui = &gui;
    // Non-fatal, so the check below still runs when the code is wrong.
    EXPECT_EQ(Read(Replace(kParameter, c.from, c.to), p), c.expected) << c.what;
    if (c.check) c.check(p);
}

using P = const ParameterDescription&;
// In these cases -203 stands for a required element that is missing or out of order, -107 for text
// that is too long and -206 for a missing format attribute. Position matters for some elements:
// hard-reset is picked up after upper-range but passed over without an error before it. Tolerated
// input gives 0 and leaves a default, such as format 0 when format is not the first attribute. The
// cases have no name generator, so they are numbered by position and an insertion renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterElements,
    ::testing::Values(
        ParameterCase{"default-value without format", "<default-value format=\"hex\">",
                      "<default-value id=\"x\">", -206, nullptr},
        ParameterCase{"format not the first attribute", "<default-value format=\"hex\">",
                      "<default-value id=\"x\" format=\"hex\">", 0,
                      [](P p) { EXPECT_EQ(p.defaultValueFormat, 0); }},
        ParameterCase{"lsb-first at the end", "<profile-filter>", "<lsb-first>1</lsb-first><profile-filter>",
                      0, [](P p) { EXPECT_EQ(p.lsbFirst, 1); }},
        ParameterCase{"hard-reset after upper-range", "<gui>", "<hard-reset>1</hard-reset><gui>", 0,
                      [](P p) { EXPECT_EQ(p.hardReset, 1); }},
        ParameterCase{"hard-reset before upper-range", "<upper-range",
                      "<hard-reset>1</hard-reset><upper-range", 0, [](P p) { EXPECT_EQ(p.hardReset, 0); }},
        ParameterCase{"empty user-level-filter", "<user-level-filter>1</user-level-filter>",
                      "<user-level-filter/>", 0, [](P p) { EXPECT_EQ(p.userLevelFilter, 2); }},
        ParameterCase{"user-level-filter of two characters", "<user-level-filter>1<",
                      "<user-level-filter>12<", -107, nullptr},
        ParameterCase{"missing description", "<description>D</description>", "", -203, nullptr},
        ParameterCase{"description before physical-name",
                      "<physical-name>P</physical-name><description>D</description>",
                      "<description>D</description><physical-name>P</physical-name>", -203, nullptr},
        ParameterCase{"missing access-id part", "<bit-number>0</bit-number>", "", -203, nullptr},
        ParameterCase{"access-id part of four characters", "<memory>16<", "<memory>1600<", -107, nullptr},
        ParameterCase{"uid of eleven characters", "<uid>7<", "<uid>12345678901<", -107, nullptr},
        ParameterCase{"unknown data type", ">UByte<", ">Byte<", 0, [](P p) { EXPECT_EQ(p.dataType, 0); }},
        ParameterCase{"flag of two characters", "<gui>", "<detection>10</detection><gui>", -107, nullptr},
        ParameterCase{"value of 101 characters", ">01</default-value>",
                      ">" + std::string(101, '0') + "</default-value>", -107, nullptr},
        ParameterCase{"long supplement text is ignored", "<description>",
                      "<supplement-text>" + std::string(1025, 's') + "</supplement-text><description>", 0,
                      [](P p) { EXPECT_EQ(p.supplementText, ""); }},
        ParameterCase{"gui without control", "<checkbox/>", "<is-password>1</is-password>", 0,
                      [](P p) {
                          // A gui element without a control is accepted, and is-password is still
                          // read.
                          EXPECT_EQ(p.gui->controlType, 0);
                          EXPECT_EQ(p.gui->isPassword, 1);
                      }},
        ParameterCase{"gui without enabled", "<enabled>1</enabled>", "", -203, nullptr},
        ParameterCase{"missing gui", "<gui><enabled>1</enabled><checkbox/></gui>", "", -203, nullptr},
        ParameterCase{"edit field with a long mask and min-chars", "<checkbox/>",
                      "<hex-string-edit><min-chars>123</min-chars><max-chars>8</max-chars><mask>" +
                          std::string(101, 'H') + "</mask><literal>-</literal></hex-string-edit>",
                      0,
                      [](P p) {
                          EXPECT_EQ(p.gui->controlType, kGuiHexStringEdit);
                          EXPECT_EQ(p.gui->minChars, 0);  // longer than 2 characters: not taken
                          EXPECT_EQ(p.gui->maxChars, 8);
                          // A mask of 101 characters is dropped without an error, while a default
                          // value of that length fails with -107.
                          EXPECT_EQ(p.gui->mask, "");
                          EXPECT_EQ(p.gui->literal, "-");
                      }},
        ParameterCase{"edit field without literal", "<checkbox/>",
                      "<num-string-edit><min-chars>1</min-chars><max-chars>8</max-chars><mask>9</mask>"
                      "</num-string-edit>",
                      -203, nullptr},
        ParameterCase{
            "combobox value without format", "<checkbox/>",
            "<combobox><value-list><item><label>a</label><value>1</value></item></value-list></combobox>",
            -206, nullptr},
        ParameterCase{
            "control found by the fixed search order", "<checkbox/>",
            "<string-edit><min-chars>1</min-chars><max-chars>2</max-chars></string-edit><checkbox/>", 0,
            [](P p) { EXPECT_EQ(p.gui->controlType, kGuiCheckbox); }},
        ParameterCase{
            "dependency children in any order", "<checkbox/>",
            "<checkbox/><dependency-list><expression>E</expression><dependency>"
            "<comparison-value>CV</comparison-value><rule-number>3</rule-number><filter-op>2</filter-op>"
            "<logical-name>LN</logical-name><filter-mask>FM</filter-mask><comparison-op>4</comparison-op>"
            "</dependency></dependency-list>",
            0,
            [](P p) {
                // Fatal, since the first rule is dereferenced next. It is allowed here because the
                // lambda returns void.
                ASSERT_EQ(p.gui->dependencyRules.size(), 1u);
                const DependencyRule& r = *p.gui->dependencyRules[0];
                EXPECT_EQ(r.ruleNumber, 3);
                EXPECT_EQ(r.logicalName, "LN");
                EXPECT_EQ(r.filterOp, 2);
                EXPECT_EQ(r.filterMask, "FM");
                EXPECT_EQ(r.comparisonOp, 4);
                EXPECT_EQ(r.comparisonValue, "CV");
                EXPECT_EQ(p.gui->dependencyExpression, "E");
            }},
        ParameterCase{"dependency without comparison-op", "<checkbox/>",
                      "<checkbox/><dependency-list><dependency><rule-number>1</rule-number>"
                      "<logical-name>L</logical-name><filter-op>1</filter-op><filter-mask>F</filter-mask>"
                      "<comparison-value>V</comparison-value></dependency></dependency-list>",
                      -203, [](P p) { EXPECT_TRUE(p.gui->dependencyRules.empty()); }}));

// Breaks one field at a time and repairs it before the next step, so each code belongs to a single
// cause. The limits match the reader's table: 1025 characters are too many for a name and 101 for
// a value.
TEST_F(Parameters, WriterRefusesWhatTheReaderWouldRefuse) {
    GuiControlDescription gui;
    ParameterDescription p = FullParameter(gui, kGuiCombobox);
    p.logicalName = std::string(1025, 'l');
    Write(p, -107);
    p.logicalName = "L";
    // Three parts instead of seven give -106; the next step has seven parts, but one of four
    // characters, and gives -107.
    p.accessId = "03 16 00";
    Write(p, -106);
    p.accessId = "03 1600 00 01 04 00 00";
    Write(p, -107);
    p.accessId = "03 16 00 01 04 00 00";
    gui.items[0]->value = std::string(101, 'v');
    Write(p, -107);
    // The overlong item value needs no repair, as the description no longer points to gui.
    p.gui = nullptr;
    Write(p, -121);
    GuiControlDescription readGui;
    ParameterDescription read;
    EXPECT_EQ(Read(kParameter, read), -121);  // no gui record to read into
}

TEST_F(Parameters, WrittenShape) {
    GuiControlDescription gui;
    ParameterDescription p = FullParameter(gui, kGuiCombobox);
    // Data type 9 and format 8 lie outside the known codes and user level 0 is replaced, so the
    // text shows what the writer does with each of them.
    p.dataType = 9;
    p.defaultValueFormat = 8;
    p.userLevelFilter = 0;
    const std::string text = XmlNarrow(Write(p));
    // Patterns that span several elements also fix their order and the line breaks between them.
    EXPECT_NE(text.find("<uid>4711</uid>\n<logical-name>OperatingMode.Mode</logical-name>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<data-type/>\n"), std::string::npos);
    // The attribute is written even when its text is empty; an element without it would be refused
    // on reading with -206.
    EXPECT_NE(text.find("<default-value format=\"\">00</default-value>"), std::string::npos);
    EXPECT_NE(
        text.find(
            "<description>Operating mode of the reader: Host &amp; Buffered &lt;default&gt;</description>"),
        std::string::npos);
    // Item 1 of the combobox: label, then value with its format, then the filter that only this
    // item has.
    EXPECT_NE(text.find("<item>\n<label>Option 1</label>\n<value format=\"hex\">1</value>\n<filter>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<post-edit-expression>value &gt; 0</post-edit-expression>\n<dependency-list>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<access-id>\n<family>3</family>\n<memory>3</memory>\n"), std::string::npos);
    EXPECT_NE(text.find("<user-level-filter>2</user-level-filter>"), std::string::npos);
}

}  // namespace
