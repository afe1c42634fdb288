// Feeds arbitrary text to the keyword search's filter builder over fields of every kind. What it
// builds must be a filter the data set's parser reads: anything else is a fault of the builder.
#include "platform/base/Errors.h"
#include "platform/expr/FilterExpression.h"
#include "toolkit/QueryText.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

TQueryField Field(const QString& name, const QString& origin, TQueryField::Kind kind) {
    TQueryField f;
    f.FieldName = name;
    f.DisplayLabel = name;
    f.Origin = origin;
    f.Type = kind;
    return f;
}

const TQueryFields& Fields() {
    static const TQueryFields fields = [] {
        using Kind = TQueryField::Kind;
        TQueryFields fs{Field(u"Name"_s, {}, Kind::String),
                        Field(u"Code"_s, u"p.Code"_s, Kind::String),
                        Field(u"Qty"_s, {}, Kind::Integer),
                        Field(u"Price"_s, {}, Kind::Float),
                        Field(u"BillDate"_s, u"b.BillDate"_s, Kind::DateTime),
                        Field(u"Day"_s, {}, Kind::Date),
                        Field(u"Flag"_s, {}, Kind::Boolean),
                        Field(u"Id"_s, {}, Kind::Integer)};
        fs.back().IsAutoInc = true;
        fs[2].IsSmallInt = true;
        return fs;
    }();
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the default field (or none), the rest is the typed text.
    const TQueryFields& fields = Fields();
    const size_t pick = data[0] % (fields.size() + 1);
    const QString fieldName = pick < fields.size() ? fields[pick].FieldName : QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString filter;
    try {
        filter = query_text::BuildKeywordFilter(fields, text, fieldName);
    } catch (const EKvoError&) {
        return 0; // refused with a message: fine
    }
    if (filter.isEmpty()) return 0;
    try {
        (void)kvo::expr::FilterExpression::parse(filter);
    } catch (const EKvoError&) {
        std::abort(); // the builder wrote a filter nobody can read
    }
    return 0;
}
