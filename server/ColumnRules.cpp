/*
 * Turns the values of a change set into what a column's declared type can store, and refuses the
 * rest with an error naming the field. Column descriptions come from SQLite's table info,
 * completed for computed view columns by a process-wide registry of declared types, and are kept
 * per connection. StoredValue picks the conversion by column type and passes integers, numbers and
 * dates to small helpers; WrittenValue adds the rounding of money on top. The registry is guarded
 * by a mutex, and its declaration counter is part of the cache key, so a late declaration makes
 * the columns be read again.
 */
#include "server/ColumnRules.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <QHash>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// The value as the refusal quotes it, kept short.
QString quoted(const QVariant& v) {
    // Binary data is named rather than quoted, and longer text is cut to 40 UTF-16 units and an
    // ellipsis.
    QString text = v.typeId() == QMetaType::QByteArray ? u"（二进制数据）"_s : v.toString();
    if (text.size() > 40) text = text.left(40) + u'…';
    return u"“"_s + text + u"”"_s;
}

// Being noreturn, it may end a switch case in StoredValue without a return or break after it.
[[noreturn]] void refuse(const TableColumn& c, const QString& what, const QVariant& v) {
    throw EKvoError(u"字段 %1 %2：%3"_s.arg(c.name, what, quoted(v)));
}

bool isIntegral(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A number of the value, when it is one (texts are read as numbers too).
bool numberOf(const QVariant& v, double& out) {
    // Currency is a registered type without a QMetaType constant, so it is compared here, before
    // the switch.
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        out = v.value<Currency>().toDouble();
        return true;
    }
    bool ok = false;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        out = v.toDouble();
        return std::isfinite(out);
    case QMetaType::QString:
        out = v.toString().trimmed().toDouble(&ok);
        // Qt also reads "nan" and "inf" as numbers; the finite check turns them away.
        return ok && std::isfinite(out);
    default:
        if (!isIntegral(v)) return false;
        out = double(v.toLongLong());
        return true;
    }
}

QVariant integerValue(const TableColumn& c, const QVariant& v, qint64 lowest, qint64 highest) {
    qint64 n = 0;
    bool ok = false;
    if (v.typeId() == QMetaType::Bool) {
        n = v.toBool() ? 1 : 0;
        ok = true;
    } else if (isIntegral(v)) {
        n = v.toLongLong(&ok);
        // An unsigned value above the signed maximum would turn negative in n and might slip past
        // the range check, so it is compared unsigned first.
        ok = ok && !(v.typeId() == QMetaType::ULongLong && v.toULongLong() > quint64(highest));
    } else if (v.typeId() == QMetaType::QString) {
        n = v.toString().trimmed().toLongLong(&ok);
    } else {
        double d = 0;
        // The limit lies just under 2^53, up to which a double holds every whole number exactly.
        ok = numberOf(v, d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
        n = qint64(d);
    }
    if (!ok) refuse(c, u"不是有效的整数"_s, v);
    if (n < lowest || n > highest) refuse(c, u"的数值超出范围"_s, v);
    return qlonglong(n);
}

// A bare date becomes midnight of that day; a value of another type leaves dt invalid and is
// refused below.
QVariant dateValue(const TableColumn& c, const QVariant& v) {
    QDateTime dt;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        dt = v.toDateTime();
        break;
    case QMetaType::QDate:
        dt = QDateTime(v.toDate(), QTime(0, 0));
        break;
    case QMetaType::QString:
        dt = dbParseDateTime(v.toString().trimmed());
        break;
    default:
        break;
    }
    if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999)
        refuse(c, u"不是有效的日期时间"_s, v);
    // A DATE column drops the time of day: 2024-05-01 13:30 is stored as 2024-05-01.
    if (c.column.type == ftDate) return dt.date();
    return dt;
}

struct ViewTypes {
    std::mutex mutex;
    QHash<QString, QString> types; // "view\ncolumn" in lower case → declared type
    std::atomic<int> declared = 0; // declarations so far: columns read before a later one are read again
};

