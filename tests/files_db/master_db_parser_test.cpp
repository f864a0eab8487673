// The master-database parser framework: the TinyXML walker's level-by-level finds, the way
// it reads texts and attributes, and its documents.
#include <gtest/gtest.h>

#include "db_fixture.h"

namespace {

// Works on documents parsed from memory, so neither files nor checksums play a part except in the
// Documents test.
class Walker : public ::testing::Test {
  protected:
    int Parse(const std::string& text) { return db.Reader().SetDocumentText(XmlWiden(text)); }
    // The value of the element found, or "<none>" with the code in db.lastError.
    std::string Find(const wchar_t* name, unsigned level, bool next) {
        // The value is copied out before the item goes to AddChild with no parent; the item is not
        // touched after that.
        ZVDM_XmlItem* item = db.FindNestedItem(name, level, next);
        if (item == nullptr) return "<none>";
        std::string value = XmlNarrow(item->value);
        EXPECT_EQ(db.AddChild(nullptr, item), 0);
        return value;
    }

    TempDir dir;
    ZVRD_XmlParser_ReaderMasterDatabase db;
};

TEST_F(Walker, NextContinuesAfterTheLastFindOfTheLevelAndAFailedFindDoesNotMove) {
    ASSERT_EQ(Parse("<r><a>1</a><b>early</b><a>2</a><b>late</b></r>"), 0);
    // Level 1 can be searched right after loading, without a find of the root first.
    EXPECT_EQ(Find(L"a", 1, true), "1");
    EXPECT_EQ(Find(L"a", 1, true), "2");
    EXPECT_EQ(Find(L"a", 1, true), "<none>");
    EXPECT_EQ(db.lastError, -203);
    // The failed third find left the walk at the second "a", so the "b" before it is passed over
    // and "late" is found.
    EXPECT_EQ(Find(L"b", 1, true), "late");
    EXPECT_EQ(Find(L"b", 1, false), "early");  // without next: the first child of that name
}

TEST_F(Walker, ClimbsBackToALevelAndContinuesThere) {
    ASSERT_EQ(Parse("<r><p>1<q><s>deep</s></q></p><x>before</x><p>2</p><x>after</x></r>"), 0);
    EXPECT_EQ(Find(L"r", 0, false), "");
    EXPECT_EQ(Find(L"p", 1, true), "1");
    EXPECT_EQ(Find(L"x", 1, true), "before");
    EXPECT_EQ(Find(L"p", 1, true), "2");
    EXPECT_EQ(Find(L"x", 1, true), "after");

    // Parsing again restarts the walk. This time it goes down to level 3 first, so that the climb
    // back to level 1 starts from a deeper element.
    ASSERT_EQ(Parse("<r><p>1<q><s>deep</s></q></p><x>before</x><p>2</p><x>after</x></r>"), 0);
    EXPECT_EQ(Find(L"p", 1, true), "1");
    EXPECT_EQ(Find(L"q", 2, true), "");
    EXPECT_EQ(Find(L"s", 3, true), "deep");
    EXPECT_EQ(Find(L"x", 1, true), "before");  // after the element last found at level 1
    EXPECT_EQ(Find(L"p", 1, true), "2");
}

TEST_F(Walker, DeepFindsNeedAParent) {
    ASSERT_EQ(Parse("<r><a><b><c>1</c></b></a></r>"), 0);
    // Level 3 needs an element found at level 2 to search in, and nothing has been found yet.
    EXPECT_EQ(Find(L"c", 3, true), "<none>");
    EXPECT_EQ(db.lastError, -203);
    EXPECT_EQ(Find(L"a", 1, true), "");
    EXPECT_EQ(Find(L"b", 2, true), "");
    EXPECT_EQ(Find(L"c", 3, true), "1");
    EXPECT_EQ(Find(L"r", 0, false), "<none>") << "level 0 only right after the document was loaded";
    // Levels count from 0, so this one is the first outside the table; it gives -104 and not the
    // "not found" code -203.
    EXPECT_EQ(Find(L"c", kTinyReaderLevels, true), "<none>");
    EXPECT_EQ(db.lastError, -104);
    EXPECT_EQ(Find(std::wstring(kTinyReaderNameMax + 1, L'a').c_str(), 1, true), "<none>");
    EXPECT_EQ(db.lastError, -107);
}

TEST_F(Walker, RootLevel) {
    ASSERT_EQ(Parse("<Ulvo><a>1</a></Ulvo>"), 0);
    // A root name that does not match does not use up the level-0 find: the right name still works
    // next.
    EXPECT_EQ(Find(L"Zorv", 0, false), "<none>");
    EXPECT_EQ(Find(L"Ulvo", 0, false), "");
    EXPECT_EQ(Find(L"a", 1, false), "1");
    // Only the first word of a name counts.
    ASSERT_EQ(Parse("<Ulvo><a>1</a></Ulvo>"), 0);
    EXPECT_EQ(Find(L"a trailing words", 1, false), "1");
}

TEST_F(Walker, TextsAreReadWithWhiteSpaceCondensed) {
    ASSERT_EQ(Parse("<r><t>  a \n\t  b  </t><u attr=\"  x   y \"/><v>\n  </v><w>(null)</w>"
                    "<e>&lt;&amp;&gt;&quot;&apos;</e><h>\xE4\xFC</h></r>"),
              0);
    EXPECT_EQ(Find(L"t", 1, true), "a b");
    ZVDM_XmlItem* u = db.FindNestedItem(L"u", 1, true);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->attributes.size(), 1u);
    EXPECT_EQ(u->attributes[0].value, L"  x   y ");  // attribute values stay as they stand
    db.AddChild(nullptr, u);
    // White space alone condenses to an empty value.
    EXPECT_EQ(Find(L"v", 1, true), "");
    EXPECT_EQ(Find(L"w", 1, true), "");  // the classic reader's text of a missing value
    EXPECT_EQ(Find(L"e", 1, true), "<&>\"'");
    EXPECT_EQ(Find(L"h", 1, true), "\xE4\xFC");
}

