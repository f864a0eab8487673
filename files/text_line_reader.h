#pragma once
// Line-by-line reading of a text file for the plain-text scans that run before any XML
// parsing (header probe, quick file scan). A read takes at most a given number of characters,
// so an overlong line arrives as several pieces. A line ending "\r\n" is handed out ending
// "\n", so files written with either line end read alike.
#include <cstdint>
#include <cstdio>
#include <string>

class TextLineReader {
  public:
    // Longest piece a single read hands out.
    static constexpr size_t kMaxPiece = 65534;

    TextLineReader() = default;
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;
    ~TextLineReader() { Close(); }

    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Reads the next piece: through the next line feed, or maxChars characters. Returns 1 when a
    // piece was read, 0 at the end of the file, -1 on a read error.
    int ReadPiece(std::string& piece, size_t maxChars = kMaxPiece);

    // Byte offset of the next read, -1 when unknown.
    int64_t Tell() const;
    // Moves the next read to the byte offset; false when the stream cannot seek there.
    bool Seek(int64_t offset);
    // Size of the file in bytes, -1 when unknown.
    int64_t Size() const { return size_; }

  private:
    FILE* file_ = nullptr;
    int64_t size_ = -1;
};

// True for a piece that is an empty line (a bare line feed).
inline bool IsEmptyLinePiece(const std::string& piece) {
    return !piece.empty() && piece[0] == '\n';
}
