// One function per host command, transparent send, frame build and split, piggyback.
// Request bodies and answer layouts follow docs/host-protocol.md.
#include <cstring>
#include <vector>

#include "hostlibs/zvrlx/reader.h"
#include "platform/zvrlx.h"

namespace {

using zv::rlx::Answer;
using zv::rlx::Reader;

// Turns plain C calls into reader commands and brings the answers back into caller memory. A
// typical call checks its pointers and lengths, collects the request in a Body, and passes it to
// Simple, WithAnswer or its own lambda; WithReader then finds the instance, holds its lock during
// the exchange and records the result for the thread. Negative results are errors, while zero or
// above is normally the status from the answer; the transparent send returns a reply length
// instead. Output goes through CopyOut for data of variable length and CopyFixed for short fixed
// fields. The order of the chained Body calls is the byte order of the request.
struct Body {
    // Grows only at the end. The setters return the same object by reference, so a chain on a
    // temporary Body must be used within the same full expression; a reference kept beyond it
    // would dangle.
    std::vector<uint8_t> b;
    Body& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Body& u16(uint16_t v) {
        // High byte first whatever the host's own byte order: 0x1234 is stored as 12 34.
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        return *this;
    }
    Body& u32(uint32_t v) {
        // Shifts of 24, 16, 8 and 0 give high byte first, and the cast keeps the low eight bits:
        // 0x01020304 becomes 01 02 03 04. The counter must stay signed, because the loop ends when
        // it reaches -8.
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    Body& bytes(const uint8_t* p, size_t n) {
        // With n == 0 the pointer is not used, so callers may pass null for an empty run. The
        // length must already be known not to be negative: cast to size_t, a negative int would
        // become a huge count.
        if (n) b.insert(b.end(), p, p + n);
        return *this;
    }
};

// Runs `f` on the instance under its lock and records the result for the thread.
template <class F>
int WithReader(int handle, F f) {
    // r is declared before the lock, so on return the lock is released first, while r still refers
    // to the instance. Keep that order.
    auto r = zv::rlx::FindReader(handle);
    if (!r) return zv::rlx::SetThreadResult(ZVRLX_ERR_UNKNOWN_HANDLE);
    // Held for the whole of f, so the exchange and the handling of its answer are not mixed with
    // another thread's call on this instance. std::mutex is not recursive: f must not call an
    // exported function on the same handle, since that would come back here and lock again.
    std::lock_guard<std::mutex> lock(r->io);
    return zv::rlx::SetThreadResult(f(*r));
}

// For commands whose result is the status alone; the null answer pointer means no answer data is
// handed back. The lambda may capture body by reference because it runs before this function
// returns, while a temporary passed by the caller is still alive.
int Simple(int handle, uint8_t adr, uint8_t cmd, const Body& body = {}) {
    return WithReader(handle, [&](Reader& r) { return zv::rlx::Command(r, adr, cmd, body.b, nullptr); });
}

// Copies answer bytes from `offset` on into out[outSize]; *length gets their number.
int CopyOut(const std::vector<uint8_t>& data, size_t offset, uint8_t* out, int outSize, int* length) {
    // The comparison comes first because size_t cannot go below zero: 1 byte with offset 2 gives n
    // = 0, not a huge number. 10 bytes with offset 2 give n = 8.
    size_t n = data.size() > offset ? data.size() - offset : 0;
    if (n > 0) {
        // Null is refused only when there is something to copy, so a caller expecting an empty
        // answer may pass null.
        if (!out) return ZVRLX_ERR_NULL_POINTER;
        // The sign test must come before the cast, or a negative outSize would pass as a very
        // large buffer. Data is never cut short: 8 bytes into room for 7 is an error and nothing
        // is copied.
        if (outSize < 0 || n > static_cast<size_t>(outSize)) return ZVRLX_ERR_BUFFER_TOO_SMALL;
        std::memcpy(out, data.data() + offset, n);
    }
    // Reached only on success, with 0 for an empty run. On either error above *length keeps its
    // old value, so it cannot be used to learn the size needed.
    if (length) *length = static_cast<int>(n);
    return 0;
}

// Fixed-size answer fields: copied when the answer carries them.
void CopyFixed(const std::vector<uint8_t>& data, size_t offset, uint8_t* out, size_t n) {
    // A short answer leaves out untouched and raises no error, and the callers still return the
    // status. Callers of these commands should therefore preset the field if they need to tell the
    // two cases apart.
    if (out && data.size() >= offset + n) std::memcpy(out, data.data() + offset, n);
}

// A request with a caller's data run: validates the pointer/length pair.
bool ValidRun(const void* p, int length) {
    // Also the guard for the later casts to size_t: a negative length fails here. Callers in this
    // code mostly report both cases with the null-pointer code, so that code can also mean a
    // negative length.
    return length >= 0 && (length == 0 || p != nullptr);
}

// Sends `body`, copies the answer data into answer[answerSize]. Returns the status.
int WithAnswer(int handle, uint8_t adr, uint8_t cmd, const Body& body, uint8_t* answer, int answerSize,
               int* answerLength, int flags) {
    // Checked before the handle is looked up, so a call with flags set sends nothing and reports
    // this error even when the handle is unknown.
    if (flags != 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_NOT_SUPPORTED);
    return WithReader(handle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, adr, cmd, body.b, &a);
        if (status < 0) return status;
        // Data is copied for a non-zero status too, since only negative values are errors here.
        // The command has already been carried out or answered by now: when the buffer proves too
        // small, the copy error replaces the status, and calling again sends the command again.
        int rc = CopyOut(a.data, 0, answer, answerSize, answerLength);
        return rc < 0 ? rc : status;
    });
}

}  // namespace

