#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::test {

QString sharedTestDataDir() {
    QString dir = qEnvironmentVariable("KVO_SHARED_TESTDATA");
    if (dir.isEmpty()) dir = QStringLiteral(KVO_SHARED_DIR "/testdata");
    return QDir(dir).exists() ? QDir(dir).absolutePath() : QString();
}

QString projectTestDataDir(const QString& area) {
    return QStringLiteral(KVO_SOURCE_DIR "/tests/") + area + u"/data"_s;
}

QString binaryDir() {
    return QStringLiteral(KVO_BINARY_DIR);
}

QString makeTempDir() {
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

} // namespace kvo::test
