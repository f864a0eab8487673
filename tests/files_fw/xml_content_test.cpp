// The text of a firmware file read as XML reads it (files/xml_content.h): references are the
// characters they stand for, comments and processing instructions are no text, CDATA is, tags
// match and there is one root; what is no XML is refused with its code.
#include "files/xml_content.h"

#include <gtest/gtest.h>

#include <string>

#include "library/base/errors.h"
#include "library/base/xml_document.h"

namespace {

// The elements NormalizeXmlText is told hold a value, here v alone. The list decides two things in
// these tests: an element inside v is refused with -223 while the same nesting inside x passes,
// and a line feed that begins the text of v is replaced by kXmlValueLineFeed while the one after
// <w> stays.
constexpr std::string_view kValueElements[] = {"v"};

// One input with its expected result. A row with a code other than 0 leaves out empty, because the
// loop then compares the text with its own earlier state instead.
struct Case {
    // Goes into SCOPED_TRACE, so a failure in the shared loop names its row.
    const char* what;
    // Bytes as a file would hold them, UTF-8 beyond ASCII. It is a std::string because some rows
    // are put together at run time, such as the reference with 40 leading zeros.
    std::string in;
    // The exact return value, so a row also fixes which refusal wins. In the table -215 goes with
    // bad references, -214 with a second root, -217 with a repeated attribute, -218 with badly
    // written attributes, -219 with the declaration, -220 with encodings, -222 with depth, -223
    // with an element inside a value, and -204 with the other markup errors. Text after the root
    // is -204, for example, but another element there is -214.
    int code;
    std::string out;  // the form the XML layer reads (code 0)
};

TEST(XmlContent, TextIsReadAsXmlReadsItOrRefused) {
    // The declaration and the comment vanish but the line feed behind each stays, which is why the
    // plain document is expected to begin with two line feeds.
    const std::string decl = "<?xml version=\"1.0\"?>\n<!-- head -->\n";
    // 300 elements nested in one another. Each start tag has its end tag and there is one root, so
    // depth is the only thing left to refuse, with -222.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<e>";
    for (int i = 0; i < 300; ++i) deep += "</e>";
    // The accepted rows show that a reference is decoded once and that its result cannot become
    // markup: &#60;b&#62; gives &lt;b&gt;, and &#38;amp; gives &amp;amp;. In an attribute a
    // written tab, line feed or CR LF pair becomes one blank, while &#10; stays a line feed. Some
    // literals are split on purpose: \x97 followed directly by b would be read as one longer
    // escape, and two question marks before > could be taken for a trigraph.
    const Case cases[] = {
        // What the layer reads as it stands.
        {"plain document", decl + "<a>\n<b>1</b>\n</a>\n", 0, "\n\n<a>\n<b>1</b>\n</a>\n"},
        {"a byte-order mark", "\xEF\xBB\xBF<a/>", 0, "<a/>"},
        {"the five entities stay for the layer", "<a>&lt;&amp;&gt;&quot;&apos;</a>", 0,
         "<a>&lt;&amp;&gt;&quot;&apos;</a>"},
        // References.
        {"decimal character reference", "<v>&#48;2.02</v>", 0, "<v>02.02</v>"},
        {"hexadecimal character reference", "<v>&#x30;&#X31;</v>", -215, ""},
        {"hexadecimal, small x", "<v>&#x30;&#x4A;&#x4a;</v>", 0, "<v>0JJ</v>"},
        {"leading zeros", "<v>&#0000065;</v>", 0, "<v>A</v>"},
        {"a reference to < stays an entity", "<v>&#60;b&#62;</v>", 0, "<v>&lt;b&gt;</v>"},
        {"a reference to & stays an entity", "<v>&#38;amp;</v>", 0, "<v>&amp;amp;</v>"},
        {"quotes are text in a value", "<v>&#34;&#39;</v>", 0, "<v>\"'</v>"},
        {"quotes are entities in an attribute", "<v a=\"&#34;x&#39;\"/>", 0, "<v a=\"&quot;x&apos;\"/>"},
        {"a reference in an attribute", "<p no=\"&#49;\">x</p>", 0, "<p no=\"1\">x</p>"},
        {"a character beyond ASCII as UTF-8", "<v>&#233;&#x20AC;</v>", 0, "<v>\xC3\xA9\xE2\x82\xAC</v>"},
        {"a tab", "<v>a&#9;b</v>", 0, "<v>a\tb</v>"},
        {"an unknown entity", "<v>&nbsp;</v>", -215, ""},
        {"a bare ampersand", "<v>a & b</v>", -215, ""},
        {"an ampersand at the end", "<v>a&</v>", -215, ""},
        {"no semicolon", "<v>&#48</v>", -215, ""},
        {"an empty reference", "<v>&#;</v>", -215, ""},
        {"a reference to a zero byte", "<v>&#0;</v>", -215, ""},
        {"a reference to a control character", "<v>&#1;</v>", -215, ""},
        {"a reference to a line feed", "<v>0&#10;2</v>", 0, "<v>0\n2</v>"},
        {"a reference to a carriage return", "<v>02&#xD;</v>", 0, "<v>02\r</v>"},
        {"a reference beyond Unicode", "<v>&#x110000;</v>", -215, ""},
        {"a surrogate", "<v>&#xD800;</v>", -215, ""},
        {"a reference too long", "<v>&#" + std::string(40, '0') + "65;</v>", -215, ""},
        {"a bad reference in an attribute", "<v a=\"&x;\"/>", -215, ""},
        {"a reference outside the root", "&#48;<a/>", -204, ""},
        // Markup inside text.
        {"a comment inside a value", "<v>02<!-- a -->.02.00</v>", 0, "<v>02.02.00</v>"},
        {"a comment holding a tag", "<v>0<!-- <w>1</w> -->2</v>", 0, "<v>02</v>"},
        {"a processing instruction inside a value", "<v>02<?pi x?>.02</v>", 0, "<v>02.02</v>"},
        {"a CDATA section inside a value", "<v>02<![CDATA[.0<&>]]>2</v>", 0, "<v>02.0&lt;&amp;&gt;2</v>"},
        {"]]> in text", "<v>a]]>b</v>", -204, ""},
        // End tags.
        {"blanks before the end tag's >", "<a><b>1</b \t>\n</a\n>", 0, "<a><b>1</b>\n</a>"},
        {"an end tag in upper case", "<controller>1</CONTROLLER>", -204, ""},
        {"an end tag with a prefix", "<controller>1</x:controller>", -204, ""},
        {"an end tag with an attribute", "<a>1</a x>", -204, ""},
        {"an end tag with a slash", "<a>1</a/>", -204, ""},
        {"end tags crossed", "<a><b>1</a></b>", -204, ""},
        {"an end tag without its start", "<a>1</a></b>", -204, ""},
        {"an element left open", "<a><b>1</b>", -204, ""},
        {"a long name closed by another long name",
         "<" + std::string(80, 'n') + "x>1</" + std::string(80, 'n') + "y>", -204, ""},
        // The root.
        {"a second root element", "<a>1</a>\n<a>2</a>\n", -214, ""},
        {"a second root after an empty root", "<a/><b/>", -214, ""},
        {"text after the root", "<a>1</a>\ntail", -204, ""},
        {"text before the root", "head<a>1</a>", -204, ""},
        {"a comment after the root", "<a>1</a>\n<!-- end -->\n", 0, "<a>1</a>\n\n"},
        {"CDATA outside the root", "<a/><![CDATA[x]]>", -204, ""},
        // Markup these files never hold.
        {"a < that opens nothing", "<a>1 < 2</a>", -204, ""},
        {"a tag left unfinished", "<a><b <c>1</c></a>", -204, ""},
        {"a declaration inside the root", "<a><!ELEMENT a ANY></a>", -204, ""},
        {"an unfinished comment", "<a>1</a><!-- open", -204, ""},
        {"nested deeper than any file", deep, -222, ""},
        {"a > in text", "<v>a/>b</v>", 0, "<v>a/&gt;b</v>"},
        // Attributes: written in the one form the layer reads.
        {"single quotes", "<v a='1' b=\"2\"/>", 0, "<v a=\"1\" b=\"2\"/>"},
        {"a > in a value", "<v a=\">\" b='/>'>x</v>", 0, "<v a=\"&gt;\" b=\"/&gt;\">x</v>"},
        {"quotes of the other kind in a value", "<v a='\"' b=\"'\"/>", 0, "<v a=\"&quot;\" b=\"&apos;\"/>"},
        {"blanks around = and between", "<v\ta = '1'\n b=\"x\"\t/>", 0, "<v a=\"1\" b=\"x\"/>"},
        {"blanks in a value are blanks", "<v a=\"1\t2\n3\r\n4\"/>", 0, "<v a=\"1 2 3 4\"/>"},
        {"a referenced line feed in a value stays", "<v a=\"1&#10;2\"/>", 0, "<v a=\"1\n2\"/>"},
        {"a blank before > in a start tag", "<v a=\"1\" >x</v >", 0, "<v a=\"1\">x</v>"},
        {"an attribute given twice", "<v a=\"1\" a='2'/>", -217, ""},
        {"an attribute given twice, apart", "<v a=\"1\" b=\"2\" a=\"1\">x</v>", -217, ""},
        {"a value without quotes", "<v a=1/>", -218, ""},
        {"no =", "<v a \"1\"/>", -218, ""},
        {"no name", "<v =\"1\"/>", -218, ""},
        {"a < in a value", "<v a=\"<\"/>", -218, ""},
        {"a quote left open", "<v a=\"1>x</v>", -218, ""},
        {"a quote left open to the end", "<v a='1>", -218, ""},
        {"no blank between attributes", "<v a=\"1\"b=\"2\"/>", -218, ""},
        {"a quote in an element's name", "<v\"a=\"1\"/>", -204, ""},
        {"a slash away from >", "<v/ ></v>", -204, ""},
        {"quotes in an end tag", "<v>1</v a=\">\">", -204, ""},
        // The declaration.
        {"a declaration in single quotes", "<?xml version='1.0' encoding='UTF-8' standalone='no'?>\n<a/>", 0,
         "\n<a/>"},
        {"a declaration without encoding", "<?xml version=\"1.1\" ?><a/>", 0, "<a/>"},
        {"a byte-order mark before the declaration",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", 0, "<a/>"},
        {"another instruction named xml-...", "<?xml-stylesheet href=\"s\"?><a/>", 0, "<a/>"},
        {"a line before the declaration", "\n<?xml version=\"1.0\"?><a/>", -219, ""},
        {"a comment before the declaration", "<!-- c --><?xml version=\"1.0\"?><a/>", -219, ""},
        {"a second declaration", "<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?><a/>", -219, ""},
        {"a declaration inside the root", "<a><?xml version=\"1.0\"?></a>", -219, ""},
        {"a declaration in upper case", "<?XML version=\"1.0\"?><a/>", -219, ""},
        {"a declaration without version", "<?xml encoding=\"utf-8\"?><a/>", -219, ""},
        {"a declaration in another order", "<?xml encoding=\"utf-8\" version=\"1.0\"?><a/>", -219, ""},
        {"a declaration of version 2.0", "<?xml version=\"2.0\"?><a/>", -219, ""},
        {"standalone neither yes nor no", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", -219, ""},
        {"no blank between declaration parts", "<?xml version=\"1.0\"encoding=\"utf-8\"?><a/>", -219, ""},
        {"an encoding that is no name", "<?xml version=\"1.0\" encoding=\"utf 8\"?><a/>", -219, ""},
        {"UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", -220, ""},
        {"EBCDIC", "<?xml version=\"1.0\" encoding='EBCDIC-CP-US'?><a/>", -220, ""},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", -220, ""},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"x-bogus\"?><a/>", -220, ""},
        // Comments, processing instructions and names as XML writes them, or refused.
        {"a comment holding --", "<v>1<!-- a -- b -->2</v>", -204, ""},
        {"a comment ending --->", "<v>1<!-- a --->2</v>", -204, ""},
        {"a comment holding -- before the root", "<!-- a -- b --><a/>", -204, ""},
        {"a comment holding -- after the root", "<a/><!-- a -- b -->", -204, ""},
        {"a comment of single dashes", "<v>1<!-- - a - -->2</v>", 0, "<v>12</v>"},
        {"an instruction without a target", "<v>1<? x?>2</v>", -204, ""},
        {"an instruction of nothing",
         "<v>1<?"
         "?>2</v>",
         -204, ""},
        {"an instruction whose target begins with a digit", "<v>1<?1x y?>2</v>", -204, ""},
        {"an instruction whose target runs into ?", "<v>1<?a?b?>2</v>", -204, ""},
        {"an instruction whose target is no name beyond ASCII", "<v>1<?a\xC3\x97 y?>2</v>", -204, ""},
        {"an instruction whose target is a name beyond ASCII", "<v>1<?\xC3\xA9t\xC3\xA9 y?>2</v>", 0,
         "<v>12</v>"},
        {"an element name beginning with a digit", "<a><1b>x</1b></a>", -204, ""},
        {"an element name beginning with a dash", "<a><-b>x</-b></a>", -204, ""},
        {"an element name beginning with a point", "<.a>x</.a>", -204, ""},
        {"an element name holding $", "<a><b$c/></a>", -204, ""},
        {"an element name holding !", "<a!b>x</a!b>", -204, ""},
        {"an element name holding a multiplication sign",
         "<a\xC3\x97"
         "b/>",
         -204, ""},
        {"an element name of digits after its first", "<a1-b.c_d:e\xC2\xB7>x</a1-b.c_d:e\xC2\xB7>", 0,
         "<a1-b.c_d:e\xC2\xB7>x</a1-b.c_d:e\xC2\xB7>"},
        {"an element name beyond ASCII",
         "<\xC3\xA9l\xC3\xA9"
         "ment/>",
         0,
         "<\xC3\xA9l\xC3\xA9"
         "ment/>"},
        {"an attribute name beginning with a digit", "<v 1a=\"x\"/>", -218, ""},
        {"an attribute name holding $", "<v a$=\"x\"/>", -218, ""},
        // Elements inside a value: "v" holds a value, "w" elements.
        {"an element after a value's text", "<w><v>1<b/></v></w>", -223, ""},
        {"an element as a value's text", "<w><v><b>1</b></v></w>", -223, ""},
        {"an element in an element of no value", "<w><b/><x><b>1</b></x></w>", 0,
         "<w><b/><x><b>1</b></x></w>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring text = XmlWiden(c.in);
        // NormalizeXmlText rewrites its argument in place, so the input has to be copied before
        // the call for the refusal check below.
        const std::wstring before = text;
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The branch
        // below follows the expected code, not the returned one.
        EXPECT_EQ(NormalizeXmlText(text, kValueElements), c.code);
        if (c.code == 0) {
            // Narrowed back to bytes, the form the expected strings are written in.
            EXPECT_EQ(XmlNarrow(text), c.out);
        } else {
            // A refusal must leave no partial rewrite, even when the error comes late: in
            // "<a>1</a></b>" everything before the last tag is acceptable.
            EXPECT_EQ(text, before) << "left as it was";
        }
    }
}

// A line feed that begins a value, however written, reaches the layer as the stand-in it does
// not take for the mark of an element holding elements; an element that holds elements keeps
// its line feed.
TEST(XmlContent, ALineFeedThatBeginsAValueIsKept) {
    // A string of one character, so that it can be joined to the wide literals below; adding a
    // bare character to a literal would move the pointer instead.
    const std::wstring lf(1, kXmlValueLineFeed);
    struct LineCase {
        const char* what;
        std::string in;
        std::wstring out;
    };
    // What counts is the first character of the resulting value, not of the source: behind a
    // comment the line feed is still first once the comment is gone. Each row also has line feeds
    // directly inside w, which must come out unchanged, and the last row shows that a line feed
    // further into a value, as in 1\n2, is not replaced.
    const LineCase cases[] = {
        {"written", "<w>\n<v>\n1</v>\n</w>", L"<w>\n<v>" + lf + L"1</v>\n</w>"},
        {"as a reference", "<w>\n<v>&#10;1</v>\n</w>", L"<w>\n<v>" + lf + L"1</v>\n</w>"},
        {"in CDATA", "<w>\n<v><![CDATA[\n1]]></v>\n</w>", L"<w>\n<v>" + lf + L"1</v>\n</w>"},
        {"behind a comment", "<w>\n<v><!-- c -->\n1</v>\n</w>", L"<w>\n<v>" + lf + L"1</v>\n</w>"},
        {"a value of a line feed alone", "<w>\n<v>\n</v>\n</w>", L"<w>\n<v>" + lf + L"</v>\n</w>"},
        {"inside a value", "<w>\n<v>1\n2</v>\n</w>", L"<w>\n<v>1\n2</v>\n</w>"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring text = XmlWiden(c.in);
        // ASSERT, because a refused text is left as it was and comparing it would only add a
        // second, misleading failure.
        ASSERT_EQ(NormalizeXmlText(text, kValueElements), 0);
        EXPECT_EQ(text, c.out);
    }
}

// A reference split between two pieces of a file is incomplete, not wrong, until its end.
TEST(XmlContent, AReferenceIsReadWholeOrKnownIncomplete) {
    // One result object serves all the calls; its fields are checked only after a Complete read.
    XmlReference r;
    // No semicolon yet, but more digits and a semicolon could still make this a valid reference,
    // such as &#48;.
    EXPECT_EQ(ReadXmlReference(std::string_view("&#4"), r), XmlReference::Read::Incomplete);
    // The same for a name: &am can still grow into &amp;.
    EXPECT_EQ(ReadXmlReference(std::string_view("&am"), r), XmlReference::Read::Incomplete);
    // The x behind the semicolon shows that reading stops at the end of the reference and does not
    // need the input to end there.
    EXPECT_EQ(ReadXmlReference(std::string_view("&#48;x"), r), XmlReference::Read::Complete);
    EXPECT_EQ(r.character, 48u);
    // The length counts from the ampersand through the semicolon: & # 4 8 ; is five, without the
    // x.
    EXPECT_EQ(r.length, 5u);
    // False for a numeric reference and true for &quot; below, although both yield a character.
    EXPECT_FALSE(r.predefined);
    EXPECT_EQ(ReadXmlReference(std::string_view("&quot;"), r), XmlReference::Read::Complete);
    EXPECT_TRUE(r.predefined);
    EXPECT_EQ(r.character, static_cast<uint32_t>('"'));
    // An x among decimal digits cannot be mended by further input, so this is Invalid and not
    // Incomplete.
    EXPECT_EQ(ReadXmlReference(std::string_view("&#4x;"), r), XmlReference::Read::Invalid);
    // There is no semicolon here either, yet the answer is Invalid: the length of a reference is
    // bounded, so a reader collecting pieces does not wait forever for an end. The table above has
    // the numeric counterpart, refused with -215 for its 40 zeros.
    EXPECT_EQ(ReadXmlReference(std::string_view("&" + std::string(40, 'a')), r), XmlReference::Read::Invalid);
}

}  // namespace
