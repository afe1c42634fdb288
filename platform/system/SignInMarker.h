#pragma once

#include <QString>

// The mark that a user is signed in on this computer (company code + user name), so that the same
// user cannot sign in twice here. It is a lock file held with flock(): the kernel drops the lock
// when its process ends, so a crashed client leaves a stale file that the next sign-in takes over.
// Names are compared ignoring letter case.
class TSignInMarker {
public:
    // True when this process now holds the mark (also when it held it already); false when another
    // process holds it or the lock file cannot be opened.
    static bool TryAcquire(const QString& Name);

    // True when any process, this one included, holds the mark.
    static bool IsHeld(const QString& Name);

    // Gives up the mark this process holds under Name (nothing when it holds none).
    static void Release(const QString& Name);

    // Gives up every mark this process holds (at the program's end).
    static void ReleaseAll();

    // The lock file of Name, in the user's runtime folder (else the settings folder).
    static QString LockFilePath(const QString& Name);
};
