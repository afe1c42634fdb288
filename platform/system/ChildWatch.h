#pragma once

#include <QStringList>

#include <QByteArray>
#include <QList>

#include <atomic>
#include <thread>

#include <sys/types.h>

// A child process (with all it starts) that ends with this program however the program ends: a
// kill, a crash or an abort included. A small watcher, in a session of its own, holds one end of a
// socket whose other end only this process holds; when this process goes, the kernel closes it,
// and the watcher ends the child's process group and removes the paths that belong to it (its
// folder, the socket files it would have removed itself). A child ended the normal way releases
// its watcher, which then leaves without a word.
//
//   TChildWatch watch({folder});
//   process.setChildProcessModifier([&watch] { watch.EnterChild(); });
//   process.start();
//   ... // the child ends, or is stopped
//   // ~TChildWatch: the watcher leaves
//
// The child makes itself the leader of a session (and so of a process group) of its own and tells
// the watcher its number before it runs its program: there is no moment at which it runs unwatched.
// A watcher that ends before its time (killed) closes its end of the socket; this process notices
// and starts another for the same child, or, when it cannot, ends the child at once.
class TChildWatch {
public:
    explicit TChildWatch(const QStringList& Paths = {});
    ~TChildWatch();
    TChildWatch(const TChildWatch&) = delete;
    TChildWatch& operator=(const TChildWatch&) = delete;

    // In the child, between fork and exec (only async-signal-safe calls): a session of its own,
    // its process id to the watcher.
    void EnterChild() const noexcept;
    // Whether a watcher runs (false only when none could be started).
    bool Watching() const { return m_watcher > 0; }
    // The watcher's process id (tests).
    pid_t WatcherProcessId() const { return m_watcher; }

private:
    // A new watcher on a socket of its own: this process's end, or -1 when none could start.
    int StartWatcher(pid_t& Watcher) const;
    // Waits for the watcher's end of the socket to close while this object lives.
    void Watch();

    QList<QByteArray> m_paths;
    int m_socket = -1; // this process's end, closed on exec; replaced in place by a new watcher's
    std::atomic<pid_t> m_watcher = 0;
    std::atomic<pid_t>* m_group = nullptr; // the child's group, written by the child itself
    int m_wake[2] = {-1, -1};              // written by the destructor: stop watching
    std::thread m_watching;
};
