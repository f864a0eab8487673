// Reading and writing firmware update files of both formats, and their keyed checksum.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "files/text_line_reader.h"
#include "fw_fixtures.h"
#include "library/base/errors.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/folder_names.h"
#include "tests/common/temp_dir.h"

namespace {

std::string SourceFile(const std::string& relative) {
    const char* src = std::getenv("ZV_SOURCE_DIR");
    return std::string(src != nullptr ? src : ".") + "/tests/files_fw/" + relative;
}

std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

std::vector<const FirmwareControllerRecord*> Records(const FirmwareUpdateData& d) {
    std::vector<const FirmwareControllerRecord*> v;
    for (const auto& e : d.controllerRecords) v.push_back(e.second.get());
    return v;
}

// Replaces the first occurrence of from; fails the test when it is not there.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
    const size_t p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

// Reads a file with a fresh object of the format; the data, header and code stay for checks.
struct Read {
    FirmwareUpdateData data;
    std::unique_ptr<FirmwareUpdateFileBase> file;
    int code = 0;

    Read(bool v2, const std::string& path, const unsigned char* key = kTestKey, int keyLength = 8,
         int infoScan = -1, const char* vendor = "", const char* root = "") {
        if (v2) {
            file = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&data);
        } else {
            file = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&data);
        }
        code = infoScan < 0 ? file->ReadFile(path.c_str(), vendor, root, key, keyLength)
                            : file->ReadFileInfo(path.c_str(), vendor, root, key, keyLength, infoScan != 0);
    }
};

// ---------------------------------------------------------------------------------------------
// Hand-written samples; their checksums come from fw_checksum.py, not from the code.

