#include "files/file_signature.h"

#include <dirent.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "library/base/file_limits.h"
#include "platform/os/files.h"

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr size_t kKeyBytes = 2 + 8 + 32;
constexpr size_t kSignatureBytes = 2 + 8 + 64;

bool SodiumReady() {
    // sodium_init may be called from any thread, any number of times; this asks once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A name from outside in a text: control characters would start lines of their own.
std::string Shown(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

// The whole of a small regular file; 0, EFBIG when it holds more than `most`, or the errno.
int ReadSmallFile(const std::string& path, size_t most, std::string& text) {
    text.clear();
    const int fd = zv::os::OpenRegularFileForReading(path);
    if (fd < 0) return errno;
    char buffer[4096];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        if (text.size() + static_cast<size_t>(n) > most) {
            error = EFBIG;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return error;
}

std::string ReadProblem(int error, size_t most) {
    if (error == EFBIG) return "it holds more than " + std::to_string(most) + " bytes";
    if (error == EINVAL) return "it is not a regular file";
    return std::strerror(error);
}

// The lines of a text, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Base64 of exactly `length` bytes (the padding as minisign writes it), blanks after it
// allowed.
bool DecodeBase64(std::string_view line, uint8_t* out, size_t length) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    size_t decoded = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, length, line.data(), line.size(), nullptr, &decoded, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return decoded == length && end == line.data() + line.size();
}

bool Fail(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

}  // namespace

std::string KeyIdText(const SignatureKeyId& id) {
    // minisign shows the id as a little-endian number, the last byte first, in hexadecimal
    // without leading zeros: a key whose id begins with a zero reads the same here as in its
    // public key file.
    uint64_t number = 0;
    for (size_t i = id.size(); i-- > 0;) number = number << 8 | id[i];
    char digits[17];
    std::snprintf(digits, sizeof digits, "%" PRIX64, number);
    return digits;
}

bool ParsePublicKey(std::string_view text, SignaturePublicKey& key, std::string* why) {
    if (!SodiumReady()) return Fail(why, "the signature library cannot start");
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.empty() || !lines[0].starts_with(kUntrustedPrefix))
        return Fail(why, "its first line is not an \"untrusted comment: \" line");
    if (lines.size() < 2) return Fail(why, "it has no key line");
    uint8_t bytes[kKeyBytes];
    if (!DecodeBase64(lines[1], bytes, sizeof bytes))
        return Fail(why, "its key line is not the Base64 of a key");
    if (bytes[0] != 'E' || bytes[1] != 'd') return Fail(why, "its key is not an Ed25519 key (\"Ed\")");
    // minisign's key file holds one key and minisign reads its first only: more would be
    // trusted here but not by minisign, or not at all, as the site did not mean.
    for (size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].find_first_not_of(" \t") != std::string_view::npos)
            return Fail(why,
                        "it holds more than its one key line (a minisign public key file holds one key: "
                        "give each key a file of its own)");
    }
    std::memcpy(key.id.data(), bytes + 2, key.id.size());
    std::memcpy(key.key.data(), bytes + 10, key.key.size());
    return true;
}

bool ParseSignature(std::string_view text, FileSignature& signature, std::string* why) {
    if (!SodiumReady()) return Fail(why, "the signature library cannot start");
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.empty() || !lines[0].starts_with(kUntrustedPrefix))
        return Fail(why, "its first line is not an \"untrusted comment: \" line");
    if (lines.size() < 4) return Fail(why, "it has fewer than the four lines of a signature");
    uint8_t bytes[kSignatureBytes];
    if (!DecodeBase64(lines[1], bytes, sizeof bytes))
        return Fail(why, "its signature line is not the Base64 of a signature");
    if (bytes[0] == 'E' && bytes[1] == 'D') {
        signature.prehashed = true;
    } else if (bytes[0] == 'E' && bytes[1] == 'd') {
        signature.prehashed = false;
    } else {
        return Fail(why, "its algorithm is neither \"ED\" nor \"Ed\"");
    }
    std::memcpy(signature.keyId.data(), bytes + 2, signature.keyId.size());
    std::memcpy(signature.signature.data(), bytes + 10, signature.signature.size());
    if (!lines[2].starts_with(kTrustedPrefix))
        return Fail(why, "its third line is not a \"trusted comment: \" line");
    signature.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
    if (!DecodeBase64(lines[3], signature.globalSignature.data(), signature.globalSignature.size()))
        return Fail(why, "its last line is not the Base64 of a global signature");
    return true;
}