extern "C" {

// ---- Frames ------------------------------------------------------------------------------

ZVHOST_API int ZVRLX_SendTransparent(int readerHandle, const uint8_t* frame, int length, uint8_t* reply,
                                     int replySize, int appendCheck, int flags) {
    if (!frame || !reply) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    if (flags != 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_NOT_SUPPORTED);
    // The caller's length is held to the longest frame before the check's room is added to it,
    // so that no length near the top of an int wraps round into one that passes.
    const int checkRoom = appendCheck ? 2 : 0;
    // With appendCheck the upper limit is two lower, which leaves room for the check. Ruling out
    // small and negative lengths here is also what makes the casts to size_t below valid.
    if (length < 3 || length > static_cast<int>(zv::wire::kAdvancedMaxLength) - checkRoom || replySize <= 0) {
        return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    }
    const int total = length + checkRoom;
    return WithReader(readerHandle, [&](Reader& r) {
        // The frame is completed where the instance keeps its last request (SENDSTR), with room
        // for its check from the start: the caller's bytes are copied once on their way out.
        std::vector<uint8_t>& bytes = r.lastSend;
        // The vector may still hold bytes of the previous request. They are all replaced: without
        // a check total equals length, and with one the last two bytes are left for StoreCheck.
        // For length 10 the copy fills 0 to 9 and bytes 10 and 11 are the room for the check.
        bytes.resize(static_cast<size_t>(total));
        std::memcpy(bytes.data(), frame, static_cast<size_t>(length));
        // Must follow the copy, as the check is made over the caller's bytes. The size passed
        // includes the two bytes of room.
        if (appendCheck) zv::wire::StoreCheck(bytes.data(), bytes.size());
        Answer a;
        int rc = zv::rlx::Exchange(r, bytes, -1, &a);
        if (rc < 0) return rc;
        // This is found out only after the exchange, so a second call with a larger buffer sends
        // the frame once more.
        if (a.frame.size() > static_cast<size_t>(replySize)) return ZVRLX_ERR_BUFFER_TOO_SMALL;
        std::memcpy(reply, a.frame.data(), a.frame.size());
        // The length of the whole reply frame, not a status: the caller has to take the status out
        // of the frame, for example with ZVRLX_SplitRecProtocol.
        return static_cast<int>(a.frame.size());
    });
}

ZVHOST_API int ZVRLX_SyncLine(int readerHandle, int mode, int boundMs, uint8_t* lateAnswer, int size,
                              int* lateLength) {
    // Cleared before any check, so a failed call does not leave an old length behind. A value
    // above zero then means that a late answer came, even if the result is an error.
    if (lateLength) *lateLength = 0;
    if (mode != ZVRLX_SYNC_WAIT && mode != ZVRLX_SYNC_PROBE)
        return zv::rlx::SetThreadResult(ZVRLX_ERR_NOT_SUPPORTED);
    if (boundMs < 0 || size < 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    // size is known not to be negative here, so this fails only for a null buffer with a size
    // above zero. Null with size 0 is allowed and lets a caller ask only whether a late answer
    // came, and how long it was.
    if (!ValidRun(lateAnswer, size)) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return WithReader(readerHandle, [&](Reader& r) {
        std::vector<uint8_t> late;
        const int rc = zv::rlx::SyncLine(r, mode == ZVRLX_SYNC_PROBE, boundMs, &late);
        // Without late bytes the result of SyncLine is passed on as it is; once a late answer has
        // been copied the result is 0.
        if (rc < 0 || late.empty()) return rc;
        // The length also when it does not fit: the caller learns that the late answer came.
        if (lateLength) *lateLength = static_cast<int>(late.size());
        // With a null buffer size is 0, so a non-empty answer returns here and the copy below
        // never sees the null pointer.
        if (late.size() > static_cast<size_t>(size)) return ZVRLX_ERR_BUFFER_TOO_SMALL;
        std::memcpy(lateAnswer, late.data(), late.size());
        return 0;
    });
}

ZVHOST_API int ZVRLX_BuildSendProtocol(int readerHandle, uint8_t busAddress, uint8_t command,
                                       const uint8_t* data, int dataLength, uint8_t* frame, int frameSize,
                                       int flags) {
    if (!frame || !ValidRun(data, dataLength)) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    if (flags != 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_NOT_SUPPORTED);
    // Keeps a negative size from turning into a huge one in the cast below; dataLength was already
    // covered by ValidRun.
    if (frameSize < 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    return WithReader(readerHandle, [&](Reader& r) {
        // Nothing is sent. The instance is needed for its frame setting r.frame, which is read
        // under the lock so that the frame is built in the form this reader uses.
        return zv::wire::BuildFrame(r.frame, busAddress, command, data, static_cast<size_t>(dataLength),
                                    frame, static_cast<size_t>(frameSize));
    });
}

ZVHOST_API int ZVRLX_SplitRecProtocol(int readerHandle, const uint8_t* frame, int frameLength,
                                      uint8_t* status, uint8_t* command, uint8_t* data, int dataSize,
                                      int* dataLength, int flags) {
    if (!frame) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    if (flags != 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_NOT_SUPPORTED);
    if (frameLength <= 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_FRAME);
    // The instance itself is not used for parsing. Going through WithReader still makes an unknown
    // handle an error and records the result for the thread, as in the other calls.
    return WithReader(readerHandle, [&](Reader&) {
        zv::wire::Frame parsed;
        int n = zv::wire::ParseFrame(frame, static_cast<size_t>(frameLength), &parsed);
        // HasStatus is asked only after a positive result, when parsed has been filled. A frame
        // that parses but carries no status, as a request would, is refused too, because Status()
        // is read further down.
        if (n == 0 || (n > 0 && !parsed.HasStatus())) return ZVRLX_ERR_FRAME;
        if (n < 0) return n;
        std::vector<uint8_t> bytes(parsed.Data(), parsed.Data() + parsed.DataLength());
        // Done before status and command are written, so a failed copy leaves both of them
        // unchanged. A frame with data needs a data buffer even if the caller wants only the
        // status.
        int rc = CopyOut(bytes, 0, data, dataSize, dataLength);
        if (rc < 0) return rc;
        if (status) *status = parsed.Status();
        if (command) *command = parsed.command;
        return static_cast<int>(parsed.Status());
    });
}

ZVHOST_API int ZVRLX_0x9F_Piggyback_Command(int readerHandle, uint8_t busAddress, uint8_t mode,
                                            uint8_t channel, uint8_t variant, const uint8_t* frame,
                                            int frameLength, uint8_t* answer, int answerSize,
                                            int* answerLength) {
    if (!frame || !answer) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    if (frameLength <= 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    Body body;
    // The three header bytes come first and the inner frame follows from offset 3. No length field
    // is added for it. The frame is copied here, so answer may share its memory.
    body.u8(mode).u8(channel).u8(variant).bytes(frame, static_cast<size_t>(frameLength));
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, busAddress, 0x9F, body.b, &a);
        if (status < 0) return status;
        // Copied before either status is judged: the caller gets the raw bytes also when the
        // reader reports a non-zero status or when the inner frame cannot be parsed.
        int rc = CopyOut(a.data, 0, answer, answerSize, answerLength);
        if (rc < 0) return rc;
        // Two statuses are in play. A non-zero one from the reader itself is returned at once and
        // the data is not parsed; only after a zero does the status inside the inner frame become
        // the result.
        if (status != 0) return status;
        // The reader delivered the device's answer: its status stands for the transfer.
        zv::wire::Frame inner;
        int n = zv::wire::ParseFrame(a.data.data(), a.data.size(), &inner);
        if (n == 0 || (n > 0 && !inner.HasStatus())) return ZVRLX_ERR_FRAME;
        if (n < 0) return n;
        return static_cast<int>(inner.Status());
    });
}

// ---- Transponder and buffer commands -----------------------------------------------------

ZVHOST_API int ZVRLX_0x18_Destroy(int readerHandle, uint8_t busAddress, uint8_t mode, const uint8_t* bytes3,
                                  const uint8_t* id, int idLength) {
    // bytes3 must point to at least three bytes, as exactly three are read. The id is optional:
    // length 0 is valid, with or without a pointer.
    if (!bytes3 || !ValidRun(id, idLength)) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return Simple(readerHandle, busAddress, 0x18,
                  Body().u8(mode).bytes(bytes3, 3).bytes(id, static_cast<size_t>(idLength)));
}
ZVHOST_API int ZVRLX_0x1A_Halt(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x1A);
}
ZVHOST_API int ZVRLX_0x1B_ResetQuietBit(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x1B);
}
ZVHOST_API int ZVRLX_0x1C_EASRequest(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x1C);
}

