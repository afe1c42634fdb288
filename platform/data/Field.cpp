/*
 * Moves values between QVariant and the typed columns of a data set's record store, and builds the
 * typed accessors, display and edit texts, and the field factory on top of that. Reads start in
 * readVariant, which resolves the active row and slot, and the variantTo helpers then convert the
 * result to the type asked for. Writes meet in writeVariant, which checks permission, stores
 * through storeVariant, runs OnValidate and then tells the data set. Both directions depend on
 * state held by the data set: whether it is open, its active row, the calculating flag and a
 * temporary read override that OldValue sets and must restore.
 */
#include "platform/data/Field.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DateCodec.h"
#include "platform/data/FieldFormat.h"
#include "platform/data/PacketCommon.h"
#include "platform/data/RecordStore.h"

#include <QFile>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using namespace kvo::data;

namespace {

// Rewrites Qt's exponent form without the plus sign and leading zeros, so 1e+20 becomes 1E20 and
// 1e-05 becomes 1E-5. Numbers that Qt prints without an exponent pass through unchanged.
QString floatText(double d, int precision) {
    if (std::isnan(d)) return u"NAN"_s;
    if (std::isinf(d)) return d > 0 ? u"INF"_s : u"-INF"_s;
    QString s = QString::number(d, 'g', precision);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        if (exp.startsWith(u'+')) exp.remove(0, 1);
        bool neg = exp.startsWith(u'-');
        if (neg) exp.remove(0, 1);
        // Stops at one digit so the exponent can never become empty.
        while (exp.size() > 1 && exp.startsWith(u'0'))
            exp.remove(0, 1);
        s = mant + u'E' + (neg ? u"-"_s : QString()) + exp;
    }
    return s;
}

// Exact midnight is written as a bare date. Half a second past midnight is not midnight here, so
// it prints 00:00:00 with the milliseconds dropped.
QString dateTimeText(const QDateTime& dt) {
    if (dt.time().msecsSinceStartOfDay() == 0) return dt.date().toString(u"yyyy-MM-dd"_s);
    return dt.toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

// Being noreturn, it lets callers use the parsed value right after the check without a fallback
// return.
[[noreturn]] void convertError(const QString& text, const QString& what) {
    throw EConvertError(u"“%1”不是有效的%2"_s.arg(text, what));
}

// A comma counts as a thousands separator wherever it stands, never as a decimal sign: "1,234.50"
// becomes 1234.50 and "1,5" becomes 15.
QString numericText(const QString& s) {
    QString t = s.trimmed();
    t.remove(u',');
    return t;
}

// Text must denote a whole number, whereas Currency, TBcd and floating values are rounded to one.
// Callers check for null first and apply their own range limits afterwards.
int64_t variantToInt(const QVariant& v) {
    const int id = v.metaType().id();
    if (id == QMetaType::QString) {
        bool ok = false;
        const QString t = numericText(v.toString());
        qlonglong n = t.toLongLong(&ok);
        if (!ok) {
            // Text that is no plain integer gets a second chance as a decimal. "12.00" equals its
            // value rescaled to no decimals and gives 12, while "12.5" differs from it and is
            // refused.
            auto b = TBcd::fromString(t);
            if (!b) convertError(v.toString(), u"整数"_s);
            auto r = b->rescaled(0);
            if (!r || r->compare(*b) != 0) convertError(v.toString(), u"整数"_s);
            n = qlonglong(r->mantissa());
        }
        return n;
    }
    // After rounding to no decimals the raw amount is a multiple of Scale, so the integer division
    // loses nothing.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().rounded(0).raw() / Currency::Scale;
    if (v.metaType() == QMetaType::fromType<TBcd>()) {
        auto r = v.value<TBcd>().rescaled(0);
        if (!r) throw EConvertError(u"数值超出范围"_s);
        return int64_t(r->mantissa());
    }
    if (id == QMetaType::Double || id == QMetaType::Float) {
        const double d = v.toDouble();
        // The limit lies just under 2^63 (about 9.223e18), so the cast below stays in range. NaN
        // and infinities must be refused here too, because casting them to an integer is
        // undefined.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) throw EConvertError(u"数值超出范围"_s);
        // Under the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5
        // gives 4.
        return int64_t(std::nearbyint(d));
    }
    if (id == QMetaType::Bool) return v.toBool() ? 1 : 0;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok) convertError(v.toString(), u"整数"_s);
    return n;
}

// Dates become Delphi day numbers, so 1900-01-01 at midnight gives 2.0. A QTime has no conversion
// to double and ends in the error at the bottom, which is why AsFloat handles it before calling
// here.
double variantToDouble(const QVariant& v) {
    const int id = v.metaType().id();
    if (id == QMetaType::QString) {
        bool ok = false;
        const double d = numericText(v.toString()).toDouble(&ok);
        if (!ok) convertError(v.toString(), u"数值"_s);
        return d;
    }
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>().toDouble();
    if (v.metaType() == QMetaType::fromType<TBcd>()) return v.value<TBcd>().toDouble();
    if (id == QMetaType::QDateTime) return dates::delphiFromMs(dates::msFromDateTime(v.toDateTime()));
    if (id == QMetaType::QDate)
        return dates::delphiFromMs(dates::msFromDateTime(QDateTime(v.toDate(), QTime(0, 0))));
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) convertError(v.toString(), u"数值"_s);
    return d;
}

