#pragma once

// Helpers of the data-set tests: rows as plain values, and a comparison that names the first
// difference.

#include "platform/data/ClientDataSet.h"
#include "tests/support/Printers.h"

#include <QFile>
#include <QString>
#include <QVariant>

#include <ostream>
#include <vector>

namespace kvo::test {

using Rows = std::vector<std::vector<QVariant>>;

// Every visible row from the first, each field's value (nested fields: their rows' text).
Rows rowsOf(TClientDataSet* ds);
// Field names and types.
QString structureOf(TClientDataSet* ds);
// Empty when equal; otherwise where they differ. Doubles compare to 15 significant digits.
QString compareRows(const Rows& a, const Rows& b);
QByteArray readFile(const QString& path);
// A value as text for messages.
QString show(const QVariant& v);

} // namespace kvo::test
