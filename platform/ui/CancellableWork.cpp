#include "platform/ui/CancellableWork.h"

#include "platform/base/Errors.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::function<void(QProgressDialog&)>& observer() {
    static std::function<void(QProgressDialog&)> s;
    return s;
}

// Shown after this long: a quick read shows no window at all.
constexpr int KShowAfterMs = 400;

} // namespace

void SetCancellableWorkObserver(std::function<void(QProgressDialog&)> Observer) {
    observer() = std::move(Observer);
}

void RunCancellable(const QString& Text,
                    const std::function<void(const std::atomic<bool>& Cancelled)>& Work) {
    struct TState {
        std::atomic<bool> Cancelled{false};
        std::atomic<bool> Done{false};
        std::exception_ptr Error;
    };
    auto state = std::make_shared<TState>();
    QEventLoop loop;
    // A QThread, so what the work uses of Qt (processes, temporary folders) has a Qt thread.
    std::unique_ptr<QThread> worker(QThread::create([state, &Work, &loop] {
        try {
            Work(state->Cancelled);
        } catch (...) {
            state->Error = std::current_exception();
        }
        state->Done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    }));
    worker->start();

    QProgressDialog progress(Text, u"取消"_s, 0, 0, QApplication::activeWindow());
    progress.setWindowTitle(u"请稍候"_s);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.reset(); // no window until the timer below shows it
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [state] { state->Cancelled = true; });
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &progress, [&progress] {
        progress.show();
        if (observer()) observer()(progress);
    });
    showLater.start(KShowAfterMs);
    // The wait cursor of a caller's hourglass would sit on the cancel button too.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    if (!state->Done) loop.exec(QEventLoop::AllEvents);
    QApplication::restoreOverrideCursor();
    worker->wait();
    showLater.stop();
    progress.hide();
    if (state->Cancelled && !state->Error) throw EAbort();
    if (state->Error) {
        // A work that gave up because it was cancelled ends quietly whatever it raised.
        if (state->Cancelled) throw EAbort();
        std::rethrow_exception(state->Error);
    }
}
