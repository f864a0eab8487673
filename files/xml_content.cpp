#include "files/xml_content.h"

#include <vector>

#include "files/xml_tokenizer.h"
#include "library/base/errors.h"

namespace {

template <typename Char>
int HexValue(Char c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a') + 10;
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A') + 10;
    return -1;
}

// The five entities XML knows without a document type.
constexpr struct {
    std::string_view name;
    char character;
} kPredefined[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};

// The entity that writes the character, or null.
const wchar_t* EntityOf(uint32_t c, bool inAttribute) {
    switch (c) {
        case '&':
            return L"&amp;";
        case '<':
            return L"&lt;";
        case '>':
            return L"&gt;";
        // Quotes are text as they are, but end an attribute's value.
        case '"':
            return inAttribute ? L"&quot;" : nullptr;
        case '\'':
            return inAttribute ? L"&apos;" : nullptr;
        default:
            return nullptr;
    }
}

// The character as the file's bytes would hold it in UTF-8, a character per byte.
void AppendUtf8(std::wstring& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<wchar_t>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<wchar_t>(0xC0 | (c >> 6)));
        out.push_back(static_cast<wchar_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<wchar_t>(0xE0 | (c >> 12)));
        out.push_back(static_cast<wchar_t>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<wchar_t>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<wchar_t>(0xF0 | (c >> 18)));
        out.push_back(static_cast<wchar_t>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<wchar_t>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<wchar_t>(0x80 | (c & 0x3F)));
    }
}

// The reference at the start of text, appended in the layer's form; its length, or the code
// of its refusal (negative).
long AppendReference(std::wstring_view text, std::wstring& out, bool inAttribute) {
    XmlReference reference;
    if (ReadXmlReference(text, reference) != XmlReference::Read::Complete) return ZVDM_XML_ERR_REFERENCE;
    if (reference.predefined) {
        out.append(text.substr(0, reference.length));
    } else if (reference.character == '\n' || reference.character == '\r') {
        return ZVDM_XML_ERR_REFERENCE;
    } else if (const wchar_t* entity = EntityOf(reference.character, inAttribute); entity != nullptr) {
        out += entity;
    } else {
        AppendUtf8(out, reference.character);
    }
    return static_cast<long>(reference.length);
}

// A tag's text with its references in the layer's form; 0 or the refusal's code.
int AppendTag(std::wstring_view tag, std::wstring& out) {
    size_t i = 0;
    while (i < tag.size()) {
        const size_t amp = tag.find(L'&', i);
        out.append(tag.substr(i, amp == std::wstring_view::npos ? std::wstring_view::npos : amp - i));
        if (amp == std::wstring_view::npos) break;
        const long length = AppendReference(tag.substr(amp), out, true);
        if (length < 0) return static_cast<int>(length);
        i = amp + static_cast<size_t>(length);
    }
    return 0;
}

void AppendEscaped(std::wstring_view text, std::wstring& out) {
    for (const wchar_t c : text) {
        if (const wchar_t* entity = EntityOf(static_cast<uint32_t>(c), false); entity != nullptr)
            out += entity;
        else
            out.push_back(c);
    }
}

bool AllBlank(std::wstring_view text) {
    for (const wchar_t c : text) {
        if (!IsXmlBlank(c)) return false;
    }
    return true;
}

}  // namespace