ViewTypes& viewTypes() {
    // Created on first use, so a declaration made while the program starts finds it ready.
    static ViewTypes v;
    return v;
}

// The line break keeps the two names apart: "ab" with "c" and "a" with "bc" give different keys.
QString viewKey(const QString& view, const QString& column) {
    return (view + u'\n' + column).toLower();
}

} // namespace

void DeclareViewColumnTypes(const QString& view, const QMap<QString, QString>& types) {
    ViewTypes& v = viewTypes();
    const std::lock_guard lock(v.mutex);
    for (auto it = types.begin(); it != types.end(); ++it)
        v.types.insert(viewKey(view, it.key()), it.value());
    // Raised after the inserts and under the lock, so a reader that sees the new count also finds
    // the new types.
    ++v.declared;
}

QString ViewColumnType(const QString& view, const QString& column) {
    ViewTypes& v = viewTypes();
    const std::lock_guard lock(v.mutex);
    return v.types.value(viewKey(view, column));
}

namespace {

std::vector<TableColumn> readColumns(ServerDb& db, const QString& source) {
    Statement st(db, u"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"_s);
    st.bind(source);
    std::vector<TableColumn> out;
    while (st.next()) {
        TableColumn c;
        c.name = st.text(0);
        QString decl = st.text(1);
        // An empty declared type is what a view's computed column reports, so the registry is
        // asked.
        if (decl.isEmpty()) decl = ViewColumnType(source, c.name);
        c.column = ColumnOfDeclType(c.name, decl);
        c.currency = c.column.type == ftCurrency || IsBcdType(c.column.type);
        c.notNull = st.integer(2) != 0;
        // An INTEGER primary key numbers itself.
        c.hasDefault =
            !st.isNull(3) || (st.integer(4) != 0 && decl.compare(u"INTEGER", Qt::CaseInsensitive) == 0);
        out.push_back(std::move(c));
    }
    // SQLite answers an unknown table with no rows, not with an error.
    if (out.empty()) throw EDatabaseError(u"没有找到数据表："_s + source);
    return out;
}

} // namespace

// Read once per connection and schema: the pragma prepares a statement of its own every time,
// which for a large view costs more than the query it serves.
std::shared_ptr<const std::vector<TableColumn>> KeptTableColumns(ServerDb& db, const QString& source) {
    const QString key = u"columns:%1:%2"_s.arg(viewTypes().declared.load()).arg(source.toLower());
    // The cast is unchecked: keys starting with "columns:" must hold nothing but this vector type.
    if (auto kept = std::static_pointer_cast<const std::vector<TableColumn>>(db.schemaKept(key))) return kept;
    auto columns = std::make_shared<const std::vector<TableColumn>>(readColumns(db, source));
    db.keepForSchema(key, columns);
    return columns;
}

std::vector<TableColumn> TableColumns(ServerDb& db, const QString& source) {
    return *KeptTableColumns(db, source);
}

