// The records of CRM modules: reading them through the user's filter and rights, writing change
// sets under the module and column rights, the rights' record filters and the approval state,
// the pictures and attachments of records, and sums, maxima and counts over a module for the
// formulas of another. User filters go through the shared filter parser; no text a user sends
// reaches SQL other than as a bound value.

#include "server/CrmRecords.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/expr/FilterExpression.h"
#include "platform/script/FormulaProgram.h"
#include "platform/script/TriggerRelation.h"
#include "server/CompanyData.h"
#include "server/CrmStore.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <set>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

using crm::Storage;
using soap::toSoap;

const QStringList Stamps{u"AppendUser"_s, u"AppendTime"_s, u"ModifyUser"_s, u"ModifyTime"_s};
// The progress of a record's approval, read with the records of a module that has a flow: who
// acted last (submitted, approved or refused) and who is to act now.
const QStringList FlowColumns{u"LastUser"_s, u"NextUser"_s};

// An Html column's value within the store's bound (other texts are held to their column's width).
void requireHtmlWidth(CallContext& c, const crm::Field& f, const QVariant& stored) {
    const int most = c.server().options().limits.stores.crmHtmlChars;
    if (crm::StorageOf(f) == Storage::Html && stored.toString().size() > most)
        throw EKvoError(u"列 %1 的内容不能超过 %2 个字符"_s.arg(f.displayLabel).arg(most));
}

bool isStoredApart(const crm::Field& f) {
    return f.dataType == u"图片类型" || f.dataType == u"附件类型";
}

class Columns;

// Everything a record call needs to know about the module and the caller.
struct Scope {
    crm::Module module;
    std::vector<crm::Field> fields;
    crm::Rights rights;
    std::map<QString, crm::ColumnRight> columns;
    EmployeeRow me;
    QString company;
    QString table;     // quoted records table
    bool flow = false; // the module has an approval flow
    ServerLimits limits;
    // What a list of the records sends: its columns, how each is kept and the select list of
    // them, without the Html texts [0] and with them [1].
    struct List {
        ResultColumns columns;
        std::vector<Storage> storage;
        QString select;
    };
    std::array<List, 2> lists;
    // What filters may name: the columns the user may see [0], all of them [1].
    std::array<std::shared_ptr<const Columns>, 2> filterColumns;

    const crm::Field* field(QStringView name) const {
        for (const crm::Field& f : fields)
            if (f.fieldName.compare(name, Qt::CaseInsensitive) == 0) return &f;
        return nullptr;
    }
    const crm::Field* fieldByLabel(QStringView label) const {
        for (const crm::Field& f : fields)
            if (f.displayLabel.compare(label, Qt::CaseInsensitive) == 0) return &f;
        return nullptr;
    }
    crm::ColumnRight right(const crm::Field& f) const {
        const auto it = columns.find(f.fieldName.toLower());
        return it == columns.end() ? crm::ColumnRight{} : it->second;
    }
    bool canBrowse(const crm::Field& f) const { return rights.admin || right(f).browse; }
    bool canModify(const crm::Field& f) const { return rights.admin || right(f).modify; }
};

expr::ValueKind filterKind(const crm::Field& f) {
    switch (crm::StorageOf(f)) {
    case Storage::Integer:
        return expr::ValueKind::Integer;
    case Storage::Real:
        return expr::ValueKind::Float;
    case Storage::DateTime:
        return expr::ValueKind::DateTime;
    default:
        return expr::ValueKind::String;
    }
}

// The columns a filter may name: Id, the stamps and the stored columns (all of them, or those
// the user may see).
class Columns : public expr::FieldResolver {
public:
    Columns(const Scope& sc, bool all) {
        m_names = {u"Id"_s};
        m_kinds = {expr::ValueKind::String};
        for (const QString& s : Stamps) {
            m_names << s;
            m_kinds.push_back(s.endsWith(u"Time") ? expr::ValueKind::DateTime : expr::ValueKind::String);
        }
        if (sc.flow)
            for (const QString& s : FlowColumns) {
                m_names << s;
                m_kinds.push_back(expr::ValueKind::String);
            }
        for (const crm::Field& f : sc.fields) {
            if (crm::StorageOf(f) == Storage::None || !(all || sc.canBrowse(f))) continue;
            m_names << f.fieldName;
            m_kinds.push_back(filterKind(f));
        }
    }
    int fieldIndex(QStringView name) const override {
        for (qsizetype i = 0; i < m_names.size(); ++i)
            if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    }
    expr::ValueKind fieldKind(int index) const override { return m_kinds[size_t(index)]; }
    QString column(QStringView name) const {
        const int i = fieldIndex(name);
        return i < 0 ? QString() : crm::QuotedColumn(m_names[i]);
    }

private:
    QStringList m_names;
    std::vector<expr::ValueKind> m_kinds;
};

// The columns of a list of the records: Id, the columns the user may see (Html texts only when
// asked for), the stamps and, with a flow, its last and next actors.
Scope::List listOf(const Scope& sc, bool html) {
    Scope::List list;
    ResultColumn id;
    id.name = u"Id"_s;
    id.type = ftGuid;
    id.size = 38;
    id.flags = TProviderFlags(pfInUpdate) | pfInWhere | pfInKey;
    list.columns.push_back(id);
    QStringList select{u"Id"_s};
    list.storage.push_back(Storage::Text);
    for (const crm::Field& f : sc.fields) {
        // Columns the user may not see are not sent at all.
        if (isStoredApart(f) || !sc.canBrowse(f)) continue;
        list.columns.push_back(crm::PacketColumn(f));
        const Storage s = crm::StorageOf(f);
        list.storage.push_back(s);
        select << (s == Storage::None || (s == Storage::Html && !html) ? u"NULL"_s
                                                                       : crm::QuotedColumn(f.fieldName));
    }
    for (const QString& stamp : Stamps) {
        ResultColumn rc;
        rc.name = stamp;
        rc.type = stamp.endsWith(u"Time") ? ftDateTime : ftWideString;
        rc.size = stamp.endsWith(u"Time") ? 0 : 30;
        rc.flags = {}; // the server keeps them
        list.columns.push_back(rc);
        select << stamp;
        list.storage.push_back(stamp.endsWith(u"Time") ? Storage::DateTime : Storage::Text);
    }
    if (sc.flow)
        for (const QString& name : FlowColumns) {
            ResultColumn rc;
            rc.name = name;
            rc.type = ftWideString;
            rc.size = 30;
            rc.flags = {}; // the approval's, never written through the records
            list.columns.push_back(rc);
            select << name;
            list.storage.push_back(Storage::Text);
        }
    list.select = select.join(u", "_s);
    return list;
}

