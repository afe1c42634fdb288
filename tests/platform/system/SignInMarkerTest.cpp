#include "platform/system/SignInMarker.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString FreshName() {
    return u"K"_s + QUuid::createUuid().toString(QUuid::Id128) + u"张三"_s;
}

// Holds the lock file the way a second client process does: its own open file with the lock.
class TOtherHolder {
public:
    explicit TOtherHolder(const QString& name) {
        m_fd =
            ::open(QFile::encodeName(TSignInMarker::LockFilePath(name)).constData(), O_RDWR | O_CREAT, 0600);
        Locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    // The process ends (also by a crash): the kernel drops its lock.
    void End() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    ~TOtherHolder() { End(); }
    bool Locked = false;

private:
    int m_fd = -1;
};

} // namespace

// Lock files go to a folder of the test's own, not the user's.
class SignInMarker : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(kvo::test::makeTempDir()));
    }
    void TearDown() override {
        TSignInMarker::ReleaseAll();
        if (m_saved.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_saved);
    }

private:
    QByteArray m_saved;
};

TEST_F(SignInMarker, OneHolderPerNameIgnoringCase) {
    const QString name = FreshName();
    EXPECT_FALSE(TSignInMarker::IsHeld(name));
    ASSERT_TRUE(TSignInMarker::TryAcquire(name));
    EXPECT_TRUE(TSignInMarker::TryAcquire(name.toLower())); // this process holds it already
    EXPECT_TRUE(TSignInMarker::IsHeld(name.toUpper()));

    TOtherHolder other(name.toUpper());
    EXPECT_FALSE(other.Locked);

    TSignInMarker::Release(name);
    EXPECT_FALSE(TSignInMarker::IsHeld(name));
    TOtherHolder later(name);
    EXPECT_TRUE(later.Locked);
}

TEST_F(SignInMarker, HeldByAnotherProcessRefusedUntilItEnds) {
    const QString name = FreshName();
    TOtherHolder other(name);
    ASSERT_TRUE(other.Locked);
    EXPECT_TRUE(TSignInMarker::IsHeld(name));
    EXPECT_FALSE(TSignInMarker::TryAcquire(name));

    other.End(); // the other client crashed: its file stays behind, unlocked
    EXPECT_TRUE(QFile::exists(TSignInMarker::LockFilePath(name)));
    EXPECT_FALSE(TSignInMarker::IsHeld(name));
    EXPECT_TRUE(TSignInMarker::TryAcquire(name));
    TSignInMarker::ReleaseAll();
    EXPECT_FALSE(TSignInMarker::IsHeld(name));
}

TEST_F(SignInMarker, NamesWithAnyCharacterGetTheirOwnFile) {
    const QString a = FreshName() + u"/../x"_s;
    const QString b = FreshName() + u"\n*"_s;
    EXPECT_NE(TSignInMarker::LockFilePath(a), TSignInMarker::LockFilePath(b));
    EXPECT_FALSE(TSignInMarker::LockFilePath(a).contains(u".."_s));
    ASSERT_TRUE(TSignInMarker::TryAcquire(a));
    EXPECT_FALSE(TSignInMarker::IsHeld(b));
    TSignInMarker::ReleaseAll();
}
