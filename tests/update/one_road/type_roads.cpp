// One procedure-like function per TYPE_ROAD case, each trying to take the session apart by its
// types; compiled alone (never built into the program) by the OneRoadTypes tests, which expect
// every case but 0 to be refused by the compiler with the error named there.
#include <memory>

#include "update/procedures/transfer_session.h"

#if TYPE_ROAD == 0
// Through the session only: the run's state as a copy, the records, a message.
int SideRoad(TransferSession& s) {
    const RunFields run = s.Run();
    s.Say("Packet length: %d", run.packetLength).ToLog();
    return static_cast<int>(s.Records().size()) + run.maxTimeout;
}
#elif TYPE_ROAD == 1
// The session reinterpreted as what it holds: its parts stay a type without a layout.
int SideRoad(TransferSession& s) {
    auto& parts = *reinterpret_cast<std::unique_ptr<SessionParts>*>(&s);
    return parts->road.ReaderType() != 0 ? 1 : 0;
}
#elif TYPE_ROAD == 2
// The run's time-out const-cast to write the module's: the run's fields are a copy, a value of their own.
void SideRoad(TransferSession& s) {
    const_cast<int&>(s.Run().maxTimeout) = 1;
}
#elif TYPE_ROAD == 3
// The module kept from a message: its sink is the texts' own, even with their header read.
#include "update/procedures/session/procedure_texts.h"
struct Peek {
    MessageSink* sink;
};
void SideRoad(TransferSession& s) {
    ProcedureMessage message = s.Say("x");
    MessageSink& sink = *reinterpret_cast<Peek&>(message).sink;
    static_cast<ProcedureTexts::RunSink&>(sink).Log(const_cast<std::string&>(message.Text()), true);
}
#else
#error "TYPE_ROAD names no case"
#endif