ZVHOST_API int ZVRLX_0x21_ReadBuffer(int readerHandle, uint8_t busAddress, uint8_t count, uint8_t* format,
                                     uint8_t* recordCount, uint8_t* records, int recordsSize, int flags) {
    if (!format || !recordCount) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    if (flags != 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_NOT_SUPPORTED);
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, busAddress, 0x21, Body().u8(count).b, &a);
        // An answer too short for the two header bytes gives its status alone and leaves the
        // outputs untouched. Callers should set *recordCount to 0 beforehand if they read it
        // whatever the status.
        if (status < 0 || a.data.size() < 2) return status;
        // The records start after the format and count bytes. The copy comes before the two
        // outputs are set, so they are not changed when the buffer is too small. For 01 02
        // followed by 20 bytes, records needs room for 20.
        int rc = CopyOut(a.data, 2, records, recordsSize, nullptr);
        if (rc < 0) return rc;
        *format = a.data[0];
        *recordCount = a.data[1];
        return status;
    });
}

ZVHOST_API int ZVRLX_0x22_ReadBuffer(int readerHandle, uint8_t busAddress, uint16_t count, uint8_t* format,
                                     int* recordCount, uint8_t* records, int recordsSize, int flags) {
    if (!format || !recordCount) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    if (flags != 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_NOT_SUPPORTED);
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, busAddress, 0x22, Body().u16(count).b, &a);
        // An empty answer is a plain status and leaves the outputs as they were. One that has
        // begun but ends inside its header is an error instead.
        if (status < 0 || a.data.empty()) return status;
        size_t pos = 1;
        uint8_t second = 0;
        // The top bit of the first format byte announces a second one, which moves the count and
        // the records along by one. 01 00 03 has its count at 1 and records from 3; 81 02 00 03
        // has its count at 2 and records from 4. Both give n = 3.
        if (a.data[0] & 0x80) {
            if (a.data.size() < 2) return ZVRLX_ERR_ANSWER_DATA;
            second = a.data[pos++];
        }
        // Both bytes of the count must be there before they are read; pos is 1 or 2 here, so the
        // answer needs at least 3 or 4 bytes.
        if (a.data.size() < pos + 2) return ZVRLX_ERR_ANSWER_DATA;
        int n = (a.data[pos] << 8) | a.data[pos + 1];
        int rc = CopyOut(a.data, pos + 2, records, recordsSize, nullptr);
        if (rc < 0) return rc;
        // Two bytes are written even when the answer carried one, the second then being 0. Callers
        // must give format room for two bytes, unlike the single byte of ZVRLX_0x21_ReadBuffer.
        format[0] = a.data[0];
        format[1] = second;
        *recordCount = n;
        return status;
    });
}

