// Signatures a site requires of its firmware files: the minisign forms, the verdict on a file by
// the keys trusted, judged over the bytes each read of the file takes (the update's full read
// and the file list's quick read alike), and files made by the minisign program itself.
#include "files/file_signature.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "files/judged_file.h"
#include "fw_fixtures.h"
#include "library/base/errors.h"
#include "tests/common/minisign_signer.h"
#include "tests/common/temp_dir.h"

namespace {

using minisign_test::KeyPair;
using minisign_test::PublicKeyFile;
using minisign_test::SignatureFile;

// A 2.0 firmware file of the sample data set.
std::string WriteFirmware(const TempDir& dir, const std::string& name) {
    FirmwareUpdateData d;
    FillSample(d, true);
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 writer(&d);
    const std::string path = dir.File(name);
    EXPECT_EQ(writer.WriteFile(path.c_str(), "", "", kTestKey, 8), 0);
    return path;
}

// The verdict on the file by the keys, through one read of the file class: the full read, or
// the quick read of the file list. The read itself must succeed.
FileSignatureVerdict Judge(const std::string& path, const TrustedKeys& keys, bool full) {
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&d);
    FileSignatureEvidence evidence;
    evidence.ReadSignatureOf(path);
    file.SetByteSink(&evidence);
    const int read = full ? file.ReadFile(path.c_str(), "", "", kTestKey, 8)
                          : file.ReadFileInfo(path.c_str(), "", "", kTestKey, 8, false);
    EXPECT_EQ(read, 0) << path;
    return JudgeFileSignature(keys, evidence);
}

TrustedKeys Trusting(const TempDir& dir, const std::vector<KeyPair>& pairs) {
    TrustedKeys keys;
    for (size_t i = 0; i < pairs.size(); ++i)
        AddTrustedKeyFile(dir.Write("trusted-" + std::to_string(i) + ".pub", PublicKeyFile(pairs[i])), keys);
    EXPECT_TRUE(keys.problems.empty()) << keys.problems.front();
    return keys;
}

// Every way a file can stand before a site that trusts a key: taken only when signed by a
// trusted key over the bytes read, with its trusted comment as signed; else refused with a
// text that says what is wrong. Both forms of signature, both reads.
TEST(FileSignature, AFileIsTakenOnlyWithAGoodSignatureByATrustedKey) {
    TempDir dir;
    const KeyPair site = minisign_test::MakeKeyPair(1), second = minisign_test::MakeKeyPair(2),
                  stranger = minisign_test::MakeKeyPair(3);
    const std::string genuine = TempDir::Read(WriteFirmware(dir, "genuine.ulvo.fw.xml"));
    const std::string comment = "approved for hall 3";
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;  // the file and what stands beside it
        std::vector<KeyPair> trusted;
        std::string told;  // "" taken, else a part of the text
    };
    const auto name = [&](const std::string& path) { return path.substr(dir.Path().size() + 1); };
    const auto signedBy = [&](const KeyPair& key, bool prehashed) {
        return [&, key, prehashed](const std::string& path) {
            dir.Write(name(path), genuine);
            dir.Write(name(path) + ".minisig", SignatureFile(key, genuine, prehashed, comment));
        };
    };
    const std::vector<Case> cases = {
        {"signed by the trusted key (ED)", signedBy(site, true), {site}, ""},
        {"signed by the trusted key (Ed, over the file itself)", signedBy(site, false), {site}, ""},
        {"signed by the second of two trusted keys", signedBy(second, true), {site, second}, ""},
        {"unsigned",
         [&](const std::string& path) { dir.Write(name(path), genuine); },
         {site},
         "is not signed: "},
        {"signed by a key not trusted",
         signedBy(stranger, true),
         {site},
         "signed by key " + minisign_test::KeyIdText(stranger) + ", which is not trusted here"},
        {"changed after it was signed (ED)",
         [&](const std::string& path) {
             dir.Write(name(path) + ".minisig", SignatureFile(site, genuine, true, comment));
             dir.Write(name(path), genuine + "\n");
         },
         {site},
         "was changed after it was signed by key " + minisign_test::KeyIdText(site)},
        {"changed after it was signed (Ed)",
         [&](const std::string& path) {
             dir.Write(name(path) + ".minisig", SignatureFile(site, genuine, false, comment));
             std::string changed = genuine;
             changed[changed.find("Test Reader")] ^= 0x20;  // a name the read does not judge
             dir.Write(name(path), changed);
         },
         {site},
         "was changed after it was signed"},
        {"trusted comment changed after signing",
         [&](const std::string& path) {
             std::string signature = SignatureFile(site, genuine, true, comment);
             signature.replace(signature.find("hall 3"), 6, "hall 4");
             dir.Write(name(path), genuine);
             dir.Write(name(path) + ".minisig", signature);
         },
         {site},
         "trusted comment of"},
        {"signature garbled",
         [&](const std::string& path) {
             dir.Write(name(path), genuine);
             dir.Write(name(path) + ".minisig", "untrusted comment: x\nnot base64 at all\n");
         },
         {site},
         "is not a minisign signature: "},
        {"signature unreadable (a folder under its name)",
         [&](const std::string& path) {
             dir.Write(name(path), genuine);
             std::filesystem::create_directory(path + ".minisig");
         },
         {site},
         ".minisig cannot be read: "},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("case" + std::to_string(i) + ".ulvo.fw.xml");
        c.make(path);
        const TrustedKeys keys = Trusting(dir, c.trusted);
        for (const bool full : {true, false}) {
            const FileSignatureVerdict v = Judge(path, keys, full);
            EXPECT_TRUE(v.judged);
            if (c.told.empty()) {
                EXPECT_EQ(v.code, 0) << v.text;
                EXPECT_EQ(v.trustedComment, comment);
                EXPECT_FALSE(v.keyId.empty());
            } else {
                EXPECT_EQ(v.code, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
                EXPECT_NE(v.text.find(c.told), std::string::npos) << v.text;
                EXPECT_TRUE(v.keyId.empty());
            }
        }
    }
}

