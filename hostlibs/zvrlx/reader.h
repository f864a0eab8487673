#pragma once
// Reader instances of the protocol library and the one exchange every command goes through.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostlibs/wire/wire.h"

namespace zv::rlx {

struct Reader {
    int handle = 0;
    int portHandle = 0;
    zv::wire::FrameKind frame = zv::wire::FrameKind::Standard;
    unsigned readerType = 0;
    bool logProt = false;
    bool logFile = false;
    std::string logFilename = "zvrlx_log.txt";
    int timeoutMs = 0;  // 0: the port's own timeout
    // The longest time-out the reader announced for its answers: the answer of a request of this
    // instance that is lost is owed that long from its send, where the request's own time-out is
    // shorter.
    int announcedTimeoutMs = 0;
    std::map<std::string, std::string> peripheralPortParams;

    // The last exchange.
    std::vector<uint8_t> lastSend;
    std::vector<uint8_t> lastRec;
    uint8_t lastCommand = 0;
    int lastStatus = -1;  // -1: no answer yet
    int lastError = 0;
    int recBusAddress = -1;
    // Kept between exchanges so that a frame costs no fresh memory: the room an answer is
    // received into. (A transparent send completes its frame in lastSend.)
    std::vector<uint8_t> answerRoom;

    std::mutex io;  // one exchange at a time per instance
};

std::shared_ptr<Reader> FindReader(int handle);

// An answer: status and the data after it.
struct Answer {
    uint8_t status = 0;
    uint8_t busAddress = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> frame;  // the whole answer frame
};

// Sends one command with `body` in the reader's frame kind (advanced when the body does not
// fit a standard frame) and reads its answer. Returns the status (>= 0) or a negative error.
int Command(Reader& reader, uint8_t busAddress, uint8_t command, const std::vector<uint8_t>& body,
            Answer* answer);

// Sends a ready frame (check included) and reads the answer frame. expectCommand < 0: no
// check of the answer's command byte. The frame becomes the instance's lastSend; it may be
// lastSend itself. Returns 0 or a negative error.
int Exchange(Reader& reader, const std::vector<uint8_t>& frame, int expectCommand, Answer* answer);

// Brings the line of the reader's port in step after a request whose answer was lost: with a
// probe (host command 0x52), or, with `probe` false, by waiting the lost request's time out. The
// wait lasts until the lost request's own time-out has run since its send or `boundMs` (program
// ms) from now, whichever is later; a probe's answer is awaited at least a probe window after the
// probe, and once the late answer came at most a probe window more. 0 in step, with the late
// answer (the whole frame) of this instance's lost request in `late` when it came (read by this
// instance or by another on the port); ZVRLX_ERR_OUT_OF_STEP when neither answer came in time;
// the port's errors (ZVRLX_ERR_CANCELLED when its wait check cut the wait).
int SyncLine(Reader& reader, bool probe, int boundMs, std::vector<uint8_t>* late);
// Whether no answer is owed on the reader's port.
bool InStep(const Reader& reader);
// How long (program ms) the lost request's answer may still come (0: none owed, or its time ran).
int64_t OwedMs(const Reader& reader);

// Records `result` as the calling thread's last result and returns it.
int SetThreadResult(int result);

// Text of any host-side library code (protocol, serial, USB, TCP).
std::string ErrorText(int code);
std::string StatusText(int status);

}  // namespace zv::rlx
