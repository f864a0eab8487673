#pragma once
// The firmware files of a run, and which one each reader takes. A site's readers of several types
// are updated in one call: each reader takes the file for its reader type, and where a file
// says which ports it takes (a type-84 file with its TCP/IP bootloader, or without), the one
// for the port it is reached by.
#include <memory>
#include <string>
#include <vector>

#include "update/procedures/port_kind.h"

class SharedFirmwareFile;

namespace zv::cli {

struct FirmwareChoice {
    std::string named;  // as the user named it, for the messages and the results
    std::string path;   // absolute, for the update module
    // The file as read once for every reader of the run; null: each reader's module reads it.
    std::shared_ptr<const SharedFirmwareFile> shared;
    unsigned readerType = 0;     // the reader type the file is for
    bool hasBootloader = false;  // the file carries a bootloader image
    // Refused by its signature before anything of it was parsed: its reader type is unknown,
    // and a reader that no other file is for takes it, to be told why it is refused.
    bool untrusted = false;
};

// Every pair of files that one reader could take both of (the same reader type, and a port that
// takes both), one message each: "a.xml and b.xml both fit a reader of type 84 over TCP/IP:
// give one of them".
std::vector<std::string> FilesThatFitOneReader(const std::vector<FirmwareChoice>& files);

constexpr int kNoFileFits = -1;
constexpr int kSeveralFilesFit = -2;

// The index of the file a reader of `readerType` reached over a port of kind `port` takes:
// with one file, that file (the check against the reader tells a reader it does not fit why);
// else the one for its type, and among several for its type the one whose ports take `port`;
// for a type no file is for, the first file refused by its signature (whose type nobody knows).
// kNoFileFits when no file is for its type; kSeveralFilesFit when the port does not decide
// (FilesThatFitOneReader names such files before any reader is reached).
int ChooseFile(const std::vector<FirmwareChoice>& files, unsigned readerType, PortKind port);

// "None of the firmware files is specified for the detected Reader (RM-86): a.xml is for readers
// of type 84, b.xml for type 100."
std::string NoFileFitsText(const std::vector<FirmwareChoice>& files, const std::string& readerName);

}  // namespace zv::cli