TEST(FirmwareFileSample, Version20FieldByField) {
    const std::string path = SourceFile("data/sample_v20.xml");
    for (int mode : {-1, 1, 0}) {  // ReadFile, ReadFileInfo with data, the quick scan
        SCOPED_TRACE(mode);
        Read r(true, path, kTestKey, 8, mode);
        ASSERT_EQ(r.code, 0);
        const FirmwareFileHeader& h = r.file->fileHeader;
        EXPECT_EQ(h.documentType, "Reader Firmware Update File");
        EXPECT_EQ(h.documentVersion, 0x0200);
        EXPECT_EQ(h.minToolVersion, 0x080A);
        EXPECT_EQ(h.vendor, "Zorv Vantral");
        EXPECT_EQ(h.zvdmCoreVersion, 0x050603);
        EXPECT_EQ(h.zvdmServiceVersion, 0x080B00);
        EXPECT_EQ(h.comment, "Sample & test");
        EXPECT_EQ(h.checksum, 53576u);
        EXPECT_EQ(r.file->isLoaded, 1);

        const FirmwareFileCriteria& c = r.data.criteria;
        EXPECT_EQ(c.readerType, 84u);
        EXPECT_TRUE(c.readerName.empty());  // read and dropped
        EXPECT_EQ(c.minFirmwareVersions, (std::map<ControllerType, PackedFirmwareVersion>{
                                             {CONTROLLER_RFC, 0x010203}, {CONTROLLER_BC, 0x02000A}}));
        EXPECT_EQ(c.hasMinVersion, (std::array<uint8_t, 9>{0, 1, 0, 0, 0, 0, 0, 0, 1}));
        EXPECT_EQ(c.hasDeviceId, 1);
        EXPECT_EQ(c.deviceId, 305419896u);
        EXPECT_EQ(c.hasCustomerId, 0);
        EXPECT_EQ(c.hasReaderFunctions, 0);
        EXPECT_EQ(c.hasTransponderDriver, 0);
        EXPECT_EQ(c.hasRegion, 1);
        EXPECT_EQ(c.region, 3u);
        EXPECT_EQ(c.hasPortTypes, 1);
        EXPECT_EQ(c.portTypes, PORT_TYPE_USB | PORT_TYPE_TCP);  // "RS232" sets no bit
        EXPECT_EQ(c.hasFirmwareIdentifier, 1);
        EXPECT_EQ(c.firmwareIdentifier, "FW-ID 7");
        EXPECT_EQ(c.optionalEntries, (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(c.readerRevisions, (std::vector<uint8_t>{2, 4}));  // 258 modulo 256
        EXPECT_EQ(c.readerAssemblies, (std::vector<uint8_t>{9}));
        EXPECT_EQ(c.hasReaderRevisions, 1);
        EXPECT_EQ(c.hasReaderAssemblies, 1);

        // The FPGA record comes first in the map; the sequence keeps file order.
        EXPECT_EQ(r.data.updateSequence, (UpdateSequence{2, 1}));
        const auto recs = Records(r.data);
        ASSERT_EQ(recs.size(), 2u);
        const FirmwareControllerRecord& fpga = *recs[0];
        const FirmwareControllerRecord& rfc = *recs[1];
        EXPECT_EQ(rfc.controllerType, 2u);
        EXPECT_EQ(rfc.controllerSubType, 1u);
        EXPECT_EQ(rfc.hasBankNumber, 1);
        EXPECT_EQ(rfc.bankNumber, 5u);
        EXPECT_EQ(rfc.accReset, 1);  // 2 counts as set
        EXPECT_EQ(rfc.rfcReset, 0);
        EXPECT_EQ(rfc.firmwareFile, "rfc_image.hex");
        EXPECT_EQ(rfc.firmwareVersion, "03.04.05");
        EXPECT_EQ(rfc.hasOptionalInfo, 1);
        EXPECT_EQ(rfc.manufacturerId, 17u);
        EXPECT_EQ(rfc.chipTypeId, 42u);
        EXPECT_EQ(rfc.verifyRevisionCode, 1);  // no attribute: read and verified
        EXPECT_EQ(rfc.revisionCode, 7u);
        EXPECT_EQ(rfc.verifyFlashSize, 0);  // verify="0": not read
        EXPECT_EQ(rfc.flashSize, 0u);
        EXPECT_EQ(rfc.checksum, 12345u);
        EXPECT_EQ(rfc.dataLength, 6u);
        EXPECT_EQ(rfc.hasPartitions, 0);
        if (mode != 0) {
            EXPECT_EQ(rfc.data, Bytes("ABC"));  // "QUJD", a line break and "==" dropped
            EXPECT_EQ(rfc.dataSize, 3);
        } else {
            EXPECT_TRUE(rfc.data.empty());
            EXPECT_EQ(rfc.dataSize, 0);
        }

        EXPECT_EQ(fpga.controllerType, 1u);
        EXPECT_EQ(fpga.rfcReset, 1);
        EXPECT_EQ(fpga.firmwareFile, "");
        EXPECT_EQ(fpga.hasPartitions, 1);
        EXPECT_EQ(fpga.dataLength, 0u);
        EXPECT_EQ(fpga.partitionChecksum, (std::map<uint32_t, uint32_t>{{1, 111}, {2, 222}}));
        EXPECT_EQ(fpga.partitionDataLength, (std::map<uint32_t, uint32_t>{{1, 4}, {2, 4}}));
        if (mode != 0) {
            EXPECT_EQ(fpga.partitionData.at(1), (std::vector<uint8_t>{0xFF}));
            EXPECT_EQ(fpga.partitionData.at(2), Bytes("DEF"));
            EXPECT_EQ(fpga.partitionDataSize, (std::map<uint32_t, int32_t>{{1, 1}, {2, 3}}));
        } else {
            EXPECT_TRUE(fpga.partitionData.empty());
        }
    }
}

TEST(FirmwareFileSample, Version13FieldByField) {
    const std::string path = SourceFile("data/sample_v13.xml");
    for (int mode : {-1, 0}) {
        SCOPED_TRACE(mode);
        Read r(false, path, kTestKey, 8, mode);
        ASSERT_EQ(r.code, 0);
        const FirmwareFileHeader& h = r.file->fileHeader;
        EXPECT_EQ(h.documentVersion, 0x0103);
        EXPECT_EQ(h.minToolVersion, 0);
        EXPECT_EQ(h.zvdmCoreVersion, 0x050603);
        EXPECT_EQ(h.zvdmServiceVersion, 0);
        EXPECT_EQ(h.comment, "Old format");
        EXPECT_EQ(h.checksum, 11623u);
        const FirmwareFileCriteria& c = r.data.criteria;
        EXPECT_EQ(c.readerType, 71u);
        EXPECT_EQ(c.minFirmwareVersions, (std::map<ControllerType, PackedFirmwareVersion>{
                                             {CONTROLLER_FPGA, 0x010007}, {CONTROLLER_ACC, 0x020100}}));
        EXPECT_EQ(c.hasMinVersion, (std::array<uint8_t, 9>{1, 0, 1, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(c.customerId, 1u);
        EXPECT_EQ(c.readerFunctions, 255u);
        EXPECT_EQ(c.transponderDriver, 12u);
        EXPECT_EQ(c.hasDeviceId, 0);
        EXPECT_EQ(c.portTypes, PORT_TYPE_USB | PORT_TYPE_TCP);
        // Not part of format 1.3: a "reader-revision" in the file is ignored.
        EXPECT_EQ(c.hasReaderRevisions, 0);
        EXPECT_TRUE(c.readerRevisions.empty());
        ASSERT_EQ(r.data.controllerRecords.size(), 1u);
        const FirmwareControllerRecord& acc = *r.data.controllerRecords.begin()->second;
        EXPECT_EQ(acc.controllerType, 3u);
        EXPECT_EQ(acc.controllerSubType, 4u);
        EXPECT_EQ(acc.accReset, 1);
        EXPECT_EQ(acc.rfcReset, 1);
        EXPECT_EQ(acc.firmwareFile, "acc.s19");
        EXPECT_EQ(acc.firmwareVersion, "02.02.00");
        EXPECT_EQ(acc.checksum, 4660u);
        EXPECT_EQ(acc.dataLength, 8u);
        EXPECT_EQ(acc.data, mode != 0 ? Bytes("S003\n") : std::vector<uint8_t>{});
    }
}

TEST(FirmwareFileSample, OtherKeyOrNoKeyFailsAndKeepsHeaderAndCriteria) {
    const std::string path = SourceFile("data/sample_v20.xml");
    for (int keyLength : {8, 0}) {
        Read r(true, path, kOtherKey, keyLength);
        EXPECT_EQ(r.code, ZVDM_ERR_FILE_CHECKSUM);
        EXPECT_EQ(r.file->GetLastError(), ZVDM_ERR_FILE_CHECKSUM);
        EXPECT_TRUE(r.data.controllerRecords.empty());
        EXPECT_TRUE(r.data.updateSequence.empty());
        EXPECT_EQ(r.data.criteria.readerType, 84u);
        EXPECT_EQ(r.file->fileHeader.checksum, 53576u);
    }
    // Without the test the records stay.
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 f(&d);
    f.SetVerifyChecksum(false);
    EXPECT_EQ(f.ReadFile(path.c_str(), "", "", kOtherKey, 8), 0);
    EXPECT_EQ(d.controllerRecords.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Writers and round trips

void ExpectSameData(const FirmwareUpdateData& a, const FirmwareUpdateData& b, bool v2) {
    const FirmwareFileCriteria &x = a.criteria, &y = b.criteria;
    EXPECT_EQ(x.readerType, y.readerType);
    EXPECT_EQ(x.minFirmwareVersions, y.minFirmwareVersions);
    EXPECT_EQ(x.hasMinVersion, y.hasMinVersion);
    EXPECT_EQ(x.hasDeviceId, y.hasDeviceId);
    EXPECT_EQ(x.deviceId, y.deviceId);
    EXPECT_EQ(x.customerId, y.customerId);
    EXPECT_EQ(x.readerFunctions, y.readerFunctions);
    EXPECT_EQ(x.transponderDriver, y.transponderDriver);
    EXPECT_EQ(x.region, y.region);
    EXPECT_EQ(x.hasPortTypes, y.hasPortTypes);
    EXPECT_EQ(x.portTypes, y.portTypes);
    EXPECT_EQ(x.firmwareIdentifier, y.firmwareIdentifier);
    EXPECT_EQ(x.optionalEntries, y.optionalEntries);
    if (v2) {
        EXPECT_EQ(x.readerRevisions, y.readerRevisions);
        EXPECT_EQ(x.readerAssemblies, y.readerAssemblies);
    }
    EXPECT_EQ(a.updateSequence, b.updateSequence);
    const auto ra = Records(a), rb = Records(b);
    ASSERT_EQ(ra.size(), rb.size());
    for (size_t i = 0; i < ra.size(); ++i) {
        SCOPED_TRACE(i);
        const FirmwareControllerRecord &p = *ra[i], &q = *rb[i];
        EXPECT_EQ(p.controllerType, q.controllerType);
        EXPECT_EQ(p.controllerSubType, q.controllerSubType);
        EXPECT_EQ(p.hasBankNumber, q.hasBankNumber);
        EXPECT_EQ(p.bankNumber, q.bankNumber);
        EXPECT_EQ(p.accReset, q.accReset);
        EXPECT_EQ(p.rfcReset, q.rfcReset);
        EXPECT_EQ(p.firmwareFile, q.firmwareFile);
        EXPECT_EQ(p.firmwareVersion, q.firmwareVersion);
        EXPECT_EQ(p.hasOptionalInfo, q.hasOptionalInfo);
        EXPECT_EQ(p.manufacturerId, q.manufacturerId);
        EXPECT_EQ(p.chipTypeId, q.chipTypeId);
        EXPECT_EQ(p.revisionCode, q.revisionCode);
        EXPECT_EQ(p.verifyRevisionCode, q.verifyRevisionCode);
        EXPECT_EQ(p.flashSize, q.flashSize);
        EXPECT_EQ(p.verifyFlashSize, q.verifyFlashSize);
        EXPECT_EQ(p.checksum, q.checksum);
        EXPECT_EQ(p.dataLength, q.dataLength);
        EXPECT_EQ(p.data, q.data);
        EXPECT_EQ(p.dataSize, q.dataSize);
        EXPECT_EQ(p.hasPartitions, q.hasPartitions);
        EXPECT_EQ(p.partitionData, q.partitionData);
        EXPECT_EQ(p.partitionDataSize, q.partitionDataSize);
        EXPECT_EQ(p.partitionDataLength, q.partitionDataLength);
        EXPECT_EQ(p.partitionChecksum, q.partitionChecksum);
    }
}

TEST(FirmwareFileWriter, RoundTripBothFormatsSameAndOtherKey) {
    TempDir dir;
    for (bool v2 : {true, false}) {
        SCOPED_TRACE(v2 ? "2.0" : "1.3");
        FirmwareUpdateData d;
        FillSample(d, v2);
        std::unique_ptr<FirmwareUpdateFileBase> w;
        if (v2) {
            w = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&d);
            w->SetMinToolVersion(0x080B);
        } else {
            w = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&d);
        }
        const std::string path = dir.File(v2 ? "v20.xml" : "v13.xml");
        ASSERT_EQ(w->WriteFile(path.c_str(), "", "", kTestKey, 8), 0);
        // The Base64 text of every image is whole: 4 * ceil(n / 3) characters.
        EXPECT_EQ(Records(d)[1]->dataLength, 136u);  // 100 bytes
        EXPECT_EQ(Records(d)[2]->dataLength, 4u);    // 1 byte

        EXPECT_EQ(ProbeXmlFileHeader(path.c_str(), v2 ? "Zorv" : "Ulvo", kFirmwareDocumentType,
                                     v2 ? 0x0200 : 0x0103),
                  0);
        // The independent script agrees with the written checksum.
        const std::string cmd =
            "python3 " + SourceFile("fw_checksum.py") + " --check " + path + " 54657374204B6579";
        EXPECT_EQ(std::system(cmd.c_str()), 0);

        Read r(v2, path);
        ASSERT_EQ(r.code, 0);
        ExpectSameData(d, r.data, v2);
        EXPECT_EQ(r.file->fileHeader.minToolVersion, v2 ? 0x080B : 0);
        EXPECT_EQ(r.file->fileHeader.checksum, w->fileHeader.checksum);

        Read scan(v2, path, kTestKey, 8, 0);
        EXPECT_EQ(scan.code, 0);

        Read other(v2, path, kOtherKey, 8);
        EXPECT_EQ(other.code, ZVDM_ERR_FILE_CHECKSUM);
        EXPECT_TRUE(other.data.controllerRecords.empty());

        // Written without a key, read only without a key.
        ASSERT_EQ(w->WriteFile(path.c_str(), "", "", nullptr, 0), 0);
        EXPECT_EQ(Read(v2, path, nullptr, 0).code, 0);
        EXPECT_EQ(Read(v2, path).code, ZVDM_ERR_FILE_CHECKSUM);
    }
}

TEST(FirmwareFileWriter, RootVendorAndSequenceChoices) {
    TempDir dir;
    FirmwareUpdateData d;
    FillSample(d, true);
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 w(&d);
    const std::string path = dir.File("named.xml");
    ASSERT_EQ(w.WriteFile(path.c_str(), "Other Vendor", "Zorx", kTestKey, 8), 0);
    EXPECT_EQ(Read(true, path, kTestKey, 8, -1, "Other Vendor", "Zorx").code, 0);
    EXPECT_EQ(Read(true, path, kTestKey, 8, 0, "Other Vendor", "Zorx").code, 0);
    // Vendor differs (even by a trailing blank): -209.
    EXPECT_EQ(Read(true, path, kTestKey, 8, -1, "Other Vendor ", "Zorx").code, ZVDM_XML_ERR_FILE_TYPE);
    // Other root: the load of the file fails.
    EXPECT_LT(Read(true, path, kTestKey, 8, -1, "Other Vendor", "").code, 0);

    // Two RFC records listed twice: written in map order; the text shows 01.02.04 first.
    const std::string text = TempDir::Read(path);
    EXPECT_LT(text.find("01.02.04"), text.find("01.02.05"));
    // Only bit 2 set: "TCP" and then "LAN"; read back as bit 2 alone.
    d.criteria.portTypes = PORT_TYPE_TCP;
    ASSERT_EQ(w.WriteFile(path.c_str(), "", "", kTestKey, 8), 0);
    const std::string ports = TempDir::Read(path);
    EXPECT_NE(ports.find("<port-type>TCP</port-type>\n<port-type>LAN</port-type>\n<firmware-identifier>"),
              std::string::npos);
    Read r(true, path);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.data.criteria.portTypes, PORT_TYPE_TCP);
}

TEST(FirmwareFileWriter, RefusesWhatItCannotWriteAndLeavesTheFileAlone) {
    TempDir dir;
    struct Case {
        const char* name;
        bool v2;
        std::function<void(FirmwareUpdateData&)> change;
        int expected;
    };
    const Case cases[] = {
        {"2.0 without reader revisions", true,
         [](FirmwareUpdateData& d) { d.criteria.hasReaderRevisions = 0; }, FWFILE_ERR_NO_REVISIONS},
        {"2.0 without assemblies", true, [](FirmwareUpdateData& d) { d.criteria.hasReaderAssemblies = 0; },
         FWFILE_ERR_NO_REVISIONS},
        {"minimum version of GPC", true,
         [](FirmwareUpdateData& d) { d.criteria.minFirmwareVersions[CONTROLLER_GPC] = 1; },
         ZVDM_XML_ERR_CONTROLLER_TYPE},
        {"BC in 1.3", false, [](FirmwareUpdateData& d) { d.criteria.minFirmwareVersions[CONTROLLER_BC] = 1; },
         ZVDM_XML_ERR_CONTROLLER_TYPE},
        {"two KB records", true,
         [](FirmwareUpdateData& d) {
             d.AddRecord(ImageRecord(CONTROLLER_KB, Image(3, 1), "1"));
             d.AddRecord(ImageRecord(CONTROLLER_KB, Image(3, 2), "2"));
         },
         ZVDM_XML_ERR_MEMORY_BANK_TYPE},
        {"RFC listed more often than it has records", true,
         [](FirmwareUpdateData& d) { d.updateSequence.push_back(CONTROLLER_RFC); },
         ZVDM_XML_ERR_MEMORY_BANK_TYPE},
        {"record without image or partitions", true,
         [](FirmwareUpdateData& d) {
             auto r = std::make_unique<FirmwareControllerRecord>();
             r->controllerType = CONTROLLER_ACC;
             d.AddRecord(std::move(r));
         },
         ZVDM_XML_ERR_NO_CONTENT},
        {"partitioned record without partitions", true,
         [](FirmwareUpdateData& d) {
             auto r = std::make_unique<FirmwareControllerRecord>();
             r->controllerType = CONTROLLER_ACC;
             r->hasPartitions = 1;
             d.AddRecord(std::move(r));
         },
         ZVDM_XML_ERR_NO_CONTENT},
        {"image size beyond its buffer", true,
         [](FirmwareUpdateData& d) { d.controllerRecords.find(CONTROLLER_RFC)->second->dataSize = 1000; },
         ZVDM_ERR_BUFFER_LENGTH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("kept.xml", "old content");
        FirmwareUpdateData d;
        FillSample(d, c.v2);
        c.change(d);
        std::unique_ptr<FirmwareUpdateFileBase> w;
        if (c.v2) {
            w = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&d);
        } else {
            w = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&d);
        }
        EXPECT_EQ(w->WriteFile(path.c_str(), "", "", kTestKey, 8), c.expected);
        EXPECT_EQ(TempDir::Read(path), "old content");
        // The object writes the next file normally.
        FillSample(d, c.v2);
        EXPECT_EQ(w->WriteFile(path.c_str(), "", "", kTestKey, 8), 0);
    }
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 w(&d);
    EXPECT_EQ(w.WriteFile("", "", "", kTestKey, 8), ZVDM_ERR_STRING_TOO_LONG);
    EXPECT_EQ(w.WriteFile(dir.File("x.xml").c_str(), "", "", nullptr, 8), ZVDM_ERR_NULL_POINTER);
    FillSample(d, true);
    EXPECT_EQ(w.WriteFile(dir.File("missing/x.xml").c_str(), "", "", kTestKey, 8), ZVDM_ERR_FILE_OPEN);
}

TEST(FirmwareFileWriter, AWriteBrokenOffKeepsTheFileWrittenBefore) {
    for (bool v2 : {false, true}) {
        SCOPED_TRACE(v2 ? "2.0" : "1.3");
        TempDir dir;
        FirmwareUpdateData d;
        FillSample(d, v2);
        std::unique_ptr<FirmwareUpdateFileBase> w;
        if (v2) {
            w = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&d);
        } else {
            w = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&d);
        }
        const std::string path = dir.File("fw.xml");
        ASSERT_EQ(w->WriteFile(path.c_str(), "", "", kTestKey, 8), 0);
        const std::string good = TempDir::Read(path);
        FillSample(d, v2);
        {
            FileSizeLimit limit(100);
            EXPECT_EQ(w->WriteFile(path.c_str(), "", "", kTestKey, 8), ZVDM_ERR_FILE_WRITE);
        }
        EXPECT_EQ(TempDir::Read(path), good);
        EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"fw.xml"});
    }
}