TEST_F(Walker, ANodeOfAnotherKindWithTheNameStopsTheSearch) {
    // Nodes match by their value: the text "x" comes before the element x and is no element.
    ASSERT_EQ(Parse("<r><a>x<x>in</x></a></r>"), 0);
    EXPECT_EQ(Find(L"a", 1, true), "x");
    EXPECT_EQ(Find(L"x", 2, true), "<none>");
    EXPECT_EQ(db.lastError, -203);
}

TEST_F(Walker, Attributes) {
    // 255 characters are the longest attribute value that GetAttribute hands out; the third
    // attribute has 256 and gives -107, although the find itself succeeded.
    const std::string v255(255, 'v');
    ASSERT_EQ(Parse("<r><a one=\"1\" two=\"" + v255 + "\" three=\"" + v255 + "w\"/></r>"), 0);
    ZVDM_XmlItem* a = db.FindNestedItem(L"a", 1, true);
    ASSERT_NE(a, nullptr);
    std::string name, value;
    EXPECT_EQ(db.GetAttribute(a, 0, name, value), 0);
    EXPECT_EQ(name, "one");
    EXPECT_EQ(value, "1");
    EXPECT_EQ(db.GetAttribute(a, 1, name, value), 0);
    EXPECT_EQ(value, v255);
    EXPECT_EQ(db.GetAttribute(a, 2, name, value), -107);
    EXPECT_EQ(db.GetAttribute(a, 3, name, value), -206);
    EXPECT_EQ(db.GetAttribute(a, -1, name, value), -206);
    EXPECT_EQ(db.GetAttribute(nullptr, 0, name, value), -121);
    EXPECT_EQ(db.lastError, -121);
    db.AddChild(nullptr, a);

    ASSERT_EQ(Parse("<r><a one=\"1\"/><a format=\"hex\"/></r>"), 0);
    EXPECT_EQ(db.FindItemByAttributeName(L"a", L"format", 1, true), nullptr);  // the first "a" decides
    EXPECT_EQ(db.lastError, -206);
    // The failed attribute check, unlike a failed find, did move the walk to the first "a", so the
    // same call now continues to the second one.
    ZVDM_XmlItem* second = db.FindItemByAttributeName(L"a", L"format", 1, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(db.lastError, 0);
    db.AddChild(nullptr, second);
}

TEST_F(Walker, Documents) {
    // The mode is rejected at the open, so no document exists for the calls that follow.
    EXPECT_EQ(db.OpenFile(dir.File("x.xml"), "a"), -118);
    EXPECT_EQ(db.lastError, -118);
    EXPECT_EQ(db.FindNestedItem(L"Ulvo", 0, false), nullptr);
    EXPECT_EQ(db.lastError, -121);  // no document yet
    EXPECT_EQ(db.LoadDocument(""), -121);

    const std::string zorv = dir.Write("zorv.xml", "<?xml version=\"1.0\"?>\n<Zorv><a>1</a></Zorv>\n");
    ASSERT_EQ(db.OpenFile(zorv, "r"), 0);
    EXPECT_EQ(db.LoadDocument(""), -201);
    EXPECT_EQ(db.FindNestedItem(L"Zorv", 0, false), nullptr) << "the document is dropped";
    // The failed load dropped the document, so the file has to be opened again.
    ASSERT_EQ(db.OpenFile(zorv, "r"), 0);
    EXPECT_EQ(db.LoadDocument("Zorv"), 0);
    EXPECT_EQ(Find(L"Zorv", 0, false), "");
    EXPECT_EQ(Find(L"a", 1, true), "1");
    // Loading again replaces the document under the walk.
    EXPECT_EQ(db.LoadDocument("Zorv"), 0);
    EXPECT_EQ(Find(L"a", 1, true), "1");

    // Opening a missing file still returns 0; the failure shows up at LoadDocument, with the same
    // -132 as malformed text or a document without a root element.
    ASSERT_EQ(db.OpenFile(dir.File("missing.xml"), "r"), 0);
    EXPECT_EQ(db.LoadDocument(""), -132);
    ASSERT_EQ(db.OpenFile(dir.Write("bad.xml", "<Ulvo><a></Ulvo>"), "r"), 0);
    EXPECT_EQ(db.LoadDocument(""), -132);
    ASSERT_EQ(db.OpenFile(dir.Write("empty.xml", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n"), "r"), 0);
    EXPECT_EQ(db.LoadDocument(""), -132);

    // Text without any element gives -203 here, where loading a file without one gives -132.
    EXPECT_EQ(Parse("just text"), -203);
    EXPECT_EQ(db.Reader().SetDocumentText(L"<r>\x1E4</r>"), 0);  // cut to the low 8 bits
    EXPECT_EQ(Find(L"r", 0, false), "\xE4");
}

TEST_F(Walker, DeepDocumentsStayWithinTheLevelTable) {
    std::string text;
    // Two levels more than the table holds, so an element "n" does exist at the first level beyond
    // it and the failure below comes from the limit.
    for (unsigned i = 0; i < kTinyReaderLevels + 2; ++i) text += "<n>";
    text += "v";
    for (unsigned i = 0; i < kTinyReaderLevels + 2; ++i) text += "</n>";
    ASSERT_EQ(Parse(text), 0);
    EXPECT_EQ(Find(L"n", 0, false), "");
    // Each find descends one level below the last. The values are empty because the text "v"
    // belongs to the innermost element.
    for (unsigned level = 1; level < kTinyReaderLevels; ++level)
        ASSERT_EQ(Find(L"n", level, true), "") << level;
    EXPECT_EQ(Find(L"n", kTinyReaderLevels, true), "<none>");
    EXPECT_EQ(db.lastError, -104);
}

TEST(ValueConversions, ScanIntReadsLikePercentD) {
    struct Case {
        std::string text;
        size_t width;
        bool ok;
        int value;
        size_t end;
    };
    // The fields are text, width (0 for no limit), result, value and end position. The sign counts
    // towards the width: "-123" with width 2 reads "-1" and stops at 2. Numbers out of range are
    // clamped to the int limits, yet their digits are consumed to the end.
    const Case cases[] = {
        {"12", 0, true, 12, 2},
        {"  -7 x", 0, true, -7, 4},
        {"+5", 0, true, 5, 2},
        {"123", 2, true, 12, 2},
        {"-123", 2, true, -1, 2},
        {"x1", 0, false, 99, 0},
        {"-", 0, false, 99, 0},
        {"", 0, false, 99, 0},
        {"99999999999", 0, true, 2147483647, 11},
        {"-99999999999", 0, true, -2147483647 - 1, 12},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        // A preset that no successful case yields, so the failing cases can show that value and
        // position stay untouched, even after a lone "-".
        int value = 99;
        EXPECT_EQ(mdb::ScanInt(c.text, pos, value, c.width), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
}

TEST(ValueConversions, TextsThatSurviveCondensing) {
    EXPECT_TRUE(mdb::SurvivesCondensedText(""));
    EXPECT_TRUE(mdb::SurvivesCondensedText("RM-80 HF \xE4 & <x>"));
    // Condensing would trim or merge the white space in these, so they would not read back as
    // written; the control character is refused as well.
    for (const char* bad : {" a", "a ", "a  b", "a\tb", "a\nb", "a\rb", "\x01"})
        EXPECT_FALSE(mdb::SurvivesCondensedText(bad)) << bad;
}

}  // namespace