Scope readScope(CallContext& c, const QString& moduleName) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    Scope sc;
    sc.module = crm::RequireModule(db, s.companyCode, moduleName.trimmed());
    sc.fields = crm::LoadFields(db, s.companyCode, sc.module.tableName);
    sc.me = c.employee();
    sc.rights = crm::ModuleRights(db, s, sc.me, sc.module);
    sc.columns = crm::ColumnRights(db, s, sc.module, sc.fields, sc.rights.admin);
    sc.company = s.companyCode;
    if (!sc.module.isReport()) {
        sc.table = crm::RecordTable(sc.module.tableName);
        sc.flow = crm::FlowOfModule(db, s.companyCode, sc.module.moduleName).has_value();
    }
    sc.limits = c.server().options().limits;
    if (!sc.module.isReport())
        for (const bool html : {false, true})
            sc.lists[html ? 1 : 0] = listOf(sc, html);
    for (const bool all : {false, true})
        sc.filterColumns[all ? 1 : 0] = std::make_shared<const Columns>(sc, all);
    return sc;
}

// A user's scope in a module, as a read snapshot of the connection sees it: kept on the
// connection while the file's data stays as it was, so the calls of a list read the module, its
// columns, the rights and the flow once. A change of any of them is a commit, which lets it go.
std::shared_ptr<const Scope> keptScope(CallContext& c, const QString& moduleName) {
    const Session& s = c.session();
    const QString key =
        u"CrmScope\n"_s + s.companyCode + u'\n' + s.employeeName + u'\n' + moduleName.trimmed();
    if (auto kept = std::static_pointer_cast<const Scope>(c.db().dataKept(key))) return kept;
    auto scope = std::make_shared<const Scope>(readScope(c, moduleName));
    c.db().keepForData(key, scope);
    return scope;
}

Scope scopeOf(CallContext& c, const QString& moduleName) {
    return *keptScope(c, moduleName);
}

// A filter as SQL over the records table, its values appended to params; empty for none.
QString filterSql(const Scope& sc, const QString& text, bool allColumns, std::vector<QVariant>& params) {
    if (text.trimmed().isEmpty()) return QString();
    expr::FilterLimits limits;
    limits.maxLength = sc.limits.maxFilterLength;
    limits.maxTerms = sc.limits.maxFilterTerms;
    expr::FilterExpression e = expr::FilterExpression::parse(text, limits);
    const Columns& cols = *sc.filterColumns[allColumns ? 1 : 0];
    e.bind(cols);
    expr::SqlParams p;
    const QString sql = e.toSql([&](QStringView f) { return cols.column(f); }, p);
    params.insert(params.end(), p.begin(), p.end());
    return u"("_s + sql + u")"_s;
}

// The records as reads and filters see them, named as the records table: for a module with a
// flow each record also carries its approval's last and next actor (null before it is
// submitted). Its values go to the front of params.
QString recordSource(const Scope& sc, std::vector<QVariant>& params) {
    if (!sc.flow) return sc.table;
    params.insert(params.begin(), {sc.company, sc.module.tableName});
    return u"(SELECT r.*, a.NextUser AS NextUser, (SELECT o.EmployeeName FROM CrmOpinion o WHERE "
           "o.CompanyCode = a.CompanyCode AND o.TableName = a.TableName AND o.RecordId = a.RecordId "
           "ORDER BY o.Id DESC LIMIT 1) AS LastUser FROM %1 r LEFT JOIN CrmApproval a ON "
           "a.CompanyCode = ? AND a.TableName = ? AND a.RecordId = r.Id) AS %1"_s.arg(sc.table);
}

// The record of an id as the caller may see it (the browse filter applied), and further
// limited by one of the rights' filters.
bool recordVisible(ServerDb& db, const Scope& sc, const QString& id, const QString& extraFilter) {
    std::vector<QVariant> params{id};
    QString sql = u"SELECT 1 FROM %1 WHERE Id = ?"_s.arg(recordSource(sc, params));
    for (const QString& f : {sc.rights.browseFilter, extraFilter}) {
        const QString w = filterSql(sc, f, true, params);
        if (!w.isEmpty()) sql += u" AND "_s + w;
    }
    return db.scalar(sql, params).isValid();
}

bool recordExists(ServerDb& db, const Scope& sc, const QString& id) {
    return db.scalar(u"SELECT 1 FROM %1 WHERE Id = ?"_s.arg(sc.table), {id}).isValid();
}

