/*
 * Parses a decimal text in one pass that gathers an exact 128-bit digit value and an ASCII copy
 * side by side. The exact value serves Integer and Currency; the copy is converted to a double
 * when neither fits. out is written just on success.
 */
#include "platform/expr/ExprValues.h"

#include <charconv>
#include <limits>

namespace kvo::expr {

bool ParseNumberText(QStringView text, Value& out) {
    const QStringView s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    // Digits go to a small ASCII buffer for from_chars; longer numbers are no numbers here.
    char buf[64];
    int len = 0;
    if (negative) buf[len++] = '-';
    bool overflow = false;
    unsigned __int128 whole = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9') {
            if (len >= int(sizeof buf) - 1) return false;
            buf[len++] = char(c);
            ++digits;
            if (point) ++decimals;
            // Tested before multiplying, so whole stays far inside 128 bits. Later digits still
            // reach buf, which the Float path needs.
            if (whole > (unsigned __int128)(std::numeric_limits<int64_t>::max()))
                overflow = true;
            else
                whole = whole * 10 + (c - u'0');
        } else if (c == u'.' && !point) {
            if (len >= int(sizeof buf) - 1) return false;
            buf[len++] = '.';
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    const unsigned __int128 limit = (unsigned __int128)(std::numeric_limits<int64_t>::max());
    if (!overflow && !point && whole <= limit) {
        out = Value::fromInt(negative ? -int64_t(whole) : int64_t(whole));
        out.real = double(out.integer);
        return true;
    }
    // "12.5" gives whole 125 with one decimal, so raw becomes 125000, in units of 1/10000.
    if (!overflow && point && decimals <= 4) {
        unsigned __int128 raw = whole;
        for (int k = decimals; k < 4; ++k)
            raw *= 10;
        if (raw <= limit) {
            out = Value::fromCurrencyRaw(negative ? -int64_t(raw) : int64_t(raw));
            out.real = double(out.integer) / 10000.0;
            return true;
        }
    }
    double d = 0;
    // from_chars takes no leading "+", which is why buf gets a sign for negative numbers only.
    const auto r = std::from_chars(buf, buf + len, d);
    if (r.ec != std::errc() || r.ptr != buf + len) return false;
    out = Value::fromFloat(d);
    return true;
}

} // namespace kvo::expr
