// Where a site trusts a key, the update module judges a firmware file by its signature before
// anything of it is parsed: a file the site does not trust is refused with the signature's
// reason whatever else is wrong with it, leaves nothing of itself (nor of an earlier file) in
// the module, and is refused alike by every module that takes it from a shared read and by the
// one verdict before a run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/file_signature.h"
#include "library/base/errors.h"
#include "library/base/file_limits.h"
#include "library/reader/rlx_reader_module.h"
#include "tests/common/minisign_signer.h"
#include "update/shared_firmware_file.h"
#include "update_fixture.h"

namespace {

using namespace zvupd;
using minisign_test::KeyPair;
using minisign_test::PublicKeyFile;
using minisign_test::SignatureFile;

struct Site {
    TempDir dir;
    KeyPair key = minisign_test::MakeKeyPair(1);
    std::shared_ptr<TrustedKeys> keys = std::make_shared<TrustedKeys>();
    Site() {
        ::unsetenv(kFirmwareFileKeySetting);
        AddTrustedKeyFile(dir.Write("site.pub", PublicKeyFile(key)), *keys);
        EXPECT_EQ(keys->keys.size(), 1u);
    }
};

// The text of a Base64 payload with one character changed: the file's image and keyed
// checksums no longer hold.
std::string WithPayloadChanged(std::string text) {
    const size_t data = text.find("<data>");
    EXPECT_NE(data, std::string::npos);
    char& c = text[data + 6 + 10];
    c = c == 'A' ? 'B' : 'A';
    return text;
}

// Every way a file the site does not trust can also be broken: the module refuses it with the
// signature's reason (-431, CheckFileSignature's text) before it parses anything, so nothing of
// it, nor of the file read before it, is left; a file signed by the key is read as before.
TEST(SignedFile, TheSignatureIsJudgedBeforeAnythingOfTheFileIsParsed) {
    Site site;
    const std::string genuinePath = WriteFirmwareFile(site.dir, "genuine.xml", true, 84);
    const std::string genuine = TempDir::Read(genuinePath);
    site.dir.Write("genuine.xml.minisig", SignatureFile(site.key, genuine));
    const KeyPair stranger = minisign_test::MakeKeyPair(3);
    auto brokenKeyOnly = std::make_shared<TrustedKeys>();
    AddTrustedKeyFile(site.dir.Write("typo.pub", "untrusted comment: k\nRWQ\n"), *brokenKeyOnly);
    ASSERT_FALSE(brokenKeyOnly->problems.empty());
    struct Case {
        const char* what;
        std::string file;       // its bytes
        std::string signature;  // beside it ("" none)
        std::shared_ptr<TrustedKeys> keys;
        std::string told;  // the start of the text; "" taken
    };
    const std::string changed = WithPayloadChanged(genuine);
    const std::vector<Case> cases = {
        {"changed after signing, its checksums broken", changed, SignatureFile(site.key, genuine), site.keys,
         "The firmware file was changed after it was signed by key " + minisign_test::KeyIdText(site.key)},
        {"no XML at all, unsigned", "not a firmware file\n", "", site.keys,
         "The firmware file is not signed: "},
        {"no XML at all, signed by a key not trusted", "\x01\x02", SignatureFile(stranger, "\x01\x02"),
         site.keys,
         "The firmware file is signed by key " + minisign_test::KeyIdText(stranger) +
             ", which is not trusted"},
        {"a sound file, unsigned, where the only key file is broken", genuine, "", brokenKeyOnly,
         "The trusted key file " + site.dir.File("typo.pub") + " is not a minisign public key"},
        {"a sound file signed by the key", genuine, SignatureFile(site.key, genuine), site.keys, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = site.dir.Write("f.xml", c.file);
        std::filesystem::remove(path + ".minisig");
        if (!c.signature.empty()) site.dir.Write("f.xml.minisig", c.signature);
        ZVDM_RLXReaderModule nobody;
        ZVDM_FwUpdModule module(&nobody);
        // Without a key the file is read (and refused for what it is) as ever.
        module.SetTrustedKeys(std::make_shared<TrustedKeys>());
        if (!c.told.empty() && c.file != genuine) {
            EXPECT_NE(module.ReadFirmwareFile(path.c_str()), 0);
        }
        // A file read before leaves nothing that would stand for this one.
        module.SetTrustedKeys(site.keys);
        ASSERT_EQ(module.ReadFirmwareFile(genuinePath.c_str()), 0);
        ASSERT_FALSE(module.controllerMap().empty());
        module.SetTrustedKeys(c.keys);
        const int read = module.ReadFirmwareFile(path.c_str());
        if (c.told.empty()) {
            EXPECT_EQ(read, 0) << module.LastErrorText();
            EXPECT_EQ(module.controllerMap().size(), 2u);
            EXPECT_EQ(module.criteria().readerType, 84u);
            continue;
        }
        EXPECT_EQ(read, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
        EXPECT_EQ(module.LastErrorText().rfind(c.told, 0), 0u) << module.LastErrorText();
        EXPECT_EQ(module.LastErrorText(), module.SignatureVerdict().text);
        EXPECT_TRUE(module.controllerMap().empty());
        EXPECT_EQ(module.criteria().readerType, 0u);
        // The one verdict before a run refuses it for its signature, before it asks anything
        // of the file against the reader (which would refuse it too: there is no reader).
        const PreflightVerdict verdict = module.Preflight({.wholeFile = false, .judgePlan = nullptr});
        EXPECT_EQ(verdict.kind, PreflightKind::Refused);
        EXPECT_EQ(verdict.code, FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
        EXPECT_EQ(verdict.text, module.SignatureVerdict().text);
    }
    // A file that is not there is told missing, as without a key: there is nothing to judge.
    ZVDM_RLXReaderModule nobody;
    ZVDM_FwUpdModule module(&nobody);
    module.SetTrustedKeys(site.keys);
    EXPECT_EQ(module.ReadFirmwareFile(site.dir.File("missing.xml").c_str()), UPD_ERR_FILE_NOT_FOUND);
}

// A file without a good signature is refused for that (-431) whatever else is wrong with it, its
// size too: a file larger than any firmware file may be is refused unread, for its signature where
// it has none, none that reads or one by a key not trusted; only a file whose signature would hang
// on its bytes (by the trusted key) is told too large. The file is sparse: no disk holds its size.
TEST(SignedFile, AFileWithoutAGoodSignatureIsRefusedForThatWhateverItsSize) {
    Site site;
    const std::string path = site.dir.Write("huge.ulvo.fw.xml", "<?xml version=\"1.0\"?>\n");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxFirmwareFileBytes + (uint64_t{1} << 20))), 0);
    const KeyPair stranger = minisign_test::MakeKeyPair(3);
    struct Case {
        const char* what;
        std::string signature;  // "" none
        int code;
        std::string told;  // the start of the text of a -431
    };
    const Case cases[] = {
        {"unsigned", "", FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY, "The firmware file is not signed: "},
        {"signed by a key not trusted", SignatureFile(stranger, "x"), FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY,
         "The firmware file is signed by key " + minisign_test::KeyIdText(stranger) +
             ", which is not trusted"},
        {"a signature that is none", "untrusted comment: x\n", FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY,
         "The signature " + path + ".minisig is not a minisign signature"},
        {"signed by the trusted key", SignatureFile(site.key, "x"), ZVDM_XML_ERR_FILE_TOO_LARGE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path + ".minisig");
        if (!c.signature.empty()) site.dir.Write("huge.ulvo.fw.xml.minisig", c.signature);
        ZVDM_RLXReaderModule nobody;
        ZVDM_FwUpdModule module(&nobody);
        module.SetTrustedKeys(site.keys);
        EXPECT_EQ(module.ReadFirmwareFile(path.c_str()), c.code);
        if (c.code == FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY) {
            EXPECT_EQ(module.LastErrorText().rfind(c.told, 0), 0u) << module.LastErrorText();
        }
        EXPECT_TRUE(module.controllerMap().empty());
    }
    // Without a key the size is what is told.
    ZVDM_RLXReaderModule nobody;
    ZVDM_FwUpdModule module(&nobody);
    module.SetTrustedKeys(std::make_shared<TrustedKeys>());
    EXPECT_NE(module.ReadFirmwareFile(path.c_str()), FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
}

// zv-update reads each file once for all its readers: a file refused by its signature there is
// refused by every module that takes the shared read, with the same text, and has no records.
TEST(SignedFile, ASharedFileRefusedByItsSignatureIsRefusedByEveryModule) {
    Site site;
    const std::string path = WriteFirmwareFile(site.dir, "f.xml", true, 84);
    ZVDM_RLXReaderModule nobody;
    ZVDM_FwUpdModule reading(&nobody);
    reading.SetTrustedKeys(site.keys);
    ASSERT_EQ(reading.ReadFirmwareFile(path.c_str()), FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
    const std::string told = reading.LastErrorText();
    const auto shared = SharedFirmwareFile::TakeFrom(reading, path);
    // Signed now: the shared verdict stands for the run, whatever the file became.
    site.dir.Write("f.xml.minisig", SignatureFile(site.key, TempDir::Read(path)));
    for (int i = 0; i < 2; ++i) {
        ZVDM_FwUpdModule module(&nobody);
        module.SetTrustedKeys(site.keys);
        module.UseSharedFile(shared);
        EXPECT_EQ(module.ReadFirmwareFile(path.c_str()), FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY);
        EXPECT_EQ(module.LastErrorText(), told);
        EXPECT_TRUE(module.controllerMap().empty());
    }
}

}  // namespace
