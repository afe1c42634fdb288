/*
 * Turns numbers and dates into text by Delphi-style format strings. A number, whatever its type,
 * first becomes a string of decimal digits with a point position, so rounding and printing never
 * touch binary fractions. The format is split into sections for positive, negative and zero
 * values; the chosen section is parsed into a layout of pieces, which is then filled with the
 * digits. An empty format falls back to the default text of the type. Dates are written by a
 * single pass over the format that calls itself for preset short and long forms.
 */
#include "platform/base/DisplayFormat.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo {

namespace {

// ---- decimal digits ---------------------------------------------------------------------

// A magnitude as 0.d1d2d3… × 10^point: no leading or trailing zeros; no digits is zero.
struct Decimal {
    // Stays set when rounding removes all digits, so code that writes a sign has to test isZero
    // first.
    bool negative = false;
    std::string digits;
    int point = 0;

    bool isZero() const { return digits.empty(); }

    // Each leading zero dropped moves the point one place left, while trailing zeros carry no
    // value and leave it alone. Raw 500 with four decimals is "500" with point -1 and becomes "5"
    // with point -1, which is 0.05. Zero ends up with one form only: no digits, point 0.
    void normalize() {
        size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0')
            ++lead;
        digits.erase(0, lead);
        point -= int(lead);
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        if (digits.empty()) point = 0;
    }

    // Keeps `keep` leading digits, rounding half away from zero.
    void roundDigits(int keep) {
        // Fewer digits than asked for means nothing to round. Missing places are supplied as zeros
        // by digitAt.
        if (keep >= int(digits.size())) return;
        // The cut lies left of the first digit's neighbour, so the value is below half a unit:
        // 0.006 to one decimal has point -2, keep -1, and becomes zero.
        if (keep < 0) {
            digits.clear();
            normalize();
            return;
        }
        // A tie goes up here, unlike in Currency: 0.125 with two decimals shows as 0.13, while
        // Currency::toString(2) gives 0.12.
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
                --i;
            }
            // The carry ran past the first digit, or keep was 0. 9.96 to one decimal turns "99"
            // into "00", gets a "1" in front and point 2, and so reads 10; 0.6 to no decimals
            // becomes 1.
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else {
                ++digits[size_t(i)];
            }
        }
        normalize();
    }

    // point digits stand before the decimal point, so 123.456 with two decimals keeps 3 + 2
    // digits.
    void roundDecimals(int decimals) { roundDigits(point + decimals); }

    // The digit at a power of ten (0 = units, -1 = tenths, …).
    char digitAt(int power) const {
        // For 123.45 the point is 3, so power 0 gives index 2, the "3", and power -1 gives index
        // 3, the "4". Places outside the stored digits read as "0", which pads on both sides.
        const int index = point - 1 - power;
        return index >= 0 && index < int(digits.size()) ? digits[size_t(index)] : '0';
    }
};

Decimal decimalFromRaw(int64_t raw, int scale) {
    Decimal d;
    d.negative = raw < 0;
    // Subtracting in unsigned arithmetic gives the right magnitude even for the smallest int64,
    // which cannot be negated.
    const uint64_t mag = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    d.digits = std::to_string(mag);
    d.point = int(d.digits.size()) - scale;
    d.normalize();
    return d;
}

