// Another program's look at a database a test's server is using, as a backup script or the
// sqlite3 shell takes it from outside the server's process:
//   kvo-outside-db <file> lock-holder   prints the id of a process whose lock on the file would
//                                       stop a writer, 0 when none holds one
//   kvo-outside-db <file> read <sql>    opens the file with SQLite (read and write, as the shell
//                                       does), prints the first column of each row, closes it
// Exits 1 with the reason on stderr when it cannot.

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int lockHolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, SQLite's lock bytes among it
    const int rc = ::fcntl(fd, F_GETLK, &lock);
    ::close(fd);
    if (rc != 0) {
        std::perror("F_GETLK");
        return 1;
    }
    std::printf("%ld\n", lock.l_type == F_UNLCK ? 0L : long(lock.l_pid));
    return 0;
}

int read(const char* path, const char* sql) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            std::printf("%s\n", text ? reinterpret_cast<const char*>(text) : "");
        }
    }
    const bool done = rc == SQLITE_DONE;
    if (!done) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[2], "lock-holder") == 0) return lockHolder(argv[1]);
    if (argc == 4 && std::strcmp(argv[2], "read") == 0) return read(argv[1], argv[3]);
    std::fprintf(stderr, "usage: kvo-outside-db <file> lock-holder | read <sql>\n");
    return 1;
}
