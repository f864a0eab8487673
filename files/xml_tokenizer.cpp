#include "files/xml_tokenizer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kCDataOpening = "<![CDATA[";

// The characters that end a name: a blank, "/", ">" and "<" (which opens markup anew).
struct NameEnds {
    bool table[256] = {};
    constexpr NameEnds() {
        for (const char c : {' ', '\t', '\r', '\n', '/', '>', '<'})
            table[static_cast<unsigned char>(c)] = true;
    }
    bool operator()(char c) const { return table[static_cast<unsigned char>(c)]; }
};
constexpr NameEnds kNameEnds;

}  // namespace

XmlTokenizer::Tag XmlTokenizer::Step(char c) {
    switch (state_) {
        case State::Text:
            if (c == '<') state_ = State::Open;
            return Tag::None;
        case State::Open:
            if (c == '!') {
                state_ = State::Bang;
            } else if (c == '?') {
                state_ = State::Instruction;
                closing_ = 0;
                target_ = Target::First;
            } else if (c == '/') {
                state_ = State::EndName;
                nameLength_ = 0;
                nameCut_ = false;
            } else if (c == '<') {
                state_ = State::Open;
            } else if (IsXmlBlank(c) || c == '>') {
                state_ = State::Text;
            } else {
                state_ = State::StartName;
                StartName(c);
            }
            return Tag::None;
        case State::Bang:
            if (c == '-') {
                state_ = State::BangDash;
            } else if (c == '[') {
                state_ = State::CDataOpening;
                matched_ = 3;
            } else {
                state_ = c == '<' ? State::Open : c == '>' ? State::Text : State::Declaration;
            }
            return Tag::None;
        case State::BangDash:
            if (c == '-') {
                state_ = State::Comment;
                closing_ = 0;
            } else {
                state_ = c == '<' ? State::Open : c == '>' ? State::Text : State::Declaration;
            }
            return Tag::None;
        case State::CDataOpening:
            if (c == kCDataOpening[matched_]) {
                if (++matched_ == kCDataOpening.size()) {
                    state_ = State::CData;
                    closing_ = 0;
                }
            } else {
                state_ = c == '<' ? State::Open : c == '>' ? State::Text : State::Declaration;
            }
            return Tag::None;
        case State::Comment:
            // "--" stands only in the closing "-->".
            if (closing_ >= 2 && c != '>') malformed_ = true;
            if (c == '>' && closing_ >= 2) state_ = State::Text;
            closing_ = c == '-' ? std::min(closing_ + 1, 2) : 0;
            return Tag::None;
        case State::Instruction:
            if (target_ != Target::Done) StepTarget(c);
            if (c == '>' && closing_ >= 1) state_ = State::Text;
            closing_ = c == '?' ? 1 : 0;
            return Tag::None;
        case State::CData:
            if (c == '>' && closing_ >= 2) state_ = State::Text;
            closing_ = c == ']' ? closing_ + 1 : 0;
            return Tag::None;
        case State::Declaration:
            if (c == '>') state_ = State::Text;
            if (c == '<') state_ = State::Open;
            return Tag::None;
        case State::StartName:
            if (c == '>') {
                state_ = State::Text;
                return Tag::Start;
            }
            if (c == '<') {
                state_ = State::Open;
            } else if (c == '/' || IsXmlBlank(c)) {
                state_ = State::StartTag;
                slash_ = c == '/';
            } else {
                AddToName(&c, 1);
            }
            return Tag::None;
        case State::StartTag:
            if (c == '>') {
                state_ = State::Text;
                return slash_ ? Tag::Empty : Tag::Start;
            }
            if (c == '<') {
                state_ = State::Open;
            } else if (c == '"' || c == '\'') {
                state_ = State::AttributeValue;
                quote_ = c;
            }
            slash_ = c == '/';
            return Tag::None;
        case State::AttributeValue:
            if (c == quote_) state_ = State::StartTag;
            if (c == '<') state_ = State::Open;
            return Tag::None;
        case State::EndName:
            if (c == '>') {
                state_ = State::Text;
                return Tag::End;
            }
            if (c == '<') {
                state_ = State::Open;
            } else if (IsXmlBlank(c) || c == '/') {
                state_ = State::EndTag;
            } else {
                AddToName(&c, 1);
            }
            return Tag::None;
        case State::EndTag:
            if (c == '>') {
                state_ = State::Text;
                return Tag::End;
            }
            if (c == '<') state_ = State::Open;
            return Tag::None;
    }
    return Tag::None;
}

