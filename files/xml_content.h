#pragma once
// What the text of a firmware update file holds, read as XML reads it, for the XML layer
// (library/base/xml_document.h), whose finds look for "<name", "</name>" and an element's
// text as plain text: the same content in the one form they take.
//
// - References: "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and character references
//   ("&#48;", "&#x30;") are the characters they stand for; any other "&" is no XML. The five
//   stay as they are (the layer turns them back); a character reference becomes its character
//   (as UTF-8, the files' encoding), or the entity of one of the five. A reference to a line
//   end is refused: the layer reads a line feed after a start tag as the mark of an element
//   holding elements, and holds CR LF as LF, so it cannot be read as written.
// - Comments and processing instructions are no text: they are taken out, so "02<!-- a
//   -->.02.00" is the text "02.02.00". A CDATA section is text: its characters stand in its
//   place, with "&", "<" and ">" as entities.
// - Tags: every start tag has its end tag, with the same name (case and prefix included), and
//   the document has one root element with nothing but blanks, comments and processing
//   instructions around it. An end tag with blanks before its ">" is written "</name>".
// - Markup the XML of these files never holds ("<!" declarations after the prolog, a "<" that
//   opens no markup, a tag left unfinished) is refused.
// The markup is followed with the one tokenizer (files/xml_tokenizer.h), so a comment, a
// CDATA section or a tag is what every read of the file takes it for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Longest reference taken ("&#x" and leading zeros included).
constexpr size_t kMaxXmlReferenceLength = 32;
// Deepest nesting of elements taken: far beyond any file of these kinds.
constexpr size_t kMaxXmlDepth = 256;

struct XmlReference {
    enum class Read { Complete, Incomplete, Invalid };
    uint32_t character = 0;   // what it stands for
    size_t length = 0;        // characters from "&" through ";"
    bool predefined = false;  // one of the five entities
};

// The reference at the start of text (text[0] is "&"): Complete with the reference filled;
// Incomplete when the text ends before it could (more text may complete it); Invalid when it
// is no reference XML takes without a document type (any other name, a character XML does
// not allow, no ";" within kMaxXmlReferenceLength characters).
template <typename Char>
XmlReference::Read ReadXmlReference(std::basic_string_view<Char> text, XmlReference& reference);

// Whether the character may stand in an XML document at all.
constexpr bool IsXmlCharacter(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Replaces text (one character per byte of the file, as the scans make it) by the form above.
// 0; ZVDM_XML_ERR_NOT_WELL_FORMED (-204) for tags that do not match, text or markup outside
// the root, markup the files never hold, nesting beyond kMaxXmlDepth; ZVDM_XML_ERR_SECOND_ROOT
// (-214) for a second root element; ZVDM_XML_ERR_REFERENCE (-215) for a reference that is
// none, or one to a line end. On failure text is left as it was.
int NormalizeXmlText(std::wstring& text);