// The shortest decimal that reads back as the same double.
Decimal decimalFromDouble(double value) {
    Decimal d;
    char buf[64];
    // Scientific form keeps the text short for huge and tiny values. 12.5 comes as "1.25e+01": one
    // integer digit plus exponent 1 makes point 2. The value must be finite, which the callers
    // check first.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view s(buf, size_t(r.ptr - buf));
    size_t i = 0;
    if (i < s.size() && s[i] == '-') {
        d.negative = true;
        ++i;
    }
    int intDigits = 0;
    bool seenPoint = false;
    for (; i < s.size() && s[i] != 'e'; ++i) {
        if (s[i] == '.') {
            seenPoint = true;
            continue;
        }
        d.digits += s[i];
        if (!seenPoint) ++intDigits;
    }
    int exponent = 0;
    // from_chars doesn't accept a leading plus, so it is stepped over. A minus is left for it to
    // read.
    if (i < s.size())
        std::from_chars(s.data() + i + 1 + (s[i + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
    d.point = intDigits + exponent;
    d.normalize();
    return d;
}

QString plainText(const Decimal& d) {
    if (d.isZero()) return u"0"_s;
    QString out;
    if (d.negative) out += u'-';
    // Below one, -point zeros stand between the decimal point and the first digit: "5" with point
    // -1 is written 0.05.
    if (d.point <= 0) {
        out += u"0."_s + QString(-d.point, u'0') +
               QString::fromLatin1(d.digits.data(), qsizetype(d.digits.size()));
        return out;
    }
    // Goes through digitAt because trailing zeros are not stored: 1200 is "12" with point 4.
    for (int p = d.point - 1; p >= 0; --p)
        out += QLatin1Char(d.digitAt(p));
    if (int(d.digits.size()) > d.point) {
        out += u'.';
        out += QString::fromLatin1(d.digits.data() + d.point, qsizetype(d.digits.size()) - d.point);
    }
    return out;
}

// General form with up to 15 significant digits.
QString generalText(Decimal d) {
    // Fifteen digits hide the noise of double arithmetic: 0.30000000000000004 comes out as 0.3.
    d.roundDigits(15);
    if (d.isZero()) return u"0"_s;
    const int exponent = d.point - 1;
    // Plain notation is kept for exponents from -5 to 14: 0.00001 stays as it is, 0.000001 becomes
    // 1E-6 and 10^15 becomes 1E15.
    if (exponent >= 15 || exponent < -5) {
        QString out = d.negative ? u"-"_s : QString();
        out += QLatin1Char(d.digits[0]);
        if (d.digits.size() > 1)
            out += u'.' + QString::fromLatin1(d.digits.data() + 1, qsizetype(d.digits.size()) - 1);
        out += u'E' + QString::number(exponent);
        return out;
    }
    return plainText(d);
}

// ---- number format sections -------------------------------------------------------------

struct Piece {
    enum Kind { Literal, IntDigit, Point, FracDigit, Exponent } kind = Literal;
    QString text;     // Literal; Exponent: "E" or "e"
    int position = 0; // IntDigit: 1 = units, 2 = tens, …; FracDigit: 1 = tenths, …
    bool plusSign = false;
    int expDigits = 0;
};

// What a section asks for: its pieces in writing order, plus the counts that render needs before
// it writes the first one.
struct Layout {
    std::vector<Piece> pieces;
    int intPlaces = 0;  // digit placeholders before the point
    int minInt = 0;     // from the leftmost "0" on
    int fracPlaces = 0; // after the point
    int minFrac = 0;    // up to the rightmost "0"
    bool grouping = false;
    bool scientific = false;
};

// Splits at semicolons outside quotes. A quote is closed only by the same character, so the other
// kind may stand inside it. The last part is added even if empty, so the result has at least one
// section.
std::vector<QStringView> splitSections(QStringView format) {
    std::vector<QStringView> out;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            out.push_back(format.mid(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(format.mid(start));
    return out;
}

// Reads a section once, left to right. For "#,##0.00" it finds four integer places of which one is
// forced, two forced decimals, and grouping. A comma sets grouping wherever it stands and leaves
// no piece of its own.
Layout analyse(QStringView section) {
    Layout l;
    bool seenPoint = false;
    int leftmostZero = -1; // index among integer placeholders
    // Joins neighbouring literal characters into one piece.
    auto literal = [&](QStringView text) {
        if (!l.pieces.empty() && l.pieces.back().kind == Piece::Literal)
            l.pieces.back().text += text;
        else
            l.pieces.push_back(Piece{Piece::Literal, text.toString()});
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = section.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            literal(section.mid(i + 1, stop - i - 1));
            // Continues after the closing quote. An unclosed one takes the rest of the section as
            // literal text.
            i = stop;
        } else if ((c == u'0' || c == u'#') && !l.scientific) {
            if (!seenPoint) {
                if (c == u'0' && leftmostZero < 0) leftmostZero = l.intPlaces;
                Piece p;
                p.kind = Piece::IntDigit;
                p.position = l.intPlaces++; // renumbered below
                l.pieces.push_back(p);
            } else {
                ++l.fracPlaces;
                // The last "0" wins, so in "0.0#0" all three decimals are forced.
                if (c == u'0') l.minFrac = l.fracPlaces;
                Piece p;
                p.kind = Piece::FracDigit;
                p.position = l.fracPlaces;
                l.pieces.push_back(p);
            }
        } else if (c == u'.' && !l.scientific) {
            // A further point is dropped without output.
            if (!seenPoint) {
                seenPoint = true;
                l.pieces.push_back(Piece{Piece::Point});
            }
        } else if (c == u',' && !l.scientific) {
            l.grouping = true;
        } else if ((c == u'E' || c == u'e') && !l.scientific && i + 1 < section.size() &&
                   (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            Piece p;
            p.kind = Piece::Exponent;
            p.text = c;
            p.plusSign = section[i + 1] == u'+';
            i += 2;
            while (i < section.size() && section[i] == u'0') {
                ++p.expDigits;
                ++i;
            }
            // The loop has stopped on the first character after the zeros, and the for statement
            // will add one again.
            --i;
            p.expDigits = qMin(p.expDigits, 4);
            l.scientific = true;
            l.pieces.push_back(p);
        } else {
            literal(QStringView(&c, 1));
        }
    }
    // How far a place is from the units is known only after the whole section is read. Index 3 of
    // 4 places becomes position 1, the units.
    for (Piece& p : l.pieces) {
        if (p.kind == Piece::IntDigit) p.position = l.intPlaces - p.position;
    }
    l.minInt = leftmostZero < 0 ? 0 : l.intPlaces - leftmostZero;
    return l;
}

// Fills the layout with digits. Placeholders decide which digits are written, but integer digits
// are never lost: a number longer than its placeholders is still written in full. d is a copy
// because it is rounded here.
QString render(const Layout& l, Decimal d, bool minus) {
    int exponent = 0;
    if (l.scientific) {
        const int intPlaces = qMax(l.intPlaces, 1);
        if (!d.isZero()) {
            // Moves the point so that intPlaces digits stand before it, and the exponent takes the
            // difference. 12345 in "0.00E+00" has point 5, so the exponent is 4 and 1.2345 is
            // rounded to 1.23.
            exponent = d.point - intPlaces;
            d.point = intPlaces;
            d.roundDecimals(l.fracPlaces);
            if (d.point > intPlaces) { // 9.99 became 10.0
                exponent += d.point - intPlaces;
                d.point = intPlaces;
            }
        }
    } else {
        d.roundDecimals(l.fracPlaces);
    }
    const int intLen = qMax(d.point, 0);
    int shownFrac = l.minFrac;
    // Looks from the right for the last optional decimal that isn't zero. With "0.0##", 1.5 shows
    // one decimal and 1.25 shows two.
    for (int j = l.fracPlaces; j > shownFrac; --j) {
        if (d.digitAt(-j) != '0') {
            shownFrac = j;
            break;
        }
    }

    QString out;
    // Tested after rounding, so a value that rounds away gets no minus. The sign stands before
    // everything, literals included.
    if (minus && !d.isZero()) out += u'-';
    bool intStarted = false;
    auto emitInt = [&](int position) {
        out += QLatin1Char(d.digitAt(position - 1));
        // Position 4 is the thousands, so the comma follows that digit, and again every three
        // places higher.
        if (l.grouping && !l.scientific && position > 1 && (position - 1) % 3 == 0) out += u',';
    };
    // Writes the integer digits that have no placeholder, once, ahead of the first number piece.
    // 12345 in "#,##0" has four places, so the "1" goes out here. The point calls it too, because
    // ".00" has no integer place at all: 12.3 gives 12.30.
    auto emitExcess = [&] {
        if (intStarted) return;
        intStarted = true;
        for (int pos = intLen; pos > l.intPlaces; --pos)
            emitInt(pos);
    };
    for (const Piece& p : l.pieces) {
        switch (p.kind) {
        case Piece::Literal:
            out += p.text;
            break;
        case Piece::IntDigit:
            emitExcess();
            // Without a forced "0" a value below one has no integer digit, so 0.5 in "#.##" gives
            // ".5".
            if (p.position <= intLen || p.position <= l.minInt) emitInt(p.position);
            break;
        case Piece::Point:
            emitExcess();
            // The point goes when no decimal follows: 3 in "0.##" is "3".
            if (shownFrac > 0) out += u'.';
            break;
        case Piece::FracDigit:
            emitExcess();
            if (p.position <= shownFrac) out += QLatin1Char(d.digitAt(-p.position));
            break;
        case Piece::Exponent: {
            emitExcess();
            out += p.text;
            if (exponent < 0)
                out += u'-';
            else if (p.plusSign)
                out += u'+';
            out += u"%1"_s.arg(std::abs(exponent), qMax(p.expDigits, 1), 10, QLatin1Char('0'));
            break;
        }
        }
    }
    return out;
}

template <typename General> QString formatNumber(QStringView format, Decimal value, General general) {
    if (format.startsWith(u'*')) return u"*"_s;
    const std::vector<QStringView> sections = splitSections(format);
    if (sections[0].isEmpty()) return general();
    const Layout first = analyse(sections[0]);
    Decimal rounded = value;
    // Zero is judged after rounding with the first section, so -0.001 in "0.00;(0.00)" takes the
    // zero path and prints 0.00. Scientific sections can show any magnitude and skip this.
    if (!first.scientific) rounded.roundDecimals(first.fracPlaces);
    // More than 18 integer digits fall back to the default text.
    if (!first.scientific && rounded.point > 18) return general();
    if (rounded.isZero()) {
        if (sections.size() >= 3 && !sections[2].isEmpty())
            return render(analyse(sections[2]), Decimal(), false);
        return render(first, Decimal(), false);
    }
    if (value.negative) {
        // The section brings its own mark for negative values, so no minus is added: -5 in
        // "0.00;(0.00)" gives (5.00). The unrounded value is passed, since this section may have
        // other decimals than the first.
        if (sections.size() >= 2 && !sections[1].isEmpty()) return render(analyse(sections[1]), value, false);
        return render(first, value, true);
    }
    return render(first, value, false);
}

// ---- dates ------------------------------------------------------------------------------

const QString ShortDateFormat = u"yyyy-m-d"_s;
const QString LongDateFormat = u"yyyy年m月d日"_s;
const QString ShortTimeFormat = u"h:nn"_s;
const QString LongTimeFormat = u"h:nn:ss"_s;

// A fixed locale keeps month and day names Chinese whatever the system is set to.
const QLocale& chinese() {
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale;
}

// Counts the repeats of a letter without regard to case, so "Yyyy" is a run of four.
qsizetype runLength(QStringView f, qsizetype i) {
    const QChar c = f[i].toLower();
    qsizetype n = 1;
    while (i + n < f.size() && f[i + n].toLower() == c)
        ++n;
    return n;
}

// An am/pm specifier anywhere outside quotes turns the hours to the 12-hour clock.
bool hasAmPm(QStringView f) {
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] == u'\'' || f[i] == u'"') {
            const qsizetype end = f.indexOf(f[i], i + 1);
            // An unclosed quote makes the rest literal, so no specifier can follow.
            if (end < 0) return false;
            i = end;
            continue;
        }
        const QStringView rest = f.mid(i);
        if (rest.startsWith(u"am/pm", Qt::CaseInsensitive) || rest.startsWith(u"a/p", Qt::CaseInsensitive) ||
            rest.startsWith(u"ampm", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString pad2(int v) {
    return u"%1"_s.arg(v, 2, 10, QLatin1Char('0'));
}

// Appends to out. depth counts the nesting of presets (c, t, long runs of d), which are expanded
// only below depth 2. Branches that break skip the whole run n at the bottom; those that continue
// have moved i themselves.
void formatDate(QStringView f, const QDateTime& v, QString& out, int depth) {
    const QDate date = v.date();
    const QTime time = v.time();
    bool afterHour = false;
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        const char16_t lc = c.toLower().unicode();
        const qsizetype n = runLength(f, i);
        switch (lc) {
        case u'\'':
        case u'"': {
            const qsizetype end = f.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? f.size() : end;
            out += f.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        case u'c':
            if (depth < 2) {
                formatDate(ShortDateFormat, v, out, depth + 1);
                // Exactly midnight counts as a date without a time, so only the date is written.
                if (time.msecsSinceStartOfDay() != 0) {
                    out += u' ';
                    formatDate(LongTimeFormat, v, out, depth + 1);
                }
            }
            afterHour = false;
            i += 1;
            continue;
        case u'y':
            out += n <= 2 ? pad2(date.year() % 100) : u"%1"_s.arg(date.year(), 4, 10, QLatin1Char('0'));
            afterHour = false;
            break;
        case u'm':
            // "m" is minutes straight after an hour and months elsewhere: in "hh:mm" the colon
            // leaves afterHour set, while in "yyyy-mm-dd" it was never set. Other specifiers clear
            // it, and "n" always means minutes.
            if (afterHour && n <= 2) {
                out += n == 1 ? QString::number(time.minute()) : pad2(time.minute());
            } else if (n >= 4) {
                out += chinese().monthName(date.month(), QLocale::LongFormat);
            } else if (n == 3) {
                out += chinese().monthName(date.month(), QLocale::ShortFormat);
            } else {
                out += n == 1 ? QString::number(date.month()) : pad2(date.month());
            }
            afterHour = false;
            break;
        case u'd':
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += pad2(date.day());
            else if (n == 3)
                out += chinese().dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 4)
                out += chinese().dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (depth < 2)
                formatDate(n == 5 ? ShortDateFormat : LongDateFormat, v, out, depth + 1);
            afterHour = false;
            break;
        case u'h': {
            int h = time.hour();
            // Looks through the whole format, so an am/pm mark before the hour counts too. Hours 0
            // and 12 both show as 12, and 13 as 1.
            if (hasAmPm(f)) {
                h %= 12;
                if (h == 0) h = 12;
            }
            out += n == 1 ? QString::number(h) : pad2(h);
            afterHour = true;
            i += n;
            continue;
        }
        case u'n':
            out += n == 1 ? QString::number(time.minute()) : pad2(time.minute());
            afterHour = false;
            break;
        case u's':
            out += n == 1 ? QString::number(time.second()) : pad2(time.second());
            afterHour = false;
            break;
        case u'z':
            out += n >= 3 ? u"%1"_s.arg(time.msec(), 3, 10, QLatin1Char('0')) : QString::number(time.msec());
            afterHour = false;
            break;
        case u't':
            if (depth < 2) formatDate(n == 1 ? ShortTimeFormat : LongTimeFormat, v, out, depth + 1);
            afterHour = false;
            break;
        case u'a': {
            const QStringView rest = f.mid(i);
            const bool pm = time.hour() >= 12;
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                // The text is cut from the format itself, so it keeps the case used there: "AM/PM"
                // gives "PM".
                out += pm ? rest.mid(3, 2) : rest.mid(0, 2);
                i += 5;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                out += pm ? rest.mid(2, 1) : rest.mid(0, 1);
                i += 3;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += pm ? u"下午"_s : u"上午"_s;
                i += 4;
            } else {
                // A lone "a" is an ordinary character.
                out += c;
                i += 1;
                continue;
            }
            afterHour = false;
            continue;
        }
        case u'/':
            // The slash stands for the date separator, which is a hyphen here.
            out += u'-';
            i += 1;
            continue;
        default:
            out += c;
            i += 1;
            continue;
        }
        i += n;
    }
}

} // namespace

QString FormatFloat(QStringView format, double value) {
    // NaN and infinity have no digits to format, so they return before the conversion.
    if (std::isnan(value)) return u"NAN"_s;
    if (std::isinf(value)) return value < 0 ? u"-INF"_s : u"INF"_s;
    return formatNumber(format, decimalFromDouble(value), [&] { return DefaultFloatText(value); });
}

QString FormatFloat(QStringView format, Currency value) {
    // Built from the raw integer, so the amount never passes through a double.
    return formatNumber(format, decimalFromRaw(value.raw(), 4), [&] { return DefaultCurrencyText(value); });
}

QString FormatCurrency(QStringView format, Currency value) {
    return FormatFloat(format, value);
}

QString FormatInteger(QStringView format, int64_t value) {
    return formatNumber(format, decimalFromRaw(value, 0), [&] { return DefaultIntegerText(value); });
}

QString DefaultFloatText(double value) {
    if (std::isnan(value)) return u"NAN"_s;
    if (std::isinf(value)) return value < 0 ? u"-INF"_s : u"INF"_s;
    return generalText(decimalFromDouble(value));
}

QString DefaultCurrencyText(Currency value) {
    // Never uses an exponent: up to four decimals, trailing zeros left out.
    return plainText(decimalFromRaw(value.raw(), 4));
}

QString DefaultIntegerText(int64_t value) {
    return QString::number(value);
}

QString FormatDateTime(QStringView format, const QDateTime& value) {
    QString out;
    formatDate(format, value, out, 0);
    return out;
}

QString FormatDateTime(QStringView format, QDate value) {
    return FormatDateTime(format, QDateTime(value, QTime(0, 0)));
}

QString FormatDateTime(QStringView format, QTime value) {
    // QDateTime needs a date, and this one is day zero of Delphi's TDateTime. It shows only if the
    // format asks for date parts.
    return FormatDateTime(format, QDateTime(QDate(1899, 12, 30), value));
}

QString DefaultDateText(QDate value) {
    return FormatDateTime(ShortDateFormat, value);
}
QString DefaultTimeText(QTime value) {
    return FormatDateTime(LongTimeFormat, value);
}
QString DefaultDateTimeText(const QDateTime& value) {
    // "c" leaves the time out at midnight.
    return FormatDateTime(u"c", value);
}

} // namespace kvo
