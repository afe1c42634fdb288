#include "server/TableMethods.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/expr/FilterExpression.h"
#include "platform/expr/SelectList.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

struct TableColumn {
    QString name; // as declared
    ResultColumn column;
    bool currency = false;
};

QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

// The columns of a table or view as declared, minus the company column and hidden ones.
std::vector<TableColumn> columnsOf(ServerDb& db, const QString& source, const QStringList& hidden) {
    Statement st(db, u"SELECT * FROM %1 LIMIT 0"_s.arg(quoteIdent(source)));
    std::vector<TableColumn> out;
    for (int i = 0; i < st.columnCount(); ++i) {
        const QString name = st.columnName(i);
        if (name.compare(u"CompanyCode", Qt::CaseInsensitive) == 0 ||
            hidden.contains(name, Qt::CaseInsensitive))
            continue;
        const QString decl = st.columnDeclType(i);
        TableColumn c{name, ColumnOfDeclType(name, decl), decl.startsWith(u"CURRENCY", Qt::CaseInsensitive)};
        out.push_back(std::move(c));
    }
    return out;
}

const TableColumn* findColumn(const std::vector<TableColumn>& cols, QStringView name) {
    for (const TableColumn& c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

// "O2OChat.MemberId" and "MemberId" name the same column: the query has one source.
QStringView unqualified(QStringView field) {
    const qsizetype dot = field.lastIndexOf(u'.');
    return dot >= 0 ? field.mid(dot + 1) : field;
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
    case ftCurrency: {
        if (currencyRaw && st.isInteger(i)) return QVariant::fromValue(Currency::fromRaw(st.integer(i)));
        return QVariant::fromValue(Currency::fromDouble(currencyRaw ? st.real(i) / 10000.0 : st.real(i)));
    }
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        return dbParseDateTime(st.text(i));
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
        return source == ftCurrency ? ftCurrency : ftFloat;
    case expr::SelectFunction::Sum:
        return source == ftBoolean ? ftInteger : source;
    default:
        return source;
    }
}

QVariant toDb(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Currency>()) return qlonglong(v.value<Currency>().raw());
    return v;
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

QByteArray RunQuery(CallContext& call, const QuerySpec& spec, const QString& filter,
                    const QString& selectFields) {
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
    const std::vector<TableColumn> cols = columnsOf(db, spec.source, spec.hiddenColumns);
    for (const QString& p : spec.paramColumns) {
        const TableColumn* c = findColumn(cols, p);
        if (!c) throw EDatabaseError(u"查询参数没有对应的字段："_s + p);
        conditions << u"(%1 = ? COLLATE NOCASE)"_s.arg(quoteIdent(c->name));
        params.push_back(call.text(p));
    }
    if (spec.restrict) spec.restrict(call, conditions, params);

    // Filter: fields become columns (money scaled to units), every literal a bound parameter.
    const ServerLimits& limits = call.server().options().limits;
    expr::FilterLimits filterLimits;
    filterLimits.maxLength = limits.maxFilterLength;
    filterLimits.maxTerms = limits.maxFilterTerms;
    const expr::FilterExpression where = expr::FilterExpression::parse(filter, filterLimits);
    if (!where.isEmpty()) {
        expr::SqlParams filterParams;
        const QString sql = where.toSql(
            [&](QStringView field) -> QString {
                const TableColumn* c = findColumn(cols, unqualified(field));
                if (!c) return {};
                return c->currency ? u"(%1 / 10000.0)"_s.arg(quoteIdent(c->name)) : quoteIdent(c->name);
            },
            filterParams);
        conditions << sql;
        for (const QVariant& v : filterParams)
            params.push_back(v);
    }

    ResultSet result;
    QString columnsSql;
    QString groupBy;
    std::vector<bool> rawCurrency;
    const expr::SelectList select = expr::SelectList::parse(selectFields);
    if (int(select.items().size()) > limits.maxSelectFields)
        throw EDatabaseError(u"选择的字段太多，最多 %1 个"_s.arg(limits.maxSelectFields));
    if (select.isStar()) {
        QStringList names;
        for (const TableColumn& c : cols) {
            names << quoteIdent(c.name);
            ResultColumn rc = c.column;
            if (spec.keyFields.contains(c.name, Qt::CaseInsensitive))
                rc.flags = TProviderFlags(pfInUpdate) | pfInWhere | pfInKey;
            else if (spec.readOnlyFields.contains(c.name, Qt::CaseInsensitive))
                rc.flags = {};
            result.columns.push_back(rc);
            rawCurrency.push_back(true);
        }
        columnsSql = names.join(u", "_s);
    } else {
        const expr::SelectSql sql = select.toSql([&](QStringView field) -> QString {
            const TableColumn* c = findColumn(cols, unqualified(field));
            return c ? quoteIdent(c->name) : QString();
        });
        columnsSql = sql.columns;
        groupBy = sql.groupBy;
        for (const expr::SelectItem& item : select.items()) {
            const TableColumn* c = item.field.isEmpty() ? nullptr : findColumn(cols, unqualified(item.field));
            ResultColumn rc;
            rc.name = item.alias;
            const TFieldType source = c ? c->column.type : ftInteger;
            rc.type = resultTypeOf(item.function, source);
            rc.size = (rc.type == source && c) ? c->column.size : 0;
            rc.flags = {};
            result.columns.push_back(rc);
            rawCurrency.push_back(rc.type == ftCurrency);
        }
    }

    QString sql = u"SELECT %1 FROM %2"_s.arg(columnsSql, quoteIdent(spec.source));
    if (!conditions.isEmpty()) sql += u" WHERE "_s + conditions.join(u" AND "_s);
    if (!groupBy.isEmpty())
        sql += u" GROUP BY "_s + groupBy + u" ORDER BY "_s + groupBy;
    else if (select.isStar() && !spec.orderBy.isEmpty()) {
        QStringList order;
        for (const QString& f : spec.orderBy.split(u','))
            if (const TableColumn* c = findColumn(cols, f.trimmed())) order << quoteIdent(c->name);
        if (!order.isEmpty()) sql += u" ORDER BY "_s + order.join(u", "_s);
    }

    // SQLite bounds the parameters of one statement; say so plainly instead of failing there.
    if (qsizetype(params.size()) > limits.maxSqlParameters)
        throw EDatabaseError(u"过滤条件太复杂，请减少条件的数量"_s);
    Statement st(db, sql);
    st.bindAll(params);
    const int n = int(result.columns.size());
    while (st.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.push_back(fromDb(st, i, result.columns[size_t(i)], rawCurrency[size_t(i)]));
        result.rows.push_back(std::move(row));
    }
    return PackBytes(BuildPacket(result));
}

int ApplyDelta(CallContext& call, const ApplySpec& spec, const QByteArray& packedDelta) {
    const Session& s = call.session();
    if (spec.authorize) spec.authorize(call);
    if (packedDelta.isNull()) return 0;
    DeltaSet delta = ReadDelta(UnpackBytes(packedDelta));
    ServerDb& db = call.db();
    const std::vector<TableColumn> cols = columnsOf(db, spec.table, {u"PasswordHash"_s});

    // Which delta fields are written, compared and identify the row.
    struct Use {
        int field;
        const TableColumn* column;
        bool update, where, key;
    };
    std::vector<Use> uses;
    for (int i = 0; i < int(delta.columns.size()); ++i) {
        const ResultColumn& dc = delta.columns[size_t(i)];
        const TableColumn* c = findColumn(cols, dc.name);
        if (!c || spec.paramColumns.contains(c->name, Qt::CaseInsensitive)) continue;
        const bool key = spec.keyFields.contains(c->name, Qt::CaseInsensitive) || dc.flags.testFlag(pfInKey);
        uses.push_back({i, c, dc.flags.testFlag(pfInUpdate), dc.flags.testFlag(pfInWhere) || key, key});
    }
    if (std::none_of(uses.begin(), uses.end(), [](const Use& u) { return u.key; }))
        throw EDatabaseError(u"提交的数据缺少主键字段"_s);
    std::vector<std::pair<QString, QVariant>> forced;
    for (const QString& p : spec.paramColumns)
        forced.emplace_back(p, call.text(p));

    ServerDb::Transaction tx(db);
    int written = 0;
    for (DeltaChange& change : delta.changes) {
        if (spec.check) spec.check(call, delta, change);
        QStringList where;
        std::vector<QVariant> whereParams;
        if (change.kind != DeltaChange::Insert) {
            if (spec.companyScoped) {
                where << u"\"CompanyCode\" = ?"_s;
                whereParams.push_back(s.companyCode);
            }
            for (const auto& [name, value] : forced) {
                where << u"%1 = ? COLLATE NOCASE"_s.arg(quoteIdent(name));
                whereParams.push_back(value);
            }
            for (const Use& u : uses)
                if (u.where) {
                    where << u"%1 IS ?"_s.arg(quoteIdent(u.column->name));
                    whereParams.push_back(toDb(change.oldValues[size_t(u.field)]));
                }
        }
        switch (change.kind) {
        case DeltaChange::Insert: {
            QStringList names, marks;
            std::vector<QVariant> values;
            if (spec.companyScoped) {
                names << u"\"CompanyCode\""_s;
                marks << u"?"_s;
                values.push_back(s.companyCode);
            }
            for (const auto& [name, value] : forced) {
                names << quoteIdent(name);
                marks << u"?"_s;
                values.push_back(value);
            }
            for (const Use& u : uses)
                if (u.update || u.key) {
                    names << quoteIdent(u.column->name);
                    marks << u"?"_s;
                    values.push_back(toDb(change.newValues[size_t(u.field)]));
                }
            db.exec(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoteIdent(spec.table), names.join(u", "_s),
                                                             marks.join(u", "_s)),
                    values);
            break;
        }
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
                if (!db.scalar(
                           u"SELECT 1 FROM %1 WHERE %2"_s.arg(quoteIdent(spec.table), where.join(u" AND "_s)),
                           whereParams)
                         .isValid())
                    conflict();
                break;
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
        ++written;
    }
    tx.commit();
    if (spec.answer) spec.answer(call, delta);
    return written;
}

void AddQueryMethod(KvoServer& server, const soap::ServiceInfo& service, const QString& method,
                    QuerySpec spec) {
    server.addMethod(service, method, [spec](CallContext& c) {
        const QString filter = spec.filterParam.isEmpty() ? QString() : c.text(spec.filterParam);
        const QString select =
            spec.selectParam.isEmpty() || !c.has(spec.selectParam) ? QString() : c.text(spec.selectParam);
        c.setResult(soap::toSoap(RunQuery(c, spec, filter, select)));
    });
}

void AddApplyMethod(KvoServer& server, const soap::ServiceInfo& service, const QString& method,
                    ApplySpec spec) {
    server.addMethod(service, method,
                     [spec](CallContext& c) { ApplyDelta(c, spec, c.bytes(spec.deltaParam)); });
}

} // namespace kvo::server
