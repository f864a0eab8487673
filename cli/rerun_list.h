#pragma once
// --rerun-list FILE: a journal of the readers not known to be whole, in the form of a list of
// readers (--readers), so the same command with --readers FILE runs exactly them again.
//
// Every reader of the run is on it before the first run starts, and each is taken off once it
// ends whole (NeedsRerun says no: updated, up to date, refused with nothing written, ...). Each
// change replaces the file whole: the new text is written beside it, flushed to the disk and
// put in its place with rename, so a kill, a crash or a power cut at any moment leaves the list
// as it was before or after a change, never a part of one, and every reader not known to be
// whole on it. The first line says what the file is; the last one, written when the run ends,
// says that it ended. A list without that last line was cut short (the run did not end), which
// zv-update tells when it reads the list back.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/results.h"

namespace zv::cli {

// The first line of a rerun list, and the start of its last one.
inline constexpr const char* kRerunListHead =
    "# rerun list of zv-update: the readers not known to be whole, for --readers";
inline constexpr const char* kRerunListEnd = "# the run ended";

// What a list of readers says of itself: a rerun list of zv-update (its first line), and
// whether the run that wrote it ended (its last line).
struct ListOrigin {
    bool rerunList = false;
    bool ended = false;
};
ListOrigin OriginOfList(const std::string& text);

class RerunList {
  public:
    RerunList() = default;
    RerunList(const RerunList&) = delete;
    RerunList& operator=(const RerunList&) = delete;

    // Starts the list at `path` with every reader of the run, `readers` by job index. The name
    // must hold nothing or a file the program may write (no symbolic link, no file of another
    // user or with a second name, nothing but a regular file); the list is created with mode
    // 0600. A rerun list there already keeps the readers on it that this run does not run (a
    // run over some readers of a host leaves the others to be run again), after this run's.
    // 0, or -1 with the reason in *error, and then nothing was written.
    int Open(const std::string& path, const std::vector<std::string>& readers, std::string* error);
    // The reader of job `job` has ended with `result`: taken off the list unless it is to be
    // run again (NeedsRerun). Returns once the change is on the disk. A write that fails is told
    // once on the error output; the run goes on.
    void Ended(size_t job, const ReaderResult& result);
    // The run has ended with `exitStatus`: the list gets its last line.
    void Close(int exitStatus);
    // Where a failed write is told (a line without "zv-update: "); the error output itself
    // until then.
    void TellFailuresTo(std::function<void(const std::string&)> tell) { tell_ = std::move(tell); }

  private:
    // The list as it stands now.
    std::string Text() const;
    // Writes the list as it stands now, or waits for a write under way that takes it in.
    void Commit(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable written_;
    std::string path_;
    std::vector<std::string> readers_;
    std::vector<bool> onList_;
    std::vector<std::string> kept_;  // readers of earlier runs that this one does not run
    std::string last_;               // the last line, once the run has ended
    uint64_t changes_ = 0;           // changes made so far
    uint64_t changesOnDisk_ = 0;     // changes the file holds (or that were given up)
    bool writing_ = false;
    bool told_ = false;  // a failed write was told
    std::function<void(const std::string&)> tell_;
};

// Writes `text` to `path` whole: into a new file of mode 0600 beside it, flushed to the disk,
// then put in its place with rename (and the folder flushed), so the name holds the old text or
// the new, never a part. 0, or the errno of the step that failed (the old file is left).
int ReplaceFileWhole(const std::string& path, const std::string& text);

}  // namespace zv::cli