// ---------------------------------------------------------------------------------------------
// The keyed checksum: what it covers and what it does not

class WrittenFile : public ::testing::Test {
  protected:
    void SetUp() override {
        FillSample(data, true);
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 w(&data);
        ASSERT_EQ(w.WriteFile(dir.File("base.xml").c_str(), "", "", kTestKey, 8), 0);
        text = TempDir::Read(dir.File("base.xml"));
    }
    int ReadEdited(const std::string& edited, int mode = -1) {
        const std::string path = dir.Write("edited.xml", edited);
        return Read(true, path, kTestKey, 8, mode).code;
    }

    TempDir dir;
    FirmwareUpdateData data;
    std::string text;
};

TEST_F(WrittenFile, ChecksumCoversTheDescriptionNotTheRest) {
    const uint32_t sum = Read(true, dir.File("base.xml")).file->fileHeader.checksum;
    const std::string checksumLine = "<checksum>" + std::to_string(sum) + "</checksum>";
    struct Case {
        const char* from;
        const char* to;
        int expected;
    };
    const Case cases[] = {
        // Not covered.
        {"<comment/>", "<comment>changed</comment>", 0},
        {"ID &lt;42&gt; &amp; more", "other id", 0},
        {"<firmware-file>image_2.hex</firmware-file>", "<firmware-file>other.hex</firmware-file>", 0},
        {"<vendor>Zorv Vantral</vendor>", "<vendor>Zorv Vantral</vendor>", 0},
        {"<checksum>48879</checksum>", "<checksum>1</checksum>", 0},  // image checksum
        {"<date>", "<date>1999-", 0},
        {"<reader-name>Test Reader</reader-name>", "<reader-name>Renamed</reader-name>", 0},
        // Covered.
        {"<reader-type>84</reader-type>", "<reader-type>85</reader-type>", ZVDM_ERR_FILE_CHECKSUM},
        {"<reader-revision>2</reader-revision>", "<reader-revision>3</reader-revision>",
         ZVDM_ERR_FILE_CHECKSUM},
        {"<reader-assembly>5</reader-assembly>", "<reader-assembly>6</reader-assembly>",
         ZVDM_ERR_FILE_CHECKSUM},
        {">01.02.03<", ">01.02.09<", ZVDM_ERR_FILE_CHECKSUM},
        {"<data-length>16</data-length>", "<data-length>17</data-length>", ZVDM_ERR_FILE_CHECKSUM},
        {"<device-id>305419896</device-id>", "<device-id>1</device-id>", ZVDM_ERR_FILE_CHECKSUM},
        {"<optional>opt-b</optional>", "<optional>opt-c</optional>", ZVDM_ERR_FILE_CHECKSUM},
        {"<port-type>USB</port-type>", "<port-type>WLAN</port-type>", ZVDM_ERR_FILE_CHECKSUM},
        {"<acc-reset>1</acc-reset>", "<acc-reset>0</acc-reset>", ZVDM_ERR_FILE_CHECKSUM},
        {"<firmware-version>05.00.00</firmware-version>", "<firmware-version>05.00.01</firmware-version>",
         ZVDM_ERR_FILE_CHECKSUM},
        {"<revision-code verify=\"1\">33", "<revision-code verify=\"1\">34", ZVDM_ERR_FILE_CHECKSUM},
        {"<min-tool-version>0.0</min-tool-version>", "<min-tool-version>0.1</min-tool-version>",
         ZVDM_ERR_FILE_CHECKSUM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(ReadEdited(Edit(text, c.from, c.to)), c.expected);
    }
    // The comparison takes all 32 bits: the right value plus 65536 does not match.
    EXPECT_EQ(
        ReadEdited(Edit(text, checksumLine, "<checksum>" + std::to_string(sum + 65536) + "</checksum>")),
        ZVDM_ERR_FILE_CHECKSUM);
}

TEST_F(WrittenFile, ControllersAreHashedInTypeOrder) {
    // Cut the three controller blocks out and put them back in another order.
    std::vector<std::string> blocks;
    size_t from = text.find("<controller>\n");
    const size_t first = from;
    while (from != std::string::npos) {
        const size_t end = text.find("</controller>\n", from) + std::string("</controller>\n").size();
        blocks.push_back(text.substr(from, end - from));
        from = text.find("<controller>\n", end);
    }
    ASSERT_EQ(blocks.size(), 3u);  // RFC (100 bytes), FPGA, RFC (1 byte)
    const std::string head = text.substr(0, first);
    const std::string tail = "</Zorv>\n";
    // FPGA moved to the front: types still hash in ascending order, records of one type in
    // file order: valid.
    EXPECT_EQ(ReadEdited(head + blocks[1] + blocks[0] + blocks[2] + tail), 0);
    // The two RFC records swapped: their contents enter in the other order.
    EXPECT_EQ(ReadEdited(head + blocks[2] + blocks[1] + blocks[0] + tail), ZVDM_ERR_FILE_CHECKSUM);
}

TEST_F(WrittenFile, ReaderRulesAndFailures) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        int expected;
    };
    const Case cases[] = {
        {"tool version 8.11 reads", "<min-tool-version>0.0<", "<min-tool-version>8.11<",
         ZVDM_ERR_FILE_CHECKSUM},
        {"tool version 8.12", "<min-tool-version>0.0<", "<min-tool-version>8.12<",
         FWFILE_ERR_NEWER_TOOL_REQUIRED},
        {"tool version 9.0", "<min-tool-version>0.0<", "<min-tool-version>9.0<",
         FWFILE_ERR_NEWER_TOOL_REQUIRED},
        {"document version 2.1", "<document-version>2.0<", "<document-version>2.1<",
         ZVDM_XML_ERR_DOCUMENT_VERSION},
        {"other document type", "<document-type>Reader Firmware Update File<",
         "<document-type>Reader Profile<", ZVDM_XML_ERR_FILE_TYPE},
        {"vendor with trailing blank", "<vendor>Zorv Vantral<", "<vendor>Zorv Vantral <",
         ZVDM_XML_ERR_FILE_TYPE},
        {"header without checksum", "<checksum>", "<chksum>", ZVDM_XML_ERR_ELEMENT_NOT_FOUND},
        {"a start tag renamed without its end tag", "<reader-type>", "<reader-kind>",
         ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"no reader-type", "<reader-type>84</reader-type>", "", ZVDM_XML_ERR_ELEMENT_NOT_FOUND},
        {"minimum version for GPC", "controller-type=\"ACC\"", "controller-type=\"GPC\"",
         ZVDM_XML_ERR_NO_ATTRIBUTE},
        {"minimum version without attribute", " controller-type=\"ACC\"", "", ZVDM_XML_ERR_NO_ATTRIBUTE},
        {"minimum version, other attribute", "controller-type=\"ACC\"", "type=\"ACC\"",
         ZVDM_XML_ERR_NO_ATTRIBUTE},
        {"no reader-revision", "<reader-revision>1</reader-revision>\n<reader-revision>2</reader-revision>\n",
         "", ZVDM_XML_ERR_ELEMENT_NOT_FOUND},
        {"partition without number", "<partition no=\"1\">", "<partition nr=\"1\">",
         FWFILE_ERR_PARTITION_NUMBER_MISSING},
        {"partitioned without partition", "<partition no=\"1\">", "<section no=\"1\">",
         ZVDM_XML_ERR_ELEMENT_NOT_FOUND},
        {"partition number twice", "<partition no=\"3\">", "<partition no=\"1\">",
         FWFILE_ERR_PARTITION_NUMBER_TWICE},
        {"empty image text", "<data>CQ==</data>", "<data></data>", ZVDM_XML_ERR_NO_CONTENT},
        {"missing controller-sub-type", "<controller-sub-type>0</controller-sub-type>", "",
         ZVDM_XML_ERR_ELEMENT_NOT_FOUND},
        {"firmware-version too long", "<firmware-version>05.00.00<",
         "<firmware-version>0123456789012345678901234567890123456789012345678901234567890123<",
         ZVDM_ERR_STRING_TOO_LONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareUpdateData d;
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 f(&d);
        std::string edited = Edit(text, c.from, c.to);
        // An element renamed is renamed in its end tag too: the file stays XML.
        if (c.from == std::string("<partition no=\"1\">") && c.expected == ZVDM_XML_ERR_ELEMENT_NOT_FOUND) {
            edited = Edit(edited, "<partition no=\"3\">", "<section no=\"3\">");
            edited = Edit(Edit(edited, "</partition>", "</section>"), "</partition>", "</section>");
        }
        if (c.from == std::string("<checksum>")) edited = Edit(edited, "</checksum>", "</chksum>");
        const std::string path = dir.Write("edited.xml", edited);
        EXPECT_EQ(f.ReadFile(path.c_str(), "", "", kTestKey, 8), c.expected);
        // A failed read leaves no controller record behind.
        if (c.expected != 0 && c.expected != ZVDM_ERR_FILE_CHECKSUM) {
            EXPECT_TRUE(d.controllerRecords.empty());
            EXPECT_TRUE(d.updateSequence.empty());
        }
    }
}

