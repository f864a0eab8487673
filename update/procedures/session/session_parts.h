#pragma once
// The parts a transfer session is made of, each an object of its own with one concern, made over
// the run (session/run_host.h) in the order they lean on one another: the texts first (every part tells
// through them), then the record selection and the road, then the terminal on the road. They are
// destroyed the other way round, so the road's last words (a cancel that waited for a flash, the
// port's "Timeout" put back) still find the texts.
//
// The session holds them out of its procedures' reach (update/procedures/transfer_session.h): a
// procedure meets the operations it uses, each on the session, never a part.
#include "update/procedures/session/bootloader_terminal.h"
#include "update/procedures/session/procedure_texts.h"
#include "update/procedures/session/reader_road.h"
#include "update/procedures/session/record_selection.h"

class RunHost;

struct SessionParts {
    explicit SessionParts(RunHost& host) : texts(host), records(texts), road(host, texts), terminal(road) {}

    ProcedureTexts texts;
    RecordSelection records;
    ReaderRoad road;
    BootloaderTerminal terminal;
};
