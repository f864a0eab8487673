#include "wizard/ui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// One answer, given once, waited for by one thread.
class Answer {
  public:
    void Set(int value) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (set_) return;
            set_ = true;
            value_ = value;
        }
        cv_.notify_all();
        if (onSet_) onSet_();
    }
    int Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return set_; });
        return value_;
    }
    bool IsSet() {
        std::lock_guard<std::mutex> lock(mutex_);
        return set_;
    }
    std::function<void()> onSet_;  // set before anything can answer

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
    int value_ = 0;
};

// Gives the fallback answer when the last holder of the callback lets it go unanswered.
// Built in place only: a copy would answer when the original goes.
struct AnswerGuard {
    AnswerGuard(std::shared_ptr<Answer> a, int f) : answer(std::move(a)), fallback(f) {}
    AnswerGuard(const AnswerGuard&) = delete;
    AnswerGuard& operator=(const AnswerGuard&) = delete;
    ~AnswerGuard() { answer->Set(fallback); }
    std::shared_ptr<Answer> answer;
    int fallback;
};

}  // namespace

bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool RunOnUiThread(QObject* context, const std::function<void()>& fn) {
    if (context == nullptr) return false;
    if (QThread::currentThread() == context->thread()) {
        fn();
        return true;
    }
    bool ran = false;
    // A call event dropped with its receiver releases the caller, so this cannot hang.
    QMetaObject::invokeMethod(
        context,
        [&] {
            fn();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    return ran;
}

int AwaitOnUiThread(QObject* context, std::function<void(std::function<void(int)> done)> start,
                    int answerWhenGone) {
    if (context == nullptr) return answerWhenGone;
    auto answer = std::make_shared<Answer>();
    auto guard = std::make_shared<AnswerGuard>(answer, answerWhenGone);
    auto done = [guard](int value) { guard->answer->Set(value); };

    if (QThread::currentThread() == context->thread()) {
        QEventLoop loop;
        answer->onSet_ = [&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); };
        guard.reset();
        // Only what start keeps holds the callback now: if that goes away unanswered, the
        // guard answers and ends the loop.
        start(std::move(done));
        if (!answer->IsSet()) loop.exec();
        return answer->Wait();
    }
    guard.reset();
    QMetaObject::invokeMethod(
        context, [start = std::move(start), done = std::move(done)]() mutable { start(std::move(done)); },
        Qt::QueuedConnection);
    return answer->Wait();
}

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask() {
    if (thread_ != nullptr) {
        thread_->wait();
        delete thread_;
    }
}

bool BackgroundTask::Start(std::function<void()> job) {
    if (thread_ != nullptr) return false;
    thread_ = QThread::create(std::move(job));
    connect(thread_, &QThread::finished, this, [this] {
        QThread* done = thread_;
        thread_ = nullptr;
        done->wait();
        delete done;
        emit finished();
    });
    thread_->start();
    return true;
}