ZVHOST_API int ZVRLX_0x31_ReadDataBufferInfo(int readerHandle, uint8_t busAddress, uint16_t* tableSize,
                                             uint16_t* tableStart, uint16_t* tableLength) {
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, busAddress, 0x31, {}, &a);
        // The three values are taken together or not at all: with fewer than six bytes none of the
        // outputs is written.
        if (status < 0 || a.data.size() < 6) return status;
        // Value i lies in bytes 2*i and 2*i + 1, high byte first, so 01 00 reads as 256. Each
        // pointer may be null when the caller does not want that value.
        uint16_t* outs[3] = {tableSize, tableStart, tableLength};
        for (int i = 0; i < 3; ++i)
            if (outs[i]) *outs[i] = static_cast<uint16_t>((a.data[2 * i] << 8) | a.data[2 * i + 1]);
        return status;
    });
}
ZVHOST_API int ZVRLX_0x32_ClearDataBuffer(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x32);
}
ZVHOST_API int ZVRLX_0x33_InitBuffer(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x33);
}
ZVHOST_API int ZVRLX_0x34_ForceNotifyTrigger(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x34);
}
ZVHOST_API int ZVRLX_0x35_SoftwareTrigger(int readerHandle, uint8_t busAddress, uint8_t b1, uint8_t b2,
                                          uint8_t b3, uint16_t value) {
    return Simple(readerHandle, busAddress, 0x35, Body().u8(b1).u8(b2).u8(b3).u16(value));
}
ZVHOST_API int ZVRLX_0x3A_AdjustAutoReadMode(int readerHandle, uint8_t busAddress, uint8_t mode,
                                             uint32_t value32, uint16_t value16) {
    // Seven bytes: the mode, then four and two bytes with the high byte first.
    return Simple(readerHandle, busAddress, 0x3A, Body().u8(mode).u32(value32).u16(value16));
}

// ---- Reader commands -----------------------------------------------------------------------

ZVHOST_API int ZVRLX_0x52_GetBaud(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x52);
}
ZVHOST_API int ZVRLX_0x55_StartFlashLoaderEx(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x55);
}
ZVHOST_API int ZVRLX_0x63_CPUReset(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x63);
}
ZVHOST_API int ZVRLX_0x64_SystemReset(int readerHandle, uint8_t busAddress, uint8_t mode) {
    return Simple(readerHandle, busAddress, 0x64, Body().u8(mode));
}
ZVHOST_API int ZVRLX_0x65_SoftVersion(int readerHandle, uint8_t busAddress, uint8_t* answer, int answerSize,
                                      int* answerLength) {
    return WithAnswer(readerHandle, busAddress, 0x65, Body(), answer, answerSize, answerLength, 0);
}
ZVHOST_API int ZVRLX_0x66_ReaderInfo(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t* answer,
                                     int answerSize, int* answerLength) {
    return WithAnswer(readerHandle, busAddress, 0x66, Body().u8(mode), answer, answerSize, answerLength, 0);
}

ZVHOST_API int ZVRLX_0x68_ChannelAnalyze(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t b1,
                                         uint8_t b2, uint8_t b3, uint16_t value, uint32_t* entries,
                                         int entryCount) {
    if (!entries) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status =
            zv::rlx::Command(r, busAddress, 0x68, Body().u8(mode).u8(b1).u8(b2).u8(b3).u16(value).b, &a);
        if (status < 0) return status;
        // entryCount counts 32-bit entries, not bytes, since each answer byte fills one entry: 10
        // bytes need 10 entries, which is 40 bytes of memory.
        if (entryCount < 0 || a.data.size() > static_cast<size_t>(entryCount))
            return ZVRLX_ERR_BUFFER_TOO_SMALL;
        // Entries past the end of the answer keep their old values, and the number written is not
        // reported.
        for (size_t i = 0; i < a.data.size(); ++i) entries[i] = a.data[i];
        return status;
    });
}

