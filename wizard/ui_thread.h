#pragma once
// Worker threads and the UI thread.
//
// Widgets live on the UI thread. Work that may block (opening a port, the baud-rate search,
// the reader-information query, a login) runs on a BackgroundTask; when it needs the UI it
// calls RunOnUiThread (a blocking queued call) or AwaitOnUiThread (opens something modal,
// such as a dialog, and waits for its answer while the UI thread goes on with its loop). The
// UI thread itself never waits for a worker: closing the wizard waits in a local event loop.
#include <QObject>
#include <QThread>
#include <functional>

// True on the thread that runs the application's event loop.
bool OnUiThread();

// Runs fn on the context's thread and returns once it has run; on that thread itself at
// once. False when fn did not run (the context went away first).
bool RunOnUiThread(QObject* context, const std::function<void()>& fn);

// Calls start on the context's thread with a callback done(answer), and returns the answer
// once done has been called. start may return before that (a dialog opened with open()).
// When the context, or everything that holds done, goes away before an answer,
// answerWhenGone is returned. On the UI thread itself the wait is a local event loop.
int AwaitOnUiThread(QObject* context, std::function<void(std::function<void(int)> done)> start,
                    int answerWhenGone);

// One job at a time on a thread of its own. finished() is emitted on the owner's thread after
// the job has returned and its thread is joined; IsRunning() stays true until then.
class BackgroundTask : public QObject {
    Q_OBJECT
  public:
    explicit BackgroundTask(QObject* parent = nullptr);
    // Waits for a job still running: owners stop their job before they go.
    ~BackgroundTask() override;

    // false while a job runs.
    bool Start(std::function<void()> job);
    bool IsRunning() const { return thread_ != nullptr; }

  signals:
    void finished();

  private:
    QThread* thread_ = nullptr;
};
