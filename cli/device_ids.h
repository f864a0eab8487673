#pragma once
// The device ids the readers of one call tell, for the judgement by the history of installs: the
// history knows a reader by its device id, so two readers that tell the same one cannot be told
// apart by it, and neither is judged by it (a warning names them).
//
// A reader is judged by the history only once every other reader of the call has told its id or
// ended without one. A run waits for the readers under way to come that far (their connection
// and first query, which wait for nobody); where a reader has not started yet (more readers than
// --jobs, or one behind it on its serial line), the run sends nothing and is put back, to run
// again once every reader has started (ReaderResult::deferred).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zv::cli {

class DeviceIdsOfRun {
  public:
    // The readers of the call, by job (their addresses, for the warning).
    explicit DeviceIdsOfRun(std::vector<std::string> readers);

    // A reader's run began, told the reader's device id (0: none), or ended (however).
    void Started(size_t job);
    void Told(size_t job, uint32_t deviceId);
    void Ended(size_t job);

    struct Verdict {
        enum class Kind {
            Alone,   // no other reader of the call tells it: the history may judge
            Shared,  // another one tells it too (`others`): the history judges neither
            NotYet,  // a reader has not started yet (or the run was stopped while it waited)
        };
        Kind kind = Kind::NotYet;
        std::vector<std::string> others;
    };
    // Whether the history may judge `job`'s reader, which tells `deviceId`: waits while other
    // readers are under way and have not told theirs, looking at `stopped` now and then.
    Verdict Judge(size_t job, uint32_t deviceId, const std::function<bool()>& stopped);

  private:
    enum class State { NotStarted, Started, Ended };
    struct Reader {
        std::string address;
        State state = State::NotStarted;
        bool told = false;
        uint32_t deviceId = 0;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Reader> readers_;
};

}  // namespace zv::cli