template <typename Char>
XmlReference::Read ReadXmlReference(std::basic_string_view<Char> text, XmlReference& reference) {
    using Read = XmlReference::Read;
    if (text.empty() || text[0] != '&') return Read::Invalid;
    const size_t limit = std::min(text.size(), kMaxXmlReferenceLength);
    size_t i = 1;
    if (i < limit && text[i] == '#') {
        ++i;
        const bool hex = i < limit && text[i] == 'x';
        if (hex) ++i;
        const size_t digits = i;
        uint32_t value = 0;
        for (; i < limit && text[i] != ';'; ++i) {
            const int d = hex ? HexValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
            if (d < 0) return Read::Invalid;
            value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
            if (value > 0x10FFFF) return Read::Invalid;
        }
        if (i == limit)
            return limit < kMaxXmlReferenceLength && limit == text.size() ? Read::Incomplete : Read::Invalid;
        if (i == digits || !IsXmlCharacter(value)) return Read::Invalid;
        reference = {value, i + 1, false};
        return Read::Complete;
    }
    for (; i < limit && text[i] != ';'; ++i) {
        if (!((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) return Read::Invalid;
    }
    if (i == limit)
        return limit < kMaxXmlReferenceLength && limit == text.size() ? Read::Incomplete : Read::Invalid;
    for (const auto& entity : kPredefined) {
        if (entity.name.size() != i - 1) continue;
        bool same = true;
        for (size_t k = 0; k < entity.name.size() && same; ++k)
            same = text[1 + k] == static_cast<Char>(entity.name[k]);
        if (same) {
            reference = {static_cast<uint32_t>(entity.character), i + 1, true};
            return Read::Complete;
        }
    }
    return Read::Invalid;
}

template XmlReference::Read ReadXmlReference<char>(std::string_view, XmlReference&);
template XmlReference::Read ReadXmlReference<wchar_t>(std::wstring_view, XmlReference&);

int NormalizeXmlText(std::wstring& text) {
    using State = XmlTokenizer::State;
    using Tag = XmlTokenizer::Tag;
    const std::wstring_view in(text);
    std::wstring out;
    out.reserve(text.size());
    XmlTokenizer tokens;
    // The names of the open elements, where they stand in the text.
    std::vector<std::wstring_view> open;
    bool rootClosed = false;
    size_t i = in.starts_with(L"\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark is no text
    size_t markup = 0;                                   // where the markup being read began
    while (i < in.size()) {
        if (tokens.state() == State::Text) {
            size_t stop = in.find_first_of(L"<&", i);
            if (stop == std::wstring_view::npos) stop = in.size();
            const std::wstring_view run = in.substr(i, stop - i);
            if (open.empty() ? !AllBlank(run) : run.find(L"]]>") != std::wstring_view::npos)
                return ZVDM_XML_ERR_NOT_WELL_FORMED;
            out.append(run);
            i = stop;
            if (i == in.size()) break;
            if (in[i] == L'&') {
                if (open.empty()) return ZVDM_XML_ERR_NOT_WELL_FORMED;  // text outside the root
                const long length = AppendReference(in.substr(i), out, false);
                if (length < 0) return static_cast<int>(length);
                i += static_cast<size_t>(length);
                continue;
            }
            markup = i++;
            tokens.Step('<');
            continue;
        }
        // Markup, a character at a time: its kind decides what becomes of it.
        const State before = tokens.state();
        const Tag tag = tokens.Step(static_cast<char>(static_cast<uint32_t>(in[i]) & 0xFF));
        const State after = tokens.state();
        ++i;
        // A "<" inside a tag or a declaration leaves it unfinished; "<!DOCTYPE" and the like
        // stand only in a prolog, which the header rule judges (and refuses).
        if (after == State::Open || after == State::Declaration) return ZVDM_XML_ERR_NOT_WELL_FORMED;
        if (tag == Tag::None) {
            if (after != State::Text) continue;
            if (before == State::Comment || before == State::Instruction) continue;  // taken out
            if (before != State::CData) return ZVDM_XML_ERR_NOT_WELL_FORMED;         // "< ", "<!>"
            if (open.empty()) return ZVDM_XML_ERR_NOT_WELL_FORMED;                   // text outside the root
            constexpr size_t kOpening = 9, kClosing = 3;                             // "<![CDATA[", "]]>"
            AppendEscaped(in.substr(markup + kOpening, i - kClosing - markup - kOpening), out);
            continue;
        }
        const std::wstring_view raw = in.substr(markup, i - markup);
        const size_t nameAt = tag == Tag::End ? 2 : 1;
        size_t nameEnd = nameAt;
        while (nameEnd < raw.size() && !IsXmlBlank(raw[nameEnd]) && raw[nameEnd] != L'/' &&
               raw[nameEnd] != L'>')
            ++nameEnd;
        const std::wstring_view name = raw.substr(nameAt, nameEnd - nameAt);
        if (tag == Tag::End) {
            // Blanks only between the name and ">".
            if (!AllBlank(raw.substr(nameEnd, raw.size() - 1 - nameEnd)) || open.empty() ||
                open.back() != name)
                return ZVDM_XML_ERR_NOT_WELL_FORMED;
            open.pop_back();
            rootClosed = open.empty();
            out += L"</";
            out.append(name);
            out += L'>';
            continue;
        }
        if (rootClosed) return ZVDM_XML_ERR_SECOND_ROOT;
        if (open.size() >= kMaxXmlDepth) return ZVDM_XML_ERR_NOT_WELL_FORMED;
        if (const int r = AppendTag(raw, out); r != 0) return r;
        if (tag == Tag::Start)
            open.push_back(name);
        else
            rootClosed = open.empty();
    }
    if (tokens.state() != State::Text || !open.empty()) return ZVDM_XML_ERR_NOT_WELL_FORMED;
    text = std::move(out);
    return 0;
}