// The result points into the given vector and is valid only as long as that vector lives
// unchanged; null when no name matches.
const TableColumn* FindColumn(const std::vector<TableColumn>& columns, QStringView name) {
    // Names equal ignoring case have the same length: most columns are passed over on it.
    for (const TableColumn& c : columns)
        if (c.name.size() == name.size() && c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// A low surrogate right after a high one is skipped, so "a" and an emoji, three UTF-16 units,
// count as 2; a lone surrogate counts as one.
qsizetype CharacterCount(QStringView text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) ++n;
    return n;
}

bool IsGuidText(QStringView text) {
    // 32 digits, 4 hyphens and 2 braces make 38; testing the size first also keeps front and back
    // from being called on empty text.
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
    for (qsizetype i = 1; i < 37; ++i) {
        const char16_t ch = text[i].unicode();
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (ch != u'-') return false;
        } else if (!((ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') ||
                     (ch >= u'A' && ch <= u'F'))) {
            return false;
        }
    }
    return true;
}

// Null comes back as an invalid QVariant whatever the type; notNull is not checked here.
QVariant StoredValue(const TableColumn& c, const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    switch (c.column.type) {
    case ftWideString:
    case ftString:
    case ftWideMemo:
    case ftMemo: {
        if (v.typeId() == QMetaType::QByteArray) refuse(c, u"不是文本"_s, v);
        const QString text = v.toString();
        const qsizetype n = CharacterCount(text);
        // Memo columns and columns with size 0 have no width limit.
        if ((c.column.type == ftWideString || c.column.type == ftString) && c.column.size > 0 &&
            n > c.column.size)
            throw EKvoError(
                u"字段 %1 的内容太长（%2 个字符），最多 %3 个字符"_s.arg(c.name).arg(n).arg(c.column.size));
        return text;
    }
    case ftGuid: {
        const QString text = v.typeId() == QMetaType::QString ? v.toString() : QString();
        if (!IsGuidText(text)) refuse(c, u"不是有效的GUID"_s, v);
        return text;
    }
    case ftBoolean: {
        if (v.typeId() == QMetaType::Bool) return v.toBool();
        const QString text = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLower() : QString();
        if (text == u"true" || text == u"1") return true;
        if (text == u"false" || text == u"0") return false;
        // Integers other than 0 and 1 are refused, not taken as true.
        if (isIntegral(v) && (v.toLongLong() == 0 || v.toLongLong() == 1)) return v.toLongLong() == 1;
        refuse(c, u"不是有效的逻辑值"_s, v);
    }
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
        return integerValue(c, v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    case ftLargeint:
        return integerValue(c, v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    case ftFloat: {
        double d = 0;
        if (!numberOf(v, d)) refuse(c, u"不是有效的数值"_s, v);
        return d;
    }
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
        if (v.metaType() == QMetaType::fromType<Currency>()) return v;
        double d = 0;
        if (!numberOf(v, d)) refuse(c, u"不是有效的金额"_s, v);
        // Tested before the conversion to Currency; a value that arrives as Currency has already
        // been returned as it is.
        if (std::fabs(d) >= 9.0e14) refuse(c, u"的金额超出范围"_s, v);
        return QVariant::fromValue(Currency::fromDouble(d));
    }
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        return dateValue(c, v);
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
        if (v.typeId() == QMetaType::QByteArray) return v;
        refuse(c, u"不是二进制数据"_s, v);
    default:
        return v;
    }
}

QVariant WrittenValue(const TableColumn& c, const QVariant& v) {
    // Converting first means that an amount sent as text or a double is rounded just like a
    // Currency; null holds no Currency and passes through.
    QVariant stored = StoredValue(c, v);
    if (c.currency && stored.metaType() == QMetaType::fromType<Currency>())
        stored = QVariant::fromValue(RoundAmount(stored.value<Currency>()));
    return stored;
}

ColumnOwner OwnerOfColumn(QStringView name) {
    if (name.compare(u"ModifyUser", Qt::CaseInsensitive) == 0 ||
        name.compare(u"ModifyTime", Qt::CaseInsensitive) == 0)
        return ColumnOwner::ServerOnWrite;
    if (name.compare(u"AppendUser", Qt::CaseInsensitive) == 0 ||
        name.compare(u"AppendTime", Qt::CaseInsensitive) == 0)
        return ColumnOwner::ServerOnInsert;
    // Both parts must match: FromApproveUser belongs to approval, while a name such as ApproveMemo
    // stays with the client.
    if (name.contains(u"Approve", Qt::CaseInsensitive) &&
        (name.endsWith(u"User", Qt::CaseInsensitive) || name.endsWith(u"Time", Qt::CaseInsensitive)))
        return ColumnOwner::Approval;
    return ColumnOwner::Client;
}

} // namespace kvo::server
