// The tokenizer's stretch-at-a-time Scan against its character-at-a-time Step: whatever the
// text and however it is cut into pieces, Scan reports the same tags at the same places, with
// the same names, ends in the same state and finds the same comments and processing
// instructions malformed.
#include "files/xml_tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string kLongName(XmlTokenizer::kMaxName, 'n');
const std::string kNames[] = {"data", "data-length", "controller", kLongName, kLongName + "n"};

// What a reader of the tokenizer can see after a tag: where it ended, its kind and its name.
struct Event {
    size_t end;
    XmlTokenizer::Tag tag;
    int name;  // index into kNames, -1 for another name
    bool operator==(const Event&) const = default;
};

Event MakeEvent(const XmlTokenizer& t, size_t end, XmlTokenizer::Tag tag) {
    int name = -1;
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (t.NameIs(kNames[i])) name = static_cast<int>(i);
    return {end, tag, name};
}

struct Outcome {
    std::vector<Event> events;
    XmlTokenizer::State state;
    bool malformed = false;
    bool operator==(const Outcome&) const = default;
};

Outcome ByStep(std::string_view text) {
    XmlTokenizer t;
    Outcome out;
    for (size_t i = 0; i < text.size(); ++i) {
        const XmlTokenizer::Tag tag = t.Step(text[i]);
        if (tag != XmlTokenizer::Tag::None) out.events.push_back(MakeEvent(t, i + 1, tag));
    }
    out.state = t.state();
    out.malformed = t.Malformed();
    return out;
}

// Scan over the text cut at the given places.
Outcome ByScan(std::string_view text, const std::vector<size_t>& cuts) {
    XmlTokenizer t;
    Outcome out;
    size_t from = 0;
    for (size_t c = 0; c <= cuts.size(); ++c) {
        const size_t to = c < cuts.size() ? cuts[c] : text.size();
        const std::string_view piece = text.substr(from, to - from);
        for (size_t used = 0; used < piece.size();) {
            XmlTokenizer::Tag tag = XmlTokenizer::Tag::None;
            used += t.Scan(piece.substr(used), tag);
            if (tag != XmlTokenizer::Tag::None) out.events.push_back(MakeEvent(t, from + used, tag));
        }
        from = to;
    }
    out.state = t.state();
    out.malformed = t.Malformed();
    return out;
}

std::string Describe(const Outcome& o) {
    std::string s =
        "state " + std::to_string(static_cast<int>(o.state)) + (o.malformed ? " malformed:" : ":");
    for (const Event& e : o.events)
        s += " " + std::to_string(e.end) + "/" + std::to_string(static_cast<int>(e.tag)) + "/" +
             std::to_string(e.name);
    return s;
}

// Every cut of a short text into two and three pieces, and one piece per character.
void ExpectScanAsStep(const std::string& text) {
    const Outcome expected = ByStep(text);
    ASSERT_EQ(Describe(ByScan(text, {})), Describe(expected)) << "text: " << text;
    std::vector<size_t> each;
    for (size_t i = 1; i < text.size(); ++i) each.push_back(i);
    ASSERT_EQ(Describe(ByScan(text, each)), Describe(expected)) << "text: " << text << " (by characters)";
    for (size_t a = 1; a < text.size(); ++a) {
        ASSERT_EQ(Describe(ByScan(text, {a})), Describe(expected)) << "text: " << text << " cut at " << a;
        for (size_t b = a + 1; b < text.size() && text.size() <= 40; ++b)
            ASSERT_EQ(Describe(ByScan(text, {a, b})), Describe(expected))
                << "text: " << text << " cut at " << a << " and " << b;
    }
}