// The guards of editing and deleting a record: the rights' filters and, for users who are
// not administrators, the record's approval state.
void checkEditable(CallContext& c, const Scope& sc, const QString& id) {
    if (!sc.rights.modify) throw EKvoError(u"没有数据的编辑权限"_s);
    ServerDb& db = c.db();
    if (!recordExists(db, sc, id)) throw EDatabaseError(u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
    if (!recordVisible(db, sc, id, sc.rights.modifyFilter)) throw EKvoError(u"没有数据的编辑权限"_s);
    if (sc.rights.admin || !crm::FlowOfModule(db, c.company(), sc.module.moduleName)) return;
    const auto state = crm::FindApproval(db, c.company(), sc.module.tableName, id);
    switch (crm::ProgressOf(state)) {
    case crm::Progress::Finish:
        throw EKvoError(u"只有管理员才能修改已经审批完的数据"_s);
    case crm::Progress::WaitForFirstApprove:
    case crm::Progress::WaitForOtherApprove:
        if (state->nextUser.compare(sc.me.employeeName, Qt::CaseInsensitive) != 0)
            throw EKvoError(u"你不是当前流程的操作人，不能修改数据"_s);
        break;
    default:
        break;
    }
}

void checkDeletable(CallContext& c, const Scope& sc, const QString& id) {
    if (!sc.rights.remove) throw EKvoError(u"没有数据的删除权限"_s);
    ServerDb& db = c.db();
    if (!recordExists(db, sc, id)) throw EDatabaseError(u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
    if (!recordVisible(db, sc, id, sc.rights.deleteFilter)) throw EKvoError(u"没有数据的删除权限"_s);
    if (sc.rights.admin || !crm::FlowOfModule(db, c.company(), sc.module.moduleName)) return;
    const crm::Progress p = crm::ProgressOf(crm::FindApproval(db, c.company(), sc.module.tableName, id));
    if (p != crm::Progress::WaitForSubmit && p != crm::Progress::WaitForReSubmit)
        throw EKvoError(u"只有管理员才能删除审批流程的数据"_s);
}

// ---- combined reports ---------------------------------------------------------------------------

// A column of a combined report's rows: its name (the label the definition gives it), how it is
// sent and kept, and its SQL in the inner query.
struct ReportColumn {
    QString name;
    ResultColumn packet;
    Storage storage = Storage::Text;
    expr::ValueKind kind = expr::ValueKind::String;
    bool filterable = true;
};

// The report's own column names for filters; SQL names are the inner query's aliases.
class ReportColumns : public expr::FieldResolver {
public:
    explicit ReportColumns(const std::vector<ReportColumn>& columns) : m_columns(columns) {}
    int fieldIndex(QStringView name) const override {
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].filterable && m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    expr::ValueKind fieldKind(int index) const override { return m_columns[size_t(index)].kind; }
    QString column(QStringView name) const {
        const int i = fieldIndex(name);
        return i < 0 ? QString() : u"r.c%1"_s.arg(i);
    }

private:
    const std::vector<ReportColumn>& m_columns;
};

QString reportFilterSql(const Scope& sc, const std::vector<ReportColumn>& columns, const QString& text,
                        std::vector<QVariant>& params) {
    if (text.trimmed().isEmpty()) return QString();
    expr::FilterLimits limits;
    limits.maxLength = sc.limits.maxFilterLength;
    limits.maxTerms = sc.limits.maxFilterTerms;
    expr::FilterExpression e = expr::FilterExpression::parse(text, limits);
    const ReportColumns cols(columns);
    e.bind(cols);
    expr::SqlParams p;
    const QString sql = e.toSql([&](QStringView f) { return cols.column(f); }, p);
    params.insert(params.end(), p.begin(), p.end());
    return u"("_s + sql + u")"_s;
}

QString reportDefinition(const Scope& sc, const QString& row) {
    for (const crm::Field& f : sc.fields)
        if (f.fieldName == row) return f.defaultValue.trimmed();
    return QString();
}

// One source module of a report: its chosen columns ("label" or "label,sum|avg|max|min") and
// its relation columns, as a grouped query when a column is aggregated. Columns the user may not
// see in the source are null, in sums too; the source's row filter for the user applies.
struct ReportSide {
    Scope scope;
    QString sql;
    std::vector<QVariant> params;
};

ReportSide reportSide(CallContext& c, const QString& moduleName, const QString& which,
                      const QStringList& keys, const QString& chosen, std::vector<ReportColumn>& out,
                      QStringList& outer, const QString& alias) {
    ReportSide side{scopeOf(c, moduleName), {}, {}};
    const Scope& sc = side.scope;
    if (sc.module.isReport()) throw EKvoError(u"报表的数据来源不能是报表：%1"_s.arg(moduleName));
    if (!sc.rights.browse) throw EKvoError(u"没有查看数据的权限：%1"_s.arg(moduleName));
    auto source = [&](const QString& label) -> const crm::Field& {
        const crm::Field* f = sc.fieldByLabel(label);
        if (!f || crm::StorageOf(*f) == Storage::None)
            throw EKvoError(u"模板%1: %2 中没有列 %3"_s.arg(which, moduleName, label));
        return *f;
    };
    auto value = [&](const crm::Field& f) {
        return sc.canBrowse(f) ? crm::QuotedColumn(f.fieldName) : u"NULL"_s;
    };
    QStringList select, group;
    bool aggregated = false;
    for (int i = 0; i < keys.size(); ++i) {
        const crm::Field& f = source(keys[i]);
        select << value(f) + u" AS k%1"_s.arg(i);
        group << value(f);
    }
    int n = 0;
    for (const QString& entry : chosen.split(u'|', Qt::SkipEmptyParts)) {
        const QString label = entry.section(u',', 0, 0).trimmed();
        if (label.isEmpty()) continue;
        const QString how = entry.contains(u',') ? entry.section(u',', 1).trimmed().toLower() : QString();
        const crm::Field& f = source(label);
        crm::Field shape = f;
        shape.fieldName = label;
        QString expression = value(f);
        static const QStringList aggregates{u"sum"_s, u"avg"_s, u"max"_s, u"min"_s};
        if (aggregates.contains(how)) {
            aggregated = true;
            expression = how.toUpper() + u'(' + expression + u')';
            if (how == u"sum" || how == u"avg") shape.dataType = u"实数类型"_s;
        } else {
            group << value(f);
        }
        const QString column = u"%1%2"_s.arg(alias).arg(n++);
        select << expression + u" AS "_s + column;
        ReportColumn rc;
        rc.name = label;
        rc.packet = crm::PacketColumn(shape);
        rc.storage = crm::StorageOf(shape);
        rc.kind = filterKind(shape);
        outer << u"t%1.%2"_s.arg(alias, column);
        out.push_back(std::move(rc));
    }
    const QString browse = filterSql(sc, sc.rights.browseFilter, true, side.params);
    side.sql = u"SELECT %1 FROM %2"_s.arg(select.isEmpty() ? u"1 AS z"_s : select.join(u", "_s),
                                          recordSource(sc, side.params));
    if (!browse.isEmpty()) side.sql += u" WHERE "_s + browse;
    if (aggregated && !group.isEmpty()) side.sql += u" GROUP BY "_s + group.join(u", "_s);
    return side;
}

// The rows of a combined report: module A (and B matched on the relation pairs, A's rows kept
// when B has none), the chosen columns, the report's own filter and the user's, and the
// calculated columns empty for the client to compute. Only names from the definition and the
// sources' columns reach the SQL; every value is bound.
void getReportData(CallContext& c, const Scope& sc) {
    if (!sc.rights.browse) throw EKvoError(u"没有查看数据的权限"_s);
    std::vector<ReportColumn> columns;
    QStringList outer;
    std::vector<QVariant> params;
    QString from;
    const QString moduleA = reportDefinition(sc, u"ModuleA"_s), moduleB = reportDefinition(sc, u"ModuleB"_s);
    if (!moduleA.isEmpty()) {
        QStringList keysA, keysB;
        if (!moduleB.isEmpty()) {
            for (const QString& pair : reportDefinition(sc, u"Relation"_s).split(u'|', Qt::SkipEmptyParts)) {
                if (!pair.contains(u'=')) continue;
                keysA << pair.section(u'=', 0, 0).trimmed();
                keysB << pair.section(u'=', 1).trimmed();
            }
            if (keysA.isEmpty()) throw EKvoError(u"请设定 A 与 B 的关联关系"_s);
            // The matched columns show once, under B's label, with A's value.
            for (int i = 0; i < keysB.size(); ++i) {
                ReportColumn rc;
                rc.name = keysB[i];
                columns.push_back(rc);
                outer << u"ta.k%1"_s.arg(i);
            }
        }
        const size_t firstKey = 0;
        ReportSide a =
            reportSide(c, moduleA, u"A"_s, keysA, reportDefinition(sc, u"FieldsA"_s), columns, outer, u"a"_s);
        // The key columns take their type from A's columns.
        for (int i = 0; i < keysA.size(); ++i) {
            const crm::Field* f = a.scope.fieldByLabel(keysA[i]);
            crm::Field shape = *f;
            shape.fieldName = keysB[i];
            ReportColumn& rc = columns[firstKey + size_t(i)];
            rc.packet = crm::PacketColumn(shape);
            rc.storage = crm::StorageOf(shape);
            rc.kind = filterKind(shape);
        }
        params = a.params;
        from = u"(%1) ta"_s.arg(a.sql);
        if (!moduleB.isEmpty()) {
            ReportSide b = reportSide(c, moduleB, u"B"_s, keysB, reportDefinition(sc, u"FieldsB"_s), columns,
                                      outer, u"b"_s);
            QStringList on;
            for (int i = 0; i < keysA.size(); ++i)
                on << u"ta.k%1 = tb.k%1"_s.arg(i);
            from += u" LEFT JOIN (%1) tb ON %2"_s.arg(b.sql, on.join(u" AND "_s));
            params.insert(params.end(), b.params.begin(), b.params.end());
        }
    }
    for (const crm::Field& f : sc.fields) {
        if (!f.fieldName.startsWith(u"CalcField")) continue;
        ReportColumn rc;
        rc.name = f.fieldName;
        rc.packet = crm::PacketColumn(f);
        rc.storage = crm::StorageOf(f);
        rc.filterable = false;
        columns.push_back(rc);
        outer << u"NULL"_s;
    }
    std::set<QString> names;
    for (const ReportColumn& rc : columns)
        if (!names.insert(rc.name.toLower()).second) throw EKvoError(u"列名 %1 不能重复出现"_s.arg(rc.name));

    ResultSet result;
    for (const ReportColumn& rc : columns) {
        ResultColumn packet = rc.packet;
        packet.name = rc.name;
        packet.flags = {};
        result.columns.push_back(packet);
    }
    if (!from.isEmpty()) {
        QStringList select;
        for (int i = 0; i < outer.size(); ++i)
            select << outer[i] + u" AS c%1"_s.arg(i);
        QString sql = u"SELECT * FROM (SELECT %1 FROM %2) r"_s.arg(select.join(u", "_s), from);
        QStringList where;
        for (const QString& filter :
             {sc.rights.browseFilter, reportDefinition(sc, u"Filter"_s), c.text(u"UserFilter")}) {
            const QString w = reportFilterSql(sc, columns, filter, params);
            if (!w.isEmpty()) where << w;
        }
        if (!where.isEmpty()) sql += u" WHERE "_s + where.join(u" AND "_s);
        Statement st(c.db(), sql);
        st.bindAll(params);
        while (st.next()) {
            std::vector<QVariant> row;
            row.reserve(columns.size());
            for (size_t i = 0; i < columns.size(); ++i)
                row.push_back(crm::FromStore(st.value(int(i)), columns[i].storage));
            result.rows.push_back(std::move(row));
        }
    }
    c.setResult(toSoap(PackBytes(BuildPacket(result))));
}

// ---- reading -----------------------------------------------------------------------------------

// One stored cell straight into the answer's packet, read as crm::FromStore reads it, without a
// value object per cell. A date is the stored wall clock: read as local time it would ask the C
// library for the zone (a stat of /etc/localtime) per cell.
void writeStored(PacketWriter& w, const Statement& st, int i, Storage s) {
    switch (s) {
    case Storage::Integer:
    case Storage::Real: {
        const Statement::Held held = st.held(i);
        if (held == Statement::Held::Null) return;
        if (s == Storage::Integer)
            w.setInteger(i, held == Statement::Held::Integer ? st.integer(i) : st.value(i).toLongLong());
        else
            w.setReal(i, held == Statement::Held::Integer ? double(st.integer(i))
                         : held == Statement::Held::Real  ? st.real(i)
                                                          : st.value(i).toDouble());
        return;
    }
    case Storage::DateTime: {
        const QByteArrayView text = st.utf8View(i);
        if (int64_t ms = 0; !text.isNull() && dbWallClockMs(text, ms)) w.setWallClockMs(i, ms);
        return;
    }
    default:
        if (const QByteArrayView text = st.utf8View(i); !text.isNull()) w.setTextUtf8(i, text);
    }
}

void getData(CallContext& c) {
    ServerDb& db = c.db();
    // One snapshot for the call's reads (session, module, rights, rows): the file's locks are
    // taken once, not per statement.
    ServerDb::ReadTransaction read(db);
    const std::shared_ptr<const Scope> scope = keptScope(c, c.text(u"ModuleName"));
    const Scope& sc = *scope;
    if (sc.module.isReport()) return getReportData(c, sc);
    if (!sc.rights.browse) throw EKvoError(u"没有查看数据的权限"_s);
    const bool html = c.has(u"IncludeHtml") && c.boolean(u"IncludeHtml");
    const Scope::List& list = sc.lists[html ? 1 : 0];
    const std::vector<Storage>& storage = list.storage;

    std::vector<QVariant> params;
    QStringList where;
    const QString browse = filterSql(sc, sc.rights.browseFilter, true, params);
    if (!browse.isEmpty()) where << browse;
    const QString user = filterSql(sc, c.text(u"UserFilter"), false, params);
    if (!user.isEmpty()) where << user;
    QString sql = u"SELECT %1 FROM %2"_s.arg(list.select, recordSource(sc, params));
    if (!where.isEmpty()) sql += u" WHERE "_s + where.join(u" AND "_s);
    sql += u" ORDER BY AppendTime, Id"_s;
    Statement st(db, sql);
    st.bindAll(params);
    const int n = int(storage.size());
    if (PacketWriter::canWrite(list.columns)) {
        PacketWriter w(list.columns);
        while (st.next()) {
            w.beginRow();
            for (int i = 0; i < n; ++i)
                writeStored(w, st, i, storage[size_t(i)]);
            w.endRow();
        }
        read.end();
        c.setResult(toSoap(w.packed()));
        return;
    }
    ResultSet result;
    result.columns = list.columns;
    while (st.next()) {
        std::vector<QVariant> row;
        row.reserve(storage.size());
        for (int i = 0; i < n; ++i)
            row.push_back(crm::FromStore(st.value(i), storage[size_t(i)]));
        result.rows.push_back(std::move(row));
    }
    c.setResult(toSoap(PackBytes(BuildPacket(result))));
}

// ---- writing -----------------------------------------------------------------------------------

enum class Aggregate { Sum, Max, Count };
double aggregateOf(CallContext& c, Aggregate kind, const QString& moduleName, const QString& displayLabel,
                   const QString& relation, const QString& userFilter);

bool isGuidText(const QString& id) {
    static const QRegularExpression guid(
        u"^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"_s);
    return guid.match(id).hasMatch();
}

bool isEmptyValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString().trimmed().isEmpty();
    case QMetaType::Bool:
        return !v.toBool();
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return false;
    default:
        return v.toDouble() == 0;
    }
}