TEST_F(WrittenFile, OptionalElementsAndOrder) {
    // "device-id" moved before "reader-type" is not found: the lookups only move forward.
    std::string moved = Edit(text, "<device-id>305419896</device-id>\n", "");
    moved = Edit(moved, "<reader-type>", "<device-id>305419896</device-id>\n<reader-type>");
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 f(&d);
    f.SetVerifyChecksum(false);
    ASSERT_EQ(f.ReadFile(dir.Write("moved.xml", moved).c_str(), "", "", kTestKey, 8), 0);
    EXPECT_EQ(d.criteria.hasDeviceId, 0);
    EXPECT_EQ(d.criteria.hasCustomerId, 1);

    // Two minimum versions for one controller: the first stays.
    std::string twice = Edit(text, "<min-firmware-version controller-type=\"ACC\">",
                             "<min-firmware-version controller-type=\"RFC\">02.00.00</min-firmware-version>\n"
                             "<min-firmware-version controller-type=\"ACC\">");
    twice = Edit(twice, ">03.01.04<", ">03.256.01<");
    ASSERT_EQ(f.ReadFile(dir.Write("twice.xml", twice).c_str(), "", "", kTestKey, 8), 0);
    EXPECT_EQ(d.criteria.minFirmwareVersions.at(CONTROLLER_RFC), 0x010203u);
    EXPECT_EQ(d.criteria.minFirmwareVersions.at(CONTROLLER_BC), 0x030001u);  // each part modulo 256

    // "revision-code" without attribute: read and verified.
    const std::string bare = Edit(text, "<revision-code verify=\"1\">", "<revision-code>");
    ASSERT_EQ(f.ReadFile(dir.Write("bare.xml", bare).c_str(), "", "", kTestKey, 8), 0);
    EXPECT_EQ(Records(d)[1]->verifyRevisionCode, 1);
    EXPECT_EQ(Records(d)[1]->revisionCode, 33u);

    // The reused object keeps its switches: with loadData off no image is decoded.
    f.SetLoadData(false);
    ASSERT_EQ(f.ReadFile(dir.Write("plain.xml", text).c_str(), "", "", kTestKey, 8), 0);
    EXPECT_TRUE(Records(d)[1]->data.empty());
    EXPECT_EQ(f.ReadFile("", "", "", kTestKey, 8), ZVDM_ERR_STRING_TOO_LONG);
    EXPECT_EQ(f.GetLastError(), 0);  // an empty path is not stored
}

