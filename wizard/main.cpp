// The firmware update wizard: start-up, the wizard's run, and its result as the exit code.
#include <QApplication>

#include "wizard/app.h"

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setApplicationName("ZorvFirmwareUpdateTool");
    CUlvoFirmwareUpdateToolApp app;
    // The wizard runs inside InitInstance; when it returns the program ends, whatever it says.
    app.InitInstance();
    return app.ExitInstance();
}