ZVHOST_API int ZVRLX_0x69_RFReset(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x69);
}
ZVHOST_API int ZVRLX_0x6A_RFOnOff(int readerHandle, uint8_t busAddress, uint8_t value) {
    return Simple(readerHandle, busAddress, 0x6A, Body().u8(value));
}
ZVHOST_API int ZVRLX_0x6B_CentralizedRFSync(int readerHandle, uint8_t busAddress, uint8_t b1, uint8_t b2,
                                            uint16_t value) {
    return Simple(readerHandle, busAddress, 0x6B, Body().u8(b1).u8(b2).u16(value));
}
ZVHOST_API int ZVRLX_0x6C_SetNoiseLevel(int readerHandle, uint8_t busAddress, const uint8_t* level6) {
    if (!level6) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    // Six bytes are read from the pointer whatever it points to, so the caller must supply all
    // six.
    return Simple(readerHandle, busAddress, 0x6C, Body().bytes(level6, 6));
}
ZVHOST_API int ZVRLX_0x6D_GetNoiseLevel(int readerHandle, uint8_t busAddress, uint8_t* level6) {
    if (!level6) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, busAddress, 0x6D, {}, &a);
        // A non-zero status can come with no data. level6 is then left as it was, so its content
        // counts only when the answer carried six bytes.
        if (status >= 0) CopyFixed(a.data, 0, level6, 6);
        return status;
    });
}
ZVHOST_API int ZVRLX_0x6E_RdDiag(int readerHandle, uint8_t busAddress, uint8_t mode, const uint8_t* request,
                                 int requestLength, uint8_t* answer, int answerSize, int* answerLength) {
    if (!ValidRun(request, requestLength)) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    // The body is copied before the answer lands, so request and answer may share a buffer.
    Body body;
    body.u8(mode).bytes(request, static_cast<size_t>(requestLength));
    return WithAnswer(readerHandle, busAddress, 0x6E, body, answer, answerSize, answerLength, 0);
}
ZVHOST_API int ZVRLX_0x6F_AntennaTuning(int readerHandle, uint8_t busAddress) {
    return Simple(readerHandle, busAddress, 0x6F);
}
ZVHOST_API int ZVRLX_0x71_SetOutput(int readerHandle, uint8_t busAddress, uint16_t v1, uint16_t v2,
                                    uint16_t v3, uint16_t v4) {
    return Simple(readerHandle, busAddress, 0x71, Body().u16(v1).u16(v2).u16(v3).u16(v4));
}
ZVHOST_API int ZVRLX_0x72_SetOutput(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t count,
                                    const uint32_t* words) {
    // Tested before the pointer, so a count of 9 with null words reports the length error. A count
    // of 0 needs no words and sends only the two header bytes.
    if (count > 8) return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    if (count && !words) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    Body body;
    body.u8(mode).u8(count);
    // Each word adds four bytes, high byte first; with the largest count of 8 the body is 2 + 32 =
    // 34 bytes.
    for (int i = 0; i < count; ++i) body.u32(words[i]);
    return Simple(readerHandle, busAddress, 0x72, body);
}
ZVHOST_API int ZVRLX_0x74_ReadInput(int readerHandle, uint8_t busAddress, uint8_t* input) {
    if (!input) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, busAddress, 0x74, {}, &a);
        if (status >= 0) CopyFixed(a.data, 0, input, 1);
        return status;
    });
}
ZVHOST_API int ZVRLX_0x75_AdjAntenna(int readerHandle, uint8_t busAddress, uint8_t* value2) {
    if (!value2) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, busAddress, 0x75, {}, &a);
        if (status >= 0) CopyFixed(a.data, 0, value2, 2);
        return status;
    });
}
ZVHOST_API int ZVRLX_0x76_CheckAntennas(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t* result5,
                                        int* answerLength) {
    // The size is fixed at 5 as the function takes none from the caller: result5 must have room
    // for five bytes, and a longer answer is refused as too large for it. answerLength tells how
    // many of them were filled.
    return WithAnswer(readerHandle, busAddress, 0x76, Body().u8(mode), result5, 5, answerLength, 0);
}

// ---- Configuration -----------------------------------------------------------------------

