// Feeds arbitrary text to the filter and select-list parsers; whatever parses is bound,
// evaluated over a few rows and turned into SQL. Only EKvoError may come out.
#include "platform/base/Errors.h"
#include "platform/expr/ExprDates.h"
#include "platform/expr/FilterExpression.h"
#include "platform/expr/SelectList.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

using namespace kvo::expr;

namespace {

// The position in this array is the field index that AnySchema hands out and Row reads back, so
// both must keep using the same array.
constexpr std::array<ValueKind, 8> Kinds = {ValueKind::String, ValueKind::Integer, ValueKind::Currency,
                                            ValueKind::Float,  ValueKind::Boolean, ValueKind::DateTime,
                                            ValueKind::Date,   ValueKind::Time};

// Every name is a field; its kind follows its length, so the binder meets every kind.
struct AnySchema : FieldResolver {
    // The index is the name's length modulo 8: a six-letter name gives 6, a Date, and an
    // eight-letter one wraps to 0, a String. An empty name is unknown and gives -1, which must not
    // reach fieldKind, as that indexes Kinds unchecked.
    int fieldIndex(QStringView name) const override {
        return name.isEmpty() ? -1 : int(name.size() % Kinds.size());
    }
    ValueKind fieldKind(int index) const override { return Kinds[size_t(index)]; }
};

struct Row : RowSource {
    int variant = 0;
    QString text;
    Value value(int field) const override {
        // The six variants cover every remainder of 5, so each field is null in at least one row:
        // field 3 is null at variant 2, field 0 at variants 0 and 5.
        if ((field + variant) % 5 == 0) return Value::null();
        switch (Kinds[size_t(field)]) {
        case ValueKind::String:
            return Value::fromText(text);
        case ValueKind::Integer:
            return Value::fromInt(variant * 7 - 3);
        case ValueKind::Currency:
            return Value::fromCurrencyRaw(int64_t(variant) * 12345);
        case ValueKind::Float:
            return Value::fromFloat(variant * 0.5);
        case ValueKind::Boolean:
            return Value::fromBool(variant % 2);
        case ValueKind::DateTime:
            // Both the day and the time move with the variant: variant 2 is 3 January 2017, two
            // seconds past midnight.
            return Value::fromTemporal(ValueKind::DateTime,
                                       DaysFromCivil(2017, 1, 1 + variant) * MsPerDay + variant * 1000);
        case ValueKind::Date:
            return Value::fromTemporal(ValueKind::Date, DaysFromCivil(1990, 5, 3 + variant) * MsPerDay);
        default:
            return Value::fromTemporal(ValueKind::Time, variant * 3600000);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        FilterExpression e = FilterExpression::parse(text);
        (void)e.fieldNames();
        // SQL is written once before bind and once after it, so both states of the expression are
        // covered.
        SqlParams params;
        (void)e.toSql([](QStringView f) { return u"\"%1\""_s.arg(f.size()); }, params);
        e.bind(AnySchema());
        Row row;
        // String fields hold the start of the filter's own text, which ties the row values to the
        // input.
        row.text = text.left(16);
        for (row.variant = 0; row.variant < 6; ++row.variant) {
            (void)e.matches(row, false);
            (void)e.matches(row, true);
        }
        // Emptied so that the second toSql does not add to the parameters of the first.
        params.clear();
        (void)e.toSql([](QStringView f) { return u"\"%1\""_s.arg(f.size()); }, params);
    } catch (const EKvoError&) {
    }
    // A try block of its own: text that the filter parser refuses must still reach the select-list
    // parser.
    try {
        const SelectList list = SelectList::parse(text);
        (void)list.toSql([](QStringView f) { return u"\"%1\""_s.arg(f.size()); });
    } catch (const EKvoError&) {
    }
    return 0;
}
