#pragma once

// What a disk would hold if the machine died now: a layer under SQLite (the default file system
// of every connection opened while it lives) that copies each database and log file into an
// image folder whenever the file is synced, and only then. Writes that were never synced are
// not in the image, as they would not be on the disk after a power loss; crash() freezes the
// image at that moment, and a server started on the image folder sees what survived.

#include <sqlite3.h>

#include <QString>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace kvo::test {

class MachineCrash {
public:
    explicit MachineCrash(const QString& imageDir) : m_imageDir(imageDir.toStdString()) {
        m_base = sqlite3_vfs_find(nullptr);
        if (!m_base) throw std::runtime_error("no default SQLite file system");
        m_vfs = *m_base;
        m_vfs.szOsFile = int(sizeof(File)) + m_base->szOsFile;
        m_vfs.zName = "kvo-machine-crash";
        m_vfs.pAppData = this;
        m_vfs.pNext = nullptr;
        m_vfs.xOpen = &open;
        if (sqlite3_vfs_register(&m_vfs, 1) != SQLITE_OK) throw std::runtime_error("cannot register");
    }
    // Every connection opened through it must be closed first.
    ~MachineCrash() { sqlite3_vfs_unregister(&m_vfs); }
    MachineCrash(const MachineCrash&) = delete;
    MachineCrash& operator=(const MachineCrash&) = delete;

    // The machine dies: later syncs no longer reach the image.
    void crash() {
        const std::lock_guard lock(m_mutex);
        m_crashed = true;
    }
    // Syncs of files whose name ends with the suffix ("-wal"), so far.
    int syncs(const std::string& suffix) const {
        const std::lock_guard lock(m_mutex);
        int n = 0;
        for (const auto& [path, count] : m_syncs)
            if (path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                n += count;
        return n;
    }

private:
    struct File {
        sqlite3_file base; // pMethods: ours
        MachineCrash* owner;
        std::string path; // empty: a temporary file, not followed
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return self(f)->real(); }

    std::filesystem::path imageOf(const std::string& path) const {
        return std::filesystem::path(m_imageDir) / std::filesystem::path(path).filename();
    }
    // The file as it is now goes into the image (at its first open: what the disk held then).
    void copy(const std::string& path) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            std::filesystem::copy_file(path, imageOf(path), std::filesystem::copy_options::overwrite_existing,
                                       ec);
        else
            std::filesystem::remove(imageOf(path), ec);
    }
    void opened(const std::string& path) {
        const std::lock_guard lock(m_mutex);
        if (m_crashed || !m_seen.insert(path).second) return;
        copy(path);
    }
    void synced(const std::string& path) {
        const std::lock_guard lock(m_mutex);
        ++m_syncs[path];
        if (!m_crashed) copy(path);
    }

    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* me = static_cast<MachineCrash*>(vfs->pAppData);
        File* f = self(file);
        new (f) File{};
        f->owner = me;
        const int rc = me->m_base->xOpen(me->m_base, name, f->real(), flags, outFlags);
        if (rc != SQLITE_OK) {
            f->~File();
            file->pMethods = nullptr;
            return rc;
        }
        if (name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL))) f->path = name;
        file->pMethods = &methods;
        if (!f->path.empty()) me->opened(f->path);
        return SQLITE_OK;
    }

    static int close(sqlite3_file* f) {
        const int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
        self(f)->~File();
        return rc;
    }
    static int sync(sqlite3_file* f, int flags) {
        const int rc = real(f)->pMethods->xSync(real(f), flags);
        if (rc == SQLITE_OK && !self(f)->path.empty()) self(f)->owner->synced(self(f)->path);
        return rc;
    }
    static int read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xRead(real(f), p, n, at);
    }
    static int write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xWrite(real(f), p, n, at);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size) {
        return real(f)->pMethods->xTruncate(real(f), size);
    }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size) {
        return real(f)->pMethods->xFileSize(real(f), size);
    }
    static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReserved(sqlite3_file* f, int* out) {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    }
    static int fileControl(sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file* f) {
        return real(f)->pMethods->xDeviceCharacteristics(real(f));
    }
    static int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
    }
    static int shmLock(sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }
    static void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file* f, int deleteFlag) {
        return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
    }
    static int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return real(f)->pMethods->xFetch(real(f), at, n, out);
    }
    static int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
        return real(f)->pMethods->xUnfetch(real(f), at, p);
    }

    static inline const sqlite3_io_methods methods = {
        3,
        &close,
        &read,
        &write,
        &truncate,
        &sync,
        &fileSize,
        &lock,
        &unlock,
        &checkReserved,
        &fileControl,
        &sectorSize,
        &deviceCharacteristics,
        &shmMap,
        &shmLock,
        &shmBarrier,
        &shmUnmap,
        &fetch,
        &unfetch,
    };

    std::string m_imageDir;
    sqlite3_vfs* m_base = nullptr;
    sqlite3_vfs m_vfs{};
    mutable std::mutex m_mutex;
    bool m_crashed = false;
    std::set<std::string> m_seen;
    std::map<std::string, int> m_syncs;
};

} // namespace kvo::test