bool isFormula(const crm::Field& f) {
    return f.defaultValue.trimmed().startsWith(u'=');
}

// A formula that reads what only the client knows: the previous record in the order it shows,
// its computer's addresses and name. The server takes the client's value for it.
bool readsTheClient(const crm::Field& f) {
    const QString text = f.defaultValue;
    return text.contains(u"PRIOR"_s, Qt::CaseInsensitive) ||
           text.contains(u"&IP地址"_s, Qt::CaseInsensitive) ||
           text.contains(u"&本机名称"_s, Qt::CaseInsensitive);
}

// A formula the server computes itself, whatever value the client sends for it.
bool computedHere(const crm::Field& f) {
    return isFormula(f) && !readsTheClient(f) && crm::StorageOf(f) != Storage::None;
}

// The items of a drop-down or multiple-choice column ("a | b | c").
QStringList listItems(const crm::Field& f) {
    QStringList items;
    for (const QString& piece : f.defaultValue.split(u'|'))
        items << piece.trimmed();
    return items;
}

// The value a new record starts with: the first item of a drop-down list, else empty.
QString newRecordValue(const crm::Field& f) {
    if (f.controlType != u"标准下拉框" && f.controlType != u"固定下拉框") return {};
    return listItems(f).value(0);
}

// A fixed drop-down column takes only its items (or nothing).
void requireListed(const crm::Field& f, const QVariant& stored) {
    if (f.controlType != u"固定下拉框" || !stored.isValid() || stored.isNull()) return;
    const QString text = stored.toString().trimmed();
    if (text.isEmpty() || listItems(f).contains(text)) return;
    throw EKvoError(u"列 %1 的值 %2 不在下拉列表中"_s.arg(f.displayLabel, text.left(60)));
}

