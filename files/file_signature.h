#pragma once
// Signatures a site can require of the firmware files its readers take.
//
// The keyed checksum of the file format is a check against damage, not a proof of origin:
// anyone holding one good file can give an edited one a checksum that passes. A site that
// wants to decide which files its readers take signs them with minisign and trusts its
// public key here; from then on every file must carry a good signature by a trusted key,
// "FILE.minisig" beside it, or it is refused before anything is sent to a reader.
//
// The forms are minisign's, so the site needs nothing of ours to sign:
// - a public key file: an untrusted comment line, then a Base64 line of the algorithm "Ed"
//   (2 bytes), the key id (8) and the Ed25519 public key (32);
// - a signature file: an untrusted comment line; a Base64 line of the algorithm, the key id
//   (8) and the signature (64), the algorithm "ED" for a signature over the BLAKE2b-512 hash
//   of the file (what `minisign -S` makes) or "Ed" for one over the file itself (`-l`); a line
//   "trusted comment: " with the comment's text; a Base64 line of the global signature (64),
//   over the signature followed by the trusted comment's text.
// A key id is shown as minisign shows it: its 8 bytes read as a little-endian number, in 16
// hexadecimal digits.
//
// The bytes judged are the bytes the read of the file parses: the read hands each byte it
// takes from the file to a FileSignatureEvidence (files/text_line_reader.h), so a file
// swapped between a check and the read is never taken on the strength of the other one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_line_reader.h"

// The folder of the keys a site trusts, every "*.pub" in it.
constexpr const char* kTrustedKeyFolder = "/etc/zorv/trusted-keys";
// Names another folder in its place: for tests, and for a site that keeps its keys elsewhere.
constexpr const char* kTrustedKeyFolderSetting = "ZV_TRUSTED_KEY_DIR";
// The signature of a file is this file beside it.
constexpr const char* kSignatureSuffix = ".minisig";
// Longest key file and signature file taken (a trusted comment may have 8 KiB).
constexpr size_t kMaxPublicKeyFileBytes = 4096;
constexpr size_t kMaxSignatureFileBytes = 16384;

using SignatureKeyId = std::array<uint8_t, 8>;

struct SignaturePublicKey {
    SignatureKeyId id{};
    std::array<uint8_t, 32> key{};
    std::string file;  // the file it was read from
};

// The keys a run trusts. A key file that cannot be read as a key is kept as a problem: it
// counts as a trusted key (a site that meant to require signatures still does) and refuses
// every file, naming itself, until it is mended.
struct TrustedKeys {
    std::vector<SignaturePublicKey> keys;
    std::vector<std::string> problems;  // texts, each naming its file or folder
    // What the user should hear of but that refuses nothing: files in the folder of keys that
    // are not read as keys (their names are not "*.pub"), each text naming them.
    std::vector<std::string> warnings;
    bool Any() const { return !keys.empty() || !problems.empty(); }
};

// The folder whose "*.pub" files are trusted: kTrustedKeyFolder, or the setting's folder.
std::string TrustedKeyFolder();
// Adds the key of one file, or a problem naming it.
void AddTrustedKeyFile(const std::string& path, TrustedKeys& keys);
// Adds the key of every "*.pub" of the folder (in the order of their names); a missing folder
// adds nothing, one that cannot be read a problem. Whatever else the folder holds (a name in
// other capitals, a hidden file, a backup "site.pub~") is no key, and is named in a warning.
void AddTrustedKeyFolder(const std::string& folder, TrustedKeys& keys);
// The folder's keys (TrustedKeyFolder).
std::shared_ptr<const TrustedKeys> TrustedKeysOfFolder();

// The forms themselves; false with what is wrong in *why. A public key file holds one key, as
// minisign writes and reads it: a file with anything but blank lines after its key line (a
// second key among them) is refused, rather than trusting a part of it.
bool ParsePublicKey(std::string_view text, SignaturePublicKey& key, std::string* why);

struct FileSignature {
    bool prehashed = true;  // "ED"; "Ed" is over the file itself
    SignatureKeyId keyId{};
    std::array<uint8_t, 64> signature{};
    std::string trustedComment;
    std::array<uint8_t, 64> globalSignature{};
};
bool ParseSignature(std::string_view text, FileSignature& signature, std::string* why);

