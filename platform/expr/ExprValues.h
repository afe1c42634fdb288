#pragma once

// Reading and comparing the evaluator's values without allocating.

#include "platform/expr/FilterExpression.h"

namespace kvo::expr {

// Reads a decimal number ("-12", "12.5", ".5"; blanks around ignored): Integer when it has
// no point and fits, Currency when it has at most four decimals and fits, else Float.
bool ParseNumberText(QStringView text, Value& out);

inline bool IsTemporal(ValueKind k) {
    return k == ValueKind::Date || k == ValueKind::Time || k == ValueKind::DateTime;
}
inline bool IsNumeric(ValueKind k) {
    return k == ValueKind::Integer || k == ValueKind::Float || k == ValueKind::Currency ||
           k == ValueKind::Boolean;
}

} // namespace kvo::expr
