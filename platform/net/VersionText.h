#pragma once

// Program versions are dotted numbers ("5.10.0.0"), compared field by field as numbers.

#include <QString>

// Negative, zero or positive as a is older than, equal to or newer than b. Missing fields count
// as 0 ("5.6" equals "5.6.0.0"); the empty version (a missing file) is older than any other;
// a field that is not a number is compared as text.
int CompareVersions(const QString& a, const QString& b);

inline bool IsNewerVersion(const QString& candidate, const QString& current) {
    return CompareVersions(candidate, current) > 0;
}