ZVHOST_API int ZVRLX_0x80_ReadConfBlock(int readerHandle, uint8_t busAddress, uint8_t cfgAddress,
                                        uint8_t* data, int dataSize, int* answerLength) {
    return WithAnswer(readerHandle, busAddress, 0x80, Body().u8(cfgAddress), data, dataSize, answerLength, 0);
}
ZVHOST_API int ZVRLX_0x81_WriteConfBlock(int readerHandle, uint8_t busAddress, uint8_t cfgAddress,
                                         const uint8_t* data, int dataLength) {
    if (!ValidRun(data, dataLength)) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    // The data is sent as given with no length of its own in the body. Its length is not compared
    // with any block size here, so the caller has to supply a full block.
    return Simple(readerHandle, busAddress, 0x81,
                  Body().u8(cfgAddress).bytes(data, static_cast<size_t>(dataLength)));
}
ZVHOST_API int ZVRLX_0x82_SaveConfBlock(int readerHandle, uint8_t busAddress, uint8_t cfgAddress) {
    return Simple(readerHandle, busAddress, 0x82, Body().u8(cfgAddress));
}
ZVHOST_API int ZVRLX_0x83_ResetConfBlock(int readerHandle, uint8_t busAddress, uint8_t cfgAddress) {
    return Simple(readerHandle, busAddress, 0x83, Body().u8(cfgAddress));
}
ZVHOST_API int ZVRLX_0x85_SetSysTimer(int readerHandle, uint8_t busAddress, const uint8_t* timer4) {
    if (!timer4) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return Simple(readerHandle, busAddress, 0x85, Body().bytes(timer4, 4));
}
ZVHOST_API int ZVRLX_0x86_GetSysTimer(int readerHandle, uint8_t busAddress, uint8_t* timer4) {
    if (!timer4) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, busAddress, 0x86, {}, &a);
        if (status >= 0) CopyFixed(a.data, 0, timer4, 4);
        return status;
    });
}
ZVHOST_API int ZVRLX_0x87_SetSystemDate(int readerHandle, uint8_t busAddress, const uint8_t* date7,
                                        uint16_t milliseconds) {
    if (!date7) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    // Nine bytes in all: seven for the date and two for the milliseconds, high byte first. The
    // values are not checked for range.
    return Simple(readerHandle, busAddress, 0x87, Body().bytes(date7, 7).u16(milliseconds));
}
ZVHOST_API int ZVRLX_0x88_GetSystemDate(int readerHandle, uint8_t busAddress, uint8_t* date7,
                                        uint16_t* milliseconds) {
    if (!date7 || !milliseconds) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(r, busAddress, 0x88, {}, &a);
        // Date and milliseconds are set together or not at all, so a short answer cannot pair a
        // new date with old milliseconds. Bytes 7 and 8 hold the milliseconds, high byte first: 03
        // E7 is 999.
        if (status >= 0 && a.data.size() >= 9) {
            CopyFixed(a.data, 0, date7, 7);
            *milliseconds = static_cast<uint16_t>((a.data[7] << 8) | a.data[8]);
        }
        return status;
    });
}
ZVHOST_API int ZVRLX_0x8A_ReadConfiguration(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t b1,
                                            uint8_t location, uint16_t firstBlock, uint8_t blockCount,
                                            uint8_t* returnedCount, uint8_t* returnedBlockSize,
                                            uint8_t* records, int recordsSize, int flags) {
    if (!returnedCount || !returnedBlockSize) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    if (flags != 0) return zv::rlx::SetThreadResult(ZVRLX_ERR_NOT_SUPPORTED);
    return WithReader(readerHandle, [&](Reader& r) {
        Answer a;
        int status = zv::rlx::Command(
            r, busAddress, 0x8A, Body().u8(mode).u8(b1).u8(location).u16(firstBlock).u8(blockCount).b, &a);
        // Also protects the subtraction of 2 below, which would wrap round on a shorter answer.
        if (status < 0 || a.data.size() < 2) return status;
        // The records must be as many and as long as the header says; a shorter run would
        // leave the caller reading stale bytes.
        size_t need = static_cast<size_t>(a.data[0]) * (static_cast<size_t>(a.data[1]) + 2);
        if (a.data.size() - 2 < need) return ZVRLX_ERR_ANSWER_DATA;
        // Copies everything after the header, including bytes beyond the computed need, so
        // recordsSize must cover all of it. The count and block size are set only once this has
        // worked.
        int rc = CopyOut(a.data, 2, records, recordsSize, nullptr);
        if (rc < 0) return rc;
        *returnedCount = a.data[0];
        *returnedBlockSize = a.data[1];
        return status;
    });
}
ZVHOST_API int ZVRLX_0x8B_WriteConfiguration(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t b1,
                                             uint8_t location, uint8_t blockCount, uint8_t blockSize,
                                             const uint8_t* records, int recordsLength) {
    if (!ValidRun(records, recordsLength)) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    // blockCount and blockSize are sent as given, while recordsLength alone decides how many bytes
    // follow. They are not compared here, so the caller must keep them in step.
    return Simple(readerHandle, busAddress, 0x8B,
                  Body()
                      .u8(mode)
                      .u8(b1)
                      .u8(location)
                      .u8(blockCount)
                      .u8(blockSize)
                      .bytes(records, static_cast<size_t>(recordsLength)));
}
ZVHOST_API int ZVRLX_0x8C_ResetConfiguration(int readerHandle, uint8_t busAddress, uint8_t mode, uint8_t b1,
                                             uint8_t location, uint16_t firstBlock, uint8_t blockCount) {
    return Simple(readerHandle, busAddress, 0x8C,
                  Body().u8(mode).u8(b1).u8(location).u16(firstBlock).u8(blockCount));
}

// ---- Login and keys (masked in every trace) -------------------------------------------------

ZVHOST_API int ZVRLX_0xA0_RdLogin(int readerHandle, uint8_t busAddress, const uint8_t* password4) {
    if (!password4) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    // Exactly four bytes are read and no terminator is looked for, so the password is raw bytes
    // rather than a C string.
    return Simple(readerHandle, busAddress, 0xA0, Body().bytes(password4, 4));
}

