// What a procedure is handed of its run: a copy of the run's state, changed only by the session's
// named operations. A procedure that wrote its copy must change nothing of the run the module and
// the next procedure see.
#include <gtest/gtest.h>

#include "procedure_fixture.h"
#include "update/procedures/transfer_session.h"

namespace {

using zv::sim::TransportKind;
using zvupd::AccReaderOptions;
using zvupd::ProcedureRig;

TEST(SessionTerms, TheRunFieldsAreACopyAndTheNamedOperationsChangeTheRun) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions()));
    TransferSession s(rig.module.AsRunHost());
    s.SetMaxTimeout(5000);
    s.SetPacketLength(128);
    s.SetPacketTotal(7);

    RunFields written = s.Run();
    written.maxTimeout = 1;
    written.packetLength = 99999;
    written.totalPackets = 0;
    written.bankDefined = true;
    written.currentBank = 3;
    written.readerInfo.RfcInfo[13] = 0x5A;

    const RunFields now = s.Run();
    EXPECT_EQ(now.maxTimeout, 5000);
    EXPECT_EQ(now.packetLength, 128);
    EXPECT_EQ(now.totalPackets, 7);
    EXPECT_FALSE(now.bankDefined);
    EXPECT_EQ(now.currentBank, 0);
    EXPECT_NE(now.readerInfo.RfcInfo[13], 0x5A);
    // A session made after sees the same run.
    EXPECT_EQ(TransferSession(rig.module.AsRunHost()).Run().maxTimeout, 5000);

    // The named operations are what change it.
    s.CorrectReaderRevision(0x5A);
    s.RestartPacketCount();
    s.PacketTick();
    EXPECT_EQ(s.Run().readerInfo.RfcInfo[13], 0x5A);
    EXPECT_EQ(s.Run().currentPacket, 1);
}

}  // namespace
