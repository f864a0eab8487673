#include "files/xml_content.h"

#include <algorithm>
#include <iterator>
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
    } else if (const wchar_t* entity = EntityOf(reference.character, inAttribute); entity != nullptr) {
        out += entity;
    } else {
        AppendUtf8(out, reference.character);
    }
    return static_cast<long>(reference.length);
}

// Whether a character may begin a name, or stand in one after its first, as XML 1.0 has them.
bool IsNameStart(uint32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameCharacter(uint32_t c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Whether the text (one character per byte of UTF-8) is a name XML takes for an element, an
// attribute or a processing instruction's target: "1a", "-a", "a$b" and "" are none.
bool IsXmlName(std::wstring_view text) {
    size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        const auto lead = static_cast<uint32_t>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead > 0xFF || i + length > text.size()) return false;
        uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint32_t>(text[i + k]);
            if ((next & 0xC0) != 0x80 || next > 0xFF) return false;
            c = c << 6 | (next & 0x3F);
        }
        if (!(first ? IsNameStart(c) : IsNameCharacter(c))) return false;
        first = false;
        i += length;
    }
    return !first;
}

// Characters that end a name in a tag, or may not stand in one.
bool EndsName(wchar_t c) {
    return IsXmlBlank(c) || c == L'/' || c == L'>' || c == L'=' || c == L'"' || c == L'\'' || c == L'<' ||
           c == L'&';
}

// An attribute's value in the layer's form: references read, a tab or line end (CR LF as one)
// a blank, as XML reads values; "&", "<", ">" and quotes as entities. 0 or the refusal's code.
int AppendAttributeValue(std::wstring_view value, std::wstring& out) {
    for (size_t k = 0; k < value.size();) {
        const wchar_t c = value[k];
        if (c == L'&') {
            const long length = AppendReference(value.substr(k), out, true);
            if (length < 0) return static_cast<int>(length);
            k += static_cast<size_t>(length);
            continue;
        }
        if (c == L'\t' || c == L'\n' || c == L'\r') {
            if (c == L'\r' && k + 1 < value.size() && value[k + 1] == L'\n') ++k;
            out.push_back(L' ');
        } else if (const wchar_t* entity = EntityOf(static_cast<uint32_t>(c), true); entity != nullptr) {
            out += entity;
        } else {
            out.push_back(c);
        }
        ++k;
    }
    return 0;
}

// A start tag ("<name ...>" or "<name .../>", as the tokenizer ended it) in the one form the
// layer reads: `<name a="v" b="w">`. 0 or the refusal's code.
int AppendStartTag(std::wstring_view tag, bool empty, std::wstring& out) {
    size_t i = 1;
    while (i < tag.size() && !EndsName(tag[i])) ++i;
    // "<a"b>", "<a=b>": no name XML knows.
    if (i < tag.size() && !IsXmlBlank(tag[i]) && tag[i] != L'/' && tag[i] != L'>')
        return ZVDM_XML_ERR_NOT_WELL_FORMED;
    // "<1a>", "<-a>", "<a$b>": no name either.
    if (!IsXmlName(tag.substr(1, i - 1))) return ZVDM_XML_ERR_NOT_WELL_FORMED;
    out.append(tag.substr(0, i));
    std::vector<std::wstring_view> names;
    auto skipBlanks = [&] {
        const size_t from = i;
        while (i < tag.size() && IsXmlBlank(tag[i])) ++i;
        return i > from;
    };
    for (;;) {
        const bool spaced = skipBlanks();
        if (i >= tag.size()) return ZVDM_XML_ERR_NOT_WELL_FORMED;
        if (tag[i] == L'>') break;
        if (tag[i] == L'/') {
            // Only right before the closing ">": "<a/ >" and "<a / b>" are no tags.
            if (i + 2 != tag.size()) return ZVDM_XML_ERR_NOT_WELL_FORMED;
            break;
        }
        // An attribute: name, "=", a quoted value; a blank before it.
        const size_t nameAt = i;
        while (i < tag.size() && !EndsName(tag[i])) ++i;
        const std::wstring_view name = tag.substr(nameAt, i - nameAt);
        if (!spaced || name.empty()) return ZVDM_XML_ERR_ATTRIBUTE_FORM;
        if (!IsXmlName(name)) return ZVDM_XML_ERR_ATTRIBUTE_FORM;  // "1a", "a$"
        skipBlanks();
        if (i >= tag.size() || tag[i] != L'=') return ZVDM_XML_ERR_ATTRIBUTE_FORM;
        ++i;
        skipBlanks();
        if (i >= tag.size() || (tag[i] != L'"' && tag[i] != L'\'')) return ZVDM_XML_ERR_ATTRIBUTE_FORM;
        const size_t close = tag.find(tag[i], i + 1);
        if (close == std::wstring_view::npos) return ZVDM_XML_ERR_ATTRIBUTE_FORM;
        for (const std::wstring_view seen : names) {
            if (seen == name) return ZVDM_XML_ERR_DUPLICATE_ATTRIBUTE;
        }
        names.push_back(name);
        out.push_back(L' ');
        out.append(name);
        out += L"=\"";
        if (const int r = AppendAttributeValue(tag.substr(i + 1, close - i - 1), out); r != 0) return r;
        out.push_back(L'"');
        i = close + 1;
    }
    if (empty) out.push_back(L'/');
    out.push_back(L'>');
    return 0;
}

