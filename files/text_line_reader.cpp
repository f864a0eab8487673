#include "files/text_line_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "files/codec.h"
#include "files/xml_content.h"
#include "files/xml_tokenizer.h"
#include "library/base/errors.h"
#include "platform/os/files.h"

bool TextLineReader::Open(const char* path, FileBytesSink* sink) {
    Close();
    sink_ = sink;
    if (path == nullptr || path[0] == '\0') return false;
    // Only a regular file: a folder never reads, a FIFO or a device would block.
    file_ = zv::os::OpenRegularFileStream(path, "rb");
    if (file_ == nullptr) return false;
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0) size_ = static_cast<int64_t>(st.st_size);
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    if (sink_ != nullptr) sink_->Opened(size_);
    return true;
}

int TextLineReader::Open(const HeldFileBytes& held, const char* path) {
    Close();
    if (held.error != 0) return held.error;
    // Bytes held for one file are never read as another's.
    if (path == nullptr || held.path != path) return ZVDM_ERR_FILE_OPEN;
    held_ = &held.bytes;
    heldAt_ = 0;
    size_ = static_cast<int64_t>(held.bytes.size());
    buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    return 0;
}

int HoldFileBytes(const char* path, uint64_t most, FileBytesSink* sink, HeldFileBytes& held) {
    held.path = path != nullptr ? path : "";
    std::string().swap(held.bytes);
    const auto fail = [&](int code) {
        std::string().swap(held.bytes);
        return held.error = code;
    };
    if (path == nullptr || path[0] == '\0') return fail(ZVDM_ERR_FILE_OPEN);
    // Only a regular file: a folder never reads, a FIFO or a device would block.
    const int fd = zv::os::OpenRegularFileForReading(path);
    if (fd < 0) return fail(ZVDM_ERR_FILE_OPEN);
    struct stat st {};
    const int64_t size = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    // A larger file is refused before a byte of it is read.
    int code = size > 0 && static_cast<uint64_t>(size) > most ? ZVDM_XML_ERR_FILE_TOO_LARGE : 0;
    try {
        if (code == 0 && sink != nullptr) sink->Opened(size);
        // Room for the file as it was when opened, and one byte more, so that its end is
        // found without growing the room; a file that grew meanwhile gets more, up to the
        // limit and one byte beyond, which tells that it is over.
        size_t length = 0;
        if (code == 0) held.bytes.resize(static_cast<size_t>(std::max<int64_t>(size, 0)) + 1);
        while (code == 0) {
            if (length == held.bytes.size())
                held.bytes.resize(
                    static_cast<size_t>(std::min<uint64_t>(uint64_t{length} * 2 + 4096, most + 1)));
            const ssize_t n = ::read(fd, held.bytes.data() + length, held.bytes.size() - length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                code = ZVDM_ERR_FILE_READ;
            } else if (n == 0) {
                break;
            } else if (length + static_cast<size_t>(n) > most) {
                code = ZVDM_XML_ERR_FILE_TOO_LARGE;
            } else {
                if (sink != nullptr) sink->Take(held.bytes.data() + length, static_cast<size_t>(n));
                length += static_cast<size_t>(n);
            }
        }
        if (code == 0) {
            held.bytes.resize(length);
            if (sink != nullptr) sink->Ended();
        }
    } catch (const std::bad_alloc&) {
        code = ZVDM_ERR_NO_MEMORY;
    }
    ::close(fd);
    if (code != 0) return fail(code);
    held.error = 0;
    return 0;
}

void TextLineReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    held_ = nullptr;
    heldAt_ = 0;
    size_ = -1;
    pos_ = len_ = 0;
    bufferStart_ = 0;
    error_ = false;
    forbiddenByte_ = false;
    notUtf8_ = false;
    utf8Pending_ = 0;
    utf8Low_ = 0x80;
    utf8High_ = 0xBF;
    utf8NonCharacter_ = 0;
    utf8Judged_ = 0;
    sink_ = nullptr;
    sunk_ = 0;
}

namespace {

// Whether the bytes hold a control character XML allows nowhere. Branch-free over blocks of
// a fixed size, so the compiler reads many bytes at once: every byte of a file passes here.
bool HoldsForbiddenControl(const char* bytes, size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    constexpr size_t kBlock = 64;
    unsigned bad = 0;
    size_t i = 0;
    for (; i + kBlock <= length; i += kBlock) {
        for (size_t j = 0; j < kBlock; ++j) {
            const unsigned char c = p[i + j];
            bad |= static_cast<unsigned>(c < 0x20) & static_cast<unsigned>(c != '\t') &
                   static_cast<unsigned>(c != '\n') & static_cast<unsigned>(c != '\r');
        }
        if (bad != 0) return true;
    }
    for (; i < length; ++i) {
        const unsigned char c = p[i];
        bad |= static_cast<unsigned>(c < 0x20) & static_cast<unsigned>(c != '\t') &
               static_cast<unsigned>(c != '\n') & static_cast<unsigned>(c != '\r');
    }
    return bad != 0;
}

}  // namespace

