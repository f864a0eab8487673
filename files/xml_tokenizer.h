#pragma once
// The one tokenizer of the XML text of firmware update files: it follows markup over a text
// that arrives in pieces of any length (lines, read buffers) and tells comments, processing
// instructions, CDATA sections, other "<!" declarations, start tags, empty-element tags and
// end tags apart. Every read of a firmware file goes through it: the header rule and the
// prolog watch (files/codec.h), and the scan that cuts the image payloads out of the text the
// element walk reads (the file list's quick read and the update's read alike). So what one
// read takes for an element, a comment or a payload, every other read does too, wherever it
// stands on its line; no read recognises an element by the text of a line.
//
// Its rules are XML's, as far as telling markup apart needs them; the text it hands on is
// written in the one form the XML layer reads (files/xml_content.h), so the layer reads it as
// the tokenizer did:
// - "<!--" opens a comment that "-->" closes; the dashes of "<!--" are not part of the
//   closing, so "<!-->" closes nothing. "<?" opens a processing instruction that "?>" closes
//   ("<?>" closes nothing), "<![CDATA[" a section that "]]>" closes. Nothing inside them is
//   markup.
// - A "<" anywhere else opens markup, also inside a tag, an attribute's value or a declaration:
//   such a tag is left unfinished ("<" is no character of an attribute's value).
// - In a start tag, a double or single quote opens an attribute's value that the same quote
//   closes; a ">" inside it is a character of the value. A tag ends at its first ">" outside
//   such a value; a "/" right before that ">" makes it an empty-element tag. A name ends at a
//   blank, "/" or ">".
// - "<" followed by a blank or ">" is text.
// Two forms that XML refuses are told apart from the markup they resemble, so that every read
// refuses them alike (Malformed): a comment holding "--" other than its closing "-->" ("<!-- a
// -- b -->", "<!-- a --->"), and a processing instruction whose target is no name ("<? x?>",
// "<??>", "<?1x?>") or is not followed by a blank or its closing "?>" ("<?a?b?>"). The markup
// still ends where it would otherwise, so what follows is read as before.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The blanks XML allows between a tag's parts and around the root; every read of the files
// takes the same ones.
template <typename Char>
constexpr bool IsXmlBlank(Char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class XmlTokenizer {
  public:
    enum class State : uint8_t {
        Text,            // character data
        Open,            // "<" read
        Bang,            // "<!"
        BangDash,        // "<!-"
        CDataOpening,    // a longer prefix of "<![CDATA[" than "<!"
        Comment,         // inside "<!--" .. "-->"
        Instruction,     // inside "<?" .. "?>"
        CData,           // inside "<![CDATA[" .. "]]>"
        Declaration,     // inside another "<!" markup, up to ">"
        StartName,       // the name of a start tag
        StartTag,        // a start tag after its name, up to ">"
        AttributeValue,  // inside the quotes of an attribute's value in a start tag
        EndName,         // the name of an end tag
        EndTag,          // an end tag after its name, up to ">"
    };
    enum class Tag : uint8_t { None, Start, Empty, End };

    // Names longer than this are kept cut, marked as longer: they equal no name the program
    // looks for.
    static constexpr size_t kMaxName = 64;

    // Reads one character; the tag whose ">" it was, or Tag::None.
    Tag Step(char c);
    // Reads text up to and including the first character that completes a tag, or all of it;
    // returns the number of characters read and sets `tag` (Tag::None when all was read and no
    // tag was completed). It reads as Step does, character by character, only faster: plain
    // text, the text of comments, instructions and CDATA sections, names and the rest of a tag
    // are passed over a stretch at a time, since every firmware file is read through here
    // whole.
    size_t Scan(std::string_view text, Tag& tag);

    State state() const { return state_; }
    // Inside a comment, a processing instruction or a CDATA section, delimiters excluded.
    bool InOpaque() const {
        return state_ == State::Comment || state_ == State::Instruction || state_ == State::CData;
    }
    // Between a "<" and the point where its markup is known (comment, instruction, CDATA,
    // tag, declaration or text).
    bool Undecided() const {
        return state_ == State::Open || state_ == State::Bang || state_ == State::BangDash ||
               state_ == State::CDataOpening;
    }
    // Whether a comment or processing instruction read so far is of a form XML refuses (see
    // above). It stays set.
    bool Malformed() const { return malformed_; }
    // The name of the tag being read or completed last.
    bool NameIs(std::string_view name) const {
        return !nameCut_ && name.size() == nameLength_ && std::memcmp(name.data(), name_, nameLength_) == 0;
    }

  private:
    void StartName(char c) {
        name_[0] = c;
        nameLength_ = 1;
        nameCut_ = false;
    }
    void AddToName(const char* text, size_t length) {
        const size_t room = kMaxName - nameLength_;
        if (length > room) {
            nameCut_ = true;
            length = room;
        }
        std::memcpy(name_ + nameLength_, text, length);
        nameLength_ += length;
    }
    // Passes over the text of a comment, an instruction or a CDATA section up to the end of
    // text or through the ">" that closes it; returns where it stopped.
    const char* SkipOpaque(const char* p, const char* end);
    // One character of a processing instruction's target, while it is read.
    void StepTarget(char c);

    // Where the target of a processing instruction stands: its first character is due, further
    // ones may follow, "?" ended it (">" must come next), or it is read.
    enum class Target : uint8_t { First, Rest, Question, Done };

    State state_ = State::Text;
    int closing_ = 0;     // "-", "?" or "]" just read towards the closing of opaque markup
    size_t matched_ = 0;  // characters of "<![CDATA[" matched
    bool slash_ = false;  // the last character of a start tag was "/"
    Target target_ = Target::Done;
    bool malformed_ = false;
    char quote_ = 0;  // the quote that closes the attribute value being read
    // The name, held without allocating: it is set for every tag of the file.
    char name_[kMaxName] = {};
    size_t nameLength_ = 0;
    bool nameCut_ = false;
};
