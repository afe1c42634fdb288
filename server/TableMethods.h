#pragma once

// The two generic kinds of service method, declared by a small spec each:
//  - a query reads a table or view of the caller's company through a filter text and a select
//    list and answers a packed data packet; the filter is parsed and turned into SQL with bound
//    parameters (never pasted into SQL), a select list with aggregates becomes a grouped query;
//  - an apply writes a packed Delta to one table by its key fields and provider flags, all in
//    one transaction, refused whole when a row no longer matches what the client read.

#include "platform/data/ClientDataSet.h"
#include "platform/soap/ServiceInfo.h"
#include "server/CallContext.h"
#include "server/FigureRights.h"
#include "server/Packets.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

class KvoServer;

// Columns a rule keeps from the caller on some rows (empty condition: every row; otherwise a fixed
// SQL condition, no outside text).
struct HiddenColumns {
    QStringList columns;
    QString rows;
};

struct QuerySpec {
    QString source;              // table or view
    bool companyScoped = true;   // only rows of the caller's company (column CompanyCode, never sent)
    bool needsLogin = true;      // the first parameter is the login id
    QStringList keyFields;       // marked in-key in the packet
    QStringList readOnlyFields;  // joined columns: no provider flags, so they never come back
    QStringList whereOnlyFields; // sent back only to find the row (in-where), never written
    QStringList paramColumns;    // method parameters that select rows by equality on the same-named column
    QString filterParam = u"Filter"_s;       // empty: the method has no filter
    QString selectParam = u"SelectFields"_s; // empty: the method has no select list
    QString orderBy; // default order: column names separated by ","; "+Name" sorts without steering the plan
    QStringList hiddenColumns; // never answered nor usable in filters (besides CompanyCode)
    // Figures only a user with the 查看 right on a module may see, besides those the source's
    // own declaration names (FigureRightsOf): for anyone else they read as null, in the answer,
    // in sums and in filters, and order nothing.
    FigureRights figureRights;
    // Columns a rule keeps from this caller (the members a list of lines names, read without the
    // member right): null as the figures above, in the answer, in sums and in filters.
    std::function<std::vector<HiddenColumns>(CallContext&)> hidden;
    // Further restrictions by rule (for example: a user reads only his own rows); appends SQL
    // conditions with "?" and their values.
    std::function<void(CallContext&, QStringList& conditions, std::vector<QVariant>& params)> restrict;
    QStringList params; // further parameters the rules read (besides the login id and those above)
    // Runs before the rows are read, outside the read's snapshot (what must be written first).
    std::function<void(CallContext&)> beforeRead;
    // The restriction and hidden columns depend on nothing but the session, the data and the
    // filter's fields and operators (not its codes of digits): a query method then keeps its plan
    // per session, filter shape and select list while the data stay as they were (a till scans
    // code after code).
    bool planKept = false;
    // A name column that stands for the row an id column names in another table of the
    // company: the filter's equalities on the name alone also narrow the id column to the ids
    // of the rows whose name meets them, so the id's index serves the query (one partner's
    // ledger among a million lines).
    struct NamedRow {
        QString name;      // the source's name column
        QString id;        // the source's id column
        QString table;     // the table the id names a row of (with a CompanyCode column)
        QString tableId;   // its id column
        QString tableName; // its name column
    };
    std::vector<NamedRow> namedRows;
};

// A column that names a row of the caller's company in another table (a shop, a depot, a
// partner); a written value must name an existing one.
struct ColumnReference {
    QString column;
    QString table;     // the table named into
    QString key;       // its key column
    QString condition; // a further fixed SQL condition on that table (no outside text), or empty
    QString what;      // the thing named, for refusals ("门店")
};
ColumnReference ShopReference(const QString& column);    // a shop ("下属门店") of the company
ColumnReference DepotReference(const QString& column);   // a depot of the company
ColumnReference PartnerReference(const QString& column); // a vendor or wholesale customer of the company

// A master row that bills, ledgers and stock records name by its key (a partner, a depot, a pay
// type…): deleting it is refused while any row of another table of the company names it, so that
// nothing is left naming nothing. A table added later that names it by one of the columns keeps
// it too, unless it is among those that only describe the row.
struct NamedByRule {
    QStringList columns;    // columns that name such a row by its (single) key, in whichever table has them
    QStringList notCounted; // tables that only describe the row (its settings lists): they keep nothing
    // When set, only tables that also have this column keep the row ("SerialNo": the bills and
    // the ledgers they book).
    QString onlyTablesWith;
    QString nameColumn; // the row's name, for the refusal
    // The refusal for the row of that name (empty rule: no columns).
    std::function<QString(CallContext&, const QString& name)> refusal;
    // Columns that say what the row is (a depot's or bank account's shop, whether a product has
    // unique codes), each with its label: while records name the row, a change of one is refused
    // as a deletion is, with changeRefusal (name, label).
    std::vector<std::pair<QString, QString>> fixedColumns;
    std::function<QString(CallContext&, const QString& name, const QString& label)> changeRefusal;
};
// The usual refusal: what + "已经存在业务数据，不能删除。如果不再使用，请把它设置为禁用: " + the name.
std::function<QString(CallContext&, const QString&)> DisableInstead(const QString& what);
// The usual refusal of a change: what + "已经存在业务数据，不能更改" + the label + ": " + the name.
std::function<QString(CallContext&, const QString&, const QString&)> KeepWhileNamed(const QString& what);
// Refuses deleting the row of table whose key column keyField is key while a row of another table
// of the caller's company names it by one of the rule's columns.
void RefuseWhileNamed(CallContext& call, const NamedByRule& rule, const QString& table,
                      const QString& keyField, const QVariant& key);