// Decimal types and integers convert directly, without a detour through text. Types not tested for
// here are read through their string form, so they succeed only if that form is a number.
TBcd variantToBcd(const QVariant& v) {
    const int id = v.metaType().id();
    if (v.metaType() == QMetaType::fromType<TBcd>()) return v.value<TBcd>();
    if (v.metaType() == QMetaType::fromType<Currency>()) return TBcd::fromCurrency(v.value<Currency>());
    if (id == QMetaType::Double || id == QMetaType::Float) {
        auto b = TBcd::fromDouble(v.toDouble());
        if (!b) throw EConvertError(u"数值超出范围"_s);
        return *b;
    }
    if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt ||
        id == QMetaType::ULongLong || id == QMetaType::Short || id == QMetaType::Long)
        return TBcd::fromInt(v.toLongLong());
    if (id == QMetaType::Bool) return TBcd::fromInt(v.toBool() ? 1 : 0);
    auto b = TBcd::fromString(numericText(v.toString()));
    if (!b) convertError(v.toString(), u"数值"_s);
    return *b;
}

// Apart from doubles, which have their own conversion, values pass through TBcd, so text such as
// "1,234.5" is read as a decimal and not through binary floating point.
Currency variantToCurrency(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    const int id = v.metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float) return currencyFromDouble(v.toDouble());
    return variantToBcd(v).toCurrency();
}

bool variantToBool(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // Must come before s[0] is read, since blank text has no first character.
        if (s.isEmpty()) convertError(s, u"布尔值"_s);
        // For T, Y, F and N the first letter decides, in either case, so "yes" and "True" are both
        // true. The digits and the Chinese words must match the whole text, so "10" is an error.
        const QChar c = s[0].toUpper();
        if (c == u'T' || c == u'Y' || s == u'1' || s == u"是"_s) return true;
        if (c == u'F' || c == u'N' || s == u'0' || s == u"否"_s) return false;
        convertError(s, u"布尔值"_s);
    }
    if (v.metaType() == QMetaType::fromType<Currency>()) return !v.value<Currency>().isZero();
    if (v.metaType() == QMetaType::fromType<TBcd>()) return !v.value<TBcd>().isZero();
    return v.toBool();
}

// Returns milliseconds since midnight for StoreKind::Time and milliseconds since 0001-01-01 for
// the other kinds. A Date request therefore still carries its time part, which storeVariant cuts
// off.
int64_t variantToMsOrThrow(const QVariant& v, StoreKind kind) {
    const int id = v.metaType().id();
    QDateTime dt;
    if (id == QMetaType::QDateTime)
        dt = v.toDateTime();
    else if (id == QMetaType::QDate)
        dt = QDateTime(v.toDate(), QTime(0, 0));
    else if (id == QMetaType::QTime) {
        if (kind == StoreKind::Time) return v.toTime().msecsSinceStartOfDay();
        // A time without a date is placed on 1899-12-30, day zero of the Delphi count, so that its
        // numeric form is a pure fraction. AsDateTime uses the same day.
        dt = QDateTime(QDate(1899, 12, 30), v.toTime());
    } else if (id == QMetaType::Double || id == QMetaType::Float || id == QMetaType::Int ||
               id == QMetaType::LongLong) {
        // Numbers are Delphi days: 1.25 means 1899-12-31 06:00, and for a Time column just 06:00.
        const int64_t ms = dates::msFromDelphi(v.toDouble());
        // The remainder of a negative number is negative in C++, so a day is added and the
        // remainder taken again. For instance -1 becomes 86399999, and results stay between 0 and
        // 86399999.
        if (kind == StoreKind::Time) return ((ms % dates::MsPerDay) + dates::MsPerDay) % dates::MsPerDay;
        return ms;
    } else {
        const QString s = v.toString().trimmed();
        // Tried from top to bottom, and the first valid match wins. The whole text must fit a
        // format, so the shorter ones do not swallow longer input.
        static const char* const formats[] = {"yyyy-MM-dd hh:mm:ss.zzz",
                                              "yyyy-MM-dd hh:mm:ss",
                                              "yyyy-MM-dd hh:mm",
                                              "yyyy-MM-dd",
                                              "yyyy-M-d H:m:s",
                                              "yyyy-M-d H:m",
                                              "yyyy-M-d",
                                              "yyyy/M/d H:m:s",
                                              "yyyy/M/d H:m",
                                              "yyyy/M/d",
                                              "yyyyMMdd"};
        for (const char* f : formats) {
            dt = QDateTime::fromString(s, QLatin1String(f));
            if (dt.isValid()) break;
        }
        if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid()) {
            // Time-only text is tried last. For a Time column it returns at once; for the other
            // kinds it needs the 1899-12-30 date to make a complete value.
            for (const char* f : {"hh:mm:ss.zzz", "hh:mm:ss", "H:m:s", "H:m"}) {
                const QTime t = QTime::fromString(s, QLatin1String(f));
                if (t.isValid()) {
                    if (kind == StoreKind::Time) return t.msecsSinceStartOfDay();
                    dt = QDateTime(QDate(1899, 12, 30), t);
                    break;
                }
            }
        }
        if (!dt.isValid()) convertError(s, u"日期时间"_s);
    }
    // Catches an invalid QDate or QDateTime handed in directly, which skipped the text parsing and
    // its own check.
    if (!dt.isValid()) convertError(v.toString(), u"日期时间"_s);
    if (kind == StoreKind::Time) return dt.time().msecsSinceStartOfDay();
    return dates::msFromDateTime(dt);
}

} // namespace

// ====================================================================== TField

