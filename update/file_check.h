#pragma once
// The check of a loaded firmware file against the connected reader, before any byte of it goes
// to the reader (ZVDM_FwUpdModule::CheckFileAgainstReader hands it over). It knows the reader only
// through a session: the module's copy of the reader information and the file's records through
// the session's run, the reader object's type, model name and port through what the session tells
// of it, and the one request it makes (a type-60 reader's configuration block 48) on the session's
// road.
#include <cstdint>
#include <optional>
#include <string>

#include "files/firmware_data.h"
#include "library/reader/reader_info.h"
#include "update/procedures/port_kind.h"

class TransferSession;

// What the check reads of the loaded file and of the call, besides what the session holds.
struct FileCheckInput {
    FirmwareFileCriteria& criteria;  // for T 44 and 94 the check drops reader-function bit 0x2000, for good
    int documentVersion = 0;         // of the loaded file (0: none read)
    bool withoutWrites = false;      // nothing that changes the reader: the type-60 block is not written back
    // Nothing is sent to the reader at all (the file list judging a file the site does not
    // trust, which is asked nothing of the reader): a type-60 reader's kind, where no check
    // before told it, is not asked, and the file fits when it fits either kind.
    bool askNothing = false;
    bool inARun = false;  // part of a file run or an update worker's run, whose cancel it obeys
    // The reader runs every version of the file and nothing will be installed: what its port
    // could carry does not refuse it (the bootloader's port of types 84 and 100, WLAN over WLAN).
    bool portWaived = false;
    // A type-60 reader's kind as block 48 told a check before this run (true: serial): taken
    // rather than asked again.
    std::optional<bool> type60Serial;
    // Where the check leaves what block 48 told, read and written back (true: serial), for the
    // run that follows; null: nobody keeps it.
    std::optional<bool>* type60Told = nullptr;
};

// What a refusal is about, for a view that tells files apart by it: the file is for another
// reader type; for other ports (those the reader has, or the one it is connected by); or the
// reader does not meet another of the file's requirements (versions, revision, devices, or the
// information to judge them).
enum class FileMisfit : uint8_t { None, ReaderType, Port, Requirement };

// Code 0 lets the file pass; else the code of the first check that fails and the text to report.
struct FileVerdict {
    int code = 0;
    std::string text;
    FileMisfit misfit = FileMisfit::None;
};

FileVerdict JudgeFileAgainstReader(TransferSession& session, const FileCheckInput& input);

// Whether a file for readers of `readerType`, with or without a bootloader image, may be installed
// over a port of `port`'s kind: a reader of type 84 or 100 takes its bootloader over TCP/IP only,
// and a file without one over a serial port or USB only; every other file takes every port as
// far as this rule goes (the check's other rules still apply). zv-update chooses among several
// files by it.
bool PortTakesFile(unsigned readerType, bool fileHasBootloader, PortKind port);

// Whether the ACC firmware may go from the reader's version to the record's: both must lie on the
// same side of major version 3 (a target of exactly 3.0.0 counts below). False when the record's
// version is not three numbers.
bool AccVersionStepAllowed(const FirmwareControllerRecord& accRecord, const ReaderInfo& info);