// Text between markup: as it stands, but a ">" as its entity, so that no value the layer reads
// holds a ">" (it would end a tag, or make "/>" of an element that holds text).
void AppendText(std::wstring_view text, std::wstring& out) {
    for (const wchar_t c : text) {
        if (c == L'>')
            out += L"&gt;";
        else
            out.push_back(c);
    }
}

bool EqualsAsciiNoCase(std::wstring_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        wchar_t c = a[k];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        char d = b[k];
        if (d >= 'A' && d <= 'Z') d = static_cast<char>(d - 'A' + 'a');
        if (c != static_cast<wchar_t>(d)) return false;
    }
    return true;
}

bool SameName(std::wstring_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k] != static_cast<wchar_t>(static_cast<unsigned char>(b[k]))) return false;
    }
    return true;
}

// The target of the processing instruction whose "<?" ends right before text.
std::wstring_view InstructionTarget(std::wstring_view text) {
    size_t n = 0;
    while (n < text.size() && !IsXmlBlank(text[n]) && text[n] != L'?') ++n;
    return text.substr(0, n);
}

constexpr std::wstring_view kByteOrderMark = L"\xEF\xBB\xBF";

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

int CheckXmlDeclaration(std::wstring_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    if (!text.starts_with(L"<?")) return 0;
    const std::wstring_view target = InstructionTarget(text.substr(2));
    if (!EqualsAsciiNoCase(target, "xml")) return 0;  // another processing instruction
    const size_t end = text.find(L"?>");
    if (target != L"xml" || end == std::wstring_view::npos) return ZVDM_XML_ERR_DECLARATION;
    // version="1.x" [encoding="name"] [standalone="yes|no"], each after a blank, in this order.
    const std::wstring_view body = text.substr(5, end - 5);
    static constexpr std::string_view kNames[] = {"version", "encoding", "standalone"};
    size_t i = 0;
    size_t next = 0;  // the first of kNames still allowed
    bool version = false;
    for (;;) {
        const size_t from = i;
        while (i < body.size() && IsXmlBlank(body[i])) ++i;
        if (i == body.size()) break;
        if (i == from) return ZVDM_XML_ERR_DECLARATION;
        const size_t nameAt = i;
        while (i < body.size() && !EndsName(body[i])) ++i;
        const std::wstring_view name = body.substr(nameAt, i - nameAt);
        while (i < body.size() && IsXmlBlank(body[i])) ++i;
        if (i == body.size() || body[i] != L'=') return ZVDM_XML_ERR_DECLARATION;
        ++i;
        while (i < body.size() && IsXmlBlank(body[i])) ++i;
        if (i == body.size() || (body[i] != L'"' && body[i] != L'\'')) return ZVDM_XML_ERR_DECLARATION;
        const size_t close = body.find(body[i], i + 1);
        if (close == std::wstring_view::npos) return ZVDM_XML_ERR_DECLARATION;
        const std::wstring_view value = body.substr(i + 1, close - i - 1);
        i = close + 1;
        size_t which = next;
        while (which < std::size(kNames) && !SameName(name, kNames[which])) ++which;
        if (which == std::size(kNames) || (which > 0 && !version)) return ZVDM_XML_ERR_DECLARATION;
        next = which + 1;
        if (which == 0) {
            // "1." and digits.
            if (value.size() < 3 || value.substr(0, 2) != L"1.") return ZVDM_XML_ERR_DECLARATION;
            for (const wchar_t c : value.substr(2)) {
                if (c < L'0' || c > L'9') return ZVDM_XML_ERR_DECLARATION;
            }
            version = true;
        } else if (which == 1) {
            // A letter, then letters, digits, ".", "_" and "-".
            if (value.empty() ||
                !((value[0] >= L'A' && value[0] <= L'Z') || (value[0] >= L'a' && value[0] <= L'z')))
                return ZVDM_XML_ERR_DECLARATION;
            for (const wchar_t c : value) {
                const bool ok = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                                (c >= L'0' && c <= L'9') || c == L'.' || c == L'_' || c == L'-';
                if (!ok) return ZVDM_XML_ERR_DECLARATION;
            }
            // The files are UTF-8, as their writers make them; a text in another encoding
            // would be read as other characters than it holds.
            if (!EqualsAsciiNoCase(value, "utf-8")) return ZVDM_XML_ERR_ENCODING;
        } else if (value != L"yes" && value != L"no") {
            return ZVDM_XML_ERR_DECLARATION;
        }
    }
    return version ? 0 : ZVDM_XML_ERR_DECLARATION;
}