TEST(XmlTokenizer, ScanReadsMarkupAsStepDoes) {
    const std::string texts[] = {
        "<data>QUJD</data>",
        "<data-length>4</data-length>\n<data>QUJD</data>\r\n",
        "<data >x</data >",
        "<data\r\n>x</data\n>",
        "<data/><data x=\"1\"/><data x=\"a/b\">t</data>",
        "<data x='>'>",
        "<data x='>'>y</data>",
        "<data x=\">\" y='\"'/>",
        "<data x=\"a'>'b\">",
        "<a b=\"<c>\">",
        "<a b=\"unterminated>",
        "<data x=\"a/\">z<data y='/'/>",
        "</data x=\">\">",
        "<!-- <data> -- </data> --><data>",
        "<!---->x<!--->-->y<!-->-->",
        "<!-- a --- b ---->",
        "<!-- a -- b --><data>",
        "<!-- a ---><data>",
        "<!-- a - b - --><data>",
        "<?pi <data> ?><?"
        "?><?>?>",
        "<? x?><data>",
        "<?1x?><data>",
        "<?a?b?><data>",
        "<?a$b?><data>",
        "<?a-b.c:d_e\xC3\xA9 x?><data>",
        "<?a?><data>",
        "<![CDATA[ <data> ]] ]]]><data>",
        "<![CDAT<data>",
        "<![CDATA<data>",
        "<!DOCTYPE x [ <!ENTITY a 'b'> ]><data>",
        "<!x<data><!-x<data>",
        "< data><\tdata>< >a<>b",
        "<<data>><</data>",
        "<da<data>ta>",
        "</data/><data/ >",
        "<" + kLongName + ">x</" + kLongName + ">",
        "<" + kLongName + "n>x</" + kLongName + "n>",
        "<" + kLongName + "nn/>",
        "text only, no markup at all",
        "<",
        "<!",
        "<!-",
        "<![",
    };
    for (const std::string& text : texts) ExpectScanAsStep(text);
}

// A ">" inside a comment, a processing instruction or a CDATA section ends none of them: the tags
// written inside are text, and the element behind the markup is the one tag read, by Step and by
// Scan alike, whole or a character at a time.
TEST(XmlTokenizer, AGreaterThanInsideOpaqueMarkupEndsNothing) {
    const std::string texts[] = {
        "<!-- a > <data-length>9</data-length> --><data>",
        "<!-- a -> <data-length>9</data-length> - > --><data>",
        "<?note a > <data-length>9</data-length> ?><data>",
        "<![CDATA[ a ]> <data-length>9</data-length> ]] > ]]><data>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string expected =
            Describe(Outcome{{Event{text.size(), XmlTokenizer::Tag::Start, 0}}, XmlTokenizer::State::Text});
        EXPECT_EQ(Describe(ByStep(text)), expected);
        EXPECT_EQ(Describe(ByScan(text, {})), expected);
        std::vector<size_t> each;
        for (size_t i = 1; i < text.size(); ++i) each.push_back(i);
        EXPECT_EQ(Describe(ByScan(text, each)), expected);
    }
}

// An attribute's value is quoted text in which ">" ends nothing; "<" opens markup anew (no
// value holds it, so the tag is left unfinished), and quotes mean nothing in an end tag.
TEST(XmlTokenizer, AttributeValuesAreReadAsXmlReadsThem) {
    using Tag = XmlTokenizer::Tag;
    using State = XmlTokenizer::State;
    struct Case {
        std::string text;
        std::vector<Event> events;  // name: index into kNames, -1 another
        State state;
    };
    const Case cases[] = {
        {"<data x=\">\">", {{12, Tag::Start, 0}}, State::Text},
        {"<data x='>'/>", {{13, Tag::Empty, 0}}, State::Text},
        {"<data x='\"'>", {{12, Tag::Start, 0}}, State::Text},
        {"<data x=\"a'>'b\">", {{16, Tag::Start, 0}}, State::Text},
        {"<data x=\"/\">", {{12, Tag::Start, 0}}, State::Text},
        {"<data x=\"1\"/>", {{13, Tag::Empty, 0}}, State::Text},
        // The tokenizer only follows quotes; whether the tag is well written is its reader's.
        {"<data a=\"1\"b='2'>", {{17, Tag::Start, 0}}, State::Text},
        // "<" inside a value opens markup anew: here a tag named by the quote, no "data".
        {"<data x=\"<\">", {{12, Tag::Start, -1}}, State::Text},
        {"<data x=\">", {}, State::AttributeValue},
        {"<data x='>\">", {}, State::AttributeValue},
        {"</data x=\">\">", {{11, Tag::End, 0}}, State::Text},
        {"<!-- <data x=\">\"> -->", {}, State::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Describe(ByStep(c.text)), Describe(Outcome{c.events, c.state}));
        ExpectScanAsStep(c.text);
    }
}