std::string KeyIdText(const SignatureKeyId& id);

// A trusted comment names the file signed by "file:NAME" in it: "file:" in any case, at the start
// of the comment or after a blank or a tab, and NAME followed by a blank, a tab or the end of the
// comment. minisign's own comment is so ("timestamp:1700000000\tfile:rm84-acc-1.9.0.ulvo.fw.xml\t
// hashed"), and so is one a site writes with -t ("file:rm84-acc-1.9.0.ulvo.fw.xml approved for
// hall 3"). A comment may name more than one file; "FILE:X" and "approved file:X" name X;
// "approvedfile:X" and "file: X" name none.
//
// Whether the comment names `name` (not empty).
bool TrustedCommentNames(std::string_view trustedComment, std::string_view name);
// The first name the comment gives, up to the next blank or tab (to tell it); nullopt where it
// names no file.
std::optional<std::string> SignedFileName(std::string_view trustedComment);

// What one read of a firmware file found of its signature: the signature file beside it, read
// before the file, and the bytes of the file as the read took them.
class FileSignatureEvidence final : public FileBytesSink {
  public:
    FileSignatureEvidence();
    ~FileSignatureEvidence() override;
    FileSignatureEvidence(const FileSignatureEvidence&) = delete;
    FileSignatureEvidence& operator=(const FileSignatureEvidence&) = delete;

    // Reads the signature beside the file (path + ".minisig"); the file's bytes come next.
    void ReadSignatureOf(const std::string& path);

    void Opened(int64_t size) override;
    void Take(const char* bytes, size_t length) override;
    void Skipped() override { skipped_ = true; }
    void Ended() override { ended_ = true; }

    enum class Found { Nothing, Missing, Unreadable, Garbled, Read };
    Found found() const { return found_; }
    const std::string& SignaturePath() const { return signaturePath_; }
    const std::string& Problem() const { return problem_; }
    const FileSignature& Signature() const { return signature_; }
    // Whether the key signed the bytes taken: all of them, from the start to the end of the
    // file, none passed over.
    bool SignedBy(const SignaturePublicKey& key) const;
    // Whether the key signed the trusted comment with the signature.
    bool CommentSignedBy(const SignaturePublicKey& key) const;
    bool Whole() const { return ended_ && !skipped_; }

  private:
    Found found_ = Found::Nothing;
    std::string signaturePath_;
    std::string problem_;  // what is wrong with the signature file
    FileSignature signature_;
    struct Hash;
    std::unique_ptr<Hash> hash_;    // BLAKE2b-512 of the bytes ("ED")
    std::vector<uint8_t> message_;  // the bytes themselves ("Ed")
    bool skipped_ = false;
    bool ended_ = false;
};

// The verdict on a file by the keys a site trusts.
struct FileSignatureVerdict {
    int code = 0;         // 0: taken; FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY: refused
    bool judged = false;  // keys were trusted, so the file had to be signed
    std::string text;     // why it is refused
    // Refused whatever the file's bytes: no signature (or none that reads), a key not trusted,
    // a trusted key file with a problem. Such a file is refused for that even where its bytes
    // could not be held (a file too large among them).
    bool refusedWithoutBytes = false;
    // A file taken whose signature's trusted comment names no file: it is taken under whatever
    // name it has. Every output tells it.
    std::string warning;
    std::string keyId;    // the trusted key that signed it (taken files)
    std::string keyFile;  // that key's file
    std::string trustedComment;
};

// Result code of a refused file (the update module's family, with its text).
constexpr int FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY = -431;

// The one judge of a file's signature: with no key trusted every file is taken (not judged);
// otherwise the file must be signed, by a trusted key, over the bytes read, with its trusted
// comment as signed, under a name the comment gives it (or the name of the file a link to it
// leads to; where that cannot be known, the link's own name must be given), and no key file may
// have a problem. A comment that names no file takes the file with a warning.
FileSignatureVerdict JudgeFileSignature(const TrustedKeys& keys, const FileSignatureEvidence& evidence);
