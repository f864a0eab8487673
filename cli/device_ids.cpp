/*
 * Keeps one table, indexed by job and guarded by one mutex, of what each reader's run has reported
 * so far. Started, Told and Ended write to it as the runs progress; Judge scans the other readers'
 * entries and either decides at once or sleeps until Told or Ended wakes it.
 */
#include "cli/device_ids.h"

#include <chrono>

namespace zv::cli {

DeviceIdsOfRun::DeviceIdsOfRun(std::vector<std::string> readers) {
    for (std::string& address : readers) readers_.push_back(Reader{std::move(address)});
}

// Wakes nobody: Judge returns rather than waits while an untold reader has not started, so a start
// cannot release a waiter.
void DeviceIdsOfRun::Started(size_t job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job < readers_.size()) readers_[job].state = State::Started;
}

void DeviceIdsOfRun::Told(size_t job, uint32_t deviceId) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (job >= readers_.size()) return;
        readers_[job].told = true;
        readers_[job].deviceId = deviceId;
    }
    changed_.notify_all();
}

void DeviceIdsOfRun::Ended(size_t job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (job >= readers_.size()) return;
        readers_[job].state = State::Ended;
    }
    changed_.notify_all();
}

DeviceIdsOfRun::Verdict DeviceIdsOfRun::Judge(size_t job, uint32_t deviceId,
                                              const std::function<bool()>& stopped) {
    Verdict verdict;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        verdict.others.clear();
        bool notStarted = false, underWay = false;
        for (size_t i = 0; i < readers_.size(); ++i) {
            if (i == job) continue;
            const Reader& r = readers_[i];
            // What a reader told once stays its word, also while it runs again.
            if (r.told) {
                if (r.deviceId == deviceId) verdict.others.push_back(r.address);
            } else if (r.state == State::NotStarted) {
                notStarted = true;
            } else if (r.state == State::Started) {
                underWay = true;
            }
        }
        // A match decides before the flags are looked at: if job 1 told the same id and job 2 has
        // not started, the verdict is Shared, naming job 1.
        if (!verdict.others.empty()) {
            verdict.kind = Verdict::Kind::Shared;
            return verdict;
        }
        if (notStarted) return verdict;  // NotYet
        // Readers that ended without telling an id set neither flag, so they hold nobody up.
        if (!underWay) {
            verdict.kind = Verdict::Kind::Alone;
            return verdict;
        }
        // Called with the mutex held, so the callback must not call back into this object.
        if (stopped && stopped()) return verdict;
        // A reader under way tells its id (or ends) within its connection's and first query's
        // bounds; the stop is looked at meanwhile.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

}  // namespace zv::cli
