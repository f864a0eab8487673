#pragma once
// Reading of a text file for the plain-text scans that run before or beside the XML layer
// (header probe, the scans of the firmware file classes).
//
// ReadPiece hands out a line at a time, at most a given number of characters, so an overlong
// line arrives as several pieces; a line ending "\r\n" is handed out ending "\n", so files
// written with either line end read alike. ReadPayload streams a Base64 payload up to its
// "</data>" without ever holding it as a line.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class Base64StreamDecoder;
class XmlTokenizer;

// Takes every byte a TextLineReader reads from its file, once and in the order of the file:
// a check over the file's bytes (its signature) then judges the bytes that were parsed.
class FileBytesSink {
  public:
    virtual ~FileBytesSink() = default;
    // The file was opened; its size as it was then (-1 unknown), so room can be had at once.
    virtual void Opened(int64_t size) { (void)size; }
    virtual void Take(const char* bytes, size_t length) = 0;
    // Bytes were passed over without being read: what was taken is not the whole file.
    virtual void Skipped() = 0;
    // The end of the file was read.
    virtual void Ended() = 0;
};

// A file's bytes read once, whole, through one open descriptor: what a check over the bytes
// (the file's signature) judged before anything parsed them, and what every read of that file
// then parses in place of the file (TextLineReader::Open(HeldFileBytes)). A file changed or
// replaced after it was held is never read: the bytes parsed are the bytes judged.
struct HeldFileBytes {
    std::string path;  // the file they were read from, as it was named
    std::string bytes;
    int error = 0;  // 0 held whole; ZVDM_ERR_FILE_OPEN, ZVDM_XML_ERR_FILE_TOO_LARGE, ZVDM_ERR_FILE_READ
};

// Reads the regular file at `path` into `held`, at most `most` bytes (a larger file is refused
// before it is read, one that grows beyond it while read is refused too), handing each byte to
// the sink as it arrives (Opened, Take, Ended; none on a failure before the end). 0 or the
// code, also in held.error; a file that cannot be held holds no bytes.
int HoldFileBytes(const char* path, uint64_t most, FileBytesSink* sink, HeldFileBytes& held);

class TextLineReader {
  public:
    // Longest piece a single read hands out.
    static constexpr size_t kMaxPiece = 65534;

    TextLineReader() = default;
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;
    ~TextLineReader() { Close(); }

    // Opens a regular file (anything else fails, without blocking). The sink, when given,
    // takes the bytes read from it.
    bool Open(const char* path, FileBytesSink* sink = nullptr);
    // Reads the held bytes of the file named `path` instead of the file: 0, or the code why
    // they cannot be read (the held file's own error; ZVDM_ERR_FILE_OPEN when they are the
    // bytes of another file). The bytes must outlive the reads.
    int Open(const HeldFileBytes& held, const char* path);
    void Close();
    bool IsOpen() const { return file_ != nullptr || held_ != nullptr; }

    // Reads the next piece: through the next line feed, or maxChars characters. Returns 1 when a
    // piece was read, 0 at the end of the file, -1 on a read error.
    int ReadPiece(std::string& piece, size_t maxChars = kMaxPiece);
    // The same piece without copying it: a view into the read buffer, valid up to the next call
    // that reads or moves; a line's last "\r\n" stays as the file has it. maxChars is at most
    // kMaxPiece.
    int ReadPieceView(std::string_view& piece, size_t maxChars = kMaxPiece);

    // Reads on through the end tag of the "data" element whose start tag `tokens` has just
    // read, with that tokenizer: a "</data>" inside a comment, a processing instruction or a
    // CDATA section ends nothing. The element holds text only, as XML reads it: a comment or a
    // processing instruction in it is no text, a CDATA section's characters are, and a
    // reference is the character it stands for. When a decoder is given, that text is fed to
    // it, straight from the read buffer where it stands as it is. holdsText, when given, tells
    // whether that text holds a character other than a blank.
    // 1 when the end tag was read, 0 at the end of the file before it, -1 on a read error;
    // -223 an element inside the text, -204 markup the files never hold there, -215 an "&"
    // that is no reference. The decoder's std::bad_alloc reaches the caller.
    int ReadPayload(XmlTokenizer& tokens, Base64StreamDecoder* decoder, bool* holdsText = nullptr);

    // Up to n (at most 8) characters from the next read on, without reading them; fewer at the
    // end of the file or on an error.
    std::string_view Peek(size_t n);

    // Byte offset of the next read, -1 when unknown.
    int64_t Tell() const;
    // Moves the next read to the byte offset; false when the stream cannot seek there.
    bool Seek(int64_t offset);
    // Size of the file in bytes, -1 when unknown.
    int64_t Size() const { return size_; }
    // Whether a byte read so far is a control character that XML allows nowhere: any below
    // 0x20 but the tab, the line feed and the carriage return (a zero byte among them); or,
    // once the bytes are judged as UTF-8, a character XML allows nowhere either: U+FFFE or
    // U+FFFF.
    bool ReadAForbiddenByte() const { return forbiddenByte_; }
    // Once the whole file was read: whether its bytes are no UTF-8 text (a byte that begins no
    // character, such as a stray 0x85, a sequence cut short or at the end of the file, an
    // overlong form, a surrogate, a value beyond U+10FFFF).
    bool ReadNoUtf8() const { return notUtf8_ || utf8Pending_ != 0; }

  private:
    static constexpr size_t kBufferSize = 1 << 16;
    static_assert(kMaxPiece <= kBufferSize, "a piece is handed out from the read buffer");
    // Makes at least n bytes available from pos_ when the file has them; false at the end.
    bool Ensure(size_t n);
    // Looks at the bytes just read into the buffer at file offset `at`.
    void Arrived(int64_t at, const char* bytes, size_t length);
    // The end of the file was read at offset `at`.
    void EndedAt(int64_t at);
    // Up to n of the next bytes of the file or the held bytes into `to`; 0 at the end or on an
    // error (then error_ is set).
    size_t Fill(char* to, size_t n);
    // Follows UTF-8 over the next bytes of the file.
    void JudgeUtf8(const unsigned char* bytes, size_t length);

    FILE* file_ = nullptr;
    const std::string* held_ = nullptr;  // the held bytes read instead of a file
    size_t heldAt_ = 0;                  // the next of them to read
    int64_t size_ = -1;
    std::unique_ptr<char[]> buffer_;
    size_t pos_ = 0;           // next byte in buffer_
    size_t len_ = 0;           // bytes held in buffer_
    int64_t bufferStart_ = 0;  // file offset of buffer_[0]
    bool error_ = false;
    bool forbiddenByte_ = false;
    // UTF-8 followed across the reads: the continuation bytes the character begun still needs,
    // the range its next byte must lie in, and the file offset up to which bytes were judged
    // (bytes read again after a seek back are not judged twice).
    bool notUtf8_ = false;
    int utf8Pending_ = 0;
    unsigned char utf8Low_ = 0x80, utf8High_ = 0xBF;
    // The character begun may be U+FFFE or U+FFFF: 1 after its lead byte EF, 2 after EF BF.
    int utf8NonCharacter_ = 0;
    int64_t utf8Judged_ = 0;
    FileBytesSink* sink_ = nullptr;
    int64_t sunk_ = 0;  // the file's bytes before this offset went to the sink
};

// True for a piece that is an empty line (a bare line feed).
inline bool IsEmptyLinePiece(std::string_view piece) {
    return !piece.empty() && piece[0] == '\n';
}
