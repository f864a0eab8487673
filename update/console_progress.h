#pragma once
// ConsoleProgressCallback: a ProgressCallback that writes a run's progress to a console.
//
// userData is a ConsoleProgress. It acts only while the owner's mode is RUN_FILE_CALLBACK
// (the application runs the wizard, so there it stays silent). Texts are written as they come;
// packet counters ("%d of %d") overwrite themselves on the current line.
#include <cstdio>
#include <string>

struct ConsoleProgress {
    int mode = 0;             // acts only while 2
    std::FILE* out = stdout;  // the console
    std::string buffer;       // the text of the last call
    bool newLine = true;      // a text ended: the next counter remembers its column
    size_t column = 0;        // where the counter starts on the current line
    std::string currentLine;  // what the current line shows so far
};

int ConsoleProgressCallback(void* userData, int code, int type, int n, int total, const char* text);
