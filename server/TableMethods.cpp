#include "server/TableMethods.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/expr/FilterExpression.h"
#include "platform/expr/SelectList.h"
#include "server/ColumnRules.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <QHash>
#include <QRegularExpression>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// The columns of a table or view as declared, minus the company column and hidden ones.
std::vector<TableColumn> columnsOf(ServerDb& db, const QString& source, const QStringList& hidden) {
    std::vector<TableColumn> out = TableColumns(db, source);
    std::erase_if(out, [&](const TableColumn& c) {
        return c.name.compare(u"CompanyCode", Qt::CaseInsensitive) == 0 ||
               hidden.contains(c.name, Qt::CaseInsensitive);
    });
    return out;
}

const TableColumn* findColumn(const std::vector<TableColumn>& cols, QStringView name) {
    return FindColumn(cols, name);
}

// "O2OChat.MemberId" and "MemberId" name the same column: the query has one source.
QStringView unqualified(QStringView field) {
    const qsizetype dot = field.lastIndexOf(u'.');
    return dot >= 0 ? field.mid(dot + 1) : field;
}

// Money as stored: ten-thousandths in an integer (raw), or a number of units.
Currency moneyOf(const Statement& st, int i, bool currencyRaw) {
    if (currencyRaw && st.isInteger(i)) return Currency::fromRaw(st.integer(i));
    return Currency::fromDouble(currencyRaw ? st.real(i) / 10000.0 : st.real(i));
}