static bool TextRun(const char* text, int length) {
    // The limit of 16 also makes sure that the length fits the single byte it is sent in. Text is
    // measured by its length alone: it needs no terminating zero, and null is accepted for length
    // 0.
    return length >= 0 && length <= 16 && (length == 0 || text);
}

ZVHOST_API int ZVRLX_0xA1_RdLogin(int readerHandle, uint8_t busAddress, const char* user, int userLength,
                                  const char* password, int passwordLength) {
    // Here a missing pointer is reported as a length error, unlike in most of the other calls,
    // because TextRun judges both at once.
    if (!TextRun(user, userLength) || !TextRun(password, passwordLength)) {
        return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    }
    Body body;
    // Each text is preceded by its length so that the two can be told apart: "ab" and "xyz" go out
    // as 02 'a' 'b' 03 'x' 'y' 'z'. Two empty texts give 00 00.
    body.u8(static_cast<uint8_t>(userLength))
        .bytes(reinterpret_cast<const uint8_t*>(user), static_cast<size_t>(userLength))
        .u8(static_cast<uint8_t>(passwordLength))
        .bytes(reinterpret_cast<const uint8_t*>(password), static_cast<size_t>(passwordLength));
    return Simple(readerHandle, busAddress, 0xA1, body);
}
ZVHOST_API int ZVRLX_0xA2_WriteMifareKeys(int readerHandle, uint8_t busAddress, uint8_t keyType,
                                          uint8_t keyAddress, const uint8_t* key6) {
    if (!key6) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return Simple(readerHandle, busAddress, 0xA2, Body().u8(keyType).u8(keyAddress).bytes(key6, 6));
}
ZVHOST_API int ZVRLX_0xA3_Write_DES_AES_Keys(int readerHandle, uint8_t busAddress, uint8_t b1, uint8_t b2,
                                             uint8_t b3, uint8_t keyLength, const uint8_t* key) {
    // keyLength is unsigned, so only the upper bound needs a test. Length 0 is allowed with a null
    // key and sends a zero length with no key bytes; which lengths suit the key type is not
    // checked here.
    if (keyLength > 32) return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    if (keyLength && !key) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return Simple(readerHandle, busAddress, 0xA3,
                  Body().u8(b1).u8(b2).u8(b3).u8(keyLength).bytes(key, keyLength));
}
ZVHOST_API int ZVRLX_0xA4_SetupReaderPassword(int readerHandle, uint8_t busAddress, uint8_t b1, uint8_t b2,
                                              const char* user, int userLength, const char* password,
                                              int passwordLength) {
    if (!TextRun(user, userLength) || !TextRun(password, passwordLength)) {
        return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    }
    Body body;
    body.u8(b1)
        .u8(b2)
        .u8(static_cast<uint8_t>(userLength))
        .bytes(reinterpret_cast<const uint8_t*>(user), static_cast<size_t>(userLength))
        .u8(static_cast<uint8_t>(passwordLength))
        .bytes(reinterpret_cast<const uint8_t*>(password), static_cast<size_t>(passwordLength));
    return Simple(readerHandle, busAddress, 0xA4, body);
}
ZVHOST_API int ZVRLX_0xAD_WriteReaderAuthentKey(int readerHandle, uint8_t busAddress, uint8_t b1,
                                                uint8_t keyType, uint8_t keyLength, const uint8_t* key) {
    if (keyLength > 32) return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    if (keyLength && !key) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    return Simple(readerHandle, busAddress, 0xAD,
                  Body().u8(b1).u8(keyType).u8(keyLength).bytes(key, keyLength));
}
ZVHOST_API int ZVRLX_0xAE_ReaderAuthent(int readerHandle, uint8_t busAddress, uint8_t keyAddress,
                                        uint8_t keyType, uint8_t keyLength, const uint8_t* key) {
    if (keyLength > 32) return zv::rlx::SetThreadResult(ZVRLX_ERR_LENGTH);
    if (keyLength && !key) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    // Only the first header byte differs in meaning from ZVRLX_0xAD_WriteReaderAuthentKey: here it
    // is keyAddress, there b1. The layout of type, length and key is the same.
    return Simple(readerHandle, busAddress, 0xAE,
                  Body().u8(keyAddress).u8(keyType).u8(keyLength).bytes(key, keyLength));
}

// ---- Transponder command families ------------------------------------------------------------

#define ZVRLX_CHECK_RUN(request, length) \
    if (!ValidRun(request, length)) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER)

