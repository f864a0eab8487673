#include "files/text_line_reader.h"

#include <sys/stat.h>

bool TextLineReader::Open(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return false;
    file_ = std::fopen(path, "rb");
    if (file_ == nullptr) return false;
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<int64_t>(st.st_size);
    } else if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder opens on Linux but never reads; treat it as a file that cannot be opened.
        Close();
        return false;
    }
    return true;
}

void TextLineReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    size_ = -1;
}

int TextLineReader::ReadPiece(std::string& piece, size_t maxChars) {
    piece.clear();
    if (file_ == nullptr) return -1;
    while (piece.size() < maxChars) {
        int c = getc_unlocked(file_);
        if (c == EOF) break;
        piece.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (piece.empty()) return std::ferror(file_) ? -1 : 0;
    const size_t n = piece.size();
    if (n >= 2 && piece[n - 1] == '\n' && piece[n - 2] == '\r') {
        piece.erase(n - 2, 1);
    }
    return 1;
}

int64_t TextLineReader::Tell() const {
    if (file_ == nullptr) return -1;
    return static_cast<int64_t>(ftello(file_));
}

bool TextLineReader::Seek(int64_t offset) {
    if (file_ == nullptr || offset < 0) return false;
    return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}
