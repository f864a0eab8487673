#include "files/xml_tokenizer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kCDataOpening = "<![CDATA[";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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
            } else if (c == '/') {
                state_ = State::EndName;
                name_.clear();
                nameCut_ = false;
            } else if (c == '<') {
                state_ = State::Open;
            } else if (IsBlank(c) || c == '>') {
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
            if (c == '>' && closing_ >= 2) state_ = State::Text;
            closing_ = c == '-' ? closing_ + 1 : 0;
            return Tag::None;
        case State::Instruction:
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
            } else if (c == '/' || IsBlank(c)) {
                state_ = State::StartTag;
                slash_ = c == '/';
            } else {
                AddToName(c);
            }
            return Tag::None;
        case State::StartTag:
            if (c == '>') {
                state_ = State::Text;
                return slash_ ? Tag::Empty : Tag::Start;
            }
            if (c == '<') state_ = State::Open;
            slash_ = c == '/';
            return Tag::None;
        case State::EndName:
            if (c == '>') {
                state_ = State::Text;
                return Tag::End;
            }
            if (c == '<') {
                state_ = State::Open;
            } else if (IsBlank(c) || c == '/') {
                state_ = State::EndTag;
            } else {
                AddToName(c);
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

size_t XmlTokenizer::Scan(std::string_view text, Tag& tag) {
    tag = Tag::None;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (state_ == State::Text) {
            const void* lt = std::memchr(text.data() + i, '<', n - i);
            if (lt == nullptr) return n;
            i = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
        } else if (state_ == State::StartName || state_ == State::EndName) {
            // The rest of a name at once: what Step would add character by character.
            size_t j = i;
            while (j < n && text[j] != '>' && text[j] != '<' && text[j] != '/' && !IsBlank(text[j])) ++j;
            const size_t room = name_.size() < kMaxName ? kMaxName - name_.size() : 0;
            name_.append(text.data() + i, std::min(room, j - i));
            if (j - i > room) nameCut_ = true;
            i = j;
            if (i == n) return n;
        }
        tag = Step(text[i++]);
        if (tag != Tag::None) return i;
    }
    return i;
}
