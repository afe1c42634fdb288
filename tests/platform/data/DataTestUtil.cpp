/*
 * Turns a data set into plain values and text, so that a test can compare two sets and say where
 * they differ. Rows are copied out through the data set's own cursor, with nested sets flattened
 * by recursion into one text per cell. The comparison works on these copies: one helper decides
 * whether two cells are equal, and the same text form used for nested cells puts the differing
 * values into the message.
 */
#include "DataTestUtil.h"

#include "platform/base/Currency.h"
#include "platform/data/Bcd.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace kvo::test {

// Moves the cursor of the set and leaves it at the end, so callers that go on reading fields must
// position it again. A nested cell becomes text, cells joined by a comma and rows by a bar: rows
// (1, a) and (2, b) give "1,a|2,b".
Rows rowsOf(TClientDataSet* ds) {
    Rows out;
    ds->First();
    while (!ds->Eof()) {
        std::vector<QVariant> row;
        for (TField* f : *ds->Fields()) {
            if (auto* nf = dynamic_cast<TDataSetField*>(f)) {
                TClientDataSet* det = nf->NestedDataSet();
                QStringList parts;
                for (const auto& r : rowsOf(det)) {
                    QStringList cells;
                    for (const QVariant& v : r)
                        cells << show(v);
                    parts << cells.join(u',');
                }
                row.push_back(parts.join(u'|'));
            } else {
                row.push_back(f->AsVariant());
            }
        }
        out.push_back(row);
        ds->Next();
    }
    return out;
}

QString structureOf(TClientDataSet* ds) {
    QStringList parts;
    for (TField* f : *ds->Fields())
        parts << u"%1:%2:%3"_s.arg(f->FieldName()).arg(int(f->DataType())).arg(f->Size());
    return parts.join(u' ');
}

QString show(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return u"<null>"_s;
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>().toPlainString();
    if (v.metaType() == QMetaType::fromType<TBcd>()) return v.value<TBcd>().toString();
    // Seventeen significant digits tell any two different doubles apart; 0.1 shows as
    // 0.10000000000000001.
    if (v.metaType().id() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17);
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().toString(Qt::ISODateWithMs);
    return v.toString();
}

static bool same(const QVariant& a, const QVariant& b) {
    const bool na = !a.isValid() || a.isNull(), nb = !b.isValid() || b.isNull();
    // A null equals only another null, whatever the types; it never equals zero or an empty
    // string.
    if (na || nb) return na == nb;
    if (a.metaType().id() == QMetaType::Double && b.metaType().id() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        // The exact test comes first because equal infinities differ by NaN, which fails the
        // second. The tolerance is relative: near 1000 it allows about 1e-11.
        return x == y || std::fabs(x - y) <= 1e-14 * std::max(std::fabs(x), std::fabs(y));
    }
    // Apart from two nulls, values of different types are unequal even if they show the same text,
    // such as an int 1 and a 64-bit 1.
    if (a.metaType() != b.metaType()) return false;
    if (a.metaType() == QMetaType::fromType<Currency>()) return a.value<Currency>() == b.value<Currency>();
    if (a.metaType() == QMetaType::fromType<TBcd>()) return a.value<TBcd>() == b.value<TBcd>();
    return a == b;
}

QString compareRows(const Rows& a, const Rows& b) {
    if (a.size() != b.size()) return u"row count %1 vs %2"_s.arg(a.size()).arg(b.size());
    for (size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size())
            return u"row %1: field count %2 vs %3"_s.arg(r).arg(a[r].size()).arg(b[r].size());
        for (size_t c = 0; c < a[r].size(); ++c) {
            if (!same(a[r][c], b[r][c]))
                return u"row %1 field %2: %3 vs %4"_s.arg(r).arg(c).arg(show(a[r][c]), show(b[r][c]));
        }
    }
    return QString();
}

// A file that cannot be opened gives an empty array, which a caller cannot tell from an empty
// file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

} // namespace kvo::test