script::ColumnKind formulaKind(Storage s) {
    switch (s) {
    case Storage::Integer:
        return script::ColumnKind::Integer;
    case Storage::Real:
        return script::ColumnKind::Float;
    case Storage::DateTime:
        return script::ColumnKind::DateTime;
    case Storage::Html:
        return script::ColumnKind::Memo;
    default:
        return script::ColumnKind::Text;
    }
}

// The formula columns of a module as the caller's own client computes them: over the columns he
// sees (the id, the columns he may view, the stamps), named by their labels, filled in the order
// of the module's dependencies, with the server's sums, maxima and counts and its clock.
class RecordFormulas {
public:
    RecordFormulas(CallContext& c, const Scope& sc) : m_call(c), m_scope(sc) {
        const auto add = [&](const QString& name, const QString& label, Storage s, const crm::Field* f) {
            m_names << name;
            m_storage.push_back(s);
            m_fields.push_back(f);
            m_schema.columns.push_back({label, formulaKind(s)});
        };
        add(u"Id"_s, u"Id"_s, Storage::Text, nullptr);
        for (const crm::Field& f : sc.fields)
            if (!isStoredApart(f) && crm::StorageOf(f) != Storage::None && sc.canBrowse(f))
                add(f.fieldName, f.displayLabel, crm::StorageOf(f), &f);
        for (const QString& stamp : Stamps)
            add(stamp, stamp, stamp.endsWith(u"Time") ? Storage::DateTime : Storage::Text, nullptr);
        std::vector<script::TriggerFieldRow> rows;
        for (const crm::Field& f : sc.fields) {
            m_schema.rows.push_back({f.displayLabel, int(m_names.indexOf(f.fieldName)), f.fieldName});
            rows.push_back({f.fieldName, f.displayLabel, f.dataType, f.defaultValue});
        }
        m_relation.build(rows);
        m_session.userName = sc.me.employeeName;
    }

    // The formula columns a change of these columns makes the client compute (on a new record:
    // all of them), in fill order.
    QStringList toCompute(const QStringList& changed, bool newRecord) const {
        QStringList wanted;
        if (newRecord) {
            wanted = m_relation.fieldsSequence().split(u',', Qt::SkipEmptyParts);
        } else {
            QString merged;
            for (const QString& column : changed) {
                const crm::Field* f = m_scope.field(column);
                if (f && computedHere(*f)) merged = script::MergeFieldLists(merged, f->fieldName);
                merged = script::MergeFieldLists(merged, m_relation.relationFields(column));
            }
            wanted = merged.split(u',', Qt::SkipEmptyParts);
        }
        QStringList out;
        for (const QString& id : wanted) {
            const crm::Field* f = m_scope.field(id.trimmed());
            if (f && computedHere(*f) && m_names.contains(f->fieldName, Qt::CaseInsensitive) &&
                !out.contains(f->fieldName, Qt::CaseInsensitive))
                out << f->fieldName;
        }
        return out;
    }

    // Computes the columns over a record as it is about to be stored (lower-case column → stored
    // value; the table still holds the record as it was, as the client saw it while computing)
    // and puts what they come to into it. A column whose computation is left undone (an
    // overflow, a division by zero) keeps the value it had before (a new record: empty).
    void compute(std::map<QString, QVariant>& record, const QStringList& columns,
                 const std::map<QString, QVariant>& before) {
        if (columns.isEmpty()) return;
        std::vector<QVariant> row;
        for (const QString& n : m_names) {
            const auto it = record.find(n.toLower());
            row.push_back(it == record.end() ? QVariant() : it->second);
        }
        Host host(*this, row);
        for (const QString& column : columns) {
            const int slot = int(m_names.indexOf(column));
            const crm::Field& f = *m_fields[size_t(slot)];
            auto it = m_programs.find(slot);
            if (it == m_programs.end())
                it = m_programs
                         .emplace(slot, script::FormulaProgram::compile(f.defaultValue.trimmed(), m_schema,
                                                                        formulaKind(m_storage[size_t(slot)]),
                                                                        m_session))
                         .first;
            const script::FormulaOutcome out = it->second.evaluate(host);
            QVariant stored;
            switch (out.action) {
            case script::FormulaOutcome::Skip:
                continue;
            case script::FormulaOutcome::Keep: {
                const auto was = before.find(f.fieldName.toLower());
                stored = was == before.end() ? emptyOf(m_storage[size_t(slot)]) : was->second;
                break;
            }
            case script::FormulaOutcome::Store:
                stored = storedOf(f, out.value);
                break;
            }
            row[size_t(slot)] = stored;
            record[f.fieldName.toLower()] = stored;
        }
    }

private:
    // A record as stored, column by column, as the formulas read it.
    class Host : public script::FormulaHost {
    public:
        Host(RecordFormulas& f, std::vector<QVariant>& row) : m_f(f), m_row(row) {}
        void column(int slot, script::Value& out) override {
            const QVariant& v = m_row[size_t(slot)];
            if (!v.isValid() || v.isNull()) {
                out.kind = script::ValueKind::Empty;
                return;
            }
            switch (m_f.m_storage[size_t(slot)]) {
            case Storage::Integer:
            case Storage::Real:
                out.setNumber(v.toDouble());
                break;
            case Storage::DateTime:
                out.kind = script::ValueKind::Date;
                out.num = script::DaysFromDateTime(dbParseDateTime(v.toString()));
                break;
            default:
                out = script::Value::text(v.toString());
            }
        }
        QString text(int slot) override {
            const QVariant& v = m_row[size_t(slot)];
            if (!v.isValid() || v.isNull()) return {};
            if (m_f.m_storage[size_t(slot)] == Storage::DateTime)
                return dbParseDateTime(v.toString()).toString(u"yyyy-MM-dd HH:mm:ss"_s);
            return v.toString();
        }
        bool prior(int, double& out) override {
            out = 0; // formulas with PRIOR are the client's (readsTheClient)
            return true;
        }
        double aggregate(const script::AggregateRequest& r) override {
            const Aggregate kind = r.kind == script::AggregateKind::Sum   ? Aggregate::Sum
                                   : r.kind == script::AggregateKind::Max ? Aggregate::Max
                                                                          : Aggregate::Count;
            return aggregateOf(m_f.m_call, kind, r.moduleName, r.displayLabel, r.relation, r.userFilter);
        }
        QDateTime serverTime() override { return QDateTime::currentDateTime(); }

