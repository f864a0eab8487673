#include "files/text_line_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "files/codec.h"
#include "files/xml_tokenizer.h"
#include "platform/os/files.h"

namespace {

constexpr std::string_view kDataEnd = "</data>";
constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};

}  // namespace

bool TextLineReader::Open(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return false;
    // Only a regular file: a folder never reads, a FIFO or a device would block.
    file_ = zv::os::OpenRegularFileStream(path, "rb");
    if (file_ == nullptr) return false;
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0) size_ = static_cast<int64_t>(st.st_size);
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    return true;
}

void TextLineReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    size_ = -1;
    pos_ = len_ = 0;
    bufferStart_ = 0;
    error_ = false;
}

bool TextLineReader::Ensure(size_t n) {
    if (len_ - pos_ >= n) return true;
    if (file_ == nullptr || error_) return false;
    // Keep the unread bytes at the front and fill up behind them.
    const size_t keep = len_ - pos_;
    std::memmove(buffer_.get(), buffer_.get() + pos_, keep);
    bufferStart_ += static_cast<int64_t>(pos_);
    pos_ = 0;
    len_ = keep;
    while (len_ < n) {
        const size_t got = std::fread(buffer_.get() + len_, 1, kBufferSize - len_, file_);
        if (got == 0) {
            if (std::ferror(file_)) error_ = true;
            return false;
        }
        len_ += got;
    }
    return true;
}

int TextLineReader::ReadPieceView(std::string_view& piece, size_t maxChars) {
    piece = {};
    if (file_ == nullptr) return -1;
    maxChars = std::min(maxChars, kMaxPiece);
    size_t take = 0;
    for (bool filled = false;; filled = true) {
        const size_t look = std::min(len_ - pos_, maxChars);
        if (const void* nl = std::memchr(buffer_.get() + pos_, '\n', look); nl != nullptr) {
            take = static_cast<size_t>(static_cast<const char*>(nl) - (buffer_.get() + pos_)) + 1;
            break;
        }
        // A whole piece without a line feed, or all the file still has.
        if (look == maxChars || filled) {
            take = look;
            break;
        }
        Ensure(maxChars);
    }
    if (take == 0) return error_ ? -1 : 0;
    piece = std::string_view(buffer_.get() + pos_, take);
    pos_ += take;
    return 1;
}

int TextLineReader::ReadPiece(std::string& piece, size_t maxChars) {
    std::string_view view;
    const int r = ReadPieceView(view, maxChars);
    piece.assign(view);
    const size_t n = piece.size();
    if (n >= 2 && piece[n - 1] == '\n' && piece[n - 2] == '\r') piece.erase(n - 2, 1);
    return r;
}

std::string_view TextLineReader::Peek(size_t n) {
    if (file_ == nullptr) return {};
    n = std::min<size_t>(n, 8);
    Ensure(n);
    return std::string_view(buffer_.get() + pos_, std::min(n, len_ - pos_));
}

namespace {

// The length of the entity at the start of text (one of the five), or 1 for a lone "&".
size_t EntityLength(std::string_view text) {
    for (const std::string_view e : kEntities) {
        if (text.substr(0, e.size()) == e) return e.size();
    }
    return 1;
}

// Text of markup inside a payload, fed as the plain text would be: without "<" and entities.
void FeedFiltered(Base64StreamDecoder& decoder, std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t stop = std::min(text.find('<', i), text.find('&', i));
        const size_t end = stop == std::string_view::npos ? text.size() : stop;
        decoder.Feed(text.data() + i, end - i);
        if (end == text.size()) break;
        i = end + (text[end] == '&' ? EntityLength(text.substr(end)) : 1);
    }
}

// Markup inside a payload is held back only while it may still be the payload's end tag; a
// longer stretch of it (a long comment) goes on to the decoder in pieces of this size.
constexpr size_t kMaxHeldMarkup = 4096;

}  // namespace

int TextLineReader::ReadPayload(XmlTokenizer& tokens, Base64StreamDecoder* decoder) {
    if (file_ == nullptr) return -1;
    int depth = 0;     // "data" elements open inside the payload
    std::string held;  // the markup read since its "<", not yet fed
    for (;;) {
        if (pos_ == len_ && !Ensure(1)) return error_ ? -1 : 0;
        if (tokens.state() == XmlTokenizer::State::Text) {
            const char* p = buffer_.get();
            const size_t i = pos_;
            // The bulk runs up to the next "<" (and, while decoding, "&", which needs a look
            // ahead); it goes to the decoder as it stands in the buffer.
            const void* lt = std::memchr(p + i, '<', len_ - i);
            size_t stop = lt != nullptr ? static_cast<size_t>(static_cast<const char*>(lt) - p) : len_;
            if (decoder != nullptr) {
                if (const void* amp = std::memchr(p + i, '&', stop - i); amp != nullptr)
                    stop = static_cast<size_t>(static_cast<const char*>(amp) - p);
                decoder->Feed(p + i, stop - i);
            }
            pos_ = stop;
            if (pos_ == len_) continue;
            if (buffer_[pos_] == '&') {
                // Enough look ahead for the longest entity; near the end of the file there may
                // be less. Plain text changes nothing in the tokenizer.
                Ensure(6);
                pos_ += EntityLength(std::string_view(buffer_.get() + pos_, len_ - pos_));
                continue;
            }
            tokens.Step('<');
            ++pos_;
            held.clear();
            continue;
        }
        // Markup, a character at a time.
        const char c = buffer_[pos_++];
        const XmlTokenizer::Tag tag = tokens.Step(c);
        if (tag == XmlTokenizer::Tag::End && tokens.NameIs("data")) {
            if (depth == 0) return 1;
            --depth;
        } else if (tag == XmlTokenizer::Tag::Start && tokens.NameIs("data")) {
            ++depth;
        }
        if (decoder == nullptr) continue;
        held.push_back(c);
        if (tokens.state() == XmlTokenizer::State::Text || held.size() >= kMaxHeldMarkup) {
            FeedFiltered(*decoder, held);
            held.clear();
        }
    }
}

int64_t TextLineReader::Tell() const {
    if (file_ == nullptr) return -1;
    return bufferStart_ + static_cast<int64_t>(pos_);
}

bool TextLineReader::Seek(int64_t offset) {
    if (file_ == nullptr || offset < 0) return false;
    if (offset >= bufferStart_ && offset <= bufferStart_ + static_cast<int64_t>(len_)) {
        pos_ = static_cast<size_t>(offset - bufferStart_);
        return true;
    }
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    bufferStart_ = offset;
    pos_ = len_ = 0;
    error_ = false;
    std::clearerr(file_);
    return true;
}