int NormalizeXmlText(std::wstring& text, std::span<const std::string_view> valueElements) {
    using State = XmlTokenizer::State;
    using Tag = XmlTokenizer::Tag;
    if (const int r = CheckXmlDeclaration(text); r != 0) return r;
    const std::wstring_view in(text);
    std::wstring out;
    out.reserve(text.size());
    XmlTokenizer tokens;
    // The open elements: the name where it stands in the text, where its content begins in
    // out, whether it holds an element, and whether the format reads it as a value.
    struct Open {
        std::wstring_view name;
        size_t content;
        bool holdsElement;
        bool value;
    };
    std::vector<Open> open;
    auto isValueElement = [&](std::wstring_view name) {
        for (const std::string_view v : valueElements) {
            if (SameName(name, v)) return true;
        }
        return false;
    };
    bool rootClosed = false;
    const size_t start = in.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;  // no text
    size_t i = start;
    size_t markup = 0;  // where the markup being read began
    while (i < in.size()) {
        if (tokens.state() == State::Text) {
            size_t stop = in.find_first_of(L"<&", i);
            if (stop == std::wstring_view::npos) stop = in.size();
            const std::wstring_view run = in.substr(i, stop - i);
            if (open.empty() ? !AllBlank(run) : run.find(L"]]>") != std::wstring_view::npos)
                return ZVDM_XML_ERR_NOT_WELL_FORMED;
            AppendText(run, out);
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
        // A comment holding "--", an instruction without a target.
        if (tokens.Malformed()) return ZVDM_XML_ERR_NOT_WELL_FORMED;
        // A "<" inside a tag, an attribute's value or a declaration leaves it unfinished;
        // "<!DOCTYPE" and the like stand only in a prolog, which the header rule judges (and
        // refuses).
        if (after == State::Open)
            return before == State::AttributeValue ? ZVDM_XML_ERR_ATTRIBUTE_FORM
                                                   : ZVDM_XML_ERR_NOT_WELL_FORMED;
        if (after == State::Declaration) return ZVDM_XML_ERR_NOT_WELL_FORMED;
        // The declaration is judged above; "xml" names no other instruction.
        if (before == State::Open && after == State::Instruction && markup != start &&
            EqualsAsciiNoCase(InstructionTarget(in.substr(i)), "xml"))
            return ZVDM_XML_ERR_DECLARATION;
        if (tag == Tag::None) {
            if (after != State::Text) continue;
            if (before == State::Comment) continue;  // taken out
            if (before == State::Instruction) {
                // Taken out, once its target is known for a name (beyond ASCII too).
                if (!IsXmlName(InstructionTarget(in.substr(markup + 2, i - markup - 2))))
                    return ZVDM_XML_ERR_NOT_WELL_FORMED;
                continue;
            }
            if (before != State::CData) return ZVDM_XML_ERR_NOT_WELL_FORMED;  // "< ", "<!>"
            if (open.empty()) return ZVDM_XML_ERR_NOT_WELL_FORMED;            // text outside the root
            constexpr size_t kOpening = 9, kClosing = 3;                      // "<![CDATA[", "]]>"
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
                open.back().name != name)
                return ZVDM_XML_ERR_NOT_WELL_FORMED;
            const Open& element = open.back();
            if (!element.holdsElement && element.content < out.size() && out[element.content] == L'\n')
                out[element.content] = kXmlValueLineFeed;
            open.pop_back();
            rootClosed = open.empty();
            out += L"</";
            out.append(name);
            out += L'>';
            continue;
        }
        if (rootClosed) return ZVDM_XML_ERR_SECOND_ROOT;
        if (!open.empty()) {
            if (open.back().value) return ZVDM_XML_ERR_ELEMENT_IN_VALUE;
            open.back().holdsElement = true;
        }
        if (open.size() >= kMaxXmlDepth) return ZVDM_XML_ERR_TOO_DEEP;
        if (const int r = AppendStartTag(raw, tag == Tag::Empty, out); r != 0) return r;
        if (tag == Tag::Start)
            open.push_back({name, out.size(), false, isValueElement(name)});
        else
            rootClosed = open.empty();
    }
    if (tokens.state() == State::AttributeValue) return ZVDM_XML_ERR_ATTRIBUTE_FORM;
    if (tokens.state() != State::Text || !open.empty()) return ZVDM_XML_ERR_NOT_WELL_FORMED;
    text = std::move(out);
    return 0;
}
