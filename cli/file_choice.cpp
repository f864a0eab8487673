/*
 * Matches firmware files to readers by reader type first, then by whether the file can go over the
 * port. FilesThatFitOneReader compares the files with each other before any reader is considered,
 * while ChooseFile picks an index for one detected reader. NoFileFitsText words the result for a
 * reader whose type no file has.
 */
#include "cli/file_choice.h"

#include "update/file_check.h"

namespace zv::cli {
namespace {

constexpr PortKind kPorts[] = {PortKind::Tcp, PortKind::Serial, PortKind::Usb};

const char* OverPort(PortKind port) {
    switch (port) {
        case PortKind::Tcp:
            return "over TCP/IP";
        case PortKind::Serial:
            return "over a serial port";
        case PortKind::Usb:
            return "over USB";
        default:
            return "over its port";
    }
}

bool Takes(const FirmwareChoice& file, PortKind port) {
    return PortTakesFile(file.readerType, file.hasBootloader, port);
}

}  // namespace

// Works pair by pair, so three files that all fit the same reader give three messages. An empty
// result means no pair clashes.
std::vector<std::string> FilesThatFitOneReader(const std::vector<FirmwareChoice>& files) {
    std::vector<std::string> messages;
    for (size_t a = 0; a < files.size(); ++a) {
        for (size_t b = a + 1; b < files.size(); ++b) {
            if (files[a].untrusted || files[b].untrusted || files[a].readerType != files[b].readerType)
                continue;
            // The first port both files take ends the search, so a pair that clashes over TCP and
            // USB is reported once, for TCP.
            for (const PortKind port : kPorts) {
                if (!Takes(files[a], port) || !Takes(files[b], port)) continue;
                messages.push_back(files[a].named + " and " + files[b].named + " both fit a reader of type " +
                                   std::to_string(files[a].readerType) + " " + OverPort(port) +
                                   ": give one of them");
                break;
            }
        }
    }
    return messages;
}

int ChooseFile(const std::vector<FirmwareChoice>& files, unsigned readerType, PortKind port) {
    // An only file is returned whatever its type, port or signature state, so a mismatch has to be
    // caught after this call.
    if (files.size() == 1) return 0;
    std::vector<int> forType;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].untrusted && files[i].readerType == readerType) forType.push_back(static_cast<int>(i));
    }
    if (forType.empty()) {
        // It may be the file refused for its signature: the reader is told that refusal, never
        // that no file was given for it.
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i].untrusted) return static_cast<int>(i);
        }
        return kNoFileFits;
    }
    // The only file for the type is the reader's even where its port does not take it: the
    // check then tells which port it needs.
    if (forType.size() == 1) return forType.front();
    // kNoFileFits doubles as "none found yet". With files 0 and 2 for the type, and only file 2
    // taking the port, the result is 2; if both take it, kSeveralFilesFit.
    int chosen = kNoFileFits;
    for (const int i : forType) {
        if (!Takes(files[static_cast<size_t>(i)], port)) continue;
        if (chosen != kNoFileFits) return kSeveralFilesFit;
        chosen = i;
    }
    // When no file takes the port, the first one given for the type stands in, as with an only
    // candidate.
    return chosen != kNoFileFits ? chosen : forType.front();
}

std::string NoFileFitsText(const std::vector<FirmwareChoice>& files, const std::string& readerName) {
    std::string text =
        "None of the firmware files is specified for the detected Reader (" + readerName + "): ";
    for (size_t i = 0; i < files.size(); ++i) {
        // Only the first entry carries the full wording: "A is for readers of type 45, B for type
        // 84."
        text += i == 0 ? "" : ", ";
        text += files[i].named + (i == 0 ? " is for readers of type " : " for type ") +
                std::to_string(files[i].readerType);
    }
    return text + ".";
}

}  // namespace zv::cli
