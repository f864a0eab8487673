#include "cli/rerun_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/input_file.h"
#include "platform/os/files.h"

namespace zv::cli {
namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

std::string TrimmedLine(const std::string& text, size_t start, size_t end) {
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

}  // namespace

ListOrigin OriginOfList(const std::string& text) {
    ListOrigin origin;
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t firstEnd = std::min(text.find('\n', start), text.size());
    if (TrimmedLine(text, start, firstEnd).rfind(kRerunListHead, 0) != 0) return origin;
    origin.rerunList = true;
    // The last line that holds anything.
    std::string last;
    for (size_t end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        if (std::string line = TrimmedLine(text, start, end); !line.empty()) last = std::move(line);
    }
    origin.ended = last.rfind(kRerunListEnd, 0) == 0;
    return origin;
}

namespace {

// The name a process writes the next text of `path` under, beside it: two runs never share one.
std::string BesideName(const std::string& path, long pid) {
    return FolderOf(path) + "/." + NameOf(path) + "." + std::to_string(pid) + ".tmp";
}

// The readers a list names (every line but blank ones and comments, as --readers takes them)
// that are not among `readers`, each once, in the list's order. Compared as written: a reader
// named otherwise in this run stays on the list, and is at worst run once more.
std::vector<std::string> ReadersNotIn(const std::string& text, const std::vector<std::string>& readers) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen(readers.begin(), readers.end());
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (size_t end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        std::string line = TrimmedLine(text, start, std::min(text.find('#', start), end));
        const size_t first = line.find_first_not_of(" \t");
        line = first == std::string::npos ? std::string() : line.substr(first);
        if (line.empty() || !seen.insert(line).second) continue;
        kept.push_back(std::move(line));
    }
    return kept;
}

// What a run that was killed while it wrote the list left beside it: the files of processes
// that are gone, of the user's own (a file of another user, or of a process that runs, stays).
void RemoveLeftovers(const std::string& path) {
    const std::string prefix = "." + NameOf(path) + ".";
    DIR* dir = ::opendir(FolderOf(path).c_str());
    if (dir == nullptr) return;
    std::vector<std::string> gone;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long pid = std::stol(digits);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            gone.push_back(BesideName(path, pid));
    }
    ::closedir(dir);
    for (const std::string& file : gone) zv::os::RemoveOwnFile(file);
}

}  // namespace

int ReplaceFileWhole(const std::string& path, const std::string& text) {
    const std::string folder = FolderOf(path);
    const std::string beside = BesideName(path, static_cast<long>(::getpid()));
    int fd = zv::os::OpenOwnFileForWriting(beside, zv::os::WriteMode::CreateNew);
    if (fd < 0 && errno == EEXIST && zv::os::RemoveOwnFile(beside) == 0)
        fd = zv::os::OpenOwnFileForWriting(beside, zv::os::WriteMode::CreateNew);
    if (fd < 0) return errno;
    int error = WriteAll(fd, text);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(beside.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        zv::os::RemoveOwnFile(beside);
        return error;
    }
    // The rename itself is on the disk once the folder is.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

int RerunList::Open(const std::string& path, const std::vector<std::string>& readers, std::string* error) {
    const auto refuse = [&](int e) {
        if (error != nullptr)
            *error = "the rerun list " + path + " cannot be written: " + zv::os::WriteRefusalText(e);
        return -1;
    };
    const int judged = zv::os::CheckOwnFile(path);
    if (judged != 0 && judged != ENOENT) return refuse(judged);
    std::vector<std::string> kept;
    if (judged == 0) {
        std::string text, why;
        // A list that cannot be read is not replaced: the readers on it would be lost.
        if (ReadInputFile("the rerun list", path, kMaxReaderListBytes, text, &why) != 0) {
            if (error != nullptr) *error = why + "; it may hold readers of another run: mend or remove it";
            return -1;
        }
        if (OriginOfList(text).rerunList) kept = ReadersNotIn(text, readers);
    }
    RemoveLeftovers(path);
    std::unique_lock<std::mutex> lock(mutex_);
    readers_ = readers;
    onList_.assign(readers.size(), true);
    kept_ = std::move(kept);
    const std::string text = Text();
    if (const int e = ReplaceFileWhole(path, text); e != 0) {
        readers_.clear();
        onList_.clear();
        return refuse(e);
    }
    path_ = path;
    return 0;
}

std::string RerunList::Text() const {
    std::string text = std::string(kRerunListHead) + "\n";
    for (size_t i = 0; i < readers_.size(); ++i) {
        if (onList_[i]) text += readers_[i] + "\n";
    }
    for (const std::string& reader : kept_) text += reader + "\n";
    if (!last_.empty()) text += last_ + "\n";
    return text;
}

void RerunList::Commit(std::unique_lock<std::mutex>& lock) {
    const uint64_t mine = ++changes_;
    // One write takes in every change made before it starts: readers that end together wait
    // for one write, not one each.
    while (changesOnDisk_ < mine) {
        if (writing_) {
            written_.wait(lock);
            continue;
        }
        writing_ = true;
        const uint64_t taken = changes_;
        const std::string text = Text();
        lock.unlock();
        const int error = ReplaceFileWhole(path_, text);
        lock.lock();
        writing_ = false;
        // A change that could not be written is given up: the next change writes the whole list
        // again, this one with it.
        changesOnDisk_ = taken;
        if (error != 0 && !told_) {
            told_ = true;
            const std::string text =
                "the rerun list " + path_ + " cannot be written: " + std::strerror(error);
            if (tell_) {
                tell_(text);
            } else {
                std::fprintf(stderr, "zv-update: %s\n", text.c_str());
            }
        }
        written_.notify_all();
    }
}

void RerunList::Ended(size_t job, const ReaderResult& result) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (path_.empty() || job >= onList_.size() || NeedsRerun(result) || !onList_[job]) return;
    onList_[job] = false;
    Commit(lock);
}

void RerunList::Close(int exitStatus) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (path_.empty()) return;
    last_ = std::string(kRerunListEnd) + " " + IsoUtc(std::chrono::system_clock::now()) +
            " with exit status " + std::to_string(exitStatus);
    Commit(lock);
}

}  // namespace zv::cli