TField::TField(TClientDataSet* dataSet, TFieldType type, const QString& fieldName, int size, TFieldKind kind)
    : m_dataSet(dataSet), m_name(fieldName), m_type(type), m_kind(kind), m_size(size) {
    // Throwing before registerField matters: the destructor does not run for a constructor that
    // throws, so a registered pointer would never be taken back.
    if (!dataSet) throw EDatabaseError(u"字段“%1”没有数据集"_s.arg(fieldName));
    if (IsNumericType(type)) m_alignment = taRightJustify;
    // 38 characters hold a GUID in its usual text form, 36 characters plus the two braces.
    if (type == ftGuid && m_size == 0) m_size = 38;
    // Only the TField part exists at this moment, so a virtual call made on this pointer during
    // registration would reach TField's version and not that of the derived class.
    dataSet->registerField(this);
}

TField::~TField() {
    if (m_dataSet) m_dataSet->unregisterField(this);
}

// Name, kind and size are fixed while the data set is open; close it before changing them. A field
// whose data set pointer is null may be changed at any time.
void TField::setFieldName(const QString& name) {
    if (m_dataSet && m_dataSet->Active()) throw EDatabaseError(u"数据集打开时不能修改字段名"_s);
    m_name = name;
}

void TField::setFieldKind(TFieldKind kind) {
    if (m_dataSet && m_dataSet->Active()) throw EDatabaseError(u"数据集打开时不能修改字段类别"_s);
    m_kind = kind;
}

void TField::setSize(int size) {
    if (m_dataSet && m_dataSet->Active()) throw EDatabaseError(u"数据集打开时不能修改字段长度"_s);
    m_size = size;
}

// Zero-based position in the data set's field list, or -1 when the field has no data set.
int TField::Index() const {
    return m_dataSet ? m_dataSet->Fields()->IndexOf(this) : -1;
}
// One-based number of the bound column, so column 0 gives 1. Zero means a field that is not a data
// field or has no column yet.
int TField::FieldNo() const {
    return m_kind == fkData && m_column >= 0 ? m_column + 1 : 0;
}
bool TField::IsBlob() const {
    return IsBlobType(m_type);
}

// An explicit width wins. Otherwise sized text uses its size, and the date widths match the
// default patterns: 10 characters for yyyy-MM-dd, 19 for yyyy-MM-dd hh:mm:ss.
int TField::DisplayWidth() const {
    if (m_displayWidth > 0) return m_displayWidth;
    switch (m_type) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftGuid:
        return m_size > 0 ? m_size : 20;
    case ftDate:
        return 10;
    case ftDateTime:
    case ftTimeStamp:
        return 19;
    default:
        return 10;
    }
}

// The common read path behind the accessors. An invalid QVariant stands for no value, whether the
// set is closed, there is no current row, the column is unbound or the cell is null. The unchanged
// flag is only ever set to true, so the caller must initialise it to false.
QVariant TField::readVariant(bool* unchanged) const {
    if (!m_dataSet || !m_dataSet->Active()) return QVariant();
    if (m_kind != fkData) return m_dataSet->calcValue(this);
    if (m_column < 0) return QVariant();
    const TClientDataSet::ActiveRow row = m_dataSet->activeRow();
    if (row.slot == NoSlot) return QVariant();
    const RecordStore* st = m_dataSet->level();
    uint32_t slot = row.slot;
    const int c = m_column;
    // A row version may mark a column as unchanged instead of carrying a value, and the value then
    // comes from the record's original slot. If slot 7 is active and its original is slot 3,
    // column c is read from slot 3.
    if (st->isUnchanged(c, slot)) {
        if (unchanged) *unchanged = true;
        const uint32_t orig = row.rec < st->recordCount() ? st->rec(row.rec).orig : NoSlot;
        // Without a separate original slot there is nothing to fall back on, so the result is
        // empty, though the flag already reports unchanged.
        if (orig == NoSlot || orig == slot) return QVariant();
        slot = orig;
    }
    // Tested after the switch to the original slot, so the null state belongs to the same version
    // as the value.
    if (st->isNull(c, slot)) return QVariant();
    switch (st->column(c).kind) {
    case StoreKind::Text:
        return st->text(c, slot).toString();
    case StoreKind::Int32:
        return st->i32(c, slot);
    case StoreKind::Int64:
        // The cast fixes the variant's type as LongLong, which the conversion helpers test for;
        // int64_t may be plain long on some platforms.
        return qlonglong(st->i64(c, slot));
    case StoreKind::Bool:
        return st->i32(c, slot) != 0;
    case StoreKind::Double:
        return st->f64(c, slot);
    case StoreKind::Currency:
        // This yields the amount at Currency's four places. AsFloat bypasses it to get the stored
        // double.
        return QVariant::fromValue(Currency::fromRaw(st->moneyRaw(c, slot)));
    case StoreKind::Bcd:
        return QVariant::fromValue(st->bcd(c, slot));
    case StoreKind::Date:
        return dates::dateFromDay(st->i32(c, slot));
    case StoreKind::Time:
        return QTime::fromMSecsSinceStartOfDay(st->i32(c, slot));
    case StoreKind::DateTime:
        return dates::dateTimeFromMs(st->i64(c, slot));
    case StoreKind::Bytes:
        return st->bytes(c, slot).toByteArray();
    case StoreKind::Nested:
        return QVariant();
    }
    return QVariant();
}