// A stored value as the packet wants it.
QVariant fromDb(const Statement& st, int i, const ResultColumn& c, bool currencyRaw) {
    if (st.isNull(i)) return {};
    switch (c.type) {
    case ftBoolean:
        return st.integer(i) != 0;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return qlonglong(st.integer(i));
    case ftLargeint:
        return qlonglong(st.integer(i));
    case ftFloat:
        return st.real(i);
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return QVariant::fromValue(moneyOf(st, i, currencyRaw));
    case ftDate:
    case ftDateTime:
    case ftTimeStamp: {
        // A stored text that is no date reads as empty rather than failing the whole answer.
        const QDateTime dt = dbParseWallClock(st.text(i));
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
        return st.blob(i);
    default:
        return st.text(i);
    }
}

TFieldType resultTypeOf(expr::SelectFunction f, TFieldType source) {
    switch (f) {
    case expr::SelectFunction::Count:
    case expr::SelectFunction::Month:
    case expr::SelectFunction::Day:
    case expr::SelectFunction::Year:
        return ftInteger;
    case expr::SelectFunction::Avg:
        // The mean of money is money, read from the ten-thousandths its column stores.
        return source == ftCurrency || IsBcdType(source) ? source : ftFloat;
    case expr::SelectFunction::Sum:
        return source == ftBoolean ? ftInteger : source;
    default:
        return source;
    }
}

// Two values of a column as stored are the same (ids ignoring case).
bool sameValue(const TableColumn& c, const QVariant& a, const QVariant& b) {
    if (c.column.type == ftGuid) return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    return toDb(a) == toDb(b);
}

[[noreturn]] void conflict() {
    throw EDatabaseError(u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
}

} // namespace

ResultColumn ColumnOfDeclType(const QString& name, const QString& declType) {
    ResultColumn c;
    c.name = name;
    const QString t = declType.trimmed().toUpper();
    static const QRegularExpression sized(u"^(N?VARCHAR|N?CHAR)\\s*\\((\\d+)\\)$"_s);
    const auto m = sized.match(t);
    if (m.hasMatch()) {
        c.type = ftWideString;
        c.size = m.captured(2).toInt();
    } else if (t == u"GUID") {
        c.type = ftGuid;
        c.size = 38;
    } else if (t == u"BOOLEAN") {
        c.type = ftBoolean;
    } else if (t == u"INTEGER" || t == u"INT") {
        c.type = ftInteger;
    } else if (t == u"BIGINT") {
        c.type = ftLargeint;
    } else if (t == u"DOUBLE" || t == u"REAL" || t == u"FLOAT") {
        c.type = ftFloat;
    } else if (t == u"CURRENCY") {
        c.type = ftCurrency;
    } else if (t == u"BCD") {
        c.type = ftBCD; // money of four decimals the client holds exactly
        c.size = 4;
    } else if (t == u"DATE") {
        c.type = ftDate;
    } else if (t == u"DATETIME") {
        c.type = ftDateTime;
    } else if (t == u"BLOB") {
        c.type = ftBlob;
    } else {
        c.type = ftWideMemo; // TEXT and expressions without a declared type
    }
    return c;
}

namespace {

// A client sends the same few select lists again and again (a till's every scan): each thread
// parses a list once. Refused lists are not kept, nor long ones.
expr::SelectList parsedSelect(const QString& text) {
    thread_local QHash<QString, expr::SelectList> lists;
    if (const auto it = lists.constFind(text); it != lists.cend()) return *it;
    expr::SelectList list = expr::SelectList::parse(text);
    if (text.size() <= 1000) {
        if (lists.size() >= 256) lists.clear();
        lists.insert(text, list);
    }
    return list;
}

// A query as SQL with its parameters and the typed columns of its answer, before any row is read.
struct QueryPlan {
    QString sql;
    std::vector<QVariant> params;
    ResultColumns columns;
    std::vector<bool> rawCurrency;
};

// The figures a caller may not view: lower-case column → the rows it is masked on ("": all).
using MaskedFigures = QMap<QString, QStringList>;

// The columns of a query's source a caller may name, kept per connection while the schema stays
// as it was.
struct QueryColumns {
    std::shared_ptr<const std::vector<TableColumn>> all; // the source's, as TableColumns reads them
    std::vector<TableColumn> cols;                       // less the company column and hidden ones
};

std::shared_ptr<const QueryColumns> queryColumns(ServerDb& db, const QuerySpec& spec) {
    std::shared_ptr<const std::vector<TableColumn>> all = KeptTableColumns(db, spec.source);
    const QString key = u"query-columns\n"_s + spec.source + u'\n' + spec.hiddenColumns.join(u',');
    auto kept = std::static_pointer_cast<const QueryColumns>(db.schemaKept(key));
    if (kept && kept->all == all) return kept;
    auto columns = std::make_shared<QueryColumns>();
    columns->all = all;
    columns->cols = columnsOf(db, spec.source, spec.hiddenColumns);
    db.keepForSchema(key, columns);
    return columns;
}

// What a query answers, worked out from the source's columns, the select list and the figures
// masked, none of which a call's filter or parameters change: kept per connection while the
// schema stays as it was (a till asks the same list on every scan).
struct SelectPlan {
    std::shared_ptr<const QueryColumns> from; // the columns it was worked out from
    QString columnsSql;
    QString groupBy;
    QString orderBy; // " ORDER BY …" or empty
    ResultColumns columns;
    std::vector<bool> rawCurrency;
};

// SQL of one column as the caller may read it: null where masked.
QString columnSqlOf(const TableColumn& c, const MaskedFigures& masked) {
    if (masked.isEmpty()) return quoteIdent(c.name);
    const auto it = masked.constFind(c.name.toLower());
    if (it == masked.cend()) return quoteIdent(c.name);
    if (it->contains(QString())) return u"NULL"_s;
    // A row whose condition cannot be told (a null type) counts as one that carries it.
    QStringList rows;
    for (const QString& r : *it)
        rows << u"COALESCE((%1), 1)"_s.arg(r);
    return u"(CASE WHEN %1 THEN NULL ELSE %2 END)"_s.arg(rows.join(u" OR "_s), quoteIdent(c.name));
}

std::shared_ptr<const SelectPlan> selectPlan(ServerDb& db, const QuerySpec& spec,
                                             const std::shared_ptr<const QueryColumns>& from,
                                             const QString& selectFields, const expr::SelectList& select,
                                             const MaskedFigures& masked) {
    QString key = u"select-plan\n"_s + spec.source + u'\n' + spec.hiddenColumns.join(u',') + u'\n' +
                  spec.keyFields.join(u',') + u'\n' + spec.readOnlyFields.join(u',') + u'\n' +
                  spec.whereOnlyFields.join(u',') + u'\n' + spec.orderBy + u'\n' + selectFields;
    for (auto it = masked.cbegin(); it != masked.cend(); ++it)
        key += u'\n' + it.key() + u'=' + it->join(u'\t');
    auto kept = std::static_pointer_cast<const SelectPlan>(db.schemaKept(key));
    if (kept && kept->from == from) return kept;

    auto plan = std::make_shared<SelectPlan>();
    plan->from = from;
    const std::vector<TableColumn>& cols = from->cols;
    const auto isMasked = [&](const TableColumn& c) {
        return !masked.isEmpty() && masked.contains(c.name.toLower());
    };
    const auto maskedOnEveryRow = [&](const TableColumn& c) {
        return isMasked(c) && masked.value(c.name.toLower()).contains(QString());
    };
    if (select.isStar()) {
        QStringList names;
        for (const TableColumn& c : cols) {
            names << (isMasked(c) ? columnSqlOf(c, masked) + u" AS "_s + quoteIdent(c.name)
                                  : quoteIdent(c.name));
            ResultColumn rc = c.column;
            if (spec.keyFields.contains(c.name, Qt::CaseInsensitive))
                rc.flags = TProviderFlags(pfInUpdate) | pfInWhere | pfInKey;
            else if (spec.readOnlyFields.contains(c.name, Qt::CaseInsensitive))
                rc.flags = {};
            else if (spec.whereOnlyFields.contains(c.name, Qt::CaseInsensitive))
                rc.flags = TProviderFlags(pfInWhere);
            plan->columns.push_back(rc);
            plan->rawCurrency.push_back(true);
        }
        plan->columnsSql = names.join(u", "_s);
    } else {
        const expr::SelectSql sql = select.toSql([&](QStringView field) -> QString {
            const TableColumn* c = findColumn(cols, unqualified(field));
            return c ? columnSqlOf(*c, masked) : QString();
        });
        plan->columnsSql = sql.columns;
        plan->groupBy = sql.groupBy;
        for (const expr::SelectItem& item : select.items()) {
            const TableColumn* c = item.field.isEmpty() ? nullptr : findColumn(cols, unqualified(item.field));
            ResultColumn rc;
            rc.name = item.alias;
            const TFieldType source = c ? c->column.type : ftInteger;
            rc.type = resultTypeOf(item.function, source);
            rc.size = (rc.type == source && c) ? c->column.size : 0;
            rc.flags = {};
            plan->columns.push_back(rc);
            plan->rawCurrency.push_back(rc.type == ftCurrency || IsBcdType(rc.type));
        }
    }
    if (!plan->groupBy.isEmpty()) {
        plan->orderBy = u" ORDER BY "_s + plan->groupBy;
    } else if (select.isStar() && !spec.orderBy.isEmpty()) {
        // The order may name a hidden column (a line's number).
        const std::vector<TableColumn>& all = *from->all;
        QStringList order;
        for (QString f : spec.orderBy.split(u',')) {
            f = f.trimmed();
            // "+Name" sorts the answer without letting the order choose the plan: a lookup by
            // another index (codes ORed together) stays a lookup instead of a walk of the table
            // in that column's order.
            const bool sortOnly = f.startsWith(u'+');
            if (sortOnly) f = f.mid(1);
            const QString prefix = sortOnly ? u"+"_s : QString();
            if (const TableColumn* c = findColumn(all, f); c && !isMasked(*c))
                order << prefix + quoteIdent(c->name);
            else if (c && !maskedOnEveryRow(*c))
                order << prefix + columnSqlOf(*c, masked);
        }
        if (!order.isEmpty()) plan->orderBy = u" ORDER BY "_s + order.join(u", "_s);
    }
    db.keepForSchema(key, plan);
    return plan;
}

// A filter as SQL and its parameters (no SQL: no condition).
struct FilterSql {
    QString sql;
    std::vector<QVariant> params;
};

FilterSql translateFilter(const QString& filter, const expr::FilterLimits& limits,
                          const std::vector<TableColumn>& cols, const MaskedFigures& masked) {
    FilterSql out;
    const expr::FilterExpression where = expr::FilterExpression::parse(filter, limits);
    if (where.isEmpty()) return out;
    out.sql = where.toSql(
        [&](QStringView field) -> QString {
            const TableColumn* c = findColumn(cols, unqualified(field));
            if (!c) return {};
            const QString column = columnSqlOf(*c, masked);
            return c->currency ? u"(%1 / 10000.0)"_s.arg(column) : column;
        },
        out.params,
        [&](QStringView field, const QVariant& value) -> QVariant {
            // An id written without its braces names the same row, as the platform's
            // servers read a GUID.
            const TableColumn* c = findColumn(cols, unqualified(field));
            if (!c || c->column.type != ftGuid || value.typeId() != QMetaType::QString) return value;
            const QString text = value.toString().trimmed();
            return text.size() == 36 && IsGuidText(u'{' + text + u'}') ? QVariant(u'{' + text + u'}') : value;
        });
    return out;
}

// A filter with its quoted texts of digits alone (a scanned code, a mobile) taken out: the
// shape a till's scans share. None for a filter with bracketed or double-quoted names, or an
// unclosed quote, which are left to the parser.
struct FilterShape {
    QString skeleton; // each code as '\x01'
    std::vector<QStringView> codes;
};

std::optional<FilterShape> shapeOf(const QString& filter) {
    FilterShape shape;
    const qsizetype n = filter.size();
    shape.skeleton.reserve(n);
    for (qsizetype i = 0; i < n;) {
        // Up to the next quote as it stands.
        qsizetype plain = i;
        while (plain < n && filter[plain] != u'\'') {
            const char16_t c = filter[plain].unicode();
            if (c == u'[' || c == u'"' || c == 1) return std::nullopt;
            ++plain;
        }
        shape.skeleton += QStringView(filter).sliced(i, plain - i);
        i = plain;
        if (i >= n) break;
        qsizetype j = i + 1;
        bool digits = true;
        while (true) {
            if (j >= n) return std::nullopt;
            if (filter[j] == u'\'') {
                if (j + 1 < n && filter[j + 1] == u'\'') {
                    digits = false;
                    j += 2;
                    continue;
                }
                break;
            }
            if (filter[j].unicode() == 1) return std::nullopt;
            digits = digits && filter[j] >= u'0' && filter[j] <= u'9';
            ++j;
        }
        if (digits && j > i + 1) {
            shape.skeleton += u"'\x01'"_s;
            shape.codes.push_back(QStringView(filter).sliced(i + 1, j - i - 1));
        } else {
            shape.skeleton += QStringView(filter).sliced(i, j + 1 - i);
        }
        i = j + 1;
    }
    if (shape.codes.empty()) return std::nullopt;
    return shape;
}

// The SQL of a shape and where its parameters come from: a code's place, or a value of its own.
struct ShapeSql {
    std::shared_ptr<const QueryColumns> from;
    QString sql;
    std::vector<std::pair<int, QVariant>> params;
};

// A filter's SQL, reading it through the parser once per shape: a till asks the same filter for
// every code it scans. A shape is kept only when the same filter with other codes in their
// places gives the same SQL and takes each code as it stands into its parameter (a code of
// digits is no date, no id and the same with or without NOCASE: the parser's rules make it so,
// and the second reading checks it).
// With slots, says where each parameter comes from when the SQL holds for any codes of the shape.
FilterSql filterSql(const QuerySpec& spec, const std::shared_ptr<const QueryColumns>& columns,
                    const MaskedFigures& masked, const QString& filter,
                    const std::optional<FilterShape>& shape, const expr::FilterLimits& limits,
                    std::optional<std::vector<std::pair<int, QVariant>>>* slots = nullptr) {
    if (!shape || (limits.maxLength > 0 && filter.size() > limits.maxLength))
        return translateFilter(filter, limits, columns->cols, masked);
    QString key = spec.source + u'\n' + spec.hiddenColumns.join(u',') + u'\n' + shape->skeleton;
    for (auto it = masked.cbegin(); it != masked.cend(); ++it)
        key += u'\n' + it.key() + u'=' + it->join(u'\t');
    thread_local QHash<QString, ShapeSql> shapes;
    if (const auto it = shapes.constFind(key); it != shapes.cend() && it->from == columns) {
        if (slots) *slots = it->params;
        FilterSql out{it->sql, {}};
        out.params.reserve(it->params.size());
        for (const auto& [code, value] : it->params)
            out.params.push_back(code < 0 ? value : QVariant(shape->codes[size_t(code)].toString()));
        return out;
    }
    FilterSql actual = translateFilter(filter, limits, columns->cols, masked);
    // The same shape with other codes: each a number of its own, none of the given ones.
    std::vector<QString> others;
    QString probeText;
    size_t next = 0;
    for (qsizetype i = 0; i < shape->skeleton.size(); ++i) {
        if (shape->skeleton[i].unicode() != 1) {
            probeText += shape->skeleton[i];
            continue;
        }
        QString other = u"9%1"_s.arg(qulonglong(next + 1), 17, 10, QLatin1Char('0'));
        for (QStringView code : shape->codes)
            if (code == other) return actual;
        probeText += other;
        others.push_back(std::move(other));
        ++next;
    }
    FilterSql probe;
    try {
        probe = translateFilter(probeText, limits, columns->cols, masked);
    } catch (const std::exception&) {
        return actual;
    }
    if (probe.sql != actual.sql || probe.params.size() != actual.params.size()) return actual;
    ShapeSql kept{columns, actual.sql, {}};
    for (size_t j = 0; j < actual.params.size(); ++j) {
        const QVariant& p = probe.params[j];
        const QVariant& a = actual.params[j];
        int code = -1;
        if (p.typeId() == QMetaType::QString)
            for (size_t k = 0; k < others.size(); ++k)
                if (p.toString() == others[k]) code = int(k);
        if (code >= 0) {
            if (a.typeId() != QMetaType::QString || a.toString() != shape->codes[size_t(code)]) return actual;
            kept.params.emplace_back(code, QVariant());
        } else {
            if (a.typeId() != p.typeId() || a != p) return actual;
            kept.params.emplace_back(-1, a);
        }
    }
    if (slots) *slots = kept.params;
    if (shapes.size() >= 256) shapes.clear();
    shapes.insert(key, std::move(kept));
    return actual;
}

// The equalities of the filter on a name column alone, asked of the named table's rows: the id
// column is narrowed to those rows' ids. Each is false where the name is null, so no row the
// filter keeps is left out (the id compares as the source joins it, or looser).
bool narrowByNames(CallContext& call, const QuerySpec& spec, const std::vector<TableColumn>& cols,
                   const MaskedFigures& masked, const QString& filter, const expr::FilterLimits& limits,
                   QStringList& conditions, std::vector<QVariant>& params) {
    if (spec.namedRows.empty() || !spec.companyScoped || filter.trimmed().isEmpty()) return false;
    const expr::FilterExpression where = expr::FilterExpression::parse(filter, limits);
    bool narrowed = false;
    for (const QuerySpec::NamedRow& n : spec.namedRows) {
        const TableColumn* name = findColumn(cols, n.name);
        const TableColumn* id = findColumn(cols, n.id);
        if (!name || !id || masked.contains(name->name.toLower()) || masked.contains(id->name.toLower()))
            continue;
        std::vector<QVariant> named;
        const QStringList terms = where.equalitiesOn(
            [&](QStringView field) { return findColumn(cols, unqualified(field)) == name; },
            [&](QStringView) { return u"r."_s + quoteIdent(n.tableName); }, named);
        if (terms.isEmpty()) continue;
        conditions << u"(%1 IN (SELECT r.%2 FROM %3 r WHERE r.\"CompanyCode\" = ? AND %4))"_s.arg(
            quoteIdent(id->name), quoteIdent(n.tableId), quoteIdent(n.table), terms.join(u" AND "_s));
        params.push_back(call.session().companyCode);
        for (QVariant& v : named)
            params.push_back(std::move(v));
        narrowed = true;
    }
    return narrowed;
}

// A plan kept for one session, filter shape and select list while the data stay as they were:
// the filter's codes go into their places, all else is as it was worked out.
struct KeptPlan {
    QueryPlan plan;
    size_t filterFrom = 0; // the filter's first parameter
    std::vector<std::pair<int, QVariant>> slots;
};

QueryPlan planQuery(CallContext& call, const QuerySpec& spec, const QString& filter,
                    const QString& selectFields, const QString& keepKey = QString()) {
    QStringList conditions;
    std::vector<QVariant> params;
    if (spec.needsLogin || spec.companyScoped) {
        const Session& s = call.session();
        if (spec.companyScoped) {
            conditions << u"(\"CompanyCode\" = ?)"_s;
            params.push_back(s.companyCode);
        }
    }
    ServerDb& db = call.db();
    const std::optional<FilterShape> shape = shapeOf(filter);
    QString planKey;
    if (!keepKey.isEmpty() && shape && spec.needsLogin) {
        planKey = u"query-plan\n"_s + keepKey + u'\n' + call.session().loginId + u'\n' + shape->skeleton +
                  u'\n' + selectFields;
        if (auto kept = std::static_pointer_cast<const KeptPlan>(db.dataKept(planKey))) {
            QueryPlan plan = kept->plan;
            for (size_t j = 0; j < kept->slots.size(); ++j) {
                const auto& [code, value] = kept->slots[j];
                plan.params[kept->filterFrom + j] =
                    code < 0 ? value : QVariant(shape->codes[size_t(code)].toString());
            }
            return plan;
        }
    }
    const std::shared_ptr<const QueryColumns> columns = queryColumns(db, spec);
    const std::vector<TableColumn>& cols = columns->cols;
    for (const QString& p : spec.paramColumns) {
        const TableColumn* c = findColumn(cols, p);
        if (!c) throw EDatabaseError(u"查询参数没有对应的字段："_s + p);
        conditions << u"(%1 = ? COLLATE NOCASE)"_s.arg(quoteIdent(c->name));
        params.push_back(call.text(p));
    }
    if (spec.restrict) spec.restrict(call, conditions, params);

    // The figures the caller may not view, by the source's declaration and the method's: null
    // wherever they are read (on the rows that carry them, when only some do).
    MaskedFigures masked;
    for (const FigureRights* rights : {&FigureRightsOf(spec.source), &spec.figureRights})
        for (const FigureRight& f : *rights)
            if (!call.hasErpRight(f.module, u"CanBrowse"_s))
                for (const QString& column : f.columns)
                    masked[column.toLower()] << f.rows;
    if (spec.hidden)
        for (const HiddenColumns& h : spec.hidden(call))
            for (const QString& column : h.columns)
                masked[column.toLower()] << h.rows;

    // Filter: fields become columns (money scaled to units), every literal a bound parameter.
    const ServerLimits& limits = call.server().options().limits;
    expr::FilterLimits filterLimits;
    filterLimits.maxLength = limits.maxFilterLength;
    filterLimits.maxTerms = limits.maxFilterTerms;
    std::optional<std::vector<std::pair<int, QVariant>>> slots;
    FilterSql where = filterSql(spec, columns, masked, filter, shape, filterLimits, &slots);
    const size_t filterFrom = params.size();
    const bool keepable = !planKey.isEmpty() && slots && slots->size() == where.params.size();
    if (!where.sql.isEmpty()) {
        conditions << where.sql;
        for (QVariant& v : where.params)
            params.push_back(std::move(v));
    }
    const bool narrowed = narrowByNames(call, spec, cols, masked, filter, filterLimits, conditions, params);

    const expr::SelectList select = parsedSelect(selectFields);
    if (int(select.items().size()) > limits.maxSelectFields)
        throw EDatabaseError(u"选择的字段太多，最多 %1 个"_s.arg(limits.maxSelectFields));
    const std::shared_ptr<const SelectPlan> kept =
        selectPlan(db, spec, columns, selectFields, select, masked);

    QueryPlan plan;
    plan.columns = kept->columns;
    plan.rawCurrency = kept->rawCurrency;
    QString sql = u"SELECT %1 FROM %2"_s.arg(kept->columnsSql, quoteIdent(spec.source));
    if (!conditions.isEmpty()) sql += u" WHERE "_s + conditions.join(u" AND "_s);
    if (!kept->groupBy.isEmpty()) sql += u" GROUP BY "_s + kept->groupBy;
    sql += kept->orderBy;

    // SQLite bounds the parameters of one statement; say so plainly instead of failing there.
    if (qsizetype(params.size()) > limits.maxSqlParameters)
        throw EDatabaseError(u"过滤条件太复杂，请减少条件的数量"_s);
    plan.sql = sql;
    plan.params = std::move(params);
    if (keepable && !narrowed)
        db.keepForData(planKey,
                       std::make_shared<const KeptPlan>(KeptPlan{plan, filterFrom, std::move(*slots)}));
    return plan;
}

ResultSet readRows(ServerDb& db, const QueryPlan& q) {
    ResultSet result;
    result.columns = q.columns;
    Statement st(db, q.sql);
    st.bindAll(q.params);
    const int n = int(result.columns.size());
    while (st.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.push_back(fromDb(st, i, result.columns[size_t(i)], q.rawCurrency[size_t(i)]));
        result.rows.push_back(std::move(row));
    }
    return result;
}

// One cell straight into the packet: the value fromDb reads, without a QVariant in between.
void writeCell(PacketWriter& w, const Statement& st, int i, const ResultColumn& c, bool currencyRaw) {
    if (st.isNull(i)) return;
    switch (c.type) {
    case ftBoolean:
        w.setInteger(i, st.integer(i) != 0 ? 1 : 0);
        return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        w.setInteger(i, st.integer(i));
        return;
    case ftFloat:
        w.setReal(i, st.real(i));
        return;
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        w.setMoney(i, moneyOf(st, i, currencyRaw));
        return;
    case ftDate:
    case ftDateTime:
    case ftTimeStamp: {
        if (int64_t ms = 0; dbWallClockMs(st.utf8View(i), ms)) w.setWallClockMs(i, ms);
        return;
    }
    default:
        w.setTextUtf8(i, st.utf8View(i));
    }
}

} // namespace

// A large answer goes from the statement straight into the packet's storage.
QByteArray RunQuery(CallContext& call, const QuerySpec& spec, const QString& filter,
                    const QString& selectFields, const QString& keepPlanAs) {
    const QueryPlan q = planQuery(call, spec, filter, selectFields, keepPlanAs);
    if (!PacketWriter::canWrite(q.columns)) return PackBytes(BuildPacket(readRows(call.db(), q)));
    PacketWriter w(q.columns);
    Statement st(call.db(), q.sql);
    st.bindAll(q.params);
    const int n = int(q.columns.size());
    while (st.next()) {
        w.beginRow();
        for (int i = 0; i < n; ++i)
            writeCell(w, st, i, q.columns[size_t(i)], q.rawCurrency[size_t(i)]);
        w.endRow();
    }
    return w.packed();
}

ResultSet QueryRows(CallContext& call, const QuerySpec& spec, const QString& filter,
                    const QString& selectFields) {
    return readRows(call.db(), planQuery(call, spec, filter, selectFields));
}

ColumnReference ShopReference(const QString& column) {
    return {column, u"AddressBook"_s, u"AddressBookId"_s, u"AddressBookType = '下属门店'"_s, u"门店"_s};
}

ColumnReference DepotReference(const QString& column) {
    return {column, u"Depot"_s, u"DepotId"_s, QString(), u"仓库"_s};
}

ColumnReference PartnerReference(const QString& column) {
    return {column, u"AddressBook"_s, u"AddressBookId"_s,
            u"AddressBookType IN ('上游供货商', '下游批发商')"_s, u"往来单位"_s};
}

namespace {

void checkChoice(const ApplySpec& spec, const QString& column, const QVariant& value) {
    for (auto it = spec.choices.begin(); it != spec.choices.end(); ++it) {
        if (it.key().compare(column, Qt::CaseInsensitive) != 0 || value.isNull()) continue;
        if (!it.value().contains(value.toString()))
            throw EKvoError(u"字段 %1 的值只能是 %2：“%3”"_s.arg(column, it.value().join(u"、"_s),
                                                                 value.toString().left(40)));
    }
}

void checkReference(CallContext& call, const ColumnReference& ref, const QString& column,
                    const QVariant& value) {
    if (ref.column.compare(column, Qt::CaseInsensitive) != 0 || value.isNull()) return;
    QString sql = u"SELECT 1 FROM %1 WHERE CompanyCode = ? AND %2 = ? COLLATE NOCASE"_s.arg(
        quoteIdent(ref.table), quoteIdent(ref.key));
    if (!ref.condition.isEmpty()) sql += u" AND ("_s + ref.condition + u')';
    if (!call.db().scalar(sql, {call.company(), value}).isValid())
        throw EKvoError(u"字段 %1 引用的%2不存在：“%3”"_s.arg(column, ref.what, value.toString().left(40)));
}

} // namespace

namespace {

// What reading a client's packet takes is held against the request's budgets before it is taken:
// past what one request may ever hold it is refused as too much, past what is free now as busy.
void holdForRead(uint64_t bytes) {
    if (!HttpHost::couldHold(size_t(bytes))) throw EKvoError(u"提交的数据太多，不能保存"_s);
    if (!HttpHost::holdMore(size_t(bytes))) throw EKvoError(u"服务器正忙，请稍后再试"_s);
}

// What a packet from a client may take once read: a multiple of its bytes and an allowance, held
// against the budgets level by level before its rows are built.
data::DecodeBounds clientBounds(const ServerLimits& l, const QByteArray& packet, qint64 rows) {
    return {.maxRows = uint32_t(std::clamp<qint64>(rows, 1, std::numeric_limits<uint32_t>::max())),
            .maxBytes = uint64_t(std::max(0, l.decodedBytesPerByte)) * uint64_t(packet.size()) +
                        uint64_t(std::max<qsizetype>(0, l.decodedBytesAllowance)),
            .reserve = holdForRead};
}

// A client's packed packet unpacked within the bounds, its buffer held as it grows; one whose
// header counts more rows than `maxRows` is refused from its first bytes, before it is unpacked.
QByteArray unpackClientPacket(const ServerLimits& l, const QByteArray& packed, qint64 maxRows) {
    const QByteArray head = UnpackedHead(packed, 32);
    if (data::looksLikeBinaryPacket(head) && data::binaryPacketRows(head) > maxRows) return head;
    return UnpackBytes(packed, l.maxPacketBytes, [](qsizetype bytes) { holdForRead(uint64_t(bytes)); });
}

} // namespace

DeltaSet ReadChangeSet(CallContext& call, const QByteArray& packed) {
    const ServerLimits& l = call.server().options().limits;
    // A change is one row of the packet, a modification two (as read and as changed): a header
    // of more rows than the changes allowed is refused before anything else is read.
    const qint64 maxChanges = std::max(0, l.maxChangeRows);
    const QByteArray packet = unpackClientPacket(l, packed, 2 * maxChanges);
    if (data::looksLikeBinaryPacket(packet) && data::binaryPacketRows(packet) > 2 * maxChanges)
        throw EKvoError(u"一次保存的数据太多，最多 %1 行"_s.arg(maxChanges));
    const qint64 rows = 2 * (maxChanges + std::max(0, l.maxBillLines)) + 2;
    DeltaSet delta = ReadDelta(packet, clientBounds(l, packet, rows));
    if (qint64(delta.changes.size()) > l.maxChangeRows)
        throw EKvoError(u"一次保存的数据太多，最多 %1 行"_s.arg(l.maxChangeRows));
    for (const DeltaChange& change : delta.changes)
        for (const DeltaSet& lines : change.details)
            if (qint64(lines.changes.size()) > l.maxBillLines)
                throw EKvoError(u"单据的明细太多，最多 %1 行"_s.arg(l.maxBillLines));
    return delta;
}

std::unique_ptr<TClientDataSet> ReadClientRows(CallContext& call, const QByteArray& packed, int maxRows) {
    auto rows = std::make_unique<TClientDataSet>();
    if (packed.isNull()) return rows;
    const ServerLimits& l = call.server().options().limits;
    const QByteArray packet = unpackClientPacket(l, packed, std::max(0, maxRows));
    if (packet.isEmpty()) return rows;
    if (data::looksLikeBinaryPacket(packet) &&
        data::binaryPacketRows(packet) > uint32_t(std::max(0, maxRows)))
        throw EKvoError(u"一次保存的数据太多，最多 %1 行"_s.arg(maxRows));
    rows->setData(packet, clientBounds(l, packet, qint64(maxRows)));
    return rows;
}

std::function<QString(CallContext&, const QString&)> DisableInstead(const QString& what) {
    return [what](CallContext&, const QString& name) {
        return what + u"已经存在业务数据，不能删除。如果不再使用，请把它设置为禁用: "_s + name;
    };
}

std::function<QString(CallContext&, const QString&, const QString&)> KeepWhileNamed(const QString& what) {
    return [what](CallContext&, const QString& name, const QString& label) {
        return what + u"已经存在业务数据，不能更改"_s + label + u": "_s + name;
    };
}

namespace {

// Whether a row of another table of the company names the row of table whose key column keyField
// is key by one of the rule's columns (then it answers the row's name). The tables are found in
// the schema as it stands, so a new bill family keeps the rows it names without being listed here.
std::optional<QString> namedElsewhere(CallContext& call, const NamedByRule& rule, const QString& table,
                                      const QString& keyField, const QVariant& key) {
    ServerDb& db = call.db();
    QStringList marks;
    std::vector<QVariant> names;
    for (const QString& c : rule.columns) {
        marks << u"?"_s;
        names.push_back(c);
    }
    // Each table with one or more of the columns, and those columns.
    QMap<QString, QStringList> naming;
    Statement st(db, u"SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                     "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                     "AND p.name COLLATE NOCASE IN (%1) ORDER BY m.name"_s.arg(marks.join(u", "_s)));
    st.bindAll(names);
    while (st.next()) {
        const QString named = st.text(0), column = st.text(1);
        if (rule.notCounted.contains(named, Qt::CaseInsensitive)) continue;
        if (named.compare(table, Qt::CaseInsensitive) == 0 &&
            column.compare(keyField, Qt::CaseInsensitive) == 0)
            continue; // the row itself
        naming[named] << column;
    }
    for (auto it = naming.cbegin(); it != naming.cend(); ++it) {
        const std::vector<TableColumn> columns = TableColumns(db, it.key());
        // Tables of no company (the platform's catalogues) name no company's rows.
        if (!FindColumn(columns, u"CompanyCode")) continue;
        if (!rule.onlyTablesWith.isEmpty() && !FindColumn(columns, rule.onlyTablesWith)) continue;
        QStringList any;
        std::vector<QVariant> params{call.company()};
        for (const QString& column : it.value()) {
            any << u"%1 = ? COLLATE NOCASE"_s.arg(quoteIdent(column));
            params.push_back(toDb(key));
        }
        if (!db.scalar(u"SELECT 1 FROM %1 WHERE \"CompanyCode\" = ? AND (%2) LIMIT 1"_s.arg(
                           quoteIdent(it.key()), any.join(u" OR "_s)),
                       params)
                 .isValid())
            continue;
        return db
            .scalar(u"SELECT %1 FROM %2 WHERE \"CompanyCode\" = ? AND %3 = ? COLLATE NOCASE"_s.arg(
                        quoteIdent(rule.nameColumn), quoteIdent(table), quoteIdent(keyField)),
                    {call.company(), toDb(key)})
            .toString();
    }
    return std::nullopt;
}

} // namespace

void RefuseWhileNamed(CallContext& call, const NamedByRule& rule, const QString& table,
                      const QString& keyField, const QVariant& key) {
    if (const auto name = namedElsewhere(call, rule, table, keyField, key))
        throw EKvoError(rule.refusal(call, *name));
}

void RequireWriteRight(CallContext& call, const QString& module) {
    ServerDb& db = call.db();
    const Session& s = call.session();
    if (!HasErpRight(db, s, module, u"CanModify"_s) && !HasErpRight(db, s, module, u"CanDelete"_s))
        RequireErpRight(db, s, module, u"CanModify"_s);
}

int ApplyDelta(CallContext& call, const ApplySpec& spec, const QByteArray& packedDelta) {
    const Session& s = call.session();
    if (spec.authorize) spec.authorize(call);
    if (spec.module)
        if (const QString module = spec.module(call); !module.isEmpty()) RequireWriteRight(call, module);
    std::vector<std::pair<QString, QVariant>> forced;
    for (const QString& p : spec.paramColumns) {
        forced.emplace_back(p, call.text(p));
        checkChoice(spec, p, forced.back().second);
    }
    if (packedDelta.isNull()) return 0;
    // Unpacked and read before the write lock, so a large change set holds up no other writer.
    DeltaSet delta = ReadChangeSet(call, packedDelta);
    call.lockWrites();
    ServerDb& db = call.db();
    const std::vector<TableColumn> cols = columnsOf(db, spec.table, {u"PasswordHash"_s});

    // Which delta fields are written, compared and identify the row. Columns the server owns
    // never take the client's values, nor are they compared: the client's copy of a stamp is
    // its own, and a real change by someone else shows in the data columns.
    struct Use {
        int field;
        const TableColumn* column;
        bool update, where, key;
    };
    auto ownedByServer = [&](const QString& name) {
        return OwnerOfColumn(name) != ColumnOwner::Client ||
               spec.serverColumns.contains(name, Qt::CaseInsensitive);
    };
    QStringList masked;
    for (const FigureRights* rights : {&FigureRightsOf(spec.table), &spec.figureRights})
        for (const FigureRight& f : *rights)
            if (!HasErpRight(db, s, f.module, u"CanBrowse"_s)) masked << f.columns;
    std::vector<Use> uses;
    for (int i = 0; i < int(delta.columns.size()); ++i) {
        const ResultColumn& dc = delta.columns[size_t(i)];
        const TableColumn* c = findColumn(cols, dc.name);
        if (!c || spec.paramColumns.contains(c->name, Qt::CaseInsensitive)) continue;
        if (std::any_of(uses.begin(), uses.end(), [&](const Use& u) { return u.column == c; }))
            throw EDatabaseError(u"提交的数据中字段 %1 出现了两次"_s.arg(c->name));
        // The key is the table's own, whatever the client flags: it chooses the row and is never
        // written by an update.
        const bool key = spec.keyFields.contains(c->name, Qt::CaseInsensitive);
        const bool owned = ownedByServer(c->name);
        const bool update = dc.flags.testFlag(pfInUpdate) && !owned && !key;
        // A figure the caller may not view came to him as null: his copy is no copy to compare.
        const bool unseen = masked.contains(c->name, Qt::CaseInsensitive);
        // A picture's bytes do not come back with a change: they are no condition on the row.
        const bool blob = c->column.type == ftBlob;
        uses.push_back(
            {i, c, update, key || (dc.flags.testFlag(pfInWhere) && !owned && !unseen && !blob), key});
    }
    for (const QString& k : spec.keyFields)
        if (std::none_of(uses.begin(), uses.end(), [&](const Use& u) {
                return u.key && u.column->name.compare(k, Qt::CaseInsensitive) == 0;
            }))
            throw EDatabaseError(u"提交的数据缺少主键字段：%1"_s.arg(k));

    // The rows a change may touch at all: the company's, under the forced parameters.
    auto whereOwnRows = [&](QStringList& where, std::vector<QVariant>& params) {
        if (spec.companyScoped) {
            where << u"\"CompanyCode\" = ?"_s;
            params.push_back(s.companyCode);
        }
        for (const auto& [name, value] : forced) {
            where << u"%1 = ? COLLATE NOCASE"_s.arg(quoteIdent(name));
            params.push_back(value);
        }
    };
    // A change or deletion names its row by the declared key as the client read it: that row must
    // exist among those before any rule of the family looks at the change, and the key keeps its
    // value.
    auto findByKey = [&](DeltaChange& change) {
        QStringList where;
        std::vector<QVariant> params;
        whereOwnRows(where, params);
        for (const Use& u : uses) {
            if (!u.key) continue;
            const size_t f = size_t(u.field);
            QVariant& old = change.oldValues[f];
            old = StoredValue(*u.column, old);
            if (old.isNull()) throw EDatabaseError(u"提交的数据缺少主键字段：%1"_s.arg(u.column->name));
            where << u"%1 IS ?"_s.arg(quoteIdent(u.column->name));
            params.push_back(toDb(old));
        }
        if (!db.scalar(u"SELECT 1 FROM %1 WHERE %2"_s.arg(quoteIdent(spec.table), where.join(u" AND "_s)),
                       params)
                 .isValid())
            conflict();
    };

    // The server's stamps: who and when on every write, on insert also who added the row.
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<std::pair<QString, QVariant>> stampsOnWrite, stampsOnInsert;
    for (const TableColumn& c : cols) {
        const ColumnOwner owner = OwnerOfColumn(c.name);
        if (owner != ColumnOwner::ServerOnWrite && owner != ColumnOwner::ServerOnInsert) continue;
        const QVariant value =
            c.column.type == ftDateTime || c.column.type == ftDate ? QVariant(now) : QVariant(s.employeeName);
        (owner == ColumnOwner::ServerOnWrite ? stampsOnWrite : stampsOnInsert).emplace_back(c.name, value);
    }

    // A column that says what a row is stays while other records name the row: compared with the
    // stored value, whatever the client says it read.
    auto refuseFixedChange = [&](const DeltaChange& change) {
        const NamedByRule& rule = spec.namedBy;
        if (rule.fixedColumns.empty()) return;
        const Use* keyUse = nullptr;
        for (const Use& u : uses)
            if (u.key && u.column->name.compare(spec.keyFields.value(0), Qt::CaseInsensitive) == 0)
                keyUse = &u;
        if (!keyUse) return;
        const QVariant key = change.oldValues[size_t(keyUse->field)];
        for (const auto& [column, label] : rule.fixedColumns)
            for (const Use& u : uses) {
                const size_t f = size_t(u.field);
                if (!u.update || !change.changed[f] ||
                    u.column->name.compare(column, Qt::CaseInsensitive) != 0)
                    continue;
                QStringList where;
                std::vector<QVariant> params;
                whereOwnRows(where, params);
                where << u"%1 = ? COLLATE NOCASE"_s.arg(quoteIdent(keyUse->column->name));
                params.push_back(toDb(key));
                const QVariant stored =
                    db.scalar(u"SELECT %1 FROM %2 WHERE %3"_s.arg(
                                  quoteIdent(u.column->name), quoteIdent(spec.table), where.join(u" AND "_s)),
                              params);
                if (sameValue(*u.column, StoredValue(*u.column, change.newValues[f]), stored)) continue;
                if (const auto name = namedElsewhere(call, rule, spec.table, keyUse->column->name, key))
                    throw EKvoError(rule.changeRefusal(call, *name, label));
            }
    };

    // Whether a change writes the field of a use: every written field of a new row, the changed
    // ones of a changed row.
    auto writes = [](const DeltaChange& change, const Use& u) {
        return change.kind == DeltaChange::Insert
                   ? (u.update || u.key)
                   : change.kind == DeltaChange::Modify && u.update && change.changed[size_t(u.field)];
    };

    ServerDb::Transaction tx(db);
    int written = 0;
    for (DeltaChange& change : delta.changes) {
        // A row that only carries changes of nested rows has nothing of its own to write.
        if (change.kind == DeltaChange::Details) continue;
        if (change.kind != DeltaChange::Insert) findByKey(change);
        // The client's money is in cents before any rule of the list judges it.
        for (const Use& u : uses)
            if (u.column->currency && writes(change, u) &&
                !spec.rates.contains(u.column->name, Qt::CaseInsensitive))
                change.newValues[size_t(u.field)] =
                    WrittenValue(*u.column, change.newValues[size_t(u.field)]);
        if (spec.check) spec.check(call, delta, change);
        if (change.kind == DeltaChange::Delete && !spec.namedBy.columns.isEmpty())
            for (const Use& u : uses)
                if (u.key && u.column->name.compare(spec.keyFields.value(0), Qt::CaseInsensitive) == 0)
                    RefuseWhileNamed(call, spec.namedBy, spec.table, spec.keyFields.value(0),
                                     change.oldValues[size_t(u.field)]);
        if (change.kind == DeltaChange::Modify) refuseFixedChange(change);
        // The family's rules first say what they refuse; a key keeps its value in any case.
        if (change.kind == DeltaChange::Modify)
            for (const Use& u : uses) {
                const size_t f = size_t(u.field);
                if (u.key && change.changed[f] &&
                    !sameValue(*u.column, StoredValue(*u.column, change.newValues[f]), change.oldValues[f]))
                    throw EKvoError(spec.labels.contains(u.column->name)
                                        ? spec.labels.value(u.column->name) + u" 保存后不能更改"_s
                                        : u"字段 %1 保存后不能更改"_s.arg(u.column->name));
            }
        // Every value written, as its column stores it.
        for (const Use& u : uses) {
            if (!writes(change, u)) continue;
            QVariant& v = change.newValues[size_t(u.field)];
            v = StoredValue(*u.column, v);
            if (v.isNull() && u.column->notNull &&
                !(change.kind == DeltaChange::Insert && u.column->hasDefault))
                throw EKvoError(u"字段 %1 不能空白"_s.arg(u.column->name));
            checkChoice(spec, u.column->name, v);
            for (const ColumnReference& ref : spec.references)
                checkReference(call, ref, u.column->name, v);
        }
        QStringList where;
        std::vector<QVariant> whereParams;
        if (change.kind != DeltaChange::Insert) {
            whereOwnRows(where, whereParams);
            for (const Use& u : uses)
                if (u.where) {
                    where << u"%1 IS ?"_s.arg(quoteIdent(u.column->name));
                    whereParams.push_back(toDb(change.oldValues[size_t(u.field)]));
                }
        }
        // A repeated unique key is named with the values this change gives it.
        auto valueOf = [&](const QString& name) -> QString {
            for (const auto& [forcedName, value] : forced)
                if (forcedName.compare(name, Qt::CaseInsensitive) == 0) return value.toString();
            for (const Use& u : uses) {
                if (u.column->name.compare(name, Qt::CaseInsensitive) != 0) continue;
                const size_t f = size_t(u.field);
                const bool fresh = change.kind == DeltaChange::Insert ||
                                   (change.kind == DeltaChange::Modify && u.update && change.changed[f]);
                const QVariant v = fresh ? change.newValues[f] : change.oldValues[f];
                return v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toString()
                                                                       : v.toString();
            }
            return {};
        };
        try {
            switch (change.kind) {
            case DeltaChange::Insert: {
                QStringList names, marks;
                std::vector<QVariant> values;
                auto add = [&](const QString& name, const QVariant& value) {
                    names << quoteIdent(name);
                    marks << u"?"_s;
                    values.push_back(toDb(value));
                };
                if (spec.companyScoped) add(u"CompanyCode"_s, s.companyCode);
                for (const auto& [name, value] : forced)
                    add(name, value);
                for (const auto& [name, value] : stampsOnWrite)
                    add(name, value);
                for (const auto& [name, value] : stampsOnInsert)
                    add(name, value);
                for (const Use& u : uses) {
                    const QVariant& v = change.newValues[size_t(u.field)];
                    // A required column with a default that came empty takes its default.
                    if (v.isNull() && u.column->notNull && u.column->hasDefault) continue;
                    if (u.update || u.key) add(u.column->name, v);
                }
                // A required column the change set leaves out is refused in words, not by SQLite.
                for (const TableColumn& c : cols) {
                    if (!c.notNull || c.hasDefault || names.contains(quoteIdent(c.name), Qt::CaseInsensitive))
                        continue;
                    throw EKvoError(u"字段 %1 不能空白"_s.arg(c.name));
                }
                db.exec(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoteIdent(spec.table), names.join(u", "_s),
                                                                 marks.join(u", "_s)),
                        values);
                break;
            }
            case DeltaChange::Details: // skipped above
                break;
            case DeltaChange::Delete: {
                const int n =
                    db.exec(u"DELETE FROM %1 WHERE %2"_s.arg(quoteIdent(spec.table), where.join(u" AND "_s)),
                            whereParams);
                if (n != 1) conflict();
                break;
            }
            case DeltaChange::Modify: {
                QStringList sets;
                std::vector<QVariant> values;
                for (const Use& u : uses)
                    if (u.update && change.changed[size_t(u.field)]) {
                        sets << u"%1 = ?"_s.arg(quoteIdent(u.column->name));
                        values.push_back(toDb(change.newValues[size_t(u.field)]));
                    }
                if (sets.isEmpty()) {
                    // Nothing to write, but the row must still be as the client read it.
                    if (!db.scalar(u"SELECT 1 FROM %1 WHERE %2"_s.arg(quoteIdent(spec.table),
                                                                      where.join(u" AND "_s)),
                                   whereParams)
                             .isValid())
                        conflict();
                    break;
                }
                for (const auto& [name, value] : stampsOnWrite) {
                    sets << u"%1 = ?"_s.arg(quoteIdent(name));
                    values.push_back(toDb(value));
                }
                for (const QVariant& v : whereParams)
                    values.push_back(v);
                const int n = db.exec(u"UPDATE %1 SET %2 WHERE %3"_s.arg(
                                          quoteIdent(spec.table), sets.join(u", "_s), where.join(u" AND "_s)),
                                      values);
                if (n != 1) conflict();
                break;
            }
            }
        } catch (const EDuplicateError& e) {
            if (e.columns().isEmpty()) throw;
            QStringList values;
            for (const QString& c : e.columns())
                values << valueOf(c).left(60);
            throw EKvoError(u"数据重复，不能保存：%1 为“%2”的数据已经存在"_s.arg(e.columns().join(u"、"_s),
                                                                                 values.join(u"、"_s)));
        }
        if (spec.written) spec.written(call, delta, change);
        ++written;
    }
    if (spec.afterWrite) spec.afterWrite(call);
    tx.commit();
    if (spec.answer) spec.answer(call, delta);
    return written;
}

