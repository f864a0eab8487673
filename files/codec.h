#pragma once
// Base64, CRC-16 and the header probe shared by every XML file class (firmware update files,
// reader master database). The functions are pure functions of their arguments: no state, no
// locks; the two classes hold the state of one text each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/xml_tokenizer.h"

struct HeldFileBytes;

// Decodes Base64 text of the standard alphabet ("A-Z", "a-z", "0-9", "+", "/") into out, which
// holds outSize bytes. Callers strip "=" fill characters, blanks and line breaks first. Returns
// the number of bytes decoded; 0 when outSize is below 4 or the text is empty. Decoding stops
// after the last whole group of three bytes that still leaves room for another group, so a
// short output area clips the result instead of overrunning. A trailing group of 2 or 3
// characters gives 1 or 2 bytes; a single trailing character gives none.
// -121 for a null pointer, -106 for a negative length or size or a character outside the
// alphabet (nothing is written then).
int Base64Decode(const char* text, unsigned char* out, int textLength, int outSize);

// Decodes Base64 text that arrives in pieces straight onto the end of an image, so a payload of
// many megabytes never has to be held as text beside its image. Every character outside the
// alphabet is passed over (line breaks, blanks, "=" fill), and the bytes are those that
// Base64Decode gives for the alphabet characters of the whole text: whole groups of three, then
// one or two bytes for a last group of two or three characters. The image grows as a vector
// does; std::bad_alloc reaches the caller.
class Base64StreamDecoder {
  public:
    explicit Base64StreamDecoder(std::vector<uint8_t>& image) : image_(image) {}
    void Feed(const char* text, size_t length);
    // Decodes the last, incomplete group; the decoder starts a new text afterwards.
    void Finish();

  private:
    std::vector<uint8_t>& image_;
    uint8_t held_[4] = {};  // values of the characters of the group begun
    int heldCount_ = 0;
};

// Encodes byteCount bytes as Base64 text with "=" fill and without line breaks into out, which
// holds outSize characters including the terminating zero. Characters that do not fit are
// dropped; the text written is always terminated when outSize is at least 1. Returns the number
// of characters written (the zero not counted). -121 for a null pointer, -106 for a negative
// count or size.
int Base64Encode(const unsigned char* data, char* out, int byteCount, int outSize);

// Number of characters of the Base64 text of byteCount bytes, fill included (no terminator).
constexpr size_t Base64EncodedLength(size_t byteCount) {
    return (byteCount + 2) / 3 * 4;
}

// Reflected CRC-16 over the polynomial 0x1021 (0x8408 reflected), least significant bit first,
// no final XOR: the program's one CRC routine (platform/os/crc16.h). The initial value is the
// caller's: passing a previous result continues the CRC over concatenated data. With 0xFFFF
// this is CRC-16/MCRF4XX ("123456789" gives 0x6F91).
uint32_t CalcCrc16(uint32_t initial, const unsigned char* data, size_t length);
uint32_t CalcCrc16(uint32_t initial, std::string_view bytes);

// Continues the CRC over the four bytes of value, least significant byte first.
uint32_t CalcCrc16OfInt(uint32_t crc, uint32_t value);

// Follows the prolog of an XML text (the XML declaration, comments, processing instructions)
// as the plain-text scans read it, in pieces of any length, up to the start tag of the root:
// the one judge of what a prolog holds for the file list's look and the update's read alike.
// It answers ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION (-213) once a document type declaration
// ("<!DOCTYPE", in any case, also with blanks after "<!") stands after the XML declaration:
// the XML layer reads no DTD, so what one says (entities, default attributes) would be read
// past. It answers ZVDM_XML_ERR_NOT_XML (-200) for a zero byte before the XML declaration.
// Markup is followed across pieces, so a declaration split between two pieces is seen, one
// within a comment is none, and a comment or processing instruction of any length or over
// several lines is known as such in every piece of it. A text whose first markup is a document
// type declaration, before any XML declaration, is left to the other checks (it is no XML
// document of these kinds).
class XmlPrologWatch {
  public:
    // 0, or -213 or -200 from the piece on which the cause stands (and for every later piece).
    int Feed(std::string_view piece);
    // The root's start tag was reached (or the answer is given): nothing further is looked at.
    bool Done() const { return done_ || error_ != 0; }
    // Whether the last piece fed began inside the prolog's markup or with markup ("<!", "<?"):
    // the line scans pass it over, up to the root's start tag when it begins in it.
    bool OpenedInMarkup() const { return openedInMarkup_; }
    // Where in the last piece fed the root's start tag begins; npos when it does not.
    size_t RootStart() const { return rootStart_; }

