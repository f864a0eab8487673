// The firmware update wizard: start-up, the wizard's run, and its result as the exit code.
// The program takes its settings from the settings file, not from the command line; it only
// answers --help and --version, on the terminal and before Qt starts, so neither opens a
// window nor needs a display.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "update/fwupd_module.h"
#include "wizard/app.h"
#include "wizard/artwork.h"
#include "wizard/termination.h"

namespace {

constexpr const char* kProgramName = "ZorvFirmwareUpdateTool";

void PrintVersion() {
    std::printf("%s %s\n", kProgramName, UpdateToolVersion().c_str());
}

void PrintHelp() {
    std::printf(
        "Usage: %s [--help | --version]\n"
        "Opens the Zorv Firmware Update Wizard, which updates the firmware of RFID readers\n"
        "over a serial port, USB or TCP/IP.\n"
        "\n"
        "The wizard reads and writes its settings in %s in the folder it is started\n"
        "in, reads the reader master database from xml-database/ under that folder, and writes\n"
        "its update logs and traces there.\n"
        "\n"
        "  --help     show this text and exit\n"
        "  --version  show the program's name and version and exit\n",
        kProgramName, kSettingsFileName);
}

// -1 when the wizard is to start; otherwise the exit code, after the answer or the error.
int AnswerCommandLine(int argc, char** argv) {
    if (argc < 2) return -1;
    // Every argument is looked at before any is answered: a mistake anywhere is reported.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0) continue;
        if (arg[0] == '-')
            std::fprintf(stderr, "%s: unknown option '%s'\n", kProgramName, arg);
        else
            std::fprintf(stderr, "%s: unexpected argument '%s'\n", kProgramName, arg);
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgramName);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0)
        PrintHelp();
    else
        PrintVersion();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int answered = AnswerCommandLine(argc, argv); answered >= 0) return answered;

    QApplication qt(argc, argv);
    QApplication::setApplicationName(kProgramName);
    // Every window of the program, boxes included, shows its own icon; the desktop ties the
    // windows to the menu entry of that name.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(kProgramName);
    CUlvoFirmwareUpdateToolApp app;
    // The wizard runs inside InitInstance; when it returns the program ends, whatever it says.
    app.InitInstance();
    // Closed by a signal: the status a shell expects of a program that signal ended.
    if (const int signo = TerminationSignal(); signo != 0) return 128 + signo;
    return app.ExitInstance();
}