    private:
        RecordFormulas& m_f;
        std::vector<QVariant>& m_row;
    };

    static QVariant emptyOf(Storage s) {
        return s == Storage::Integer || s == Storage::Real ? QVariant(qlonglong(0)) : QVariant();
    }

    // A computed value as the column stores it: reals to four decimals, dates without their time.
    static QVariant storedOf(const crm::Field& f, const script::Value& v) {
        switch (crm::StorageOf(f)) {
        case Storage::Integer:
            return crm::ToStore(QVariant(double(qint64(v.num))), f);
        case Storage::Real:
            return crm::ToStore(Currency::fromDouble(v.num).toDouble(), f);
        case Storage::DateTime: {
            QDateTime dt = script::DateTimeFromDays(v.num);
            if (f.dataType == u"日期类型") dt.setTime(QTime(0, 0));
            return crm::ToStore(dt, f);
        }
        default:
            return crm::ToStore(v.str, f);
        }
    }

    CallContext& m_call;
    const Scope& m_scope;
    QStringList m_names;
    std::vector<Storage> m_storage;
    std::vector<const crm::Field*> m_fields;
    script::FormulaSchema m_schema;
    script::FormulaSession m_session;
    script::TriggerRelation m_relation;
    std::map<int, script::FormulaProgram> m_programs; // by slot, compiled once per call
};

