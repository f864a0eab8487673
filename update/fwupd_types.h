#pragma once
// Run modes, run flags, progress kinds and the caller's progress callback of the update
// module (ZVDM_FwUpdModule::Run).
#include <cstdint>

#include "files/firmware_data.h"

// Low byte of Run's mode argument.
enum RunMode : int {
    RUN_FILE = 1,           // update from a file, synchronously, without reports
    RUN_FILE_CALLBACK = 2,  // update from a file with a progress callback
    RUN_RESERVED = 4,       // refused with -118
    RUN_WIZARD = 8,         // the interactive wizard
};

// Flag bits of Run's mode argument (kept in runFlags as mode AND 0xFF00). Plain ints, so
// that a mode and its flags combine with "|".
using RunFlags = int;
constexpr RunFlags RUN_FLAG_NO_LOG = 0x100;  // no update log and no log switching, for the module's life
constexpr RunFlags RUN_FLAG_THREAD = 0x200;  // RUN_FILE_CALLBACK: run the driver on a worker thread
constexpr RunFlags RUN_FLAG_NO_BAUD_SEARCH = 0x400;  // serial: do not search the baud rate first
constexpr RunFlags RUN_FLAG_KEEP_LOGS = 0x1000;      // keep the library logs after a successful run
constexpr RunFlags RUN_FLAG_EXTENDED_WIZARD =
    0xFF0000;  // any of these bits: the extended wizard (frame only)

// Kind of a progress report (ZVDM_FwUpdModule::ReportProgress).
enum ProgressKind : int {
    PROGRESS_TEXT = 0,   // a line for the user; without text: one more packet was sent
    PROGRESS_RESET = 1,  // a procedure starts: counters and bar back to 0
    PROGRESS_TOTAL = 2,  // totalPackets is known
    PROGRESS_DONE = 3,   // the run finished
    PROGRESS_ERROR = 4,  // the run failed
    PROGRESS_BUSY = 5,   // the reader is busy flashing (a "+" mark)
};

// Type argument of a ProgressCallback call.
enum ProgressCallbackType : int {
    CALLBACK_TEXT = 0,    // (userData, 0 or an error code, 0, 0, 0, text)
    CALLBACK_PACKET = 1,  // (userData, 0, 1, currentPacket, totalPackets, null)
    CALLBACK_TOTAL = 2,   // (userData, 0, 2, 0, totalPackets, null)
    CALLBACK_DONE = 3,    // (userData, 0, 3, 0, 0, null)
    CALLBACK_ERROR = 4,   // (userData, last error, 4, 0, 0, text of the last error)
};

// The caller's callback of RUN_FILE_CALLBACK. The text is valid during the call only. The
// result is ignored. Calls come from the thread that runs the update (the worker thread with
// RUN_FLAG_THREAD).
using ProgressCallback = int (*)(void* userData, int code, int type, int n, int total, const char* text);

// Window-message numbers of the progress channel, for the wizard.
constexpr int WM_FWUPD_THREAD_REPORT = 1061;  // sent: a progress datum
constexpr int WM_FWUPD_UPDATE_DONE = 1093;    // posted: the end of a run

// Time the worker waits for the page to acknowledge one progress datum.
constexpr uint32_t kProgressAcknowledgeTimeoutMs = 3000;
