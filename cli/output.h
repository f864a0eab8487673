#pragma once
// What zv-update tells while it runs, in one of three forms:
//   Terminal  a progress bar per reader at work (controller, packets, the current step's
//             text) below the steps' texts, and a table of all readers at the end;
//   Plain     the steps' texts and a few packet counts as lines, for a log or a pipe;
//   Json      one JSON object a line: progress events, one result per reader, a summary.
// Every call may come from any reader's thread; each is whole before the next one starts.
// With several readers the lines of Terminal and Plain begin with the reader's address.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/results.h"

namespace zv::cli {

class Output {
  public:
    enum class Form { Terminal, Plain, Json };
    // `readers`: the addresses of the run, by job index.
    static std::unique_ptr<Output> Make(Form form, std::FILE* out, std::vector<std::string> readers);
    virtual ~Output() = default;

    // A reader's run starts.
    virtual void Begin(size_t job) = 0;
    // A text of the update (or of zv-update about the reader): whole lines end in "\n"; a
    // piece without one (a busy mark "+") continues the reader's current line.
    virtual void Text(size_t job, const std::string& text) = 0;
    // Packets of the controller `kind` sent so far (0 of total: a new upload).
    virtual void Packets(size_t job, const std::string& kind, int sent, int total) = 0;
    // A note on a reader's stop after an interrupt (`event` "held": what is finished first;
    // "finishing": what it still finishes, on a second interrupt).
    virtual void Note(size_t job, const std::string& event, const std::string& text) = 0;
    // A note about the whole run (an interrupt).
    virtual void Message(const std::string& event, const std::string& text) = 0;
    // The reader's run ended.
    virtual void Result(size_t job, const ReaderResult& result) = 0;
    // The end: every reader's result, and the run's exit status.
    virtual void Summary(const std::vector<ReaderResult>& results, int exitStatus) = 0;
};

}  // namespace zv::cli
