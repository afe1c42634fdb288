#pragma once

// The version of stored data as a client read it: a digest of rows of texts, the same whatever
// order the rows came in. A write that replaces a whole row or set outside a change set carries
// the version of what its user read; the server takes the version of what is stored now the same
// way and refuses the write when they differ, so nobody saves over a change he never saw.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class TClientDataSet;
class TField;

namespace kvo {

// The text of a value in a version: null "", a Boolean "1" or "0", money its ten-thousandths, a
// moment its wall-clock time to the millisecond, everything else its text.
QString VersionText(const QVariant& value);
QString VersionText(const TField& field);
// The version of rows of texts (any order); no rows is a version too (nothing stored).
QString RowsVersion(std::vector<QStringList> rows);
// One row's version; a missing row (nothing read) is RowsVersion({}).
QString RowVersion(const QStringList& values);
// The version of the data set's rows over the fields, in their present values, the cursor kept.
QString DataSetVersion(TClientDataSet& data, const QStringList& fields);
// The version of the current row's fields.
QString CurrentRowVersion(const TClientDataSet& data, const QStringList& fields);
// The version of the current row as read, before the changes its change log holds: a row
// inserted since is no row.
QString ReadRowVersion(const TClientDataSet& data, const QStringList& fields);

} // namespace kvo