namespace {

constexpr std::string_view kFileField = "file:";

bool IsCommentBlank(char c) {
    return c == ' ' || c == '\t';
}

// Where each "file:" of the comment that begins a word is followed by its name: calls `name`
// with the text after it, up to the comment's end, until it returns true.
template <typename Visit>
bool ForEachFileWord(std::string_view comment, Visit name) {
    for (size_t at = 0; at + kFileField.size() <= comment.size(); ++at) {
        if (at > 0 && !IsCommentBlank(comment[at - 1])) continue;
        bool field = true;
        for (size_t k = 0; k < kFileField.size() && field; ++k) {
            const char c = comment[at + k];
            field = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == kFileField[k];
        }
        if (field && name(comment.substr(at + kFileField.size()))) return true;
    }
    return false;
}

}  // namespace

bool TrustedCommentNames(std::string_view trustedComment, std::string_view name) {
    if (name.empty()) return false;
    return ForEachFileWord(trustedComment, [name](std::string_view after) {
        return after.starts_with(name) && (after.size() == name.size() || IsCommentBlank(after[name.size()]));
    });
}

std::optional<std::string> SignedFileName(std::string_view trustedComment) {
    std::optional<std::string> first;
    ForEachFileWord(trustedComment, [&first](std::string_view after) {
        size_t end = 0;
        while (end < after.size() && !IsCommentBlank(after[end])) ++end;
        if (end > 0) first = std::string(after.substr(0, end));
        return first.has_value();
    });
    return first;
}

// ---- trusted keys ----------------------------------------------------------------------------

std::string TrustedKeyFolder() {
    const char* folder = std::getenv(kTrustedKeyFolderSetting);
    return folder != nullptr && folder[0] != '\0' ? folder : kTrustedKeyFolder;
}

void AddTrustedKeyFile(const std::string& path, TrustedKeys& keys) {
    std::string text;
    if (const int error = ReadSmallFile(path, kMaxPublicKeyFileBytes, text); error != 0) {
        keys.problems.push_back("The trusted key file " + Shown(path) +
                                " cannot be read: " + ReadProblem(error, kMaxPublicKeyFileBytes) + ".");
        return;
    }
    SignaturePublicKey key;
    std::string why;
    if (!ParsePublicKey(text, key, &why)) {
        keys.problems.push_back("The trusted key file " + Shown(path) +
                                " is not a minisign public key: " + why + ".");
        return;
    }
    key.file = path;
    keys.keys.push_back(std::move(key));
}

void AddTrustedKeyFolder(const std::string& folder, TrustedKeys& keys) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        const int error = errno;
        // No folder: the site trusts no key of its own there. A folder that is there but cannot
        // be read (one the user may not read, a link that leads nowhere) may hold the very keys
        // the site means: every file is refused until it is mended.
        struct stat st {};
        if (error != ENOENT || ::lstat(folder.c_str(), &st) == 0) {
            keys.problems.push_back("The folder of trusted keys " + Shown(folder) +
                                    " cannot be read: " + std::strerror(error) + ".");
        }
        return;
    }
    std::vector<std::string> names, others;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // As the shell's "*.pub" takes them: no hidden files. A link is taken by its name, and
        // read as what it leads to (a link that leads nowhere is a key file that cannot be read).
        if (name.size() > 4 && name[0] != '.' && name.ends_with(".pub"))
            names.push_back(name);
        else
            others.push_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        keys.problems.push_back("The folder of trusted keys " + Shown(folder) +
                                " cannot be read: " + std::strerror(error) + ".");
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) AddTrustedKeyFile(folder + "/" + name, keys);
    if (!others.empty()) {
        // A key put there under another name ("site.PUB", ".site.pub") is trusted by nobody:
        // the site hears of it rather than finding its files taken unsigned.
        std::sort(others.begin(), others.end());
        constexpr size_t kNamed = 10;
        std::string list;
        for (size_t i = 0; i < others.size() && i < kNamed; ++i)
            list += (i == 0 ? "" : ", ") + Shown(others[i]);
        if (others.size() > kNamed) list += " and " + std::to_string(others.size() - kNamed) + " more";
        keys.warnings.push_back("The folder of trusted keys " + Shown(folder) + " holds " + list +
                                ", which " + (others.size() == 1 ? "is" : "are") +
                                " not read as a key: only the files whose names end in \".pub\" (and do not "
                                "begin with \".\") are.");
    }
}