// Data fields and calculated fields have opposite rules: the former are closed to writes during
// calculation, the latter open only then. Calculated fields return early, so the edit state and
// the read-only flags do not apply to them.
void TField::checkCanModify() const {
    if (!m_dataSet) throw EDatabaseError(u"字段“%1”没有数据集"_s.arg(m_name));
    if (m_kind != fkData) {
        if (!m_dataSet->m_calculating)
            throw EDatabaseError(u"字段“%1”只能在计算事件中赋值"_s.arg(DisplayLabel()));
        return;
    }
    if (m_dataSet->m_calculating)
        throw EDatabaseError(u"计算事件中不能修改数据字段“%1”"_s.arg(DisplayLabel()));
    // With an override active, activeRow may name another version or record, and a write would
    // land there.
    if (m_dataSet->m_hasReadOverride)
        throw EDatabaseError(u"不能修改字段“%1”：不是当前记录"_s.arg(DisplayLabel()));
    if (m_dataSet->State() != dsEdit && m_dataSet->State() != dsInsert)
        throw EDatabaseError(u"数据集“%1”不在编辑或插入状态"_s.arg(m_dataSet->objectName()));
    if (m_readOnly) throw EDatabaseError(u"字段“%1”为只读，不能修改"_s.arg(DisplayLabel()));
    if (m_dataSet->ReadOnly())
        throw EDatabaseError(u"数据集“%1”为只读，不能修改"_s.arg(m_dataSet->objectName()));
    if (m_type == ftDataSet) throw EDatabaseError(u"嵌套字段“%1”不能直接赋值"_s.arg(DisplayLabel()));
}

// Converts and stores with no permission check and no events. writeVariant relies on this to put
// back an old value after a failed validation, so keep side effects out of here.
void TField::storeVariant(const QVariant& vIn) {
    QVariant v = vIn;
    if (m_kind != fkData) {
        // Calculated values are kept as given, without conversion to the field type or a length or
        // range check.
        m_dataSet->setCalcValue(this, v);
        return;
    }
    const TClientDataSet::ActiveRow row = m_dataSet->activeRow();
    if (row.slot == NoSlot || m_column < 0) throw EDatabaseError(u"没有当前记录"_s);
    RecordStore* st = m_dataSet->level();
    const int c = m_column;
    const uint32_t s = row.slot;
    // No value means null for each column kind, which is how Clear works. An empty string is a
    // valid variant in Qt 6 and goes on to the conversion below.
    if (!v.isValid() || v.isNull()) {
        st->setNull(c, s);
        return;
    }
    switch (st->column(c).kind) {
    case StoreKind::Text: {
        QString t;
        if (v.metaType().id() == QMetaType::QString)
            t = v.toString();
        else if (v.metaType() == QMetaType::fromType<Currency>())
            t = v.value<Currency>().toPlainString();
        else if (v.metaType() == QMetaType::fromType<TBcd>())
            t = v.value<TBcd>().toString();
        else if (v.metaType().id() == QMetaType::Double)
            t = floatText(v.toDouble(), 15);
        else if (v.metaType().id() == QMetaType::QDateTime)
            t = dateTimeText(v.toDateTime());
        else if (v.metaType().id() == QMetaType::QDate)
            t = v.toDate().toString(u"yyyy-MM-dd"_s);
        else if (v.metaType().id() == QMetaType::Bool)
            t = v.toBool() ? u"True"_s : u"False"_s;
        else if (v.metaType().id() == QMetaType::QByteArray)
            t = QString::fromUtf8(v.toByteArray());
        else
            t = v.toString();
        // Cut, the text would be another value than the one given: refused, naming the field.
        const bool sized = IsStringType(m_type) || m_type == ftGuid;
        // The length counts UTF-16 units, as QString does, and a size of 0 means no limit. Sizes
        // of other types, such as memos, are not enforced.
        if (sized && m_size > 0 && t.size() > m_size)
            throw EDatabaseError(TooLongText(DisplayLabel(), t.size(), m_size));
        st->setText(c, s, t);
        break;
    }
    case StoreKind::Int32:
    case StoreKind::Int64: {
        const int64_t n = variantToInt(v);
        // The limits follow the field type, not the width of the column: 300 for an ftByte field
        // is refused although the column could hold it. Types without a case, such as ftLargeint,
        // keep the full 64-bit range.
        int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
        switch (m_type) {
        case ftSmallint:
            lo = -32768, hi = 32767;
            break;
        case ftShortint:
            lo = -128, hi = 127;
            break;
        case ftByte:
            lo = 0, hi = 255;
            break;
        case ftWord:
            lo = 0, hi = 65535;
            break;
        case ftInteger:
        case ftAutoInc:
            lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
            break;
        case ftLongWord:
            lo = 0, hi = 0xFFFFFFFFll;
            break;
        default:
            break;
        }
        if (n < lo || n > hi) throw EConvertError(u"数值 %1 超出字段“%2”的范围"_s.arg(n).arg(DisplayLabel()));
        if (st->column(c).kind == StoreKind::Int32)
            st->setI32(c, s, int32_t(n));
        else
            st->setI64(c, s, n);
        break;
    }
    case StoreKind::Bool:
        st->setI32(c, s, variantToBool(v) ? 1 : 0);
        break;
    case StoreKind::Double: {
        double d = variantToDouble(v);
        // The round trip through float leaves the value a single can really hold, so 0.1 is stored
        // as about 0.100000001.
        if (m_type == ftSingle) d = double(float(d));
        st->setF64(c, s, d);
        break;
    }
    case StoreKind::Currency: {
        // A double is kept as given (so an original value goes back unchanged); anything else
        // is money to four places.
        const int id = v.metaType().id();
        st->setMoney(c, s,
                     (id == QMetaType::Double || id == QMetaType::Float) ? v.toDouble()
                                                                         : variantToCurrency(v).toDouble());
        break;
    }
    case StoreKind::Bcd: {
        const TBcd b = variantToBcd(v);
        // For decimal columns m_size is the number of decimals, not a length.
        const int scale = std::clamp(m_size, 0, 38);
        auto r = b.rescaled(scale);
        const int precision = m_precision > 0 ? m_precision : 38;
        // Digits before the decimal point may not exceed precision minus scale, with at least one
        // allowed. With precision 10 and scale 4, 1234567.5 becomes 1234567.5000: 11 digits less 4
        // leaves 7, more than the 6 allowed, so it throws.
        if (!r || r->digitCount() - r->scale() > std::max(precision - scale, 1))
            throw EConvertError(u"数值 %1 超出字段“%2”的精度"_s.arg(b.toString(), DisplayLabel()));
        st->setBcd(c, s, *r);
        break;
    }
    case StoreKind::Date: {
        const int64_t ms = variantToMsOrThrow(v, StoreKind::Date);
        int64_t day = ms / dates::MsPerDay;
        // Division truncates toward zero, so times before year 1 need one day less. For ms = -1
        // the quotient 0 becomes -1 and day 0 is stored, while ms = 0 stores day 1, 0001-01-01.
        if (ms < 0 && ms % dates::MsPerDay != 0) --day;
        st->setI32(c, s, int32_t(day + 1));
        break;
    }
    case StoreKind::Time:
        st->setI32(c, s, int32_t(variantToMsOrThrow(v, StoreKind::Time)));
        break;
    case StoreKind::DateTime:
        st->setI64(c, s, variantToMsOrThrow(v, StoreKind::DateTime));
        break;
    case StoreKind::Bytes:
        // Text goes in as one byte per character, matching the Latin-1 reading in plainText.
        // Characters above U+00FF have no such byte and do not survive.
        if (v.metaType().id() == QMetaType::QString)
            st->setBytes(c, s, v.toString().toLatin1());
        else
            st->setBytes(c, s, v.toByteArray());
        break;
    // Nothing to store: checkCanModify already refuses direct assignment to a nested field.
    case StoreKind::Nested:
        break;
    }
}