// The comments and processing instructions XML refuses are told apart, the markup ending where it
// would otherwise (the element behind it is read); their well-formed neighbours are not.
TEST(XmlTokenizer, CommentsAndInstructionsXmlRefusesAreMalformed) {
    struct Case {
        std::string text;
        bool malformed;
    };
    const Case cases[] = {
        {"<!-- a -- b --><data>", true},
        {"<!-- a ---><data>", true},
        {"<!-- <!-- --><data>", true},
        {"<!-- a --  --><data>", true},
        {"<!-- a - b --><data>", false},
        {"<!-- a -><data>--><data>", false},
        {"<!----><data>", false},
        {"<!-- -x- --><data>", false},
        {"<? x?><data>", true},
        {"<?"
         "?><data>",
         true},
        {"<?1x y?><data>", true},
        {"<?-x?><data>", true},
        {"<?a?b?><data>", true},
        {"<?a$b c?><data>", true},
        {"<?a\tb?><data>", false},
        {"<?a?><data>", false},
        {"<?xml-stylesheet href=\"s\"?><data>", false},
        {"<?_a:b-c.1 ? > ?><data>", false},
        {"<?\xC3\xA9 x?><data>", false},  // judged beyond ASCII by the reader that decodes it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome step = ByStep(c.text);
        EXPECT_EQ(step.malformed, c.malformed);
        // The markup ends where it would: the one element behind it is read.
        ASSERT_EQ(step.events.size(), 1u);
        EXPECT_EQ(step.events[0].name, 0);
        ExpectScanAsStep(c.text);
    }
}

// Texts put together from the pieces markup is made of, cut anywhere.
TEST(XmlTokenizer, ScanReadsGeneratedTextsAsStepDoes) {
    const std::string fragments[] = {
        "<",        ">",
        "/",        "!",
        "?",        "-",
        "]",        "[",
        "<!--",     "-->",
        "--",       "<?",
        "?>",       "<![CDATA[",
        "]]>",      "]]",
        "<!",       "<data>",
        "</data>",  "<data-length>",
        "<data/>",  "<data x=\"/\">",
        "data",     " ",
        "\n",       "\r\n",
        "\t",       "QUJD",
        "=",        "\"",
        "CDATA",    kLongName,
        "'",        "<data x='>'>",
        " a=\">\"", "<data x=\"<\"/>",
        "<?a",      "1",
        "<? ",      "a?",
    };
    std::mt19937 random(62);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(1, 24)(random);
        for (int i = 0; i < count; ++i)
            text += fragments[std::uniform_int_distribution<size_t>(0, std::size(fragments) - 1)(random)];
        std::vector<size_t> cuts;
        for (size_t at = 0;;) {
            at += std::uniform_int_distribution<size_t>(1, 12)(random);
            if (at >= text.size()) break;
            cuts.push_back(at);
        }
        const Outcome expected = ByStep(text);
        ASSERT_EQ(Describe(ByScan(text, {})), Describe(expected)) << "text: " << text;
        ASSERT_EQ(Describe(ByScan(text, cuts)), Describe(expected)) << "text: " << text;
    }
}

}  // namespace