// A firmware version is numbers joined by points (three for a reader's minimum version; an
// image's may carry a pre-release tag) or the file is refused when it is read, by the quick
// read and the full read alike, never found out after a write. Another spelling in XML of the
// same version is the same version.
TEST_F(WrittenFile, VersionTextsAreCheckedWhenTheFileIsRead) {
    struct Case {
        const char* name;
        const char* from;
        std::string to;
        int expected;
        std::string version;  // the FPGA image's version when the read succeeds
    };
    const std::string nbsp = "\xC2\xA0";
    const Case cases[] = {
        {"as written", ">05.00.00<", ">05.00.00<", 0, "05.00.00"},
        {"a pre-release tag", ">05.00.00<", ">05.00.00-rc1<", 0, "05.00.00-rc1"},
        {"one number", ">05.00.00<", ">5<", 0, "5"},
        {"written with a reference", ">05.00.00<", ">&#48;5.00.00<", 0, "05.00.00"},
        {"with a comment inside", ">05.00.00<", ">05<!-- x -->.00.00<", 0, "05.00.00"},
        {"in CDATA", ">05.00.00<", "><![CDATA[05.00.00]]><", 0, "05.00.00"},
        // XML reads the attribute's value whole: the version is what follows its tag.
        {"after an attribute holding a >", "<firmware-version>05.00.00<",
         "<firmware-version a=\">02.00.00\">05.00.00<", 0, "05.00.00"},
        {"a trailing no-break space", ">05.00.00<", ">05.00.00" + nbsp + "<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a leading no-break space", ">05.00.00<", ">" + nbsp + "05.00.00<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a blank after", ">05.00.00<", ">05.00.00 <", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a line break before", ">05.00.00<", ">\n05.00.00<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a referenced line feed after", ">05.00.00<", ">05.00.00&#10;<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a quote and > inside", ">05.00.00<", ">02.00.00&quot;&gt;05.00.00<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"empty", "<firmware-version>05.00.00</firmware-version>", "<firmware-version/>",
         ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a letter before", ">05.00.00<", ">v5.0.0<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"an empty part", ">05.00.00<", ">05..00<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a point at the end", ">05.00.00<", ">05.00.00.<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a tag without text", ">05.00.00<", ">05.00.00-<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        // A reader's minimum version: three numbers, nothing else.
        {"a minimum version with a trailing no-break space", ">01.02.03<", ">01.02.03" + nbsp + "<",
         ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a minimum version with a blank before", ">01.02.03<", "> 01.02.03<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a minimum version of two numbers", ">01.02.03<", ">01.02<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a minimum version of four numbers", ">01.02.03<", ">01.02.03.04<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a tagged minimum version", ">01.02.03<", ">01.02.03-rc1<", ZVDM_XML_ERR_VERSION_TEXT, ""},
        {"a minimum version in single quotes' element", "controller-type=\"RFC\">01.02.03<",
         "controller-type='RFC'>01.02.03<", 0, "05.00.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("version.xml", Edit(text, c.from, c.to));
        for (const int mode : {-1, 0}) {
            FirmwareUpdateData d;
            ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 f(&d);
            f.SetVerifyChecksum(false);
            const int code = mode < 0 ? f.ReadFile(path.c_str(), "", "", kTestKey, 8)
                                      : f.ReadFileInfo(path.c_str(), "", "", kTestKey, 8, false);
            EXPECT_EQ(code, c.expected) << "mode " << mode;
            if (code == 0 && c.expected == 0) {
                EXPECT_EQ(Records(d)[0]->firmwareVersion, c.version);
            }
        }
    }
}

// The files are UTF-8: a byte sequence that is no UTF-8 character is refused by both reads,
// wherever it stands (a comment, an image, after the root); characters of every length are
// read, also where a read of the file ends in the middle of one.
TEST_F(WrittenFile, BytesThatAreNoUtf8AreRefusedByBothReads) {
    std::string manyCharacters;
    for (int i = 0; i < 30000; ++i) manyCharacters += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 9 bytes
    const auto inComment = [&](const std::string& bytes) {
        return Edit(text, "<Zorv>", "<!-- " + bytes + " -->\n<Zorv>");
    };
    struct Case {
        const char* name;
        std::string text;
        int expected;
    };
    const Case cases[] = {
        {"characters of two, three and four bytes", inComment("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), 0},
        {"characters across the reads of the file", inComment(manyCharacters), 0},
        {"a character in a value", Edit(text, "<comment/>", "<comment>\xC3\xA9</comment>"), 0},
        {"a stray continuation byte", inComment("\x85"), ZVDM_XML_ERR_NOT_UTF8},
        {"a stray byte in an image", Edit(text, "<data>CQ==", "<data>C\x85Q=="), ZVDM_XML_ERR_NOT_UTF8},
        {"a stray byte after many characters", inComment(manyCharacters + "\xA9"), ZVDM_XML_ERR_NOT_UTF8},
        {"a character cut short", inComment("\xE2\x82 "), ZVDM_XML_ERR_NOT_UTF8},
        {"a character cut by the end of the file", text + "\xC3", ZVDM_XML_ERR_NOT_UTF8},
        {"an overlong form of two bytes", inComment("\xC0\xAF"), ZVDM_XML_ERR_NOT_UTF8},
        {"an overlong form of three bytes", inComment("\xE0\x80\xAF"), ZVDM_XML_ERR_NOT_UTF8},
        {"an overlong form of four bytes", inComment("\xF0\x80\x80\xAF"), ZVDM_XML_ERR_NOT_UTF8},
        {"a surrogate", inComment("\xED\xA0\x80"), ZVDM_XML_ERR_NOT_UTF8},
        {"beyond U+10FFFF", inComment("\xF4\x90\x80\x80"), ZVDM_XML_ERR_NOT_UTF8},
        {"a byte no character begins with", inComment("\xF8\x88\x80\x80\x80"), ZVDM_XML_ERR_NOT_UTF8},
        {"Latin-1 text", inComment("Gr\xFC\xDF"), ZVDM_XML_ERR_NOT_UTF8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int mode : {-1, 0}) EXPECT_EQ(ReadEdited(c.text, mode), c.expected) << "mode " << mode;
    }
}

// ---------------------------------------------------------------------------------------------
// The quick scan of ReadFileInfo

// The header lines are judged by one rule in the quick scan (the file list) and the full read
// (the update): what one takes the other takes.
TEST_F(WrittenFile, ScanChecksHeaderLines) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        int expected;
    };
    const Case cases[] = {
        {"tool version 9.0", "<min-tool-version>0.0<", "<min-tool-version>9.0<",
         FWFILE_ERR_NEWER_TOOL_REQUIRED},
        {"version 1.9", "<document-version>2.0<", "<document-version>1.9<", ZVDM_XML_ERR_DOCUMENT_VERSION},
        // The scan lets 2.1 pass; the element walk refuses it.
        {"version 2.1", "<document-version>2.0<", "<document-version>2.1<", ZVDM_XML_ERR_DOCUMENT_VERSION},
        {"other type", "<document-type>Reader Firmware Update File<", "<document-type>Other<",
         ZVDM_XML_ERR_FILE_TYPE},
        // The root's name is where the header probe looks for it; the walk reads its attribute.
        {"root with attribute", "<Zorv>", "<Zorv a=\"1\">", 0},
        {"other root", "<Zorv>", "<Zorx>", ZVDM_XML_ERR_NO_ROOT_ELEMENT},
        {"no declaration", "<?xml", "<?xmm", ZVDM_XML_ERR_NOT_XML},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int mode : {0, -1}) EXPECT_EQ(ReadEdited(Edit(text, c.from, c.to), mode), c.expected);
    }
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 f(&d);
    EXPECT_EQ(f.ReadFileInfo(nullptr, "", "", kTestKey, 8, false), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(f.ReadFileInfo(dir.File("missing.xml").c_str(), "", "", kTestKey, 8, false),
              ZVDM_ERR_FILE_OPEN);
    EXPECT_EQ(f.GetLastError(), ZVDM_ERR_FILE_OPEN);
    // The header must show within the first lines, for both reads.
    const std::string late = Edit(text, "<file-header>", std::string(150, '\n') + "<file-header>");
    EXPECT_EQ(ReadEdited(late, 0), ZVDM_XML_ERR_NOT_XML);
    EXPECT_EQ(ReadEdited(late, -1), ZVDM_XML_ERR_NOT_XML);
}

// The reader's longest piece: start, blanks, end. What follows on the same line comes in the
// next piece.
std::string PieceOf(const std::string& start, const std::string& end) {
    return start + std::string(TextLineReader::kMaxPiece - start.size() - end.size(), ' ') + end;
}

// What the prolog holds is judged alike by every read: the header probe that chooses the format
// and the file list's quick scan (the file list) and the full reads (the update). A comment
// between the declaration and the root is passed over however long it is (the reader hands out
// at most kMaxPiece characters at a time) and over however many lines; a zero byte before the
// XML declaration makes no XML text.
TEST(FirmwareFileSample, ThePrologIsReadAlikeByEveryRead) {
    TempDir dir;
    const std::string decl = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>";
    const std::string longComment = "<!--" + std::string(3 * TextLineReader::kMaxPiece, 'c') + "-->";
    for (const bool v2 : {true, false}) {
        const std::string root = v2 ? "Zorv" : "Ulvo";
        const std::string text =
            TempDir::Read(SourceFile(v2 ? "data/sample_v20.xml" : "data/sample_v13.xml"));
        ASSERT_EQ(text.rfind(decl + "\n", 0), 0u);
        const std::string body = text.substr(decl.size() + 1);
        struct Case {
            const char* what;
            std::string text;
            int expected;
        };
        const Case cases[] = {
            {"a comment longer than a piece", decl + "\n" + longComment + "\n" + body, 0},
            {"a comment longer than a piece, the root after it on its line", decl + "\n" + longComment + body,
             0},
            {"a comment longer than a piece on the declaration's line", decl + longComment + "\n" + body, 0},
            {"a comment over several lines", decl + "\n<!--\n" + root + " is not here\n\n-->\n" + body, 0},
            {"a processing instruction over two lines", decl + "\n<?style\nx?>\n" + body, 0},
            {"a zero byte before the declaration", std::string(1, '\0') + text, ZVDM_XML_ERR_NOT_XML},
            {"a zero byte after a blank before the declaration", " " + std::string(1, '\0') + text,
             ZVDM_XML_ERR_NOT_XML},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(root + ", " + c.what);
            const std::string path = dir.Write("prolog.xml", c.text);
            for (const int mode : {-1, 1, 0}) {  // ReadFile, ReadFileInfo with data, the quick scan
                EXPECT_EQ(Read(v2, path, kTestKey, 8, mode).code, c.expected) << "mode " << mode;
            }
            EXPECT_EQ(ProbeXmlFileHeader(path.c_str(), root.c_str(), kFirmwareDocumentType,
                                         v2 ? kDocumentVersion20 : kDocumentVersion13),
                      c.expected);
        }
    }
}

// A document type declaration before the root, wherever it stands after the XML declaration
// and in whichever case: the file list's quick scan, the full read and the header probe that
// chooses the format give the same answer, one that names the cause, for either format. The
// XML layer reads no DTD, so such a file would not be read as meant.
TEST(FirmwareFileSample, ADocumentTypeDeclarationIsRefusedByEveryRead) {
    TempDir dir;
    const std::string decl = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>";
    for (const bool v2 : {true, false}) {
        const std::string root = v2 ? "Zorv" : "Ulvo";
        const std::string text =
            TempDir::Read(SourceFile(v2 ? "data/sample_v20.xml" : "data/sample_v13.xml"));
        ASSERT_EQ(text.rfind(decl + "\n", 0), 0u);
        const std::string body = text.substr(decl.size() + 1);
        struct Case {
            const char* what;
            std::string text;
            int expected;
        };
        const Case cases[] = {
            {"naming the root", decl + "\n<!DOCTYPE " + root + ">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            {"with entities", decl + "\n<!DOCTYPE " + root + " [\n<!ENTITY v \"2.0\">\n]>\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            {"on the declaration's line", decl + "<!DOCTYPE " + root + ">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            {"after a comment", decl + "\n<!-- c -->\n<!DOCTYPE " + root + " SYSTEM \"x.dtd\">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            {"after a comment on its line", decl + "\n<!-- c --><!DOCTYPE " + root + ">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            {"in lower case", decl + "\n<!doctype " + root + ">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            {"after a processing instruction", decl + "\n<?style x?><!DocType " + root + ">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            // The reader hands a long line out in pieces: "<!DO" ends one, "CTYPE" begins the next.
            {"split between two pieces", PieceOf(decl, "<!DO") + "CTYPE " + root + ">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            {"split between two pieces after a comment",
             decl + "\n" + PieceOf("<!-- c -->", "<!DOCT") + "YPE " + root + ">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            // Only a declaration counts: its words in a comment do not.
            {"named in a comment", decl + "\n<!-- no <!DOCTYPE here -->\n" + body, 0},
            // Blanks after "<!" make no well-formed declaration, but a reader that looks past
            // them would read one: refused as one.
            {"with a blank after <!", decl + "\n<! DOCTYPE " + root + ">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
            {"with a tab after <!, in lower case", decl + "\n<!\tdoctype " + root + ">\n" + body,
             ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION},
        };
        // A text that begins with a declaration of its own is no XML document of ours, as before.
        const std::string page = dir.Write("page.xml", "<!DOCTYPE html>\n" + text);
        EXPECT_EQ(Read(v2, page, kTestKey, 8, 0).code, ZVDM_XML_ERR_NOT_XML);
        EXPECT_EQ(ProbeXmlFileHeader(page.c_str(), root.c_str(), kFirmwareDocumentType,
                                     v2 ? kDocumentVersion20 : kDocumentVersion13),
                  ZVDM_XML_ERR_NOT_XML);
        for (const Case& c : cases) {
            SCOPED_TRACE(root + ", " + c.what);
            const std::string path = dir.Write("doctype.xml", c.text);
            for (const int mode : {-1, 1, 0}) {  // ReadFile, ReadFileInfo with data, the quick scan
                EXPECT_EQ(Read(v2, path, kTestKey, 8, mode).code, c.expected) << "mode " << mode;
            }
            EXPECT_EQ(ProbeXmlFileHeader(path.c_str(), root.c_str(), kFirmwareDocumentType,
                                         v2 ? kDocumentVersion20 : kDocumentVersion13),
                      c.expected);
        }
    }
}

TEST_F(WrittenFile, ScanReadsLongFilesCrlfAndOddPayloadLines) {
    // Many controllers: far more lines than the header search may take.
    FirmwareUpdateData many;
    FillSample(many, true);
    for (int i = 0; i < 60; ++i) many.AddRecord(ImageRecord(CONTROLLER_ACC, Image(5, i), "1"));
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 w(&many);
    ASSERT_EQ(w.WriteFile(dir.File("many.xml").c_str(), "", "", kTestKey, 8), 0);
    Read scanned(true, dir.File("many.xml"), kTestKey, 8, 0);
    ASSERT_EQ(scanned.code, 0);
    EXPECT_EQ(scanned.data.controllerRecords.size(), 63u);

    // CRLF line ends read like LF, in the scan and in the full read.
    std::string crlf;
    for (char ch : text) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    EXPECT_EQ(ReadEdited(crlf, 0), 0);
    EXPECT_EQ(ReadEdited(crlf, 1), 0);

    // "</data>" on the same line as the next markup.
    EXPECT_EQ(ReadEdited(Edit(text, "</data>\n</controller>", "</data></controller>"), 0), 0);
    // A payload without its "</data>" before the end: -200.
    const size_t lastData = text.rfind("</data>");
    EXPECT_EQ(ReadEdited(text.substr(0, lastData), 0), ZVDM_XML_ERR_NOT_XML);
}

// A 2.0 file with one large image, written by the writer; optionally with the data-length
// line altered afterwards.
class LargeImage : public ::testing::Test {
  protected:
    void Write(size_t imageSize) {
        FillSample(data, true);
        data.ClearControllerMap();
        data.AddRecord(ImageRecord(CONTROLLER_ACC, Image(imageSize, 3), "9"));
        data.AddRecord(ImageRecord(CONTROLLER_RFC, Image(50, 4), "10"));
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 w(&data);
        ASSERT_EQ(w.WriteFile(dir.File("large.xml").c_str(), "", "", kTestKey, 8), 0);
        text = TempDir::Read(dir.File("large.xml"));
        length = std::to_string(Records(data)[1]->dataLength);
    }
    int Scan(const std::string& content, size_t expectRecords) {
        Read r(true, dir.Write("scan.xml", content), kTestKey, 8, 0);
        if (r.code == 0) {
            EXPECT_EQ(r.data.controllerRecords.size(), expectRecords);
        }
        return r.code;
    }
    TempDir dir;
    FirmwareUpdateData data;
    std::string text, length;
};

TEST_F(LargeImage, LongPayloadIsReadThroughAndLyingLengthsAreNotTrusted) {
    Write(100000);  // 133336 characters, longer than one read
    EXPECT_EQ(Scan(text, 2), 0);
    const std::string line = "<data-length>" + length + "</data-length>";
    // A length that points short, long or beyond the end of the file: the quick read reads on
    // to "</data>" as the full read does and loses nothing; the checksum refuses the altered
    // length. A length beyond what any file may hold (here beyond 32 or 64 bits) is refused by
    // both as too large, after the payload was read past all the same.
    struct Lie {
        std::string length;
        int read;
    };
    for (const Lie& lie : {Lie{"70000", 0}, Lie{std::to_string(std::stoul(length) + 10), 0},
                           Lie{"9999999999", ZVDM_XML_ERR_FILE_TOO_LARGE},
                           Lie{"99999999999999999999999999", ZVDM_XML_ERR_FILE_TOO_LARGE}}) {
        SCOPED_TRACE(lie.length);
        const std::string edited = Edit(text, line, "<data-length>" + lie.length + "</data-length>");
        FirmwareUpdateData d;
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 f(&d);
        f.SetVerifyChecksum(false);
        ASSERT_EQ(f.ReadFileInfo(dir.Write("lie.xml", edited).c_str(), "", "", kTestKey, 8, false), lie.read);
        if (lie.read != 0) {
            EXPECT_EQ(Scan(edited, 2), lie.read);
            continue;
        }
        EXPECT_EQ(d.controllerRecords.size(), 2u);
        EXPECT_EQ(Scan(edited, 2), ZVDM_ERR_FILE_CHECKSUM);
    }
}

TEST_F(LargeImage, EndTagAcrossTwoReadsKeepsTheNextController) {
    // A payload on a line longer than one read, cut so that "</data>" straddles the boundary
    // of the reads (each read takes 65534 characters).
    Write(60000);
    for (size_t cut = 1; cut < 7; ++cut) {
        SCOPED_TRACE(cut);
        const size_t chars = 65534 - 6 - cut;  // "<data>" plus payload before the boundary
        const size_t start = text.find("<data>") + 6;
        const size_t end = text.find("</data>", start);
        std::string edited = text;
        edited.replace(start, end - start, std::string(chars, 'A'));
        edited = Edit(edited, "<data-length>" + length + "</data-length>",
                      "<data-length>" + std::to_string(chars) + "</data-length>");
        FirmwareUpdateData d;
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 f(&d);
        f.SetVerifyChecksum(false);
        ASSERT_EQ(f.ReadFileInfo(dir.Write("straddle.xml", edited).c_str(), "", "", kTestKey, 8, false), 0);
        EXPECT_EQ(d.controllerRecords.size(), 2u);
    }
}

// ---------------------------------------------------------------------------------------------
// Format 1.3 specifics

TEST(FirmwareFile13, VersionsNamesAndRoot) {
    TempDir dir;
    FirmwareUpdateData d;
    FillSample(d, false);
    ZVDM_XmlParser_ReaderFirmwareUpdateFile w(&d);
    const std::string path = dir.File("v13.xml");
    ASSERT_EQ(w.WriteFile(path.c_str(), "", "", kTestKey, 8), 0);
    const std::string text = TempDir::Read(path);
    EXPECT_EQ(text.find("min-tool-version"), std::string::npos);
    EXPECT_NE(text.find("<zvdm-version>05.06.03</zvdm-version>"), std::string::npos);

    struct Case {
        const char* name;
        const char* from;
        const char* to;
        int scan;
        int read;
    };
    const Case cases[] = {
        // 1.2 is accepted; its checksum takes a port code instead of the bits.
        {"version 1.2", "<document-version>1.3<", "<document-version>1.2<", ZVDM_ERR_FILE_CHECKSUM,
         ZVDM_ERR_FILE_CHECKSUM},
        {"version 1.1", "<document-version>1.3<", "<document-version>1.1<", ZVDM_XML_ERR_DOCUMENT_VERSION,
         ZVDM_XML_ERR_DOCUMENT_VERSION},
        {"BC minimum version", "controller-type=\"ACC\"", "controller-type=\"BC\"", ZVDM_XML_ERR_NO_ATTRIBUTE,
         ZVDM_XML_ERR_NO_ATTRIBUTE},
        {"reader revisions ignored", "</reader>", "<reader-revision>4</reader-revision>\n</reader>", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir.Write("e.xml", Edit(text, c.from, c.to));
        EXPECT_EQ(Read(false, p, kTestKey, 8, 0).code, c.scan);
        EXPECT_EQ(Read(false, p).code, c.read);
    }
    // An empty root name looks for "Ulvo": a 2.0 file fails in the load.
    FirmwareUpdateData d20;
    FillSample(d20, true);
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 w20(&d20);
    ASSERT_EQ(w20.WriteFile(dir.File("v20.xml").c_str(), "", "", kTestKey, 8), 0);
    EXPECT_EQ(Read(false, dir.File("v20.xml")).code, ZVDM_XML_ERR_NO_ROOT_ELEMENT);
}

TEST(FirmwareFileChecksum, PortCodeOfOlderFiles) {
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFile f(&d);
    d.criteria.hasPortTypes = 1;
    struct Case {
        PortTypeFlags ports;
        uint32_t code;
    };
    const Case cases[] = {{PORT_TYPE_USB | PORT_TYPE_TCP, 2},
                          {PORT_TYPE_SERIAL_RS4XX | PORT_TYPE_USB, 0},
                          {PORT_TYPE_USB, 1},
                          {PORT_TYPE_BLUETOOTH, 3},
                          {0, 255}};
    for (const auto& c : cases) {
        d.criteria.portTypes = c.ports;
        f.fileHeader.documentVersion = 0x0102;
        const uint32_t legacy = f.CalcChecksum();
        f.fileHeader.documentVersion = 0x0103;
        const uint32_t current = f.CalcChecksum();
        uint32_t expect = CalcCrc16OfInt(FirmwareUpdateFileBase::kChecksumSeed, 0x0102);
        expect = CalcCrc16OfInt(expect, 0);  // reader type
        EXPECT_EQ(legacy, CalcCrc16OfInt(expect, c.code)) << c.ports;
        uint32_t expectCurrent = CalcCrc16OfInt(FirmwareUpdateFileBase::kChecksumSeed, 0x0103);
        expectCurrent = CalcCrc16OfInt(expectCurrent, 0);
        EXPECT_EQ(current, CalcCrc16OfInt(expectCurrent, c.ports)) << c.ports;
    }
}

}  // namespace

namespace {

// Payloads are cut out of the text by the full read; the forms a hand-made file may give them
// read as the XML layer reads an element's text.
TEST_F(WrittenFile, PayloadForms) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        int expected;
        std::vector<uint8_t> image;  // of the one-byte RFC record, when the read succeeds
    };
    const Case cases[] = {
        {"as written", "<data>CQ==</data>", "<data>CQ==</data>", 0, {0x09}},
        {"not at the start of a line",
         "</data-length>\n<data>CQ==</data>",
         "</data-length><data>CQ==</data>",
         0,
         {0x09}},
        {"entities and blanks dropped",
         "<data>CQ==</data>",
         "<data> C&amp;Q&lt;&quot;= =\n</data>",
         0,
         {0x09}},
        {"entities, not at line start",
         "</data-length>\n<data>CQ==</data>",
         "</data-length><data> C&amp;Q&lt;&quot;= =\n</data>",
         0,
         {0x09}},
        // An image is a value: an element inside it is none, refused by every read.
        {"markup in the text",
         "<data>CQ==</data>",
         "<data>C<b>Q</b></data>",
         ZVDM_XML_ERR_ELEMENT_IN_VALUE,
         {}},
        {"an empty element in the text",
         "<data>CQ==</data>",
         "<data>C<b/>Q==</data>",
         ZVDM_XML_ERR_ELEMENT_IN_VALUE,
         {}},
        {"a start tag left open in the text",
         "<data>CQ==</data>",
         "<data>C<b>Q</data>",
         ZVDM_XML_ERR_ELEMENT_IN_VALUE,
         {}},
        // A comment is no text, a CDATA section's characters are, a reference is its character.
        {"a comment, CDATA and a reference in the text",
         "<data>CQ==</data>",
         "<data>C<!-- x -->&#81;<![CDATA[==]]></data>",
         0,
         {0x09}},
        // The text is the image wherever it begins.
        {"line break after the start tag", "<data>CQ==</data>", "<data>\nCQ==</data>", 0, {0x09}},
        {"markup right after the start tag",
         "<data>CQ==</data>",
         "<data><x/>CQ==</data>",
         ZVDM_XML_ERR_ELEMENT_IN_VALUE,
         {}},
        {"a comment right after the start tag",
         "<data>CQ==</data>",
         "<data><!-- x -->CQ==</data>",
         0,
         {0x09}},
        {"wholly in CDATA", "<data>CQ==</data>", "<data><![CDATA[CQ==]]></data>", 0, {0x09}},
        {"CDATA between line breaks", "<data>CQ==</data>", "<data>\n<![CDATA[CQ==]]>\n</data>", 0, {0x09}},
        // A text of blanks alone is no image, however written.
        {"blanks alone", "<data>CQ==</data>", "<data> \n\t</data>", ZVDM_XML_ERR_NO_CONTENT, {}},
        {"an empty CDATA section alone",
         "<data>CQ==</data>",
         "<data>\n<![CDATA[]]></data>",
         ZVDM_XML_ERR_NO_CONTENT,
         {}},
        {"a referenced blank alone", "<data>CQ==</data>", "<data>&#32;</data>", ZVDM_XML_ERR_NO_CONTENT, {}},
        // A "]" is a character of a CDATA section's text (here one of no image).
        {"a ] alone in CDATA", "<data>CQ==</data>", "<data><![CDATA[]]]></data>", 0, {}},
        {"end tag on the next line", "<data>CQ==</data>", "<data>CQ==\n</data>", 0, {0x09}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int mode : {-1, 1}) {
            Read r(true, dir.Write("forms.xml", Edit(text, c.from, c.to)), kTestKey, 8, mode);
            ASSERT_EQ(r.code, c.expected);
            if (c.expected == 0) {
                EXPECT_EQ(Records(r.data)[2]->data, c.image);
                // The other images are untouched by the neighbour's form.
                EXPECT_EQ(Records(r.data)[1]->data, Image(100, 1));
                EXPECT_EQ(Records(r.data)[0]->partitionData.at(3), Image(13, 3));
            }
        }
    }
    // The file ends inside a payload.
    const size_t cut = text.rfind("<data>CQ") + 8;
    EXPECT_EQ(ReadEdited(text.substr(0, cut)), ZVDM_XML_ERR_NOT_XML);
}

}  // namespace