void TextLineReader::EndedAt(int64_t at) {
    if (at > sunk_) sink_->Skipped();
    sink_->Ended();
}

void TextLineReader::JudgeUtf8(const unsigned char* p, size_t length) {
    size_t i = 0;
    while (i < length) {
        if (utf8Pending_ == 0) {
            // Runs of ASCII, the bulk of every file, eight bytes at a time.
            while (i + 8 <= length) {
                uint64_t word;
                std::memcpy(&word, p + i, sizeof word);
                if ((word & 0x8080808080808080ull) != 0) break;
                i += 8;
            }
            if (i == length) return;
            const unsigned char c = p[i++];
            if (c < 0x80) continue;
            // The lead byte tells how many bytes follow and where the next must lie, so that
            // no overlong form, surrogate or value beyond U+10FFFF passes.
            utf8Low_ = 0x80;
            utf8High_ = 0xBF;
            utf8NonCharacter_ = c == 0xEF ? 1 : 0;
            if (c >= 0xC2 && c <= 0xDF) {
                utf8Pending_ = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                utf8Pending_ = 2;
                if (c == 0xE0) utf8Low_ = 0xA0;
                if (c == 0xED) utf8High_ = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                utf8Pending_ = 3;
                if (c == 0xF0) utf8Low_ = 0x90;
                if (c == 0xF4) utf8High_ = 0x8F;
            } else {
                notUtf8_ = true;
                return;
            }
            continue;
        }
        const unsigned char c = p[i++];
        if (c < utf8Low_ || c > utf8High_) {
            notUtf8_ = true;
            return;
        }
        // EF BF BE and EF BF BF, U+FFFE and U+FFFF: characters XML allows nowhere.
        if (utf8NonCharacter_ == 2 && c >= 0xBE) forbiddenByte_ = true;
        utf8NonCharacter_ = utf8NonCharacter_ == 1 && c == 0xBF ? 2 : 0;
        --utf8Pending_;
        utf8Low_ = 0x80;
        utf8High_ = 0xBF;
    }
}

void TextLineReader::Arrived(int64_t at, const char* bytes, size_t length) {
    if (!forbiddenByte_ && HoldsForbiddenControl(bytes, length)) forbiddenByte_ = true;
    if (!notUtf8_) {
        // Bytes passed over by a seek were never seen: judging starts afresh behind them.
        if (at > utf8Judged_) {
            utf8Pending_ = 0;
            utf8NonCharacter_ = 0;
            utf8Judged_ = at;
        }
        const int64_t end = at + static_cast<int64_t>(length);
        if (end > utf8Judged_) {
            const size_t from = static_cast<size_t>(utf8Judged_ - at);
            JudgeUtf8(reinterpret_cast<const unsigned char*>(bytes) + from, length - from);
            utf8Judged_ = end;
        }
    }
    if (sink_ == nullptr) return;
    if (at > sunk_) {
        sink_->Skipped();
        sunk_ = at;
    }
    // Bytes read again (after a seek back) went to the sink the first time.
    const int64_t end = at + static_cast<int64_t>(length);
    if (end <= sunk_) return;
    const size_t from = static_cast<size_t>(sunk_ - at);
    sink_->Take(bytes + from, length - from);
    sunk_ = end;
}

size_t TextLineReader::Fill(char* to, size_t n) {
    if (held_ != nullptr) {
        const size_t got = std::min(n, held_->size() - std::min(heldAt_, held_->size()));
        std::memcpy(to, held_->data() + heldAt_, got);
        heldAt_ += got;
        return got;
    }
    const size_t got = std::fread(to, 1, n, file_);
    if (got == 0 && std::ferror(file_)) error_ = true;
    return got;
}

bool TextLineReader::Ensure(size_t n) {
    if (len_ - pos_ >= n) return true;
    if (!IsOpen() || error_) return false;
    // Keep the unread bytes at the front and fill up behind them.
    const size_t keep = len_ - pos_;
    std::memmove(buffer_.get(), buffer_.get() + pos_, keep);
    bufferStart_ += static_cast<int64_t>(pos_);
    pos_ = 0;
    len_ = keep;
    while (len_ < n) {
        const size_t got = Fill(buffer_.get() + len_, kBufferSize - len_);
        if (got == 0) {
            if (!error_ && sink_ != nullptr) EndedAt(bufferStart_ + static_cast<int64_t>(len_));
            return false;
        }
        Arrived(bufferStart_ + static_cast<int64_t>(len_), buffer_.get() + len_, got);
        len_ += got;
    }
    return true;
}

int TextLineReader::ReadPieceView(std::string_view& piece, size_t maxChars) {
    piece = {};
    if (!IsOpen()) return -1;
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
    if (!IsOpen()) return {};
    n = std::min<size_t>(n, 8);
    Ensure(n);
    return std::string_view(buffer_.get() + pos_, std::min(n, len_ - pos_));
}

