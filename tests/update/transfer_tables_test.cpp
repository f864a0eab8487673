// The pieces of the update road that are tables and pure functions: the transfer frames and
// their replies, the driver's dispatch table (checked against the simulated reader's rows, so
// the two cannot drift) and the bootloader rule of reader type 64.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "library/base/errors.h"
#include "simulator/firmware/dispatch.h"
#include "simulator/reader_profile.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/update_dispatch.h"

namespace {

// Shortens the rows below: what a row leaves out becomes zero flags, parameter 0, no data and the
// full header. The data goes in as a view, not a copy, so the bytes must outlive the request; the
// tests therefore keep them in named vectors declared before the rows.
TransferRequest Req(uint8_t target, uint8_t function, uint8_t flags = 0, uint16_t parameter = 0,
                    std::span<const uint8_t> data = {}, FrameForm form = FrameForm::Full) {
    // The values are matched by position, so this order has to follow the declaration of
    // TransferRequest.
    return TransferRequest{target, function, flags, parameter, data, form};
}

// Each row holds a complete expected frame: 0x02, a two-byte length, the 0x05 handed to the
// builder, 0x0F, then target, function, flags, parameter and data. The shorter forms stop after
// the function or after the flags.
TEST(TransferFrame, EveryFormOfTheDesign) {
    const std::vector<uint8_t> packet{0xA1, 0xA2, 0xA3};
    const std::vector<uint8_t> bankVersion{0x01, 0x01, 0x04, 0x07};
    const std::vector<uint8_t> assembly{0x00};
    struct Row {
        const char* what;
        TransferRequest request;
        std::vector<uint8_t> frame;  // without the check the library appends
    };
    // Length and parameter go out high byte first. In the upload row parameter 0x0258 becomes
    // 0x02, 0x58, and 10 header bytes plus 3 data bytes plus the 2 of the check give the length
    // 0x0F. The short forms count the same way: 7 + 2 = 0x09 and 8 + 2 = 0x0A.
    const Row rows[] = {
        {"plain activate",
         Req(TARGET_ACC, FUNCTION_ACTIVATE),
         {0x02, 0x00, 0x0C, 0x05, 0x0F, 0x02, 0x01, 0, 0, 0}},
        {"activate ending after the function",
         Req(TARGET_RFC, FUNCTION_ACTIVATE, 0, 0, {}, FrameForm::Function),
         {0x02, 0x00, 0x09, 0x05, 0x0F, 0x03, 0x01}},
        {"activate ending after the flags",
         Req(TARGET_RFC, FUNCTION_ACTIVATE, 0, 0, {}, FrameForm::WithFlags),
         {0x02, 0x00, 0x0A, 0x05, 0x0F, 0x03, 0x01, 0x00}},
        {"revision activate",
         Req(TARGET_RFC, FUNCTION_ACTIVATE, kTransferFlagExtended, 0x0301, assembly),
         {0x02, 0x00, 0x0D, 0x05, 0x0F, 0x03, 0x01, 0x01, 0x03, 0x01, 0x00}},
        {"module bank activate",
         Req(TARGET_RFC, FUNCTION_ACTIVATE, 0x01, 0x0002, bankVersion),
         {0x02, 0x00, 0x10, 0x05, 0x0F, 0x03, 0x01, 0x01, 0x00, 0x02, 0x01, 0x01, 0x04, 0x07}},
        {"numbered upload packet",
         Req(TARGET_BL, FUNCTION_UPLOAD, kTransferFlagMore, 0x0258, packet),
         {0x02, 0x00, 0x0F, 0x05, 0x0F, 0x04, 0x03, 0x80, 0x02, 0x58, 0xA1, 0xA2, 0xA3}},
        {"reset", Req(TARGET_ACC, FUNCTION_RESET), {0x02, 0x00, 0x0C, 0x05, 0x0F, 0x02, 0x04, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> frame{0xEE};  // replaced, not appended to
        // The return value is the size of the built frame without the check, two less than the
        // length field inside it.
        EXPECT_EQ(BuildTransferFrame(0x05, row.request, frame), static_cast<int>(row.frame.size()));
        EXPECT_EQ(frame, row.frame);
        // The shift binds tighter than the or, so this reads the field as high byte, low byte:
        // 0x00 and 0x0C give 12 for a frame of 10 bytes.
        EXPECT_EQ(frame[1] << 8 | frame[2], static_cast<int>(frame.size()) + 2)
            << "the length counts the check";
    }
    // What the length field cannot say is refused, and so are data behind a short header.
    std::vector<uint8_t> frame;
    // A full header takes 10 bytes and the check 2, so 0xFFFF - 12 = 65523 data bytes bring the
    // two-byte length to its maximum of 65535. This vector is one byte longer and would need
    // 65536.
    const std::vector<uint8_t> big(0xFFFF - 12 + 1);
    EXPECT_EQ(BuildTransferFrame(0, Req(TARGET_ACC, FUNCTION_UPLOAD, 0, 0, big), frame),
              ZVDM_ERR_BUFFER_LENGTH);
    const std::vector<uint8_t> fits(0xFFFF - 12);
    // The largest frame that fits: 10 + 65523 = 65533 bytes are returned, and the length field
    // reads 0xFFFF.
    EXPECT_EQ(BuildTransferFrame(0, Req(TARGET_ACC, FUNCTION_UPLOAD, 0, 0, fits), frame), 0xFFFF - 2);
    // The function form ends before the flags and parameter that precede data in a full frame, so
    // the three bytes have no place. The builder must report that instead of dropping them
    // silently.
    EXPECT_EQ(
        BuildTransferFrame(0, Req(TARGET_RFC, FUNCTION_ACTIVATE, 0, 0, packet, FrameForm::Function), frame),
        ZVDM_ERR_PARAMETER);
}

// In a reply the status is the byte at index 5, the data start at index 6 and the last two bytes
// are the check. The accessors must stop before the check, which is why the samples end in values
// such as 0xAB and 0xCD that would show up in a wrong result.
TEST(TransferFrame, RepliesAreReadOnlyWhereTheyHoldBytes) {
    const std::vector<uint8_t> activate{0x02, 0x00, 0x0C, 0x00, 0x0F, 0x00,
                                        0x10, 0x00, 0x13, 0x88, 0xAB, 0xCD};
    TransferReply reply{0, activate};
    EXPECT_TRUE(reply.HasStatus());
    EXPECT_EQ(reply.Status(), 0x00);
    EXPECT_EQ(reply.DataWord(0), 0x1000);
    // The argument is a byte offset into the data, not a word index: offset 2 selects 0x13, 0x88,
    // which is 0x1388 = 5000.
    EXPECT_EQ(reply.DataWord(2), 5000);
    // With 0 as its first member the reply reports its length, here 12; a negative first member is
    // handed back as it is, as the last case shows.
    EXPECT_EQ(reply.Result(), 12);

    // Nine bytes less the check leave a status and a single data byte. A word read at offset 0
    // therefore combines 0x03 with a 0 for the absent byte; picking up the check's 0xAB would give
    // 0x03AB.
    const std::vector<uint8_t> bootloader{0x02, 0x00, 0x09, 0x00, 0x0F, 0x18, 0x03, 0xAB, 0xCD};
    reply = TransferReply{0, bootloader};
    EXPECT_EQ(reply.Status(), kTransferStatusBootloader);
    EXPECT_EQ(reply.DataByte(0), 3);
    EXPECT_EQ(reply.DataWord(0), 0x0300) << "a byte the reply lacks reads as 0";

    // Too short for a status: never taken for OK, whatever the buffer held before.
    const std::vector<uint8_t> cut{0x02, 0x00, 0x08, 0x00, 0x0F, 0x00, 0xAB};
    // The length field says 8 but a status needs at least 5 + 1 + 2 bytes present, and the buffer
    // holds 7. The 0x00 at index 5 belongs to the check's place and must not be read as a status.
    reply = TransferReply{0, cut};
    EXPECT_FALSE(reply.HasStatus());
    EXPECT_NE(reply.Status(), kTransferStatusOk);
    EXPECT_TRUE(reply.Data().empty());
    // A failed exchange carries a negative code and no bytes, so the accessors have to cope with
    // an empty view as well.
    reply = TransferReply{-4003, {}};
    EXPECT_TRUE(reply.Failed());
    EXPECT_EQ(reply.Result(), -4003);
    EXPECT_FALSE(reply.HasStatus());
}

// ---- dispatch ---------------------------------------------------------------------------------

std::string Choice(ControllerType type, unsigned readerType, DispatchFacts facts = {}) {
    // Turns the lookup into one string, so that procedure, conversion and the reasons for not
    // running can be compared in a single column of the table below.
    const DispatchRow* row = FindDispatchRow(type, readerType, facts);
    // No row has two meanings: a known controller without an update for this reader type is
    // skipped, while a type outside the known ones is unknown. A row whose action is Skip gives
    // the same word as the first case.
    if (row == nullptr) return IsKnownControllerType(type) ? "skipped" : "unknown";
    switch (row->action) {
        case DispatchAction::Skip:
            return "skipped";
        case DispatchAction::Refuse:
            return "refused";
        case DispatchAction::ConvertOnly:
            return "converted only";
        // Leaves the switch instead of returning, because a procedure that runs is named together
        // with its conversion below.
        case DispatchAction::Run:
            break;
    }
    // Indexed by the numeric value of the row's conversion, so the order here must match the
    // enumeration, and a new conversion needs its suffix at the same position. The empty first
    // entry stands for an image used without conversion.
    static const char* const kConversions[] = {"", " after S2", " after S3", " after S3 by bank",
                                               " after HEX"};
    return std::string(row->Name()) + kConversions[static_cast<int>(row->conversion)];
}

// The facts decide where controller and reader type alone do not. For the RF controller of reader
// type 86, revision 0 reaches UpdateRfcType86, revision 1 UpdateRfcType89, and revision 2 is
// refused.
TEST(UpdateDispatch, EachRecordReachesItsProcedure) {
    DispatchFacts partitions;
    partitions.hasPartitions = true;
    DispatchFacts revision1;
    revision1.readerRevision = 1;
    DispatchFacts revision2;
    revision2.readerRevision = 2;
    DispatchFacts bit80;
    bit80.hardwareType = 0x80;
    struct Row {
        ControllerType type;
        unsigned readerType;
        DispatchFacts facts;
        const char* choice;
    };
    // Neighbouring rows differ in one input where a rule turns on it: type 131 converts by bank
    // with default facts but takes the image unconverted with hardware type 0x80. The last rows
    // hold types near the module banks, such as 0x60051, that must stay unknown.
    const Row rows[] = {
        {CONTROLLER_FPGA, 43, {}, "UpdateFpga"},
        {CONTROLLER_FPGA, 94, {}, "UpdateRfcFpga"},
        {CONTROLLER_FPGA, 45, {}, "skipped"},
        {CONTROLLER_RFC, 14, {}, "UpdateRfcType13 after S3"},
        {CONTROLLER_RFC, 20, {}, "UpdateRfcType20 after S2"},
        {CONTROLLER_RFC, 43, {}, "UpdateRfcType43 after S2"},
        {CONTROLLER_RFC, 46, {}, "UpdateRfcBanks after S3 by bank"},
        {CONTROLLER_RFC, 51, {}, "UpdateRfcType50 after S2"},
        {CONTROLLER_RFC, 77, {}, "UpdateRfcType54 after S3"},
        {CONTROLLER_RFC, 63, {}, "UpdateRfcType62 after S2"},
        {CONTROLLER_RFC, 64, {}, "UpdateRfcType64 after S3"},
        {CONTROLLER_RFC, 120, {}, "UpdateRfcType82 after S2"},
        {CONTROLLER_RFC, 86, {}, "UpdateRfcType86 after S3"},
        {CONTROLLER_RFC, 86, revision1, "UpdateRfcType89 after S3"},
        {CONTROLLER_RFC, 86, revision2, "refused"},
        {CONTROLLER_RFC, 654, {}, "UpdateRfcType89 after S3"},
        {CONTROLLER_RFC, 131, {}, "UpdateRfcBanks after S3 by bank"},
        {CONTROLLER_RFC, 131, bit80, "UpdateRfcBanks"},
        {CONTROLLER_RFC, 607, {}, "UpdateRfcBanks"},
        {CONTROLLER_RFC, 44, {}, "UpdateRfcXmodem"},
        {CONTROLLER_ACC, 94, partitions, "UpdateAccPartitions"},
        {CONTROLLER_ACC, 44, {}, "UpdateAccSingleImage"},
        {CONTROLLER_ACC, 45, partitions, "UpdateAcc"},
        {CONTROLLER_BL, 43, {}, "UpdateBlType43 after S2"},
        {CONTROLLER_BL, 863, {}, "UpdateBlType45 after S3"},
        {CONTROLLER_BL, 64, {}, "UpdateBlType64 after S3"},
        {CONTROLLER_BL, 100, {}, "UpdateBlType84 after S2"},
        {CONTROLLER_BL, 86, {}, "converted only"},
        {CONTROLLER_BL, 86, revision1, "UpdateBlType89 after S3"},
        {CONTROLLER_BL, 86, revision2, "refused"},
        {CONTROLLER_BL, 113, {}, "UpdateBlType89 after S3"},
        {CONTROLLER_BL, 13, {}, "skipped"},
        {CONTROLLER_KB, 84, {}, "UpdateKeyboardController after HEX"},
        {CONTROLLER_KB, 45, {}, "skipped"},
        {CONTROLLER_GPC, 43, {}, "UpdateGpcType43 after S3"},
        {CONTROLLER_GPC, 44, {}, "UpdateGpcType44 after S3"},
        {CONTROLLER_SCR, 84, {}, "skipped"},
        {CONTROLLER_WLAN, 64, {}, "UpdateWlanType64"},
        {CONTROLLER_WLAN, 652, {}, "UpdateWlanKermit"},
        {CONTROLLER_LED, 43, {}, "UpdateLedController after S3"},
        {CONTROLLER_UPC, 130, {}, "UpdateUpcController after S3"},
        {CONTROLLER_BC, 396, {}, "UpdateBarcodeEngine"},
        {CONTROLLER_BC, 140, {}, "skipped"},
        {0x60011, 5, {}, "UpdateModuleBank after S3"},
        {0x60073, 863, {}, "UpdateModuleBank after S3"},
        {0x60051, 84, {}, "unknown"},
        {0x60004, 84, {}, "unknown"},
        {12, 84, {}, "unknown"},
        {0, 84, {}, "unknown"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Choice(row.type, row.readerType, row.facts), row.choice)
            << "controller " << row.type << " on reader type " << row.readerType;
    }
}

// Collects the procedures from the rows that run one. Several rows may share a procedure, so names
// go into a set and functions into a map keyed by the function itself.
TEST(UpdateDispatch, EveryProcedureHasRowsAndEachFunctionOneName) {
    std::set<std::string> names;
    std::map<UpdateProcedure, std::string> functions;
    for (const DispatchRow& row : DispatchTable()) {
        if (row.action != DispatchAction::Run) continue;
        names.insert(row.Name());
        // The steps belong to the family, so a row without one still counts by name but has no
        // function to compare.
        if (row.family == nullptr) continue;
        // emplace keeps the name that came first and returns its entry, so a later row with the
        // same function is checked against that first name.
        const auto [function, added] = functions.emplace(row.Steps(), row.Name());
        EXPECT_EQ(function->second, row.Name()) << "one function under two names";
    }
    // Counts distinct names, not rows: a further reader type for an existing procedure leaves it
    // alone, while a new or removed procedure must change it.
    EXPECT_EQ(names.size(), 31u);
    EXPECT_EQ(functions.at(UpdateAcc), "UpdateAcc");
    EXPECT_EQ(functions.at(UpdateAccSingleImage), "UpdateAccSingleImage");
    EXPECT_EQ(functions.at(UpdateAccPartitions), "UpdateAccPartitions");
}

// The table is made of the families of the list: each serves a case, with steps and flash rules,
// under the name of its steps (Update<Name> for ZV_FAMILY(<Name>), which the tests run it by), and
// every case it serves is a row of the table that runs it.
TEST(UpdateDispatch, TheTableIsTheCasesOfTheListedFamilies) {
// The list header is included with this macro defined, so each entry becomes a pair for the array:
// ZV_FAMILY(Acc) would give the address of kAccFamily and "UpdateAcc". It is undefined right after
// so that it cannot affect later code.
#define ZV_FAMILY(name) {&k##name##Family, "Update" #name},
    const std::pair<const Family*, std::string> listed[] = {
#include "update/procedures/family_list.h"
    };
#undef ZV_FAMILY
    // This must stop the test on a mismatch, because the loop uses one index for both sequences.
    ASSERT_EQ(Families().size(), std::size(listed));
    for (size_t i = 0; i < std::size(listed); ++i) {
        const Family& family = *Families()[i];
        // Compares addresses, so the families must be the very objects of the list and stand in
        // its order.
        EXPECT_EQ(&family, listed[i].first);
        EXPECT_EQ(family.name, listed[i].second);
        EXPECT_NE(family.steps, nullptr) << family.name;
        EXPECT_NE(family.flash, nullptr) << family.name;
        EXPECT_FALSE(family.serves.empty()) << family.name;
        for (const FamilyCase& served : family.serves) {
            const auto row =
                std::find_if(DispatchTable().begin(), DispatchTable().end(), [&](const DispatchRow& r) {
                    // A match needs the same family, controller range, condition, conversion and
                    // reader types. The count is compared before std::equal, which takes its
                    // length from the row's side and checks none for the other.
                    return r.family == &family && r.firstType == served.firstType &&
                           r.lastType == served.lastType && r.condition == served.condition &&
                           r.conversion == served.conversion &&
                           r.readerTypes.count == served.readerTypes.count &&
                           std::equal(r.readerTypes.types.begin(), r.readerTypes.types.end(),
                                      served.readerTypes.types.begin());
                });
            EXPECT_NE(row, DispatchTable().end()) << family.name << " serves a case the table lacks";
        }
    }
}

// Each family describes its own waits: every wait of the procedures has one row, in the
// description of one family, and the wait a family's restart is sent again with is one of its
// own (a row copied into the wrong family, or left out, would wait by another's deadline).
TEST(UpdateDispatch, EveryWaitIsDescribedOnceByTheFamilyThatWaits) {
    // Many rows can point to one family; the set visits each once, or its waits would be reported
    // as described twice.
    std::set<const Family*> families;
    for (const DispatchRow& row : DispatchTable())
        if (row.family != nullptr) families.insert(row.family);
    std::map<ReaderWait, std::string> describedBy;
    for (const Family* family : families) {
        for (const ReaderWaitRow& wait : family->waits) {
            // On a duplicate, emplace inserts nothing and returns the existing entry, so the
            // message can name both families.
            const auto [at, added] = describedBy.emplace(wait.wait, family->name);
            EXPECT_TRUE(added) << "wait " << static_cast<int>(wait.wait) << " in " << at->second << " and "
                               << family->name;
            // Compares addresses: the lookup has to lead to the family's own row, not to an equal
            // copy elsewhere.
            EXPECT_EQ(&WaitRow(wait.wait), &wait) << family->name;
        }
        const ReaderWait restart = family->flash->restartWait;
        // Count is the end marker of the enumeration and here also means that the family names no
        // restart wait.
        if (restart == ReaderWait::Count) continue;
        const auto own = std::find_if(family->waits.begin(), family->waits.end(),
                                      [&](const ReaderWaitRow& w) { return w.wait == restart; });
        EXPECT_NE(own, family->waits.end()) << family->name << " restarts with a wait not its own";
    }
    // The other direction: the loop above finds waits described twice, this one finds waits that
    // no family describes. It relies on the values running from 0 up to Count without gaps.
    for (size_t i = 0; i < static_cast<size_t>(ReaderWait::Count); ++i)
        EXPECT_EQ(describedBy.count(static_cast<ReaderWait>(i)), 1u) << "wait " << i << " has no row";
    EXPECT_EQ(describedBy.at(ReaderWait::AccReboot), "UpdateAcc");
    EXPECT_EQ(describedBy.at(ReaderWait::RfcXmodemType61Enumeration), "UpdateRfcXmodem");
}

// A wait does on a port what its row says for the port's kind, and skips a port of a kind the
// rows do not name (none, the peripheral interface).
TEST(UpdateDispatch, AWaitDoesOnAPortWhatItsRowSaysForThatKind) {
    // The three kinds get three different actions, so that a mix-up between any two of them
    // changes a result.
    constexpr ReaderWaitRow row{.wait = ReaderWait::AccReboot,
                                .serial = PortPoll::Search,
                                .usb = PortPoll::Reopen,
                                .tcp = PortPoll::Reconnect};
    const std::pair<PortKind, PortPoll> cases[] = {{PortKind::Serial, PortPoll::Search},
                                                   {PortKind::Usb, PortPoll::Reopen},
                                                   {PortKind::Tcp, PortPoll::Reconnect},
                                                   {PortKind::None, PortPoll::Skip},
                                                   {PortKind::Other, PortPoll::Skip}};
    for (const auto& [kind, poll] : cases) EXPECT_EQ(row.On(kind), poll) << static_cast<int>(kind);
}

// The longest a reader of a file may take to answer again is the longest wait of the families
// its records reach on its reader type: their pause and deadline, the deadline a family chooses
// at run time (a reboot into ACC 3.0.0 converts the reader's data: three minutes) included.
TEST(UpdateDispatch, TheLongestWaitForAReaderIsThatOfTheSlowestFamilyOfItsFile) {
    struct Record {
        ControllerType type;
        const char* version;
        bool partitions;
    };
    // The expected times are written as pause plus deadline. In the first case the ACC needs 5000
    // + 60000 = 65000 ms and the bootloader 1000 + 20000 = 21000 ms; the answer is the larger,
    // 65000, not the sum. For the ACC of type 44 the version alone lifts the deadline from 60000
    // to 180000.
    const struct {
        const char* what;
        std::vector<Record> records;
        unsigned readerType;
        int64_t ms;
    } cases[] = {
        {"ACC and bootloader of a type 84: the ACC's reboot",
         {{CONTROLLER_ACC, "1.9.0", false}, {CONTROLLER_BL, "1.3.0", false}},
         84,
         5000 + 60000},
        {"a bootloader of a type 84 alone", {{CONTROLLER_BL, "1.3.0", false}}, 84, 1000 + 20000},
        {"ACC of a type 44 in one image", {{CONTROLLER_ACC, "2.0.0", false}}, 44, 10000 + 60000},
        {"ACC 3.0.0 of a type 44 (either image form)", {{CONTROLLER_ACC, "3.0.0", true}}, 44, 10000 + 180000},
        {"a WLAN module of a type 64", {{CONTROLLER_WLAN, "2.2.0", false}}, 64, 5000 + 180000},
        {"an FPGA of a type 43", {{CONTROLLER_FPGA, "2.6.0", false}}, 43, 1000 + 30000},
        {"nothing that runs a family", {{CONTROLLER_SCR, "1.0.0", false}}, 84, 0},
    };
    for (const auto& c : cases) {
        ControllerRecordMap records;
        for (const Record& r : c.records) {
            auto record = std::make_unique<FirmwareControllerRecord>();
            record->controllerType = r.type;
            record->firmwareVersion = r.version;
            record->hasPartitions = r.partitions ? 1 : 0;
            records.emplace(r.type, std::move(record));
        }
        // A file whose records run no family has nothing to wait for and must give 0, as the SCR
        // case expects.
        EXPECT_EQ(c.ms, LongestReaderWaitMs(records, c.readerType)) << c.what;
    }
}

// The simulated reader knows which procedures reach a reader type from rows of its own;
// both tables must name the same procedures for every reader type the program serves.
TEST(UpdateDispatch, AgreesWithTheSimulatedReadersRows) {
    std::vector<ControllerType> types;
    // Walks the controller types as consecutive numbers from FPGA to BC; the module banks lie
    // outside that range, so one of them is added by hand.
    for (ControllerType t = CONTROLLER_FPGA; t <= CONTROLLER_BC; ++t) types.push_back(t);
    types.push_back(0x60001);
    for (const uint16_t readerType : zv::sim::ServedReaderTypes()) {
        for (const uint8_t revision : {0, 1}) {
            // Revision 1 is compared for reader type 86 alone; the other types are checked with
            // revision 0.
            if (revision == 1 && readerType != 86) continue;
            std::set<std::string> program;
            for (const ControllerType type : types) {
                // The simulator's rows depend on reader type and revision alone, so the program's
                // side has to be the union over partitions and hardware type. Leaving out a
                // combination would lose procedures that are reached through it, such as
                // UpdateAccPartitions.
                for (const bool partitions : {false, true}) {
                    for (const uint8_t hardware : {0x00, 0x80}) {
                        DispatchFacts facts;
                        facts.hasPartitions = partitions;
                        facts.readerRevision = revision;
                        facts.hardwareType = hardware;
                        const DispatchRow* row = FindDispatchRow(type, readerType, facts);
                        // Rows that skip, refuse or merely convert reach no procedure and stay out
                        // of the comparison.
                        if (row != nullptr && row->action == DispatchAction::Run) program.insert(row->Name());
                    }
                }
            }
            std::set<std::string> simulator;
            for (const auto p : zv::sim::fw::DispatchRow(readerType, revision))
                simulator.insert(zv::sim::fw::InfoOf(p).name);
            // Comparing whole sets catches a procedure missing on either side. The revision is
            // cast because a uint8_t would be printed as a character.
            EXPECT_EQ(program, simulator) << "reader type " << readerType << " revision " << int(revision);
        }
    }
}

// Three things make the bootloader wanted: a higher major or minor version in the file, RFC
// firmware below 1.1, or the extended flag. Major decides before minor, so 1.9.0 is not newer than
// 2.3, and RFC 0.9 is below 1.1 despite its larger minor number. A version text that is no version
// does not count as newer.
TEST(UpdateDispatch, ABootloaderOfType64IsInstalledWhenItIsNewerOrTheReaderIsOld) {
    struct Row {
        const char* version;
        uint8_t blMajor, blMinor;
        uint8_t rfcMajor, rfcMinor;
        bool extended;
        bool wanted;
    };
    for (const Row& row : {
             Row{"2.3.9", 2, 3, 1, 1, false, false},  // the same bootloader, only a newer patch
             Row{"2.4.0", 2, 3, 1, 1, false, true},
             Row{"3.0.0", 2, 3, 1, 1, false, true},
             Row{"1.9.0", 2, 3, 1, 1, false, false},
             Row{"2.3.9", 2, 3, 1, 0, false, true},  // RFC firmware below 1.1
             Row{"2.3.9", 2, 3, 0, 9, false, true},
             Row{"2.3.9", 2, 3, 1, 1, true, true},  // the extended wizard installs it anyway
             Row{"garbage", 2, 3, 2, 0, false, false},
         }) {
        FirmwareControllerRecord record;
        record.firmwareVersion = row.version;
        ReaderInfo info;
        // Clearing has to come before the assignments, which set just the bootloader and RFC
        // versions the rule is tested with.
        info.Clear();
        info.RfcBootloaderInfo = {row.blMajor, row.blMinor};
        info.RfcInfo[0] = row.rfcMajor;
        info.RfcInfo[1] = row.rfcMinor;
        EXPECT_EQ(BootloaderUpdateWanted(record, info, row.extended), row.wanted)
            << row.version << " over " << int(row.blMajor) << "." << int(row.blMinor);
    }
}

}  // namespace
