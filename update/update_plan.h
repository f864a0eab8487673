#pragma once
// What a firmware file will do to a reader, told before anything is sent: one entry per
// update of the file's update sequence, with the line the user reads ("Firmware Update of ACC
// from version 1.8.3 to version 1.9.0"), the controller's short label, and the running and
// the new version as plain texts. The wizard's Summary page shows the lines; the command line
// prints them for --check, judges from them whether a reader is up to date, and lists them in
// its results.
//
// The running version ("from") is what the reader's information record tells; it is empty
// where the record does not tell it (a type-84 bootloader, the accessories, a bank of a
// multi-bank controller, the barcode engine), and such an update is never judged done.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/firmware_data.h"

struct ReaderInfo;

// One update of a file against one reader.
struct PlannedUpdate {
    ControllerType type = 0;
    std::string kind;   // "ACC", "RFC", "BL", ... (ControllerDisplayName)
    std::string label;  // the Process Update page's label ("RFC/FPGA", "LEDC"); empty: none
    std::string from;   // running version as the reader tells it ("1.8.3", "2.1"); empty: not told
    std::string to;     // the record's version text
    std::string text;   // the line(s) of the summary, or its error line
    bool possible = true;
    // Its version not told, judged up to date by this host's history of installs
    // (JudgeByHistory).
    bool byHistory = false;
};

// What the walk over a file's update sequence found.
struct UpdatePlan {
    std::string text;                     // the lines, appended in file order
    std::array<std::string, 6> labels{};  // index 1-5: label of update n
    int plannedUpdates = 0;
    bool possible = true;                // false: a line said an update is not possible
    std::vector<PlannedUpdate> updates;  // one per planned update, in order
};

// Walks the update sequence of data against the reader's information record. labels starts
// as the caller's, so an update without a label keeps its earlier text. The n-th appearance
// of a type in the sequence takes the n-th record of that type; several records of a type
// that may not have several stop the walk with "Error: Update Firmware for multiple banks not
// possible!\n".
UpdatePlan PlanUpdates(const FirmwareUpdateData& data, const ReaderInfo& info,
                       const std::array<std::string, 6>& labels = {});

// The running version of a controller as the reader's information tells it ("1.8.3"; a
// bootloader's and a keyboard controller's two numbers, "1.3"); "" where the reader tells none
// (its mode is not valid, or the controller has no version there).
std::string RunningVersion(const ReaderInfo& info, ControllerType type);

// Appends a printf-formatted piece of a summary (at most 511 bytes of it) to text.
__attribute__((format(printf, 2, 3))) void AppendSummaryText(std::string& text, const char* format, ...);

// Whether the running version of an update is the one the file carries: both read as numbers
// ("%u.%u.%u"), compared over the fields the running version has; a further field of the
// file's version must be 0 ("2.1" runs "2.1.0", not "2.1.1"). False when the reader does not
// tell the running version, or either text is no version.
bool RunsVersion(const PlannedUpdate& update);
// The same for a running version and the file's as texts.
bool RunsVersion(const std::string& running, const std::string& file);
// Whether the file's version is older than the running one: compared as numbers field by field,
// a field one of them does not have counting as 0 ("2.0.9" is older than "2.1", "2.1.0" is not).
// False where either is not told or is no version.
bool OlderVersion(const std::string& file, const std::string& running);

// Peripheral device types of the accessories on the reader's bus (reader information 0x61).
constexpr uint8_t kDeviceGatePeopleCounter = 1;
constexpr uint8_t kDeviceGateLed = 3;
constexpr uint8_t kDeviceUhfPeopleCounter = 4;
// How many devices of `deviceType` the reader's peripheral list names.
int CountDevices(const ReaderInfo& info, uint8_t deviceType);

// Whether the reader already runs every version the plan installs: at least one update, every
// one possible and running its version (or judged so by the history).
bool PlanIsDone(const UpdatePlan& plan);
