#include "update/console_progress.h"

#include "update/fwupd_types.h"

namespace {

// Writes text and keeps track of what the current line shows.
void Emit(ConsoleProgress& console, const std::string& text) {
    std::fputs(text.c_str(), console.out);
    const size_t lineStart = text.rfind('\n');
    if (lineStart == std::string::npos) {
        console.currentLine += text;
    } else {
        console.currentLine = text.substr(lineStart + 1);
    }
}

}  // namespace

int ConsoleProgressCallback(void* userData, int code, int type, int n, int total, const char* text) {
    auto* console = static_cast<ConsoleProgress*>(userData);
    if (console == nullptr || console->mode != RUN_FILE_CALLBACK || console->out == nullptr) return 0;
    const std::string message = text != nullptr ? text : "";
    if (code < 0) {
        console->buffer = "Update canceled with Error:\n" + message;
        console->newLine = true;
        Emit(*console, console->buffer);
    } else if (type == CALLBACK_TEXT) {
        console->buffer = message;
        console->newLine = true;
        Emit(*console, console->buffer);
    } else if (type == CALLBACK_PACKET && n > 0) {
        char counter[64];
        std::snprintf(counter, sizeof counter, n < total ? "%d of %d" : "%d of %d...", n, total);
        console->buffer = counter;
        if (console->newLine) {
            console->column = console->currentLine.size();
            console->newLine = false;
        } else {
            // Back to where the counter started, so it overwrites itself.
            const std::string head = console->currentLine.substr(0, console->column);
            std::fputc('\r', console->out);
            console->currentLine.clear();
            Emit(*console, head);
        }
        Emit(*console, console->buffer);
    }
    // Any other call (a new total, the end of the run) shows nothing: the buffer's old text
    // would only repeat the last line.
    std::fflush(console->out);
    return 0;
}