// The common path of the setters: check, store, validate, notify. Calculated fields stop after
// storing, with neither OnValidate nor fieldChanged.
void TField::writeVariant(const QVariant& v) {
    checkCanModify();
    if (m_kind != fkData) {
        storeVariant(v);
        return;
    }
    if (OnValidate) {
        // The old value must be read before the store below overwrites it.
        const QVariant old = readVariant();
        storeVariant(v);
        try {
            // The handler runs with the new value already in place, so it can read it through the
            // field. If it throws, the earlier value is stored again, the exception goes on to the
            // caller and fieldChanged is not reached.
            OnValidate(this);
        } catch (...) {
            storeVariant(old);
            throw;
        }
    } else {
        storeVariant(v);
    }
    m_dataSet->fieldChanged(this);
}

// Also true when the data set is closed or has no current row, and for nested fields, since
// readVariant returns no value in those cases.
bool TField::IsNull() const {
    const QVariant v = readVariant();
    return !v.isValid() || v.isNull();
}

bool TField::IsUnchanged() const {
    bool u = false;
    readVariant(&u);
    return u;
}

void TField::Clear() {
    writeVariant(QVariant());
}

// The type of the variant read decides the form, not the declared field type, so a calculated
// field is shown according to what was assigned to it.
QString TField::plainText() const {
    const QVariant v = readVariant();
    if (!v.isValid() || v.isNull()) return QString();
    if (v.metaType() == QMetaType::fromType<Currency>()) return defaultCurrencyText(v.value<Currency>());
    if (v.metaType() == QMetaType::fromType<TBcd>()) return v.value<TBcd>().toString();
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double: {
        const auto* ff = dynamic_cast<const TFloatField*>(this);
        // Only a float field whose precision is not 15 takes this route; other doubles get the
        // default text.
        return ff && ff->Precision() != 15 ? floatText(v.toDouble(), ff->Precision())
                                           : defaultFloatText(v.toDouble());
    }
    case QMetaType::Bool:
        return v.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::QDate:
        return defaultDateText(v.toDate());
    case QMetaType::QTime:
        return defaultTimeText(v.toTime());
    case QMetaType::QDateTime:
        return defaultDateTimeText(v.toDateTime());
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

QString TField::AsString() const {
    // Null must be caught first because TBooleanField::plainText turns null into the text for
    // false.
    if (IsNull()) return QString();
    return plainText();
}

// Turns text into a typed value before writing. Text types take it as it is, even when blank; for
// the others blank text clears the field.
void TField::setAsString(const QString& v) {
    if (IsTextType(m_type)) {
        writeVariant(v);
        return;
    }
    // Binary types are left out because spaces can be real content there.
    if (v.trimmed().isEmpty() && m_type != ftBlob && m_type != ftGraphic && m_type != ftBytes &&
        m_type != ftVarBytes) {
        writeVariant(QVariant());
        return;
    }
    if (m_type == ftBoolean) {
        const QString t = v.trimmed();
        if (auto* b = dynamic_cast<TBooleanField*>(this); b && !b->DisplayValues().isEmpty()) {
            // The setting holds the true text and the false text split by a semicolon. With
            // "On;Off" the input "on" gives true, which variantToBool alone would refuse; input
            // matching neither part still gets its chance there.
            const QStringList parts = b->DisplayValues().split(u';');
            if (t.compare(parts.value(0), Qt::CaseInsensitive) == 0) {
                writeVariant(true);
                return;
            }
            if (parts.size() > 1 && t.compare(parts.value(1), Qt::CaseInsensitive) == 0) {
                writeVariant(false);
                return;
            }
        }
        writeVariant(variantToBool(t));
        return;
    }
    // Parse first so the error names the text.
    switch (m_kind == fkData && m_dataSet && m_dataSet->Active() && m_column >= 0
                ? m_dataSet->level()->column(m_column).kind
                : storeKindFor(m_type)) {
    case StoreKind::Int32:
    case StoreKind::Int64:
        writeVariant(qlonglong(variantToInt(v)));
        return;
    case StoreKind::Double:
        writeVariant(variantToDouble(v));
        return;
    case StoreKind::Currency:
    case StoreKind::Bcd: {
        // Kept as a decimal up to storeVariant, which does the rounding to the column's scale, so
        // "0.1" never passes through double at this stage.
        auto b = TBcd::fromString(numericText(v));
        if (!b) convertError(v, u"数值"_s);
        writeVariant(QVariant::fromValue(*b));
        return;
    }
    default:
        // Dates, times and binary content go on as text, and storeVariant parses them according to
        // the column kind.
        writeVariant(v);
        return;
    }
}

// Null reads as 0. A value beyond 32 bits, such as 5000000000, throws instead of wrapping.
int TField::AsInteger() const {
    const QVariant v = readVariant();
    if (!v.isValid() || v.isNull()) return 0;
    const int64_t n = variantToInt(v);
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw EConvertError(u"数值 %1 超出整数范围"_s.arg(n));
    return int(n);
}
void TField::setAsInteger(int v) {
    writeVariant(v);
}

qint64 TField::AsLargeInt() const {
    const QVariant v = readVariant();
    return (!v.isValid() || v.isNull()) ? 0 : variantToInt(v);
}
void TField::setAsLargeInt(qint64 v) {
    writeVariant(qlonglong(v));
}

double TField::AsFloat() const {
    if (m_kind == fkData && m_column >= 0 && m_dataSet && m_dataSet->Active() &&
        m_dataSet->level()->column(m_column).kind == StoreKind::Currency) {
        // The stored double itself, not its rounding to four places.
        bool unchanged = false;
        // Used here for the null test and the unchanged flag; the rounded amount itself is not
        // returned.
        const QVariant cur = readVariant(&unchanged);
        if (!cur.isValid() || cur.isNull()) return 0;
        const TClientDataSet::ActiveRow row = m_dataSet->activeRow();
        uint32_t slot = row.slot;
        // Follows the same step to the original slot as readVariant. The slot is valid because
        // readVariant returns no value when there is no separate original, and that case has left
        // above.
        if (unchanged) slot = m_dataSet->level()->rec(row.rec).orig;
        return m_dataSet->level()->money(m_column, slot);
    }
    const QVariant v = readVariant();
    if (!v.isValid() || v.isNull()) return 0;
    // A time is a fraction of a day, so 06:00 gives 0.25.
    if (v.metaType().id() == QMetaType::QTime)
        return double(v.toTime().msecsSinceStartOfDay()) / double(dates::MsPerDay);
    return variantToDouble(v);
}
void TField::setAsFloat(double v) {
    writeVariant(v);
}

Currency TField::AsCurrency() const {
    const QVariant v = readVariant();
    return (!v.isValid() || v.isNull()) ? Currency() : variantToCurrency(v);
}
void TField::setAsCurrency(Currency v) {
    writeVariant(QVariant::fromValue(v));
}

TBcd TField::AsBCD() const {
    const QVariant v = readVariant();
    return (!v.isValid() || v.isNull()) ? TBcd() : variantToBcd(v);
}
void TField::setAsBCD(const TBcd& v) {
    writeVariant(QVariant::fromValue(v));
}

bool TField::AsBoolean() const {
    const QVariant v = readVariant();
    return (!v.isValid() || v.isNull()) ? false : variantToBool(v);
}
void TField::setAsBoolean(bool v) {
    writeVariant(v);
}

// Null gives an invalid QDateTime. Numbers and text, as calculated fields may hold, go through the
// same parsing as a write and can throw EConvertError.
QDateTime TField::AsDateTime() const {
    const QVariant v = readVariant();
    if (!v.isValid() || v.isNull()) return QDateTime();
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        return dates::dateTimeFromMs(variantToMsOrThrow(v, StoreKind::DateTime));
    }
}
void TField::setAsDateTime(const QDateTime& v) {
    // An invalid date clears the field; passed on as a value it would end in a conversion error.
    writeVariant(v.isValid() ? QVariant(v) : QVariant());
}

