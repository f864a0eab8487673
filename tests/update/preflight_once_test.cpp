// One pre-flight verdict per run: the caller (zv-update) asks it once, with the whole file, and
// hands it to the run, which takes it for the same reader and file rather than asking the
// signature, the file against the reader and the records again. A caller that hands none (modes 1
// and 2 called by a program) gets a run that asks for its own. Counted on a type-60 reader, whose
// check reads its configuration block 48 and writes it back, and by the module's judgements of the
// file's records.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "files/firmware_file_key.h"
#include "procedure_fixture.h"
#include "sample_firmware.h"
#include "update/shared_firmware_file.h"

namespace {

using namespace zvupd;
using zv::sim::TransportKind;

const samples::SampleFirmwareFile kType60File{
    "rm60-rfc-2.6.0.ulvo.fw.xml",
    60,
    true,
    TransportKind::Usb,
    PORT_TYPE_SERIAL | PORT_TYPE_BLUETOOTH,
    {{CONTROLLER_RFC, samples::ImageForm::Binary, {2, 6, 0}, 4096, 0}}};

// What a run is handed, and whether it takes it: a verdict for the same reader and file is taken
// as it stands, so the reader's block 48 is read and written once and the records judged once.
// None handed (modes 1 and 2 called by a program), one that refused (whatever made the caller hand
// it over), and one asked of the reader when it answered otherwise than it does at the run's start
// (another firmware version of its RF controller): the run asks for its own, and the reader's block
// 48 is read and written once more for it.
TEST(PreflightOnce, ARunTakesOnlyAVerdictForItsReaderAndAsksItsOwnOtherwise) {
    ::unsetenv(kFirmwareFileKeySetting);  // the samples carry the program's own key
    struct Row {
        const char* what;
        bool given;
        bool refused;
        bool readerChanged;
        // Times the verdict was asked: each reads (0x80) and writes (0x81) RAM block 48 once and
        // judges the file's records once.
        int asked;
    };
    for (const Row& row :
         {Row{"a verdict for this reader", true, false, false, 1}, Row{"none given", false, false, false, 1},
          Row{"a refused verdict", true, true, false, 2},
          Row{"a verdict of a reader that answered otherwise", true, false, true, 2}}) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, samples::ReaderOptionsFor(kType60File)));
        TempDir files;
        const std::string path = files.File(kType60File.name);
        ASSERT_EQ(samples::WriteSampleFirmwareFile(kType60File, path), 0);
        ZVDM_RLXReaderModule nobody;
        ZVDM_FwUpdModule reading(&nobody);
        ASSERT_EQ(reading.ReadFirmwareFile(path.c_str()), 0);
        rig.module.UseSharedFile(SharedFirmwareFile::TakeFrom(reading, path));
        ASSERT_EQ(rig.module.ReadFirmwareFile(path.c_str()), 0);
        if (row.given) {
            PreflightVerdict verdict = rig.module.Preflight({});
            ASSERT_EQ(verdict.kind, PreflightKind::Ready) << verdict.text;
            if (row.refused) verdict.kind = PreflightKind::Refused;
            if (row.readerChanged) rig.Reader().Profile().versions[zv::sim::Controller::Rfc] = {2, 5, 9};
            rig.module.GivePreflight(verdict);
        }

        const int result = rig.module.Run(&rig.progress, path.c_str(), nullptr, rig.logs.Path().c_str(),
                                          RUN_FILE_CALLBACK | RUN_FLAG_NO_BAUD_SEARCH, RecordProgress);
        ASSERT_EQ(result, 0) << rig.Progress();
        EXPECT_EQ(rig.Reader().ControllerVersion(zv::sim::Controller::Rfc), (zv::sim::Version{2, 6, 0}));
        EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Rfc),
                  samples::SampleImage(kType60File, kType60File.controllers[0]));
        EXPECT_EQ(rig.module.RecordSetJudgements(), row.asked);
        std::map<uint8_t, int> block48;  // command -> how often it named RAM block 48
        for (const auto& c : rig.Reader().CommandLog()) {
            if ((c.command == 0x80 || c.command == 0x81) && !c.data.empty() && c.data[0] == 0x30)
                ++block48[c.command];
        }
        EXPECT_EQ(block48[0x80], row.asked);
        EXPECT_EQ(block48[0x81], row.asked);
    }
}

}  // namespace