  private:
    XmlTokenizer tokens_;
    bool done_ = false;
    bool matchingXml_ = false;      // the characters after "<?" are being matched with "xml"
    bool matchingDocType_ = false;  // those after "<!" with "DOCTYPE"
    size_t matched_ = 0;            // characters of "DOCTYPE" or "xml" matched so far
    bool spaced_ = false;           // blanks after "<!"
    bool xmlDeclaration_ = false;
    int error_ = 0;
    bool openedInMarkup_ = false;
    size_t rootStart_ = std::string_view::npos;
};

// The one rule for the first lines of an XML file of these kinds, read as plain text before
// any XML parsing: the XML declaration, the prolog (XmlPrologWatch), the root's start tag,
// then "<document-type>" and "<document-version>". The header probe that chooses a firmware
// file's class and both reads of the firmware file classes (the file list's quick read and
// the update's full read) feed it the same pieces of the same file, so a file is taken or
// refused alike wherever it is read.
// - The first line that is not empty must hold "<?xml" within its first 16 characters.
// - Comments and processing instructions between the declaration and the root that begin a
//   line (in its first column), however long and over however many lines, are passed over and
//   not counted. Any other line there that is not empty, one with blanks before a comment
//   included, must hold the root's name within its first 16 characters (from the root's
//   start tag on when the line began in the prolog's markup).
// - After the root, what stands in comments, processing instructions and CDATA sections is
//   their text, as the XML layer reads it: "<document-type>" or "<document-version>" there is
//   no element. The first "<document-type>" must be followed on its line by the document type;
//   the first "<document-version>" decides: the text right after it is read as "%d.%d<".
// - kMaxLines lines (empty lines and comment lines after the root included) without that
//   decision make no file of these kinds.
class XmlHeaderRule {
  public:
    static constexpr int kMaxLines = 150;

    XmlHeaderRule(std::string rootName, std::string documentType)
        : rootName_(std::move(rootName)), documentType_(std::move(documentType)) {}

    // Judges the next piece as TextLineReader::ReadPiece hands it out: 0 while nothing speaks
    // against the file (also every piece after the decision), or the refusal, which stays:
    // -200 no declaration where it must stand, a zero byte before it, or no decision within
    // kMaxLines lines; -201 another root; -209 another document type; -207 a version that
    // does not read as two numbers; -213 a document type declaration in the prolog.
    int Feed(const std::string& piece);
    // "<document-version>" was read: DocumentVersion() holds (major mod 256) * 256 + (minor
    // mod 256). A file that ends before is left to the element walk of the full read.
    bool Decided() const { return stage_ == Stage::Decided; }
    int DocumentVersion() const { return documentVersion_; }

  private:
    enum class Stage { Declaration, Root, DocumentType, Version, Decided };
    // The piece without what comments, processing instructions and CDATA sections hold
    // (their delimiters included), followed across pieces.
    std::string VisibleText(std::string_view piece);
    // The document-type and document-version stages over the visible text of one line.
    int JudgeHeaderText(const std::string& text);

    std::string rootName_;
    std::string documentType_;
    Stage stage_ = Stage::Declaration;
    XmlPrologWatch prolog_;
    int lines_ = 0;
    int error_ = 0;
    int documentVersion_ = 0;
    // Markup after the root, followed across pieces; what is held back is the start of
    // markup not yet known to be a comment, an instruction or a CDATA section.
    XmlTokenizer tokens_;
    std::string held_;
};

// Looks at the first lines of a file as plain text, by XmlHeaderRule. documentVersion is
// major * 256 + minor. Returns 0 when the file fits or ends before a decision, -121 null
// argument, -129 the file cannot be opened, -200 not an XML file (or no decision within 150
// lines), -201 other root, -209 other document type, -207 other version, -213 a document type
// declaration before the root.
// With `held`, the held bytes of the file are looked at instead of the file (their own error
// when they could not be held).
int ProbeXmlFileHeader(const char* path, const char* rootName, const char* documentType, int documentVersion,
                       const HeldFileBytes* held = nullptr);