void AddQueryMethod(KvoServer& server, const soap::ServiceInfo& service, const QString& method,
                    QuerySpec spec) {
    MethodParams params;
    if (spec.needsLogin || spec.companyScoped) params.in << u"LoginId"_s;
    params.in << spec.paramColumns;
    if (!spec.filterParam.isEmpty()) params.in << spec.filterParam;
    if (!spec.selectParam.isEmpty()) params.in << spec.selectParam;
    params.in << spec.params;
    const QString keepPlanAs = spec.planKept ? service.name() + u'.' + method : QString();
    server.addMethod(
        service, method, std::move(params),
        [spec, keepPlanAs](CallContext& c) {
            const QString filter = spec.filterParam.isEmpty() ? QString() : c.text(spec.filterParam);
            const QString select =
                spec.selectParam.isEmpty() || !c.has(spec.selectParam) ? QString() : c.text(spec.selectParam);
            if (spec.beforeRead) spec.beforeRead(c);
            // The session, the rights and the rows read in one go on one state of the file.
            ServerDb::ReadTransaction read(c.db());
            QByteArray packed = RunQuery(c, spec, filter, select, keepPlanAs);
            read.end();
            c.setResult(soap::toSoap(packed));
        },
        MethodAccess::Read);
}

void AddApplyMethod(KvoServer& server, const soap::ServiceInfo& service, const QString& method,
                    ApplySpec spec) {
    MethodParams params{.in = QStringList{u"LoginId"_s, spec.deltaParam} + spec.paramColumns + spec.params};
    server.addMethod(
        service, method, std::move(params),
        [spec](CallContext& c) { ApplyDelta(c, spec, c.bytes(spec.deltaParam)); }, MethodAccess::LocksItself);
}

} // namespace kvo::server
