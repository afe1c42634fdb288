#pragma once

#include <QString>

#include <ostream>

// Readable failure messages for texts, one definition for every test program.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
