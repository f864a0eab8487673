#pragma once
// The readers' authentication key of a run: from a file that only its owner can read, or from
// the environment variable ZV_AUTHENTICATION_KEY; never from an argument, which every user of
// the computer can see in the process list. The key is hexadecimal text (32, 48 or 64 digits:
// an AES-128, -192 or -256 key). It is never printed, logged or traced.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::cli {

struct ReaderKey {
    bool given = false;
    uint8_t type = 2;  // the key type of host command 0xAE: 0 AES-128, 1 AES-192, 2 AES-256
    std::string hex;   // secret

    ReaderKey() = default;
    ReaderKey(const ReaderKey&) = default;
    ReaderKey& operator=(const ReaderKey&) = default;
    ~ReaderKey();
};

// The largest key file read: 64 digits with blanks and a line end around them, and room.
constexpr size_t kMaxKeyFileBytes = 4096;

// The key in a key file's text: 32, 48 or 64 hexadecimal digits, with blanks and line ends
// around them and a byte-order mark before them. False (and `key` as it was) when it is none.
bool TakeReaderKey(const std::string& text, ReaderKey& key);

// Reads the key of --key-file (when `file` is not empty) or of ZV_AUTHENTICATION_KEY. A key
// file must be a regular file of the user's own that no other user can read or write (as ssh
// asks of a private key); a key that is not 32, 48 or 64 hexadecimal digits is refused. 0, or
// -1 with the reason in *error (which never holds the key).
int ReadReaderKey(const std::string& file, ReaderKey& key, std::string* error);

}  // namespace zv::cli