QByteArray TField::AsBytes() const {
    const QVariant v = readVariant();
    if (!v.isValid() || v.isNull()) return QByteArray();
    // Text is handed out as UTF-8, and setAsBytes decodes it the same way, so text survives the
    // round trip.
    if (v.metaType().id() == QMetaType::QString) return v.toString().toUtf8();
    return v.toByteArray();
}
void TField::setAsBytes(const QByteArray& v) {
    if (storeKindFor(m_type) == StoreKind::Text)
        writeVariant(QString::fromUtf8(v));
    else
        writeVariant(v);
}

QVariant TField::AsVariant() const {
    return readVariant();
}
void TField::setAsVariant(const QVariant& v) {
    writeVariant(v);
}

// Value of the record before its changes. Empty when the record has no original version, and for
// fields not bound to a column.
QVariant TField::OldValue() const {
    if (!m_dataSet || !m_dataSet->Active() || m_kind != fkData || m_column < 0) return QVariant();
    const TClientDataSet::ActiveRow row = m_dataSet->activeRow();
    const RecordStore* st = m_dataSet->level();
    if (row.rec >= st->recordCount()) return QVariant();
    const uint32_t orig = st->rec(row.rec).orig;
    if (orig == NoSlot) return QVariant();
    // Read the original version through a temporary override of the active row.
    const TClientDataSet::ActiveRow saved = m_dataSet->m_readOverride;
    // The previous override is saved, not just cleared afterwards, so a call made while another
    // override is active leaves that one intact.
    const bool had = m_dataSet->m_hasReadOverride;
    m_dataSet->m_readOverride = {row.rec, orig};
    // From here until the restore, checkCanModify refuses writes to data fields.
    m_dataSet->m_hasReadOverride = true;
    QVariant v;
    try {
        v = readVariant();
    } catch (...) {
        // Without this restore an exception would leave the data set reading the old version of
        // the row.
        m_dataSet->m_readOverride = saved;
        m_dataSet->m_hasReadOverride = had;
        throw;
    }
    m_dataSet->m_readOverride = saved;
    m_dataSet->m_hasReadOverride = had;
    return v;
}

