#pragma once

// The one form of a serial or IMEI number (a "unique code") that every side compares: what a
// user types, scans, pastes or imports is matched against stock in this form, and the stand-in
// server stores it so.

#include <QString>
#include <QStringView>

namespace kvo {

// Longest code kept; a longer one keeps its rightmost characters (the scanner's prefix goes).
inline constexpr qsizetype MaxUniqueCodeLength = 30;

// Blanks, carriage returns and line feeds removed, upper case, trimmed of other control
// characters at both ends, the rightmost 30 characters.
QString NormalizedCode(QStringView code);

// True for a normalised code that may go into a filter text or a stock record: not empty and
// without control characters.
bool IsValidCode(QStringView normalized);

} // namespace kvo