// No key trusted: every file is taken as before, signed or not, and nothing is judged. A key
// file that is not a key refuses every file, naming itself, good signature or not: a site that
// meant to require signatures still does.
TEST(FileSignature, WithoutATrustedKeyNothingChangesAndABrokenKeyFileRefusesAll) {
    TempDir dir;
    const KeyPair site = minisign_test::MakeKeyPair(1);
    const std::string path = WriteFirmware(dir, "f.ulvo.fw.xml");
    const FileSignatureVerdict none = Judge(path, TrustedKeys{}, true);
    EXPECT_EQ(none.code, 0);
    EXPECT_FALSE(none.judged);

    dir.Write("f.ulvo.fw.xml.minisig", SignatureFile(site, TempDir::Read(path)));
    for (const std::string& broken :
         {std::string("untrusted comment: x\nRWQ=\n"), std::string("garbage"), std::string()}) {
        TrustedKeys keys = Trusting(dir, {site});
        const std::string keyFile = dir.Write("broken.pub", broken);
        AddTrustedKeyFile(keyFile, keys);
        ASSERT_EQ(keys.problems.size(), 1u);
        const FileSignatureVerdict v = Judge(path, keys, true);
        EXPECT_EQ(v.code, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
        EXPECT_EQ(v.text.rfind("The trusted key file " + keyFile + " is not a minisign public key: ", 0), 0u)
            << v.text;
    }
    // A key file that cannot be read, and a folder of keys with one that is no key.
    TrustedKeys keys;
    AddTrustedKeyFile(dir.File("missing.pub"), keys);
    ASSERT_EQ(keys.problems.size(), 1u);
    EXPECT_NE(keys.problems[0].find("missing.pub cannot be read"), std::string::npos) << keys.problems[0];
    const std::string folder = dir.File("keys");
    std::filesystem::create_directory(folder);
    dir.Write("keys/site.pub", PublicKeyFile(site));
    dir.Write("keys/notes.txt", "not a key, not looked at");
    TrustedKeys fromFolder;
    AddTrustedKeyFolder(folder, fromFolder);
    EXPECT_EQ(fromFolder.keys.size(), 1u);
    EXPECT_TRUE(fromFolder.problems.empty());
    dir.Write("keys/z-broken.pub", "untrusted comment: x\n");
    AddTrustedKeyFolder(folder, fromFolder);
    EXPECT_EQ(fromFolder.problems.size(), 1u);
    TrustedKeys noFolder;
    AddTrustedKeyFolder(dir.File("no-such-folder"), noFolder);
    EXPECT_FALSE(noFolder.Any());
}

// The bytes judged are the bytes the read parsed: a file replaced after its signature was read
// and before the read is judged by what the read took, never by the file that was signed.
TEST(FileSignature, TheBytesJudgedAreTheBytesRead) {
    TempDir dir;
    const KeyPair site = minisign_test::MakeKeyPair(1);
    const std::string path = WriteFirmware(dir, "f.ulvo.fw.xml");
    const std::string genuine = TempDir::Read(path);
    dir.Write("f.ulvo.fw.xml.minisig", SignatureFile(site, genuine));
    const TrustedKeys keys = Trusting(dir, {site});

    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&d);
    FileSignatureEvidence evidence;
    evidence.ReadSignatureOf(path);
    std::string swapped = genuine;
    swapped.replace(swapped.find("01.02.04"), 8, "09.09.09");
    dir.Write("f.ulvo.fw.xml", swapped);
    file.SetVerifyChecksum(false);
    file.SetByteSink(&evidence);
    ASSERT_EQ(file.ReadFile(path.c_str(), "", "", kTestKey, 8), 0);
    EXPECT_EQ(JudgeFileSignature(keys, evidence).code, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);

    // A read that stops before the end of the file (here at its root, of a file larger than
    // what one read from the disk takes) took only part of it, and is never judged whole.
    FileSignatureEvidence partial;
    dir.Write("short.xml", "<?xml version=\"1.0\"?>\n<Ulvo>\n" + std::string(200000, '\n'));
    dir.Write("short.xml.minisig", SignatureFile(site, TempDir::Read(dir.File("short.xml"))));
    partial.ReadSignatureOf(dir.File("short.xml"));
    file.SetByteSink(&partial);
    EXPECT_NE(file.ReadFile(dir.File("short.xml").c_str(), "", "", kTestKey, 8), 0);
    const FileSignatureVerdict cut = JudgeFileSignature(keys, partial);
    EXPECT_EQ(cut.code, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
    EXPECT_NE(cut.text.find("not read to its end"), std::string::npos) << cut.text;
}

// Where keys are trusted, the file is held whole and its signature judged over the held bytes
// before anything parses them; the reads then parse the held bytes, never the file again: a
// file replaced after it was judged is read as it was judged. Bytes held for one file are no
// other file's, and a file that cannot be held whole is refused, unread.
TEST(FileSignature, TheBytesParsedAreTheBytesJudged) {
    TempDir dir;
    const KeyPair site = minisign_test::MakeKeyPair(1);
    const std::string path = WriteFirmware(dir, "f.ulvo.fw.xml");
    const std::string genuine = TempDir::Read(path);
    dir.Write("f.ulvo.fw.xml.minisig", SignatureFile(site, genuine));
    const TrustedKeys keys = Trusting(dir, {site});

    HeldFileBytes held;
    const FileSignatureVerdict v = JudgeHeldFile(keys, path, held);
    EXPECT_EQ(v.code, 0) << v.text;
    EXPECT_EQ(held.error, 0);
    EXPECT_EQ(held.bytes, genuine);
    std::string swapped = genuine;
    swapped.replace(swapped.find("01.02.04"), 8, "09.09.09");
    dir.Write("f.ulvo.fw.xml", swapped);
    for (const bool full : {true, false}) {
        FirmwareUpdateData d;
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&d);
        file.SetHeldFile(&held);
        ASSERT_EQ(full ? file.ReadFile(path.c_str(), "", "", kTestKey, 8)
                       : file.ReadFileInfo(path.c_str(), "", "", kTestKey, 8, false),
                  0);
        std::string versions;
        for (const auto& [type, record] : d.controllerRecords) versions += record->firmwareVersion + " ";
        EXPECT_NE(versions.find("01.02.04"), std::string::npos) << versions;
        EXPECT_EQ(versions.find("09.09.09"), std::string::npos) << versions;
        EXPECT_EQ(file.ReadFile(dir.File("other.xml").c_str(), "", "", kTestKey, 8), ZVDM_ERR_FILE_OPEN);
    }
    EXPECT_EQ(ProbeXmlFileHeader(path.c_str(), "Zorv", kFirmwareDocumentType, 0x0200, &held), 0);

    // Larger than a firmware file may be: refused before it is read, nothing held, the
    // signature not judged whole. A FIFO is no file to hold, and is never waited on.
    HeldFileBytes large;
    EXPECT_EQ(HoldFileBytes(path.c_str(), genuine.size() - 1, nullptr, large), ZVDM_XML_ERR_FILE_TOO_LARGE);
    EXPECT_TRUE(large.bytes.empty());
    EXPECT_EQ(HoldFileBytes(path.c_str(), genuine.size(), nullptr, large), 0);
    EXPECT_EQ(large.bytes, swapped);
    const std::string fifo = dir.File("fifo.ulvo.fw.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    dir.Write("fifo.ulvo.fw.xml.minisig", SignatureFile(site, genuine));
    HeldFileBytes none;
    const FileSignatureVerdict unread = JudgeHeldFile(keys, fifo, none);
    EXPECT_EQ(none.error, ZVDM_ERR_FILE_OPEN);
    EXPECT_EQ(unread.code, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
    EXPECT_NE(unread.text.find("not read to its end"), std::string::npos) << unread.text;
    EXPECT_EQ(ProbeXmlFileHeader(fifo.c_str(), "Zorv", kFirmwareDocumentType, 0x0200, &none),
              ZVDM_ERR_FILE_OPEN);
}

// A key file holds one key, as minisign writes and reads it: a second key in it (or anything
// but blank lines after the key) refuses every file, naming the file, rather than trusting a
// part of it. The folder's keys are its "*.pub" files; whatever else it holds is named in a
// warning (a key there under another name is trusted by nobody), and a key file or folder that
// cannot be read (a link that leads nowhere, a file where the folder should be) is a problem
// that refuses every file, never a key or folder that is missing.
TEST(FileSignature, KeyFilesAreReadWholeAndEveryOtherNameIsTold) {
    TempDir dir;
    const KeyPair site = minisign_test::MakeKeyPair(1), second = minisign_test::MakeKeyPair(2);
    const std::string key = PublicKeyFile(site);
    struct KeyCase {
        const char* what;
        std::string text;
        bool taken;
    };
    const KeyCase keyCases[] = {
        {"one key", key, true},
        {"one key, blank lines after it", key + "\n  \n\t\n", true},
        {"one key, CR LF line ends", "untrusted comment: k\r\n" + key.substr(key.find('\n') + 1, 56) + "\r\n",
         true},
        {"two keys", key + PublicKeyFile(second), false},
        {"a second key line", key + key.substr(key.find('\n') + 1), false},
        {"text after the key", key + "trust me\n", false},
    };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.what);
        TrustedKeys keys;
        AddTrustedKeyFile(dir.Write("k.pub", c.text), keys);
        EXPECT_EQ(keys.keys.size(), c.taken ? 1u : 0u);
        ASSERT_EQ(keys.problems.size(), c.taken ? 0u : 1u);
        if (!c.taken) {
            EXPECT_EQ(keys.problems[0], "The trusted key file " + dir.File("k.pub") +
                                            " is not a minisign public key: it holds more than its one key "
                                            "line (a minisign public key file holds one key: give each key a "
                                            "file of its own).");
            EXPECT_TRUE(keys.Any());
        }
    }

    const std::string folder = dir.File("keys");
    std::filesystem::create_directory(folder);
    dir.Write("keys/site.pub", key);
    for (const char* other : {"site.PUB", ".site.pub", "site.pub~", "notes.txt"})
        dir.Write(std::string("keys/") + other, PublicKeyFile(second));
    TrustedKeys keys;
    AddTrustedKeyFolder(folder, keys);
    EXPECT_EQ(keys.keys.size(), 1u);
    EXPECT_TRUE(keys.problems.empty());
    EXPECT_EQ(keys.warnings,
              std::vector<std::string>{"The folder of trusted keys " + folder +
                                       " holds .site.pub, notes.txt, site.PUB, site.pub~, which "
                                       "are not read as a key: only the files whose names end in "
                                       "\".pub\" (and do not begin with \".\") are."});
    // A key only under another name trusts nothing, and says so.
    std::filesystem::remove(folder + "/site.pub");
    for (const char* other : {".site.pub", "site.pub~", "notes.txt"})
        std::filesystem::remove(folder + "/" + other);
    TrustedKeys misnamed;
    AddTrustedKeyFolder(folder, misnamed);
    EXPECT_FALSE(misnamed.Any());
    ASSERT_EQ(misnamed.warnings.size(), 1u);
    EXPECT_NE(misnamed.warnings[0].find(" holds site.PUB, which is not read as a key"), std::string::npos)
        << misnamed.warnings[0];

    // What cannot be read refuses every file: a dangling "*.pub" link, a file in place of the
    // folder, a folder behind a link loop.
    dir.Write("keys/site.pub", key);
    std::filesystem::create_symlink(dir.File("gone.pub"), folder + "/moved.pub");
    std::filesystem::create_symlink("loop-b", dir.File("loop-a"));
    std::filesystem::create_symlink("loop-a", dir.File("loop-b"));
    struct Unreadable {
        std::string folder;
        std::string told;
    };
    const Unreadable unreadable[] = {
        {folder,
         "The trusted key file " + folder + "/moved.pub cannot be read: " + std::strerror(ENOENT) + "."},
        {dir.Write("a-file", key), "The folder of trusted keys " + dir.File("a-file") +
                                       " cannot be read: " + std::strerror(ENOTDIR) + "."},
        {dir.File("loop-a"), "The folder of trusted keys " + dir.File("loop-a") +
                                 " cannot be read: " + std::strerror(ELOOP) + "."},
    };
    const std::string signedFile = WriteFirmware(dir, "f.ulvo.fw.xml");
    dir.Write("f.ulvo.fw.xml.minisig", SignatureFile(site, TempDir::Read(signedFile)));
    for (const Unreadable& c : unreadable) {
        SCOPED_TRACE(c.folder);
        TrustedKeys found;
        AddTrustedKeyFolder(c.folder, found);
        EXPECT_EQ(found.problems, std::vector<std::string>{c.told});
        HeldFileBytes held;
        const FileSignatureVerdict v = JudgeHeldFile(found, signedFile, held);
        EXPECT_EQ(v.code, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
        EXPECT_EQ(v.text, c.told);
    }
}

// A trusted comment names the file by "file:NAME": "file:" in any case, at the start or after a
// blank or a tab, NAME followed by a blank, a tab or the end; minisign's own comments (of both
// forms) and one a site writes with -t alike.
TEST(FileSignature, TheTrustedCommentNamesTheFileAsTheDocsSay) {
    struct Case {
        const char* comment;
        std::vector<std::string> names;   // names it gives
        std::vector<std::string> others;  // names it does not give
        const char* first;                // SignedFileName; nullptr: names no file
    };
    const Case cases[] = {
        {"timestamp:1797400000\tfile:f.xml\thashed", {"f.xml"}, {"f", "f.xm", "hashed"}, "f.xml"},
        {"timestamp:1797400000\tfile:f.xml", {"f.xml"}, {"f.xml.bak"}, "f.xml"},
        {"file:f.xml approved for hall 3", {"f.xml"}, {"approved", "f.xml approved f"}, "f.xml"},
        {"approved for hall 3 file:f.xml", {"f.xml"}, {"3"}, "f.xml"},
        {"approved file:f.xml for hall 3", {"f.xml"}, {"hall"}, "f.xml"},
        {"FILE:f.xml", {"f.xml"}, {"F.XML"}, "f.xml"},
        {"File:f.xml", {"f.xml"}, {}, "f.xml"},
        {"file:F.xml", {"F.xml"}, {"f.xml"}, "F.xml"},
        {"file:f.xml, change 4711", {"f.xml,"}, {"f.xml"}, "f.xml,"},
        {"file:a.xml file:b.xml", {"a.xml", "b.xml"}, {"c.xml"}, "a.xml"},
        {"timestamp:1797400000\tfile:my file.xml\thashed", {"my file.xml"}, {"file.xml"}, "my"},
        {"approvedfile:f.xml", {}, {"f.xml"}, nullptr},
        {"myfile:f.xml", {}, {"f.xml"}, nullptr},
        {"file: f.xml", {}, {"f.xml", ""}, nullptr},
        {"file:", {}, {""}, nullptr},
        {"approved for hall 3, change 4711", {}, {"f.xml"}, nullptr},
        {"timestamp:1797400000\thashed", {}, {"hashed"}, nullptr},
        {"", {}, {""}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        for (const std::string& name : c.names) EXPECT_TRUE(TrustedCommentNames(c.comment, name)) << name;
        for (const std::string& name : c.others) EXPECT_FALSE(TrustedCommentNames(c.comment, name)) << name;
        const std::optional<std::string> first = SignedFileName(c.comment);
        EXPECT_EQ(first.has_value(), c.first != nullptr);
        if (first && c.first != nullptr) {
            EXPECT_EQ(*first, c.first);
        }
    }
}

// The verdict on a signed file by the name it stands under: the site's own example comment and
// minisign's take it under the name signed (or through a link to the file of that name); under
// another name, or through a link whose file cannot be known, it is refused; a comment that names
// no file takes it with a warning, and nothing else does.
TEST(FileSignature, ASignedFileIsTakenUnderTheNameItsCommentGivesOrWithAWarning) {
    TempDir dir;
    const KeyPair site = minisign_test::MakeKeyPair(1);
    const TrustedKeys keys = Trusting(dir, {site});
    const std::string genuine = TempDir::Read(WriteFirmware(dir, "genuine.ulvo.fw.xml"));
    const std::string acc = "rm84-acc-1.9.0.ulvo.fw.xml", fpga = "rm84-fpga-2.6.0.ulvo.fw.xml";
    const std::string noName = "names no file";
    struct Case {
        const char* what;
        std::string comment;
        std::string told;  // "" taken without a warning; noName taken with one; else refused
    };
    const Case cases[] = {
        {"the site's example", "file:" + acc + " approved for hall 3", ""},
        {"minisign's own comment", "timestamp:1797400000\tfile:" + acc + "\thashed", ""},
        {"the name in capitals after FILE", "FILE:" + acc + " approved", ""},
        {"the name after a blank", "approved file:" + acc, ""},
        {"signed as another file", "file:" + fpga + " approved for hall 3",
         "The firmware file " + acc + " was signed by key " + minisign_test::KeyIdText(site) + " as " + fpga +
             " (its trusted comment): a signed file is taken only under its own name."},
        {"signed as another file, in capitals", "FILE:" + fpga, " as " + fpga + " (its trusted comment)"},
        {"signed as another file, after a blank", "approved file:" + fpga,
         " as " + fpga + " (its trusted comment)"},
        {"the name in other capitals", "file:RM84-ACC-1.9.0.ulvo.fw.xml", " as RM84-ACC-1.9.0.ulvo.fw.xml "},
        {"the name run into a comma", "file:" + acc + ", hall 3", " as " + acc + ", (its trusted comment)"},
        {"the site's former example, no name", "approved for hall 3, change 4711", noName},
        {"the name run into a word", "approvedfile:" + acc, noName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write(acc, genuine);
        dir.Write(acc + ".minisig", SignatureFile(site, genuine, true, c.comment));
        for (const bool full : {true, false}) {
            const FileSignatureVerdict v = Judge(path, keys, full);
            if (c.told.empty() || c.told == noName) {
                EXPECT_EQ(v.code, 0) << v.text;
                EXPECT_EQ(v.trustedComment, c.comment);
                if (c.told.empty()) {
                    EXPECT_EQ(v.warning, "");
                } else {
                    EXPECT_EQ(v.warning,
                              "The trusted comment of " + path +
                                  ".minisig names no file (\"file:NAME\"), so the file is taken under "
                                  "any name: sign it again with a comment that names it (minisign's "
                                  "own, or -t \"file:NAME ...\").");
                }
            } else {
                EXPECT_EQ(v.code, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
                EXPECT_NE(v.text.find(c.told), std::string::npos) << v.text;
                EXPECT_EQ(v.warning, "");
            }
        }
    }

    // A link to the file of the name signed is taken under the link's name, also with the
    // signature beside the link. Where the file the link leads to cannot be known (it is gone
    // since its bytes were read), only the link's own name counts: refused.
    const std::string signedFile = dir.Write(acc, genuine);
    dir.Write(acc + ".minisig", SignatureFile(site, genuine, true, "file:" + acc + " approved"));
    const std::string link = dir.File("current.ulvo.fw.xml");
    std::filesystem::create_symlink(signedFile, link);
    std::filesystem::create_symlink(signedFile + ".minisig", link + ".minisig");
    EXPECT_EQ(Judge(link, keys, true).code, 0) << Judge(link, keys, true).text;
    FileSignatureEvidence evidence;
    evidence.ReadSignatureOf(link);
    evidence.Opened(static_cast<int64_t>(genuine.size()));
    evidence.Take(genuine.data(), genuine.size());
    evidence.Ended();
    EXPECT_EQ(JudgeFileSignature(keys, evidence).code, 0);
    std::filesystem::rename(signedFile, dir.File("moved.xml"));
    const FileSignatureVerdict gone = JudgeFileSignature(keys, evidence);
    EXPECT_EQ(gone.code, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
    EXPECT_NE(gone.text.find("The firmware file current.ulvo.fw.xml was signed by key "), std::string::npos)
        << gone.text;
}

// A folder of keys that is there but cannot be read refuses every file, as one that cannot be
// read for any other reason: it may hold the very key the site means. Permission bits stop no
// read of root's, so where the test runs as root the folder is read by a child that is another
// user.
TEST(FileSignature, AFolderOfKeysThatCannotBeReadRefusesEveryFile) {
    TempDir dir;
    const KeyPair site = minisign_test::MakeKeyPair(1);
    // The folder inside one the user may not enter: it cannot be opened, nor even be looked at.
    const std::string locked = dir.File("locked"), folder = locked + "/keys";
    std::filesystem::create_directories(folder);
    dir.Write("locked/keys/site.pub", PublicKeyFile(site));
    const std::string told =
        "The folder of trusted keys " + folder + " cannot be read: " + std::strerror(EACCES) + ".";

    // A link that leads nowhere stands where the folder should be: no folder that is missing.
    const std::string dangling = dir.File("moved-keys");
    std::filesystem::create_symlink(dir.File("unmounted/keys"), dangling);
    TrustedKeys throughLink;
    AddTrustedKeyFolder(dangling, throughLink);
    EXPECT_EQ(throughLink.problems,
              std::vector<std::string>{"The folder of trusted keys " + dangling +
                                       " cannot be read: " + std::strerror(ENOENT) + "."});

    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    if (::geteuid() != 0) {
        TrustedKeys keys;
        AddTrustedKeyFolder(folder, keys);
        ::chmod(locked.c_str(), 0700);
        EXPECT_TRUE(keys.keys.empty());
        EXPECT_EQ(keys.problems, std::vector<std::string>{told});
        return;
    }
    // As root: the folder read by a child that is the user "nobody" (65534), which tells by its
    // exit status whether it found the one problem.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        TrustedKeys keys;
        AddTrustedKeyFolder(folder, keys);
        ::_exit(keys.keys.empty() && keys.problems == std::vector<std::string>{told} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(locked.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "root here may not become another user (no setuid)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the folder that cannot be read was not told as such";
}

// The forms: what minisign writes reads, and what it never writes is refused with the reason.
TEST(FileSignature, GarbledFormsAreRefusedWithTheirReason) {
    const KeyPair site = minisign_test::MakeKeyPair(1);
    const std::string key = PublicKeyFile(site);
    SignaturePublicKey parsed;
    std::string why;
    ASSERT_TRUE(ParsePublicKey(key, parsed, &why)) << why;
    EXPECT_EQ(KeyIdText(parsed.id), minisign_test::KeyIdText(site));
    const std::string signature = SignatureFile(site, "x");
    FileSignature sig;
    ASSERT_TRUE(ParseSignature(signature, sig, &why)) << why;
    EXPECT_TRUE(sig.prehashed);
    // CR LF line ends (a file copied through another system) read the same.
    std::string crlf;
    for (const char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(ParseSignature(crlf, sig, &why)) << why;

    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    };
    const std::vector<std::string> k = lines(key), s = lines(signature);
    struct Case {
        const char* what;
        std::string text;
        bool isKey;
        const char* why;
    };
    std::string otherAlgorithm = s[1];
    otherAlgorithm[2] = 'V';  // "RUQ..." -> "RUV...": the algorithm's second letter
    const Case cases[] = {
        {"key without comment", k[1] + "\n", true, "first line"},
        {"key line cut", k[0] + "\n" + k[1].substr(0, 20) + "\n", true, "Base64"},
        {"key of a signature's length", k[0] + "\n" + s[1] + "\n", true, "Base64"},
        {"empty key file", "", true, "first line"},
        {"signature of three lines", s[0] + "\n" + s[1] + "\n" + s[2] + "\n", false, "four lines"},
        {"signature without trusted comment", s[0] + "\n" + s[1] + "\nuntrusted: x\n" + s[3] + "\n", false,
         "trusted comment"},
        {"signature of another algorithm", s[0] + "\n" + otherAlgorithm + "\n" + s[2] + "\n" + s[3] + "\n",
         false, "algorithm"},
        {"global signature cut", s[0] + "\n" + s[1] + "\n" + s[2] + "\n" + s[3].substr(4) + "\n", false,
         "global signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        why.clear();
        EXPECT_FALSE(c.isKey ? ParsePublicKey(c.text, parsed, &why) : ParseSignature(c.text, sig, &why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// A key id reads as minisign writes it in its key files: the last byte first, in hexadecimal,
// without the leading zeros of an id whose last byte is small.
TEST(FileSignature, AKeyIdReadsAsMinisignShowsIt) {
    struct Row {
        SignatureKeyId id;
        const char* text;
    };
    for (const Row& row :
         {Row{{0x04, 0x87, 0x38, 0xBA, 0x76, 0x06, 0xF2, 0x00}, "F20676BA388704"},
          Row{{0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B}, "5B5B5B5B5B5B5B5B"},
          Row{{0x01, 0, 0, 0, 0, 0, 0, 0x0A}, "A00000000000001"}, Row{{0, 0, 0, 0, 0, 0, 0, 0}, "0"}})
        EXPECT_EQ(KeyIdText(row.id), row.text);
}

// Keys and signatures made by the minisign program itself: both of its forms are taken, and a
// key id reads as minisign shows it.
TEST(FileSignature, TheMinisignProgramsOwnFilesAreTaken) {
    if (std::system("minisign -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no minisign program";
    TempDir dir;
    const std::string path = WriteFirmware(dir, "f.ulvo.fw.xml");
    const std::string pub = dir.File("site.pub"), sec = dir.File("site.key");
    const std::string quiet = " >/dev/null 2>&1";
    ASSERT_EQ(std::system(("minisign -G -W -p " + pub + " -s " + sec + quiet).c_str()), 0);
    TrustedKeys keys;
    AddTrustedKeyFile(pub, keys);
    ASSERT_EQ(keys.keys.size(), 1u) << (keys.problems.empty() ? "" : keys.problems[0]);
    const std::string shown = TempDir::Read(pub).substr(0, TempDir::Read(pub).find('\n'));
    EXPECT_EQ(shown, "untrusted comment: minisign public key " + KeyIdText(keys.keys[0].id));
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Ed" : "ED");
        ASSERT_EQ(std::system(("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + sec + " -m " +
                               path + " -t 'hall 3'" + quiet)
                                  .c_str()),
                  0);
        const FileSignatureVerdict v = Judge(path, keys, true);
        EXPECT_EQ(v.code, 0) << v.text;
        EXPECT_EQ(v.trustedComment, "hall 3");
        EXPECT_EQ(v.keyFile, pub);
    }
}

}  // namespace
