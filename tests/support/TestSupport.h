#pragma once

#include <QString>

#include <cstddef>
#include <functional>

namespace kvo::test {

// Folder of the real platform files shared beside the checkout; empty when it is absent,
// so a test that needs it can skip with a message.
QString sharedTestDataDir();

// Folder of this project's own test data (tests/<area>/data).
QString projectTestDataDir(const QString& area);

// The build folder (programs built beside the tests, e.g. app/kvo).
QString binaryDir();

// A fresh, empty temporary folder that lives until the test program ends.
QString makeTempDir();

// This process's resident memory in bytes.
size_t residentBytes();

// How far this process's resident memory (a server run in it included) rose while `work` ran,
// sampled every millisecond.
size_t peakGrowth(const std::function<void()>& work);

} // namespace kvo::test

// Skips the current test when the shared platform files are not beside the checkout.
#define KVO_REQUIRE_SHARED_TESTDATA(dirVar)                                                                  \
    const QString dirVar = ::kvo::test::sharedTestDataDir();                                                 \
    if (dirVar.isEmpty()) GTEST_SKIP() << "../shared/testdata is not beside the checkout"
