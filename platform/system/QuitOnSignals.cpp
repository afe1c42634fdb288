/*
 * Carries a signal's number from the handler through g_pipe to the notifier's slot, which stores
 * it in g_signal for QuitSignal. The socket pair and its notifier are set up before the handlers,
 * so the handler finds an open descriptor.
 */
#include "platform/system/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1}; // [0] written by the handler, [1] read by the notifier
std::atomic<int> g_signal{0};

extern "C" void OnQuitSignal(int Signal) {
    // write may change errno, which the interrupted code could be about to check.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(Signal);
    // A full socket already holds a signal that will end the loop.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &number, 1);
    errno = saved;
}

} // namespace

void QuitOnSignals() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        // -1 marks "not installed", so a later call tries again.
        g_pipe[0] = g_pipe[1] = -1;
        qWarning("the signals that end the program cannot be handled");
        return;
    }
    auto* notifier = new QSocketNotifier(qintptr(g_pipe[1]), QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        unsigned char number = 0;
        // Empties the non-blocking socket; of several signals the last one read decides, and
        // SIGTERM (15) gives exit code 143.
        while (::read(g_pipe[1], &number, 1) == 1)
            g_signal = number;
        if (g_signal != 0) QCoreApplication::exit(128 + g_signal);
    });
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

int QuitSignal() {
    return g_signal;
}
