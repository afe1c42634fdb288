#include "platform/system/ChildWatch.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The watcher: the first line is the child's group (nothing, or "done", when no child started);
// a second line says the child ended the normal way; the end of the input without it says this
// process is gone: the group is ended and the paths removed. Paths are arguments, never script.
const char KWatcher[] = "read -r group <&3 || exit 0\n"
                        "case $group in ''|*[!0-9]*) exit 0 ;; esac\n"
                        "if read -r word <&3; then exit 0; fi\n"
                        "kill -s KILL -- \"-$group\" 2>/dev/null\n"
                        "sleep 0.2\n"
                        "kill -s KILL -- \"-$group\" 2>/dev/null\n"
                        "rm -rf -- \"$@\"\n";

bool sendAll(int Socket, const char* Data, size_t Size) {
    while (Size > 0) {
        const ssize_t n = ::send(Socket, Data, Size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Data += n;
        Size -= size_t(n);
    }
    return true;
}

} // namespace

TChildWatch::TChildWatch(const QStringList& Paths) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    // The watcher's end lands on its descriptor 3; kept away from 3 here, where a dup2 onto
    // itself would keep its close-on-exec flag.
    const int theirs = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    if (theirs < 0) {
        ::close(ends[0]);
        return;
    }
    QList<QByteArray> arguments{"/bin/sh", "-c", KWatcher, "kvo-watch"};
    for (const QString& p : Paths)
        if (!p.isEmpty()) arguments.append(QFile::encodeName(p));
    std::vector<char*> argv;
    for (QByteArray& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else of this process (sockets, files) is held by the watcher.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    // A session of its own: a signal to this program's group (Ctrl+C, a job kill) spares it.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    for (const int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(theirs);
    if (rc != 0) {
        ::close(ends[0]);
        return;
    }
    m_socket = ends[0];
    m_watcher = pid;
}

TChildWatch::~TChildWatch() {
    if (m_socket < 0) return;
    sendAll(m_socket, "done\n", 5);
    ::close(m_socket);
    // It leaves at once; reaped here, so no finished watcher waits as a zombie.
    while (::waitpid(m_watcher, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void TChildWatch::EnterChild() const noexcept {
    ::setsid();
    if (m_socket < 0) return;
    // The decimal process id and a line end, written by hand: nothing else is safe here.
    char text[32];
    char* end = text + sizeof text;
    char* at = end;
    *--at = '\n';
    unsigned long pid = static_cast<unsigned long>(::getpid());
    do {
        *--at = char('0' + pid % 10);
        pid /= 10;
    } while (pid > 0 && at > text);
    sendAll(m_socket, at, size_t(end - at));
}