[[noreturn]] void conflict() {
    throw EDatabaseError(u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
}

void setData(CallContext& c) {
    const Session& s = c.session();
    // Nobody unpacks records who may not write the module; a large change set is unpacked
    // before the write lock is taken.
    {
        const Scope before = scopeOf(c, c.text(u"ModuleName"));
        if (!before.rights.modify && !before.rights.remove) throw EKvoError(u"没有数据的编辑权限"_s);
    }
    const QByteArray packed = c.bytes(u"Delta");
    const DeltaSet delta = packed.isNull() ? DeltaSet() : ReadChangeSet(c, packed);
    c.lockWrites();
    ServerDb& db = c.db();
    const Scope sc = scopeOf(c, c.text(u"ModuleName"));
    if (sc.module.isReport()) throw EKvoError(u"报表模板的数据不能编辑"_s);
    if (packed.isNull()) return;

    // What each column of the change set is: the id, a field, or nothing the server keeps
    // (stamps, which the server sets, and anything unknown).
    int idColumn = -1;
    std::vector<const crm::Field*> fieldOf(delta.columns.size(), nullptr);
    for (size_t i = 0; i < delta.columns.size(); ++i) {
        const QString& name = delta.columns[i].name;
        if (name.compare(u"Id", Qt::CaseInsensitive) == 0) {
            idColumn = int(i);
            continue;
        }
        const crm::Field* f = sc.field(name);
        if (!f || crm::StorageOf(*f) == Storage::None) continue;
        if (!sc.canBrowse(*f)) throw EKvoError(u"没有编辑列 %1 的权限"_s.arg(f->displayLabel));
        fieldOf[i] = f;
    }
    if (idColumn < 0) throw EKvoError(u"提交的数据缺少主键字段"_s);

    const QString now = dbDateTimeText(QDateTime::currentDateTime());
    std::set<QString> touched;
    RecordFormulas formulas(c, sc);
    ServerDb::Transaction tx(db);
    for (const DeltaChange& change : delta.changes) {
        switch (change.kind) {
        case DeltaChange::Insert: {
            if (!sc.rights.modify) throw EKvoError(u"没有数据的编辑权限"_s);
            const QString id = change.newValues[size_t(idColumn)].toString().trimmed();
            if (!isGuidText(id)) throw EKvoError(u"记录Id错误："_s + id);
            if (recordExists(db, sc, id)) throw EKvoError(u"数据已经存在："_s + id);
            QStringList names{u"Id"_s, u"AppendUser"_s, u"AppendTime"_s, u"ModifyUser"_s, u"ModifyTime"_s};
            std::vector<QVariant> values{id, sc.me.employeeName, now, sc.me.employeeName, now};
            std::map<QString, QVariant> record;
            for (size_t i = 0; i < delta.columns.size(); ++i) {
                const crm::Field* f = fieldOf[i];
                if (!f) continue;
                // The server computes its formulas itself, whatever the client says they come to.
                if (computedHere(*f)) continue;
                const QVariant& v = change.newValues[i];
                // A column the user may only see starts as a new record starts it, nothing else;
                // what the client computes for it is not his to write either.
                if (!sc.canModify(*f) && readsTheClient(*f)) continue;
                if (!sc.canModify(*f) && !isEmptyValue(v) && v.toString().trimmed() != newRecordValue(*f))
                    throw EKvoError(u"没有编辑列 %1 的权限"_s.arg(f->displayLabel));
                const QVariant stored = crm::ToStore(v, *f);
                requireListed(*f, stored);
                requireHtmlWidth(c, *f, stored);
                record[f->fieldName.toLower()] = stored;
            }
            for (int k = 0; k < names.size(); ++k)
                record[names[k].toLower()] = values[size_t(k)];
            // Computed as the client computes a new record's: before it is stored.
            formulas.compute(record, formulas.toCompute({}, true), {});
            for (const auto& [column, value] : record) {
                if (column == u"id" || column.compare(u"appenduser") == 0 || column == u"appendtime" ||
                    column == u"modifyuser" || column == u"modifytime")
                    continue;
                names << crm::QuotedColumn(sc.field(column)->fieldName);
                values.push_back(value);
            }
            for (QString& n : names)
                if (!n.startsWith(u'"')) n = crm::QuotedColumn(n);
            QStringList marks;
            for (qsizetype k = 0; k < names.size(); ++k)
                marks << u"?"_s;
            db.exec(
                u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(sc.table, names.join(u", "_s), marks.join(u", "_s)),
                values);
            touched.insert(id);
            break;
        }
        case DeltaChange::Modify: {
            const QString id = change.oldValues[size_t(idColumn)].toString().trimmed();
            if (change.changed[size_t(idColumn)] &&
                change.newValues[size_t(idColumn)].toString().trimmed().compare(id, Qt::CaseInsensitive) != 0)
                throw EKvoError(u"记录Id不能修改"_s);
            checkEditable(c, sc, id);
            QStringList sets{u"ModifyUser = ?"_s, u"ModifyTime = ?"_s};
            std::vector<QVariant> values{sc.me.employeeName, now};
            QStringList where{u"Id = ?"_s};
            std::vector<QVariant> whereValues{id};
            QStringList changed;
            std::map<QString, QVariant> record; // the record as it is to be stored
            for (size_t i = 0; i < delta.columns.size(); ++i) {
                const crm::Field* f = fieldOf[i];
                if (!f || !change.changed[i]) continue;
                changed << f->fieldName;
                // Formula columns follow the columns they are computed from: the server's.
                if (computedHere(*f)) continue;
                // The client's formulas change with what they read; on a column he may only see
                // his value is dropped, anything else he sends for it refused.
                if (!sc.canModify(*f) && readsTheClient(*f)) continue;
                if (!sc.canModify(*f)) throw EKvoError(u"没有编辑列 %1 的权限"_s.arg(f->displayLabel));
                const QVariant stored = crm::ToStore(change.newValues[i], *f);
                requireListed(*f, stored);
                requireHtmlWidth(c, *f, stored);
                sets << crm::QuotedColumn(f->fieldName) + u" = ?"_s;
                values.push_back(stored);
                record[f->fieldName.toLower()] = stored;
                // The value must still be what the client read.
                where << crm::QuotedColumn(f->fieldName) + u" IS ?"_s;
                whereValues.push_back(crm::ToStore(change.oldValues[i], *f));
            }
            // The formulas the change makes the client compute, over the record as it will be,
            // computed while the table still holds it as the client saw it.
            const QStringList computed = formulas.toCompute(changed, false);
            if (!computed.isEmpty()) {
                std::map<QString, QVariant> before;
                Statement st(db, u"SELECT * FROM %1 WHERE Id = ?"_s.arg(sc.table));
                st.bind(id);
                if (st.next())
                    for (int k = 0; k < st.columnCount(); ++k)
                        before[st.columnName(k).toLower()] = st.value(k);
                st.reset();
                for (const auto& [column, value] : before)
                    record.emplace(column, value);
                formulas.compute(record, computed, before);
                for (const QString& column : computed) {
                    sets << crm::QuotedColumn(column) + u" = ?"_s;
                    values.push_back(record[column.toLower()]);
                }
            }
            values.insert(values.end(), whereValues.begin(), whereValues.end());
            const int n = db.exec(
                u"UPDATE %1 SET %2 WHERE %3"_s.arg(sc.table, sets.join(u", "_s), where.join(u" AND "_s)),
                values);
            if (n != 1) conflict();
            touched.insert(id);
            break;
        }
        case DeltaChange::Details: // nested rows only; a module record has none
            break;
        case DeltaChange::Delete: {
            const QString id = change.oldValues[size_t(idColumn)].toString().trimmed();
            checkDeletable(c, sc, id);
            db.exec(u"DELETE FROM %1 WHERE Id = ?"_s.arg(sc.table), {id});
            for (const char* table : {"CrmBlob", "CrmApproval", "CrmOpinion"})
                db.exec(u"DELETE FROM %1 WHERE CompanyCode = ? AND TableName = ? AND RecordId = ?"_s.arg(
                            QString::fromLatin1(table)),
                        {s.companyCode, sc.module.tableName, id});
            touched.erase(id);
            break;
        }
        }
    }

    // Required and unique columns, as the records now stand (columns the user cannot see are
    // not his to fill).
    for (const QString& id : touched) {
        for (const crm::Field& f : sc.fields) {
            const Storage st = crm::StorageOf(f);
            if (st == Storage::None || st == Storage::Html || !sc.canBrowse(f) ||
                !(f.isRequired || f.isUnique))
                continue;
            const QString col = crm::QuotedColumn(f.fieldName);
            const QVariant v = db.scalar(u"SELECT %1 FROM %2 WHERE Id = ?"_s.arg(col, sc.table), {id});
            const bool blank = !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty();
            if (f.isRequired && blank) throw EKvoError(f.displayLabel + u" 的值不能空白 "_s);
            if (f.isUnique && !blank) {
                const QString collate = st == Storage::Text ? u" COLLATE NOCASE"_s : QString();
                if (db.scalar(u"SELECT 1 FROM %1 WHERE Id <> ? AND %2 = ?%3"_s.arg(sc.table, col, collate),
                              {id, v})
                        .isValid())
                    throw EKvoError(
                        u"列 %1 的值 %2 不唯一"_s.arg(f.displayLabel, crm::FromStore(v, st).toString()));
            }
        }
    }
    tx.commit();
}

// ---- pictures and attachments ---------------------------------------------------------------

struct BlobTarget {
    Scope scope;
    const crm::Field* field = nullptr;
    QString recordId;
};

BlobTarget blobTarget(CallContext& c) {
    BlobTarget t{scopeOf(c, c.text(u"ModuleName")), nullptr, c.text(u"RecordId").trimmed()};
    if (t.scope.module.isReport()) throw EKvoError(u"报表模板没有图片和附件"_s);
    const QString label = c.text(u"DisplayLabel").trimmed();
    t.field = t.scope.fieldByLabel(label);
    if (!t.field) throw EKvoError(u"列不存在："_s + label);
    if (!t.scope.rights.browse || !t.scope.canBrowse(*t.field)) throw EKvoError(u"没有查看数据的权限"_s);
    if (!recordVisible(c.db(), t.scope, t.recordId, QString()))
        throw EKvoError(u"数据不存在, 数据可能已被删除或者你没有查看权限"_s);
    return t;
}

QVariant storedBlob(CallContext& c, const BlobTarget& t) {
    return c.db().scalar(
        u"SELECT Content FROM CrmBlob WHERE CompanyCode = ? AND TableName = ? AND FieldName = ? AND RecordId = ?"_s,
        {c.company(), t.scope.module.tableName, t.field->fieldName, t.recordId});
}

void getBlob(CallContext& c) {
    const BlobTarget t = blobTarget(c);
    const QVariant content = storedBlob(c, t);
    if (!content.isValid() || content.isNull())
        c.setResult(toSoap(QVariant()));
    else
        c.setResult(toSoap(PackBytes(content.toByteArray())));
}

void hasBlob(CallContext& c) {
    const BlobTarget t = blobTarget(c);
    const QVariant content = storedBlob(c, t);
    c.setResult(toSoap(content.isValid() && !content.isNull()));
}

void setBlob(CallContext& c) {
    const QByteArray packed = c.bytes(u"Delta");
    const StoreLimits& l = c.server().options().limits.stores;
    const QByteArray content = packed.isNull() ? QByteArray() : UnpackBytes(packed, l.crmFileBytes + 1);
    if (content.size() > l.crmFileBytes) throw EKvoError(u"文件太大，最多 %1 MB"_s.arg(l.crmFileBytes >> 20));
    c.lockWrites();
    ServerDb& db = c.db();
    const BlobTarget t = blobTarget(c);
    if (!t.scope.canModify(*t.field)) throw EKvoError(u"没有编辑列 %1 的权限"_s.arg(t.field->displayLabel));
    checkEditable(c, t.scope, t.recordId);
    const std::vector<QVariant> key{c.company(), t.scope.module.tableName, t.field->fieldName, t.recordId};
    ServerDb::Transaction tx(db);
    db.exec(
        u"DELETE FROM CrmBlob WHERE CompanyCode = ? AND TableName = ? AND FieldName = ? AND RecordId = ?"_s,
        key);
    if (!packed.isNull()) {
        // The company's files within their bound, the one replaced not counted any more.
        const qint64 kept =
            db.scalar(u"SELECT COALESCE(SUM(LENGTH(Content)), 0) FROM CrmBlob WHERE CompanyCode = ?"_s,
                      {c.company()})
                .toLongLong();
        if (kept + content.size() > l.crmFileBytesPerCompany)
            throw EKvoError(u"文件太多，每个企业最多保存 %1 MB"_s.arg(l.crmFileBytesPerCompany >> 20));
        std::vector<QVariant> values = key;
        values.push_back(content);
        values.push_back(QDateTime::currentDateTime());
        db.exec(u"INSERT INTO CrmBlob (CompanyCode, TableName, FieldName, RecordId, Content, ModifyTime) "
                "VALUES (?,?,?,?,?,?)"_s,
                values);
    }
    tx.commit();
}

// ---- sums, maxima and counts ----------------------------------------------------------------

// The relation "label=value|label=value" (a bar inside a value doubled) as conditions on the
// module's columns.
void relationSql(const Scope& sc, const QString& relation, QStringList& where,
                 std::vector<QVariant>& params) {
    for (const auto& [name, value] : script::SplitRelation(relation)) {
        if (name.isEmpty()) throw EKvoError(u"关联关系的格式错误："_s + value);
        const QString label = name.trimmed();
        const crm::Field* f = sc.fieldByLabel(label);
        if (!f || crm::StorageOf(*f) == Storage::None || crm::StorageOf(*f) == Storage::Html)
            throw EKvoError(u"列 %1 不存在"_s.arg(label));
        if (!sc.canBrowse(*f)) throw EKvoError(u"没有查看列 %1 的权限"_s.arg(label));
        const QString collate = crm::StorageOf(*f) == Storage::Text ? u" COLLATE NOCASE"_s : QString();
        where << crm::QuotedColumn(f->fieldName) + u" = ?"_s + collate;
        params.push_back(crm::ToStore(value, *f));
    }
}

// The sum, maximum (dates as days since 1899-12-30) or count over a module's records the caller
// may see, for the client's formulas and for the server's own.
double aggregateOf(CallContext& c, Aggregate kind, const QString& moduleName, const QString& displayLabel,
                   const QString& relation, const QString& userFilter) {
    ServerDb& db = c.db();
    const Scope sc = scopeOf(c, moduleName);
    if (sc.module.isReport()) throw EKvoError(u"报表模板没有自己的数据："_s + sc.module.moduleName);
    if (!sc.rights.browse) throw EKvoError(u"没有查看数据的权限"_s);
    QString expression = u"COUNT(*)"_s;
    Storage storage = Storage::Integer;
    if (kind != Aggregate::Count) {
        const QString label = displayLabel.trimmed();
        const crm::Field* f = sc.fieldByLabel(label);
        storage = f ? crm::StorageOf(*f) : Storage::None;
        const bool fits = storage == Storage::Integer || storage == Storage::Real ||
                          (kind == Aggregate::Max && storage == Storage::DateTime);
        if (!f || !fits) throw EKvoError(u"列 %1 不存在或者不是数值"_s.arg(label));
        if (!sc.canBrowse(*f)) throw EKvoError(u"没有查看列 %1 的权限"_s.arg(label));
        expression =
            (kind == Aggregate::Sum ? u"SUM(%1)"_s : u"MAX(%1)"_s).arg(crm::QuotedColumn(f->fieldName));
    }
    QStringList where;
    std::vector<QVariant> params;
    relationSql(sc, relation, where, params);
    for (const auto& [text, all] : {std::pair{sc.rights.browseFilter, true}, std::pair{userFilter, false}}) {
        const QString w = filterSql(sc, text, all, params);
        if (!w.isEmpty()) where << w;
    }
    QString sql = u"SELECT %1 FROM %2"_s.arg(expression, recordSource(sc, params));
    if (!where.isEmpty()) sql += u" WHERE "_s + where.join(u" AND "_s);
    const QVariant v = db.scalar(sql, params);
    if (!v.isValid() || v.isNull()) return 0;
    if (storage == Storage::DateTime) {
        const QDateTime dt = dbParseDateTime(v.toString());
        return double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    return v.toDouble();
}

void aggregate(CallContext& c, Aggregate kind) {
    const double v = aggregateOf(c, kind, c.text(u"ModuleName"),
                                 kind == Aggregate::Count ? QString() : c.text(u"DisplayLabel"),
                                 c.text(u"Relation"), c.text(u"UserFilter"));
    if (kind == Aggregate::Count)
        c.setResult(toSoap(int(v)));
    else
        c.setResult(toSoap(Currency::fromDouble(v)));
}

} // namespace

QString crm::VisibleRecordAuthor(CallContext& c, const Module& module, const QString& recordId) {
    const Scope sc = scopeOf(c, module.moduleName);
    if (sc.module.isReport() || !sc.rights.browse || !recordVisible(c.db(), sc, recordId, QString()))
        throw EKvoError(u"数据不存在, 数据可能已被删除或者你没有查看权限"_s);
    return c.db().scalar(u"SELECT AppendUser FROM %1 WHERE Id = ?"_s.arg(sc.table), {recordId}).toString();
}

void RegisterCrmRecordMethods(KvoServer& server) {
    server.addDeclaredMethod(Crm, u"GetData"_s, getData, MethodAccess::Read);
    server.addDeclaredMethod(Crm, u"SetData"_s, setData, MethodAccess::LocksItself);
    server.addDeclaredMethod(Crm, u"GetBlob"_s, getBlob, MethodAccess::Read);
    server.addDeclaredMethod(Crm, u"SetBlob"_s, setBlob, MethodAccess::LocksItself);
    server.addDeclaredMethod(Crm, u"HasBlob"_s, hasBlob, MethodAccess::Read);
    server.addDeclaredMethod(
        Crm, u"GetSumValue"_s, [](CallContext& c) { aggregate(c, Aggregate::Sum); }, MethodAccess::Read);
    server.addDeclaredMethod(
        Crm, u"GetMaxValue"_s, [](CallContext& c) { aggregate(c, Aggregate::Max); }, MethodAccess::Read);
    server.addDeclaredMethod(
        Crm, u"GetCountValue"_s, [](CallContext& c) { aggregate(c, Aggregate::Count); }, MethodAccess::Read);
}

} // namespace kvo::server