std::shared_ptr<const TrustedKeys> TrustedKeysOfFolder() {
    auto keys = std::make_shared<TrustedKeys>();
    AddTrustedKeyFolder(TrustedKeyFolder(), *keys);
    return keys;
}

// ---- evidence --------------------------------------------------------------------------------

struct FileSignatureEvidence::Hash {
    crypto_generichash_state state;
};

FileSignatureEvidence::FileSignatureEvidence() = default;
FileSignatureEvidence::~FileSignatureEvidence() = default;

void FileSignatureEvidence::ReadSignatureOf(const std::string& path) {
    signaturePath_ = path + kSignatureSuffix;
    hash_.reset();
    message_.clear();
    skipped_ = ended_ = false;
    std::string text;
    if (const int error = ReadSmallFile(signaturePath_, kMaxSignatureFileBytes, text); error != 0) {
        found_ = error == ENOENT ? Found::Missing : Found::Unreadable;
        problem_ = ReadProblem(error, kMaxSignatureFileBytes);
        return;
    }
    if (!ParseSignature(text, signature_, &problem_)) {
        found_ = Found::Garbled;
        return;
    }
    found_ = Found::Read;
    if (signature_.prehashed) {
        hash_ = std::make_unique<Hash>();
        crypto_generichash_init(&hash_->state, nullptr, 0, crypto_generichash_BYTES_MAX);
    }
}

void FileSignatureEvidence::Opened(int64_t size) {
    // A signature over the bytes themselves needs them all at the end: room for them once,
    // rather than copies as they grow (the size only guides; the bytes taken count).
    if (found_ == Found::Read && !hash_ && size > 0 && static_cast<uint64_t>(size) <= kMaxFirmwareFileBytes)
        message_.reserve(static_cast<size_t>(size));
}

void FileSignatureEvidence::Take(const char* bytes, size_t length) {
    if (found_ != Found::Read) return;
    if (hash_) {
        crypto_generichash_update(&hash_->state, reinterpret_cast<const unsigned char*>(bytes), length);
    } else {
        message_.insert(message_.end(), bytes, bytes + length);
    }
}

bool FileSignatureEvidence::SignedBy(const SignaturePublicKey& key) const {
    if (found_ != Found::Read || !Whole() || key.id != signature_.keyId) return false;
    if (hash_) {
        // The state is finished on a copy: the evidence may be judged by more than one key.
        crypto_generichash_state state = hash_->state;
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash_final(&state, digest, sizeof digest);
        return crypto_sign_verify_detached(signature_.signature.data(), digest, sizeof digest,
                                           key.key.data()) == 0;
    }
    return crypto_sign_verify_detached(signature_.signature.data(), message_.data(), message_.size(),
                                       key.key.data()) == 0;
}

bool FileSignatureEvidence::CommentSignedBy(const SignaturePublicKey& key) const {
    if (found_ != Found::Read || key.id != signature_.keyId) return false;
    std::vector<unsigned char> signed_(signature_.signature.begin(), signature_.signature.end());
    signed_.insert(signed_.end(), signature_.trustedComment.begin(), signature_.trustedComment.end());
    return crypto_sign_verify_detached(signature_.globalSignature.data(), signed_.data(), signed_.size(),
                                       key.key.data()) == 0;
}