// Empty both for an unchanged column and for one newly set to null; IsUnchanged tells the two
// apart.
QVariant TField::NewValue() const {
    bool unchanged = false;
    const QVariant v = readVariant(&unchanged);
    return unchanged ? QVariant() : v;
}

// Builds both the edit text and the display text. The order of the checks matters: a handler
// overrides everything, then the mask, then the placeholders, and only after these is the value
// formatted.
QString TField::formatted(bool display) const {
    if (OnGetText) {
        QString t;
        // The handler's text is final, even for null values. The cast is needed because the event
        // takes a non-const field.
        OnGetText(const_cast<TField*>(this), t, display);
        return t;
    }
    const QString& fmt =
        display ? m_displayFormat : (m_editFormat.isEmpty() ? m_displayFormat : m_editFormat);
    // A format that begins with an asterisk masks the field in both modes, before the value is
    // read, so null and filled fields look alike.
    if (fmt.startsWith(u'*')) return u"*"_s;
    if (m_type == ftDataSet) return display ? u"(DATASET)"_s : QString();
    // Blobs show a placeholder instead of content, in lower case when null and in upper case when
    // filled. The edit text skips this and carries the content.
    if (IsBlobType(m_type) && display) {
        const bool null = IsNull();
        switch (m_type) {
        case ftMemo:
        case ftFmtMemo:
            return null ? u"(memo)"_s : u"(MEMO)"_s;
        case ftWideMemo:
            return null ? u"(widememo)"_s : u"(WIDEMEMO)"_s;
        case ftGraphic:
            return null ? u"(graphic)"_s : u"(GRAPHIC)"_s;
        default:
            return null ? u"(blob)"_s : u"(BLOB)"_s;
        }
    }
    const QVariant v = readVariant();
    if (!v.isValid() || v.isNull()) return QString();
    if (IsNumericType(m_type)) {
        if (!fmt.isEmpty()) {
            TBcd b;
            if (v.metaType() == QMetaType::fromType<TBcd>())
                b = v.value<TBcd>();
            else if (v.metaType() == QMetaType::fromType<Currency>())
                b = TBcd::fromCurrency(v.value<Currency>());
            else if (v.metaType().id() == QMetaType::Double)
                return formatNumber(fmt, v.toDouble());
            else
                b = TBcd::fromInt(v.toLongLong());
            return formatNumber(fmt, b);
        }
        return plainText();
    }
    // Date formats apply to display alone; the edit text keeps the default form.
    if (IsDateType(m_type) && display && !fmt.isEmpty()) {
        if (m_type == ftTime) return formatTime(fmt, AsDateTime().time());
        return formatDateTime(fmt, AsDateTime());
    }
    return plainText();
}

QString TField::Text() const {
    return formatted(false);
}
QString TField::DisplayText() const {
    return formatted(true);
}

void TField::setText(const QString& text) {
    // What a user typed and the field cannot read names the field, so the message says where.
    try {
        if (OnSetText) {
            // The handler replaces the normal parsing entirely, so it must assign the value
            // itself.
            OnSetText(this, text);
            return;
        }
        setAsString(text);
    } catch (const EConvertError& e) {
        const QString label = DisplayLabel();
        // The error stays as it is when the label adds nothing to the field name or the message
        // already starts with it, which avoids naming the field twice. Other exception types are
        // not caught, such as the one for text that is too long.
        if (label == FieldName() || e.message().startsWith(label)) throw;
        throw EConvertError(label + u"："_s + e.message());
    }
}

// ====================================================================== typed fields

TNumericField::TNumericField(TClientDataSet* ds, TFieldType t, const QString& name, int size, TFieldKind kind)
    : TField(ds, t, name, size, kind) {}

QString TBooleanField::plainText() const {
    const bool v = AsBoolean();
    if (!m_displayValues.isEmpty()) {
        const QStringList parts = m_displayValues.split(u';');
        // A setting with one part and no semicolon gives empty text for false, since value(1)
        // returns an empty string past the end of the list.
        return v ? parts.value(0) : parts.value(1);
    }
    return v ? u"True"_s : u"False"_s;
}