struct ApplySpec {
    QString table;
    bool companyScoped = true;
    QStringList keyFields; // identify the row (besides CompanyCode)
    // The words a user knows a column by, where the generic rules' refusals name it (a key he
    // types himself: 科目, 支付方式); a column without them is named as it is.
    QMap<QString, QString> labels;
    QString deltaParam = u"Delta"_s;
    // The query's figure rights: a figure the caller may not view is written when he changes it,
    // never compared (he read it as null).
    FigureRights figureRights;
    QStringList paramColumns; // method parameters forced into every written row
    // Columns (parameter columns too) whose values are one of a list of words.
    QMap<QString, QStringList> choices;
    std::vector<ColumnReference> references;
    // Further columns only the server writes (besides the company, ModifyUser/ModifyTime,
    // AppendUser/AppendTime and the approval columns, which every apply method keeps to itself).
    QStringList serverColumns;
    // Money-typed columns that hold a rate the rules round to its own decimals: never to cents
    // first (12.349 % is 12.3 %, not 12.35 % and then 12.4 %).
    QStringList rates;
    std::function<void(CallContext&)> authorize; // refusals before anything is written
    // The permission module of the rows, when the rules ask its rights per change: before the
    // change set is even unpacked, the caller must hold 编辑 or 删除 on it (empty: no module,
    // the rules refuse).
    std::function<QString(CallContext&)> module;
    // Rules per change before it is written: may adjust new values or raise a refusal.
    std::function<void(CallContext&, const DeltaSet&, DeltaChange&)> check;
    // A deletion the family's rules let through is still refused while other records name the row.
    NamedByRule namedBy;
    // Per change once it is written: what the change set cannot carry itself (a hash kept in a
    // column the apply never reads or writes, such as PasswordHash).
    std::function<void(CallContext&, const DeltaSet&, const DeltaChange&)> written;
    // Rules over the stored rows once every change is written, before the commit (rows that
    // hold only together, such as bands); may adjust what the server derives, or raise a
    // refusal that writes nothing.
    std::function<void(CallContext&)> afterWrite;
    // The method's result after the commit (default: none).
    std::function<void(CallContext&, const DeltaSet&)> answer;
    QStringList params; // further parameters the rules read (besides the login id and those above)
    // Runs before the rows are read, outside the read's snapshot (what must be written first).
    std::function<void(CallContext&)> beforeRead;
};

// Runs a query for the call and returns the packed packet. Query methods only read: their calls
// run beside every other call. A spec with planKept keeps its plan under keepPlanAs (the method's
// name) for the session, the filter's shape and the select list while the data stay as they were.
QByteArray RunQuery(CallContext& call, const QuerySpec& spec, const QString& filter,
                    const QString& selectFields, const QString& keepPlanAs = QString());
// The same rows and typed columns, not yet packed (a bill nests its lines in its head).
ResultSet QueryRows(CallContext& call, const QuerySpec& spec, const QString& filter,
                    const QString& selectFields);
// A packed change set within the server's bounds: unpacked to at most maxPacketBytes, its rows
// bounded before they are read, then at most maxChangeRows changes ("一次保存的数据太多，最多 … 行")
// and at most maxBillLines nested changes under one row ("单据的明细太多，最多 … 行"). Read it only
// once the caller's rights allow him to write at all.
DeltaSet ReadChangeSet(CallContext& call, const QByteArray& packed);
// A packed data packet (not a change set) from a client within the same bounds: unpacked to at
// most maxPacketBytes, at most maxRows rows ("一次保存的数据太多，最多 … 行", from its header) and
// what they take once read; binary packets only. Null: an empty, closed data set.
std::unique_ptr<TClientDataSet> ReadClientRows(CallContext& call, const QByteArray& packed, int maxRows);
// Refuses in the system's words a caller who holds neither 编辑 nor 删除 on the module.
void RequireWriteRight(CallContext& call, const QString& module);

// Applies a packed Delta for the call; returns the number of rows written. Before anything is
// written, every value is converted to its column's declared type and width, GUID columns hold
// GUIDs, choices and references are checked, required columns are filled, and the columns the
// server owns get the server's values whatever the client sent; a refusal names the field and
// nothing is written.
int ApplyDelta(CallContext& call, const ApplySpec& spec, const QByteArray& packedDelta);

// A query method reads only (MethodAccess::Read); an apply method unpacks its change set first
// and then takes the write lock (MethodAccess::LocksItself). Both declare their parameters from
// the declaration: the login id, the parameter columns, filter, select list or change set, and params.
void AddQueryMethod(KvoServer& server, const soap::ServiceInfo& service, const QString& method,
                    QuerySpec spec);
void AddApplyMethod(KvoServer& server, const soap::ServiceInfo& service, const QString& method,
                    ApplySpec spec);

// The packet field type of a declared column type (VARCHAR(n), GUID, BOOLEAN, INTEGER, BIGINT,
// DOUBLE, CURRENCY, DATE, DATETIME, TEXT, BLOB).
ResultColumn ColumnOfDeclType(const QString& name, const QString& declType);

} // namespace kvo::server