void XmlTokenizer::StepTarget(char c) {
    // The characters of a name as far as they are ASCII; a character beyond ASCII is judged by
    // the reader that decodes it (files/xml_content.h).
    const auto u = static_cast<unsigned char>(c);
    const bool start = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' || c == ':' || u >= 0x80;
    switch (target_) {
        case Target::First:
            if (start) {
                target_ = Target::Rest;
                return;
            }
            malformed_ = true;  // no target: "<? x?>", "<??>", "<?1?>"
            target_ = c == '?' ? Target::Question : Target::Done;
            return;
        case Target::Rest:
            if (start || (c >= '0' && c <= '9') || c == '-' || c == '.') return;
            if (c == '?') {
                target_ = Target::Question;
                return;
            }
            if (!IsXmlBlank(c)) malformed_ = true;  // "<?a$b?>"
            target_ = Target::Done;
            return;
        case Target::Question:
            if (c != '>') malformed_ = true;  // "<?a?b?>"
            target_ = Target::Done;
            return;
        case Target::Done:
            return;
    }
}

const char* XmlTokenizer::SkipOpaque(const char* p, const char* end) {
    // The target of an instruction, a few characters, is read as Step reads it.
    while (p < end && state_ == State::Instruction && target_ != Target::Done) Step(*p++);
    if (p == end || !InOpaque()) return p;
    // Only the characters right before a ">" can close the markup: the stretch up to the next
    // ">" is passed over at once, and closing_ is what Step would have counted at its end.
    const char closer = state_ == State::Comment ? '-' : state_ == State::Instruction ? '?' : ']';
    const int needed = state_ == State::Instruction ? 1 : 2;
    const void* gt = std::memchr(p, '>', static_cast<size_t>(end - p));
    const char* stop = gt != nullptr ? static_cast<const char*>(gt) : end;
    if (state_ == State::Comment && !malformed_) {
        // A character after "--" (the dashes of an earlier piece counted) that is not the ">"
        // at `stop`: a comment XML refuses, as Step tells it.
        int run = closing_;
        for (const char* q = p; q < stop;) {
            if (run >= 2) {
                malformed_ = true;
                break;
            }
            if (*q == '-') {
                ++run;
                ++q;
                continue;
            }
            run = 0;
            const void* dash = std::memchr(q, '-', static_cast<size_t>(stop - q));
            if (dash == nullptr) break;
            q = static_cast<const char*>(dash);
        }
    }
    const char* run = stop;
    while (run > p && run[-1] == closer) --run;
    // A run of closing characters that began in an earlier piece goes on; only whether it
    // has reached `needed` matters, and an instruction counts just its last character.
    int closing = std::min(static_cast<int>(stop - run), needed);
    if (run == p) closing = std::min(closing_ + closing, needed);
    if (gt == nullptr) {
        closing_ = closing;
        return end;
    }
    if (closing >= needed) state_ = State::Text;
    closing_ = 0;
    return stop + 1;
}

size_t XmlTokenizer::Scan(std::string_view text, Tag& tag) {
    tag = Tag::None;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        switch (state_) {
            case State::Text: {
                const void* lt = std::memchr(p, '<', static_cast<size_t>(end - p));
                if (lt == nullptr) return text.size();
                p = static_cast<const char*>(lt) + 1;
                state_ = State::Open;
                // The usual tag, "<name" or "</name", is taken up here rather than by Step.
                if (p == end) return text.size();
                if (*p == '/') {
                    ++p;
                    state_ = State::EndName;
                    nameLength_ = 0;
                    nameCut_ = false;
                } else if (!kNameEnds(*p) && *p != '!' && *p != '?') {
                    state_ = State::StartName;
                    StartName(*p++);
                }
                continue;
            }
            case State::StartName:
            case State::EndName: {
                // The rest of a name at once: what Step would add character by character.
                const char* q = p;
                while (q < end && !kNameEnds(*q)) ++q;
                AddToName(p, static_cast<size_t>(q - p));
                p = q;
                break;
            }
            case State::StartTag: {
                // Attribute names and blanks up to the ">" that ends the tag, a quote that opens
                // a value or a "<" that opens markup anew; the tag remembers whether its last
                // character was "/".
                const char* q = p;
                while (q < end && *q != '>' && *q != '<' && *q != '"' && *q != '\'') ++q;
                if (q > p) slash_ = q[-1] == '/';
                p = q;
                break;
            }
            case State::AttributeValue: {
                // The value up to its closing quote (or a "<", which no value holds).
                const char* q = p;
                while (q < end && *q != quote_ && *q != '<') ++q;
                p = q;
                break;
            }
            case State::EndTag: {
                const char* q = p;
                while (q < end && *q != '>' && *q != '<') ++q;
                p = q;
                break;
            }
            case State::Comment:
            case State::Instruction:
            case State::CData:
                p = SkipOpaque(p, end);
                continue;
            default:
                break;
        }
        if (p == end) break;
        tag = Step(*p++);
        if (tag != Tag::None) return static_cast<size_t>(p - begin);
    }
    return static_cast<size_t>(p - begin);
}