QString TBlobField::plainText() const {
    // Latin-1 maps each byte to one character, so the text has as many characters as the blob has
    // bytes.
    return QString::fromLatin1(AsBytes());
}
QString TMemoField::plainText() const {
    return AsVariant().toString();
}

// Reads the whole file into memory and assigns it like any other write, so the field must be open
// to changes. Where the field stores text, the content is taken as UTF-8.
void TBlobField::LoadFromFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) throw EDatabaseError(u"无法读取文件“%1”"_s.arg(fileName));
    setAsBytes(f.readAll());
}

void TBlobField::SaveToFile(const QString& fileName) const {
    QFile f(fileName);
    // Read before the file is opened for truncation, so a failing read leaves an existing file
    // untouched. A null field writes an empty file.
    const QByteArray b = AsBytes();
    // A short write counts as failure too, as on a full disk.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(b) != b.size())
        throw EDatabaseError(u"无法写入文件“%1”"_s.arg(fileName));
}

qsizetype TBlobField::BlobSize() const {
    // Counts bytes, not characters: in a text field "é" counts as 2 because AsBytes gives UTF-8.
    // The whole value is fetched for this.
    return AsBytes().size();
}

// The size argument is unnamed and ignored; it keeps the parameter list in line with the other
// field classes.
TDataSetField::TDataSetField(TClientDataSet* ds, const QString& name, int, TFieldKind kind)
    : TObjectField(ds, ftDataSet, name, kind) {}

// A data set created by NestedDataSet is owned and deleted here. One attached from outside is not
// deleted, but its back pointer is cleared so it does not point to a dead field, provided it still
// refers to this one.
TDataSetField::~TDataSetField() {
    if (m_nested && m_nested != m_ownNested && m_nested->m_dataSetField == this)
        m_nested->m_dataSetField = nullptr;
    delete m_ownNested;
}

// Creates the nested data set on first use and returns the same one afterwards. m_nested is not
// assigned here, so the result depends on setDataSetField having linked it.
TClientDataSet* TDataSetField::NestedDataSet() {
    if (!m_nested) {
        m_ownNested = new TClientDataSet();
        m_ownNested->setObjectName(FieldName());
        m_ownNested->setDataSetField(this);
    }
    return m_nested;
}

QString TDataSetField::plainText() const {
    return QString();
}

// Picks the field class for a type; the constructor then registers the new field with the data
// set. Size is passed on just where the type uses one, that is text, GUID, decimal, bytes and
// blobs, and the others get 0.
TField* CreateFieldOfType(TClientDataSet* ds, TFieldType type, const QString& name, int size,
                          TFieldKind kind) {
    switch (type) {
    case ftString:
    case ftFixedChar:
        return new TStringField(ds, name, size, kind);
    case ftWideString:
    case ftFixedWideChar:
        return new TWideStringField(ds, name, size, kind);
    case ftGuid:
        return new TGuidField(ds, name, size > 0 ? size : 38, kind);
    case ftSmallint:
        return new TSmallintField(ds, name, 0, kind);
    case ftShortint:
        return new TShortintField(ds, name, 0, kind);
    case ftByte:
        return new TByteField(ds, name, 0, kind);
    case ftInteger:
        return new TIntegerField(ds, name, 0, kind);
    case ftWord:
        return new TWordField(ds, name, 0, kind);
    case ftAutoInc:
        return new TAutoIncField(ds, name, 0, kind);
    case ftLongWord:
        return new TLongWordField(ds, name, 0, kind);
    case ftLargeint:
        return new TLargeintField(ds, name, 0, kind);
    case ftBoolean:
        return new TBooleanField(ds, name, 0, kind);
    case ftFloat:
        return new TFloatField(ds, name, 0, kind);
    case ftCurrency:
        return new TCurrencyField(ds, name, 0, kind);
    case ftSingle:
        return new TSingleField(ds, name, 0, kind);
    case ftExtended:
        return new TExtendedField(ds, name, 0, kind);
    case ftBCD:
        return new TBCDField(ds, name, size, kind);
    case ftFMTBcd:
        return new TFMTBCDField(ds, name, size, kind);
    case ftDate:
        return new TDateField(ds, name, 0, kind);
    case ftTime:
        return new TTimeField(ds, name, 0, kind);
    case ftDateTime:
        return new TDateTimeField(ds, name, 0, kind);
    case ftTimeStamp:
        return new TSQLTimeStampField(ds, name, 0, kind);
    case ftBytes:
        return new TBytesField(ds, name, size, kind);
    case ftVarBytes:
        return new TVarBytesField(ds, name, size, kind);
    case ftBlob:
        return new TBlobField(ds, name, size, kind);
    case ftMemo:
    case ftFmtMemo:
        return new TMemoField(ds, name, size, kind);
    case ftWideMemo:
        return new TWideMemoField(ds, name, size, kind);
    case ftGraphic:
        return new TGraphicField(ds, name, size, kind);
    case ftDataSet:
        return new TDataSetField(ds, name, 0, kind);
    default:
        // An unsupported type throws, so callers never receive a null pointer.
        throw EDatabaseError(u"字段“%1”的类型不受支持"_s.arg(name));
    }
}

// Names the field, the actual length and the limit, for example 12 characters given where 10 are
// allowed.
QString TField::TooLongText(const QString& Label, qsizetype Length, int Size) {
    return u"%1的内容太长（%2个字符），最多 %3 个字符"_s.arg(Label).arg(Length).arg(Size);
}