ZVHOST_API int ZVRLX_0xB0_ISOCmd(int readerHandle, uint8_t busAddress, const uint8_t* request,
                                 int requestLength, uint8_t* answer, int answerSize, int* answerLength,
                                 int flags) {
    // The macro returns from this function when the run is invalid, and it has to come before the
    // cast of requestLength to size_t. It expands to an if without braces, so use it as a
    // statement of its own and not in front of an else.
    ZVRLX_CHECK_RUN(request, requestLength);
    // The request is copied into the Body before WithAnswer starts, so request and answer may be
    // the same buffer. The bytes are passed on uninterpreted; flags other than 0 are refused
    // before anything is sent.
    return WithAnswer(readerHandle, busAddress, 0xB0,
                      Body().bytes(request, static_cast<size_t>(requestLength)), answer, answerSize,
                      answerLength, flags);
}
ZVHOST_API int ZVRLX_0xB1_ISOCustAndPropCmd(int readerHandle, uint8_t busAddress, uint8_t manufacturer,
                                            const uint8_t* request, int requestLength, uint8_t* answer,
                                            int answerSize, int* answerLength, int flags) {
    ZVRLX_CHECK_RUN(request, requestLength);
    // The manufacturer byte goes in front, so the caller's request starts at offset 1 of the body
    // and must not contain that byte itself.
    return WithAnswer(readerHandle, busAddress, 0xB1,
                      Body().u8(manufacturer).bytes(request, static_cast<size_t>(requestLength)), answer,
                      answerSize, answerLength, flags);
}
ZVHOST_API int ZVRLX_0xB2_ISOCmd(int readerHandle, uint8_t busAddress, const uint8_t* request,
                                 int requestLength, uint8_t* answer, int answerSize, int* answerLength,
                                 int flags) {
    ZVRLX_CHECK_RUN(request, requestLength);
    return WithAnswer(readerHandle, busAddress, 0xB2,
                      Body().bytes(request, static_cast<size_t>(requestLength)), answer, answerSize,
                      answerLength, flags);
}
ZVHOST_API int ZVRLX_0xB3_EPCCmd(int readerHandle, uint8_t busAddress, const uint8_t* request,
                                 int requestLength, uint8_t* answer, int answerSize, int* answerLength,
                                 int flags) {
    ZVRLX_CHECK_RUN(request, requestLength);
    return WithAnswer(readerHandle, busAddress, 0xB3,
                      Body().bytes(request, static_cast<size_t>(requestLength)), answer, answerSize,
                      answerLength, flags);
}
ZVHOST_API int ZVRLX_0xB4_EPC_UHF_Cmd(int readerHandle, uint8_t busAddress, uint8_t manufacturer,
                                      const uint8_t* request, int requestLength, uint8_t* answer,
                                      int answerSize, int* answerLength, int flags) {
    ZVRLX_CHECK_RUN(request, requestLength);
    return WithAnswer(readerHandle, busAddress, 0xB4,
                      Body().u8(manufacturer).bytes(request, static_cast<size_t>(requestLength)), answer,
                      answerSize, answerLength, flags);
}
ZVHOST_API int ZVRLX_0xB5_ISOCustAndPropCmd(int readerHandle, uint8_t busAddress, uint8_t manufacturer,
                                            const uint8_t* request, int requestLength, uint8_t* answer,
                                            int answerSize, int* answerLength, int flags) {
    ZVRLX_CHECK_RUN(request, requestLength);
    return WithAnswer(readerHandle, busAddress, 0xB5,
                      Body().u8(manufacturer).bytes(request, static_cast<size_t>(requestLength)), answer,
                      answerSize, answerLength, flags);
}
ZVHOST_API int ZVRLX_0xC1_DESFireCmd(int readerHandle, uint8_t busAddress, uint8_t subCommand, uint8_t mode,
                                     const uint8_t* bytes3, uint8_t b4, const uint8_t* request,
                                     int requestLength, uint8_t* answer, int answerSize, int* answerLength,
                                     int flags) {
    ZVRLX_CHECK_RUN(request, requestLength);
    // bytes3 has no length argument: exactly three bytes are read from it, and unlike the request
    // it may not be null.
    if (!bytes3) return zv::rlx::SetThreadResult(ZVRLX_ERR_NULL_POINTER);
    // The header takes 1 + 1 + 3 + 1 = 6 bytes, so the request starts at offset 6.
    // ZVRLX_0xC3_DESFireCmd has only the first two of these bytes and starts its request at offset
    // 2.
    return WithAnswer(readerHandle, busAddress, 0xC1,
                      Body()
                          .u8(subCommand)
                          .u8(mode)
                          .bytes(bytes3, 3)
                          .u8(b4)
                          .bytes(request, static_cast<size_t>(requestLength)),
                      answer, answerSize, answerLength, flags);
}
ZVHOST_API int ZVRLX_0xC2_MifarePlusCmd(int readerHandle, uint8_t busAddress, uint8_t subCommand,
                                        uint8_t mode, const uint8_t* request, int requestLength,
                                        uint8_t* answer, int answerSize, int* answerLength, int flags) {
    ZVRLX_CHECK_RUN(request, requestLength);
    return WithAnswer(readerHandle, busAddress, 0xC2,
                      Body().u8(subCommand).u8(mode).bytes(request, static_cast<size_t>(requestLength)),
                      answer, answerSize, answerLength, flags);
}
ZVHOST_API int ZVRLX_0xC3_DESFireCmd(int readerHandle, uint8_t busAddress, uint8_t subCommand, uint8_t mode,
                                     const uint8_t* request, int requestLength, uint8_t* answer,
                                     int answerSize, int* answerLength, int flags) {
    ZVRLX_CHECK_RUN(request, requestLength);
    return WithAnswer(readerHandle, busAddress, 0xC3,
                      Body().u8(subCommand).u8(mode).bytes(request, static_cast<size_t>(requestLength)),
                      answer, answerSize, answerLength, flags);
}

}  // extern "C"
