#include "platform/system/ChildWatch.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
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

// The child writes its group between fork and exec, where only lock-free atomics are safe.
static_assert(std::atomic<pid_t>::is_always_lock_free);

TChildWatch::TChildWatch(const QStringList& Paths) {
    for (const QString& p : Paths)
        if (!p.isEmpty()) m_paths.append(QFile::encodeName(p));
    // Shared with the child after its fork: it writes its group there before it runs its program.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<pid_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) m_group = new (shared) std::atomic<pid_t>(0);
    pid_t watcher = 0;
    m_socket = StartWatcher(watcher);
    m_watcher = watcher;
    if (m_socket < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) return;
    m_watching = std::thread([this] { Watch(); });
}

int TChildWatch::StartWatcher(pid_t& Watcher) const {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    // The watcher's end lands on its descriptor 3; kept away from 3 here, where a dup2 onto
    // itself would keep its close-on-exec flag.
    const int theirs = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    if (theirs < 0) {
        ::close(ends[0]);
        return -1;
    }
    QList<QByteArray> arguments{"/bin/sh", "-c", KWatcher, "kvo-watch"};
    arguments.append(m_paths);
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
        return -1;
    }
    Watcher = pid;
    return ends[0];
}

void TChildWatch::Watch() {
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN | POLLRDHUP, 0}, {m_wake[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || fds[1].revents) return;
        if (!fds[0].revents) continue;
        // The watcher never writes: its end readable means it closed, the watcher gone.
        char byte;
        const ssize_t got = ::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        const pid_t gone = m_watcher;
        while (::waitpid(gone, nullptr, 0) < 0 && errno == EINTR) {
        }
        const pid_t group = m_group ? m_group->load() : 0;
        pid_t watcher = 0;
        const int socket = StartWatcher(watcher);
        bool told = socket >= 0;
        if (told && group > 0) {
            char line[32];
            const int size = std::snprintf(line, sizeof line, "%ld\n", long(group));
            told = sendAll(socket, line, size_t(size));
        }
        if (!told) {
            // Nobody would end the child with this program: it ends now.
            if (socket >= 0) ::close(socket);
            if (group > 0) ::kill(-group, SIGKILL);
            return;
        }
        // In place: a child not yet started tells the new watcher through the same descriptor.
        ::dup3(socket, m_socket, O_CLOEXEC);
        ::close(socket);
        m_watcher = watcher;
    }
}

TChildWatch::~TChildWatch() {
    if (m_watching.joinable()) {
        const char stop = 1;
        while (::write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_watching.join();
    }
    for (const int fd : m_wake)
        if (fd >= 0) ::close(fd);
    if (m_socket >= 0) {
        sendAll(m_socket, "done\n", 5);
        ::close(m_socket);
        // It leaves at once; reaped here, so no finished watcher waits as a zombie.
        while (::waitpid(m_watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_group) ::munmap(m_group, sizeof(std::atomic<pid_t>));
}

void TChildWatch::EnterChild() const noexcept {
    ::setsid();
    if (m_group) m_group->store(::getpid());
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
