#pragma once
// --rerun-list FILE: the readers to run again, one address a line in the form of a list of
// readers (--readers), so the same command with --readers FILE runs exactly them. A reader is
// written the moment its result comes, straight to the file: a hang-up, an output that went
// away or a kill after it loses none of the lines written so far.
#include <mutex>
#include <string>

#include "cli/results.h"

namespace zv::cli {

class RerunList {
  public:
    RerunList() = default;
    RerunList(const RerunList&) = delete;
    RerunList& operator=(const RerunList&) = delete;
    ~RerunList();

    // Starts the list in `path`, emptied (or created with mode 0600) by the rule of the files
    // the program writes: no symbolic link, no file of another user or with a second name, no
    // FIFO. 0, or -1 with the reason in *error.
    int Open(const std::string& path, std::string* error);
    // Adds the reader of `result` when it is to be run again (NeedsRerun). A write that fails
    // is told once on the error output; the run goes on.
    void Add(const ReaderResult& result);

  private:
    std::mutex mutex_;
    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace zv::cli