int TextLineReader::ReadPayload(XmlTokenizer& tokens, Base64StreamDecoder* decoder, bool* holdsText) {
    using State = XmlTokenizer::State;
    using Tag = XmlTokenizer::Tag;
    if (!IsOpen()) return -1;
    bool text = false;
    // "]" read in a CDATA section: content, unless they are the two of its closing "]]>".
    size_t brackets = 0;
    struct Report {
        bool* to;
        const bool& text;
        ~Report() {
            if (to != nullptr) *to = text;
        }
    } report{holdsText, text};
    for (;;) {
        if (pos_ == len_ && !Ensure(1)) return error_ ? -1 : 0;
        if (tokens.state() == State::Text) {
            const char* p = buffer_.get();
            const size_t i = pos_;
            // The bulk runs up to the next "<" or "&"; it goes to the decoder as it stands in
            // the buffer.
            const void* lt = std::memchr(p + i, '<', len_ - i);
            size_t stop = lt != nullptr ? static_cast<size_t>(static_cast<const char*>(lt) - p) : len_;
            if (const void* amp = std::memchr(p + i, '&', stop - i); amp != nullptr)
                stop = static_cast<size_t>(static_cast<const char*>(amp) - p);
            if (decoder != nullptr) decoder->Feed(p + i, stop - i);
            for (size_t k = i; k < stop && !text; ++k) text = !IsXmlBlank(p[k]);
            pos_ = stop;
            if (pos_ == len_) continue;
            if (buffer_[pos_] == '&') {
                // A reference is the character it stands for, whether or not it is decoded:
                // the quick read refuses what the update refuses.
                Ensure(kMaxXmlReferenceLength);
                XmlReference reference;
                if (ReadXmlReference(std::string_view(buffer_.get() + pos_, len_ - pos_), reference) !=
                    XmlReference::Read::Complete)
                    return ZVDM_XML_ERR_REFERENCE;
                // Only a character of the alphabet means anything to the image.
                if (decoder != nullptr && reference.character < 0x80) {
                    const char c = static_cast<char>(reference.character);
                    decoder->Feed(&c, 1);
                }
                if (!IsXmlBlank(reference.character)) text = true;
                pos_ += reference.length;
                continue;
            }
            tokens.Step('<');
            ++pos_;
            continue;
        }
        // Markup, a character at a time. An image is text: comments and processing
        // instructions are taken out, a CDATA section is text, an element in it is no image.
        const char c = buffer_[pos_++];
        const State before = tokens.state();
        // After the name of an end tag only blanks ("</data/>", "</data x>" are no end tags).
        if ((before == State::EndName && c == '/') || (before == State::EndTag && !IsXmlBlank(c) && c != '>'))
            return ZVDM_XML_ERR_NOT_WELL_FORMED;
        const bool wasMalformed = tokens.Malformed();
        const Tag tag = tokens.Step(c);
        const State after = tokens.state();
        // A comment holding "--", an instruction without a target.
        if (tokens.Malformed() && !wasMalformed) return ZVDM_XML_ERR_NOT_WELL_FORMED;
        if (before == State::CData) {
            if (decoder != nullptr) decoder->Feed(&c, 1);  // "]]>" is no Base64
            if (c == ']') {
                ++brackets;
            } else {
                const size_t closing = after == State::Text ? 2 : 0;
                if (brackets > closing || (after == State::CData && !IsXmlBlank(c))) text = true;
                brackets = 0;
            }
        }
        if (after == State::Open || after == State::Declaration) return ZVDM_XML_ERR_NOT_WELL_FORMED;
        if (tag == Tag::End && tokens.NameIs("data")) return 1;
        // An image is a value: an element inside it is none.
        if (tag == Tag::Start || tag == Tag::Empty) return ZVDM_XML_ERR_ELEMENT_IN_VALUE;
        if (tag != Tag::None) return ZVDM_XML_ERR_NOT_WELL_FORMED;
        const bool opaque =
            before == State::Comment || before == State::Instruction || before == State::CData;
        if (after == State::Text && !opaque) return ZVDM_XML_ERR_NOT_WELL_FORMED;  // "< ", "<!>"
    }
}

int64_t TextLineReader::Tell() const {
    if (!IsOpen()) return -1;
    return bufferStart_ + static_cast<int64_t>(pos_);
}

bool TextLineReader::Seek(int64_t offset) {
    if (!IsOpen() || offset < 0) return false;
    if (offset >= bufferStart_ && offset <= bufferStart_ + static_cast<int64_t>(len_)) {
        pos_ = static_cast<size_t>(offset - bufferStart_);
        return true;
    }
    if (held_ != nullptr) {
        if (static_cast<uint64_t>(offset) > held_->size()) return false;
        heldAt_ = static_cast<size_t>(offset);
    } else if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return false;
    }
    bufferStart_ = offset;
    pos_ = len_ = 0;
    error_ = false;
    if (file_ != nullptr) std::clearerr(file_);
    return true;
}
