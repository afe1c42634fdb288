/*
 * Turns values into fixed texts, joins them into rows and hashes the sorted rows, so the digest
 * depends on the contents and not on the order of reading. The data set functions gather one text
 * per field, from the present values through rowOf or, for a modified row, from the old ones. All
 * of them end in RowsVersion, so a single row and a set of one row give the same version.
 */
#include "platform/data/ReadVersion.h"

#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"

#include <QCryptographicHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kvo {

QString VersionText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    if (value.metaType() == QMetaType::fromType<bool>()) return value.toBool() ? u"1"_s : u"0"_s;
    if (value.metaType() == QMetaType::fromType<Currency>())
        return QString::number(value.value<Currency>().raw());
    // A moment as the wall clock shows it, whichever zone the reader tagged it with.
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss.zzz"_s);
    return value.toString();
}

QString VersionText(const TField& field) {
    // A null Boolean counts as false here, so null and false give the same version.
    if (field.DataType() == ftBoolean) return !field.IsNull() && field.AsBoolean() ? u"1"_s : u"0"_s;
    if (field.IsNull()) return QString();
    if (field.DataType() == ftCurrency) return QString::number(field.AsCurrency().raw());
    return field.AsString();
}

QString RowsVersion(std::vector<QStringList> rows) {
    // Units and records are kept apart by separators no stored text holds.
    QStringList joined;
    joined.reserve(qsizetype(rows.size()));
    for (const QStringList& row : rows)
        joined << row.join(QChar(0x1f));
    std::sort(joined.begin(), joined.end());
    // The count tells no rows from one row holding a single empty text: both join to nothing, but
    // one ends in 0 and the other in 1.
    const QByteArray all = joined.join(QChar(0x1e)).toUtf8() + '\x1d' + QByteArray::number(joined.size());
    return QString::fromLatin1(QCryptographicHash::hash(all, QCryptographicHash::Sha1).toHex());
}

QString RowVersion(const QStringList& values) {
    return RowsVersion({values});
}

namespace {
QStringList rowOf(const TClientDataSet& data, const QStringList& fields) {
    QStringList row;
    row.reserve(fields.size());
    for (const QString& f : fields)
        row << VersionText(*data.FieldByName(f));
    return row;
}
} // namespace

QString DataSetVersion(TClientDataSet& data, const QStringList& fields) {
    std::vector<QStringList> rows;
    if (data.Active()) {
        TQuietScope quiet(&data, qsKeepPosition);
        for (data.First(); !data.Eof(); data.Next())
            rows.push_back(rowOf(data, fields));
    }
    return RowsVersion(std::move(rows));
}

QString CurrentRowVersion(const TClientDataSet& data, const QStringList& fields) {
    return RowVersion(rowOf(data, fields));
}

QString ReadRowVersion(const TClientDataSet& data, const QStringList& fields) {
    switch (data.UpdateStatus()) {
    case usInserted:
        return RowsVersion({});
    case usModified: {
        QStringList row;
        for (const QString& f : fields) {
            const TField& field = *data.FieldByName(f);
            const QVariant old = field.OldValue();
            // A null old Boolean has to give 0, as the field overload does for a null; VersionText
            // on the variant would give an empty text and the versions would differ.
            row << (field.DataType() == ftBoolean ? (old.toBool() ? u"1"_s : u"0"_s) : VersionText(old));
        }
        return RowVersion(row);
    }
    default:
        return CurrentRowVersion(data, fields);
    }
}

} // namespace kvo
