/*
 * Finds the folders tests read from and write to, and measures by sampling how much memory a piece
 * of work takes at its peak.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::test {

QString sharedTestDataDir() {
    QString dir = qEnvironmentVariable("KVO_SHARED_TESTDATA");
    if (dir.isEmpty()) dir = QStringLiteral(KVO_SHARED_DIR "/testdata");
    // An empty string tells the caller that the folder does not exist.
    return QDir(dir).exists() ? QDir(dir).absolutePath() : QString();
}

QString projectTestDataDir(const QString& area) {
    return QStringLiteral(KVO_SOURCE_DIR "/tests/") + area + u"/data"_s;
}

QString binaryDir() {
    return QStringLiteral(KVO_BINARY_DIR);
}

QString makeTempDir() {
    // Kept until the program ends, since QTemporaryDir deletes its folder when destroyed.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    // The second number is the resident size in pages, hence the page size below.
    statm >> pages >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
}

size_t peakGrowth(const std::function<void()>& work) {
    const size_t before = residentBytes();
    std::atomic<bool> done = false;
    // Starting from before keeps the difference from going below zero.
    std::atomic<size_t> peak = before;
    std::thread watch([&] {
        while (!done) {
            peak = std::max(peak.load(), residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done = true;
    watch.join();
    return peak - before;
}

} // namespace kvo::test
