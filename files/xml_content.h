#pragma once
// What the text of a firmware update file holds, read as XML reads it, for the XML layer
// (library/base/xml_document.h), whose finds look for "<name", "</name>" and an element's
// text as plain text: the same content in the one form they take.
//
// - The XML declaration, when there is one, stands at the very start (after a byte-order
//   mark), once, written as XML writes it, with an encoding the program reads: UTF-8 (declared
//   or not). Any other processing instruction named "xml" is a declaration out of place.
// - References: "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and character references
//   ("&#48;", "&#x30;") are the characters they stand for; any other "&" is no XML. The five
//   stay as they are (the layer turns them back); a character reference becomes its character
//   (as UTF-8, the files' encoding), or the entity of one of the five.
// - Comments and processing instructions are no text: they are taken out, so "02<!-- a
//   -->.02.00" is the text "02.02.00". A CDATA section is text: its characters stand in its
//   place, with "&", "<" and ">" as entities; so does a ">" of the text itself.
// - Tags: every start tag has its end tag, with the same name (case and prefix included), and
//   the document has one root element with nothing but blanks, comments and processing
//   instructions around it. An end tag with blanks before its ">" is written "</name>".
// - Attributes: each is name="value" or name='value', separated from what stands before it by
//   a blank, named once per tag; blanks may stand around the "=". The value holds no "<"; its
//   references are read as in text, and a tab or line end written in it is a blank, as XML
//   reads values. A start tag is written in the one form the layer reads: `<name a="v">`, one
//   blank before each attribute, double quotes, the value's "&", "<", ">" and quotes as
//   entities.
// - A line feed that begins the value of an element holding no element is written as
//   kXmlValueLineFeed: the layer reads a line feed right after a start tag as the mark of an
//   element that holds elements and would drop the value.
// - Markup the XML of these files never holds ("<!" declarations after the prolog, a "<" that
//   opens no markup, a tag left unfinished) is refused.
// The markup is followed with the one tokenizer (files/xml_tokenizer.h), so a comment, a
// CDATA section, a tag or an attribute's value is what every read of the file takes it for.
#include <cstddef>
#include <cstdint>
#include <span>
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

// Stands for a line feed that begins an element's value in the text NormalizeXmlText makes.
// That text holds no character above 0xFF otherwise (a character per byte of the file), so it
// stands for nothing else; the firmware files' reader puts the line feed back.
constexpr wchar_t kXmlValueLineFeed = 0xE00A;

// Judges the XML declaration at the start of text (one character per byte, after a byte-order
// mark): 0 when there is none, or when it is written as XML writes it ("<?xml", a version
// 1.x, optionally an encoding and "standalone" yes or no, in this order) and declares UTF-8 or
// no encoding; ZVDM_XML_ERR_DECLARATION (-219) for a declaration not written so (a
// processing instruction named "xml" in another case included); ZVDM_XML_ERR_ENCODING (-220)
// for another encoding (UTF-16, EBCDIC, Latin-1, a name the program does not know).
int CheckXmlDeclaration(std::wstring_view text);

// Replaces text (one character per byte of the file, as the scans make it) by the form above.
// valueElements names the elements whose content the file's format reads as a value; an
// element inside one of them is refused.
// 0; ZVDM_XML_ERR_NOT_WELL_FORMED (-204) for tags that do not match, text or markup outside
// the root, markup the files never hold; ZVDM_XML_ERR_SECOND_ROOT (-214) for a second root
// element; ZVDM_XML_ERR_REFERENCE (-215) for a reference that is none; -217 an attribute named
// twice; -218 an attribute not written as name="value"; -219 and -220 from
// CheckXmlDeclaration, -219 also for a second declaration or one after other text; -222
// nesting beyond kMaxXmlDepth; -223 an element inside a value element. On failure text is
// left as it was.
int NormalizeXmlText(std::wstring& text, std::span<const std::string_view> valueElements = {});