// ---- the verdict -----------------------------------------------------------------------------

FileSignatureVerdict JudgeFileSignature(const TrustedKeys& keys, const FileSignatureEvidence& evidence) {
    FileSignatureVerdict verdict;
    if (!keys.Any()) return verdict;
    verdict.judged = true;
    const auto refuse = [&](std::string text) {
        verdict.code = FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY;
        verdict.text = std::move(text);
        return verdict;
    };
    // Refusals before the file's bytes are looked at hold whatever they are.
    verdict.refusedWithoutBytes = true;
    // A key file that cannot be read may be the very key the file is signed by: nothing is
    // taken until it is mended.
    if (!keys.problems.empty()) return refuse(keys.problems.front());
    const std::string signature = Shown(evidence.SignaturePath());
    using Found = FileSignatureEvidence::Found;
    switch (evidence.found()) {
        case Found::Nothing:
            return refuse("The firmware file was not read, so its signature cannot be checked.");
        case Found::Missing:
            return refuse("The firmware file is not signed: " + signature +
                          " is missing, and only files signed by a trusted key are taken here.");
        case Found::Unreadable:
            return refuse("The signature " + signature + " cannot be read: " + evidence.Problem() + ".");
        case Found::Garbled:
            return refuse("The signature " + signature +
                          " is not a minisign signature: " + evidence.Problem() + ".");
        case Found::Read:
            break;
    }
    const std::string id = KeyIdText(evidence.Signature().keyId);
    const SignaturePublicKey* trusted = nullptr;
    for (const SignaturePublicKey& key : keys.keys) {
        if (key.id == evidence.Signature().keyId) {
            trusted = &key;
            break;
        }
    }
    if (trusted == nullptr)
        return refuse("The firmware file is signed by key " + id + ", which is not trusted here.");
    verdict.refusedWithoutBytes = false;
    if (!evidence.Whole())
        return refuse("The firmware file was not read to its end, so its signature cannot be checked.");
    // Two trusted keys may share an id; the file is taken when one of them signed it.
    const SignaturePublicKey* signer = nullptr;
    for (const SignaturePublicKey& key : keys.keys) {
        if (evidence.SignedBy(key)) {
            signer = &key;
            break;
        }
    }
    if (signer == nullptr)
        return refuse("The firmware file was changed after it was signed by key " + id +
                      ": its signature does not match it.");
    if (!evidence.CommentSignedBy(*signer))
        return refuse("The trusted comment of " + signature + " was changed after it was signed by key " +
                      id + ".");
    // The trusted comment names the file signed ("file:NAME"): a signed file under another
    // file's name is not the file the site signed.
    const std::string& comment = evidence.Signature().trustedComment;
    if (const std::optional<std::string> signedName = SignedFileName(comment)) {
        std::string path = evidence.SignaturePath();
        path.resize(path.size() - std::strlen(kSignatureSuffix));
        const std::string name = path.substr(path.find_last_of('/') + 1);
        // A site's link to the file ("current.ulvo.fw.xml") names it as well as its own name.
        // Where the file a link leads to cannot be known, only the name given counts.
        std::error_code ec;
        const std::string target = std::filesystem::canonical(path, ec).filename().string();
        if (!TrustedCommentNames(comment, name) && (ec || !TrustedCommentNames(comment, target)))
            return refuse("The firmware file " + Shown(name) + " was signed by key " + id + " as " +
                          Shown(*signedName) +
                          " (its trusted comment): a signed file is taken only under its own name.");
    } else {
        // Signed, but under no name: the site hears of it wherever the file is taken, rather than
        // finding a signed file taken under another file's name.
        verdict.warning =
            "The trusted comment of " + signature +
            " names no file (\"file:NAME\"), so the file is taken under any name: sign it again "
            "with a comment that names it (minisign's own, or -t \"file:NAME ...\").";
    }
    verdict.keyId = id;
    verdict.keyFile = signer->file;
    verdict.trustedComment = evidence.Signature().trustedComment;
    return verdict;
}
