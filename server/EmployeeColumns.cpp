/*
 * Decides which database columns tie an employee to the data, and uses that to guard and carry out
 * his deletion. A fixed list holds the declared columns, and EmployeeUseOf adds rules by table
 * shape for CRM record tables and bill tables. RefuseDeletingEmployeeInUse walks the live schema
 * through EmployeeUseOf and throws at the first table with a row that names him;
 * DeleteEmployeeSettings removes the rows of the Settings columns. Neither opens a transaction, so
 * a caller that needs the check and the deletes to hold together opens one around both.
 */
#include "server/EmployeeColumns.h"

#include "platform/base/Errors.h"
#include "server/CallContext.h"
#include "server/ColumnRules.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

constexpr auto Keeps = EmployeeUse::Keeps;
constexpr auto Settings = EmployeeUse::Settings;
constexpr auto Describes = EmployeeUse::Describes;

// SQLite ignores case in table and column names, so the lookups here do too.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A CRM module's records live in a table of their own, named after the module's table.
bool isCrmRecordTable(const QString& table) {
    // CrmT7 and crmt123456789 match; CrmT alone, or with ten digits after it, does not.
    static const QRegularExpression made(u"^CrmT[0-9]{1,9}$"_s, QRegularExpression::CaseInsensitiveOption);
    return made.match(table).hasMatch();
}

} // namespace

// Built once on first use and then shared by reference. An entry without a separator holds one
// name in the column; AlertTo and LevelDefine hold lists, split by a comma and a bar.
const std::vector<EmployeeColumn>& EmployeeColumns() {
    static const std::vector<EmployeeColumn> columns = [] {
        std::vector<EmployeeColumn> out = {
            // The records a bill books carry its handler.
            {u"StockIn"_s, u"Handler"_s, Keeps},
            {u"StockOut"_s, u"Handler"_s, Keeps},
            {u"ChannelStockIn"_s, u"Handler"_s, Keeps},
            {u"ChannelStockOut"_s, u"Handler"_s, Keeps},
            {u"IncBalance"_s, u"Handler"_s, Keeps},
            // A member's handler, the call-backs made, the customer service the members write to.
            {u"Member"_s, u"Handler"_s, Keeps},
            {u"MemberCommunication"_s, u"ModifyUser"_s, Keeps},
            {u"Company"_s, u"O2OAssistant"_s, Keeps},
            // His messages (his copies and his correspondents'), the alerts he set or receives.
            {u"Message"_s, u"OwnerName"_s, Keeps},
            {u"Message"_s, u"TalkToName"_s, Keeps},
            {u"Alert"_s, u"AppendUser"_s, Keeps},
            {u"Alert"_s, u"ModifyUser"_s, Keeps},
            {u"Alert"_s, u"AlertTo"_s, Keeps, u','},
            // Rosters and clock-ins (the attendance requests are bills).
            {u"WorkPlan"_s, u"EmployeeName"_s, Keeps},
            {u"WorkPlan"_s, u"ModifyUser"_s, Keeps},
            {u"WorkClockIn"_s, u"EmployeeName"_s, Keeps},
            // The approvers of a CRM flow, a record's submitter, every level it awaits, and the
            // opinions given.
            {u"CrmApproval"_s, u"AppendUser"_s, Keeps},
            {u"CrmApproval"_s, u"NextUser"_s, Keeps},
            {u"CrmApproval"_s, u"LevelDefine"_s, Keeps, u'|'},
            {u"CrmOpinion"_s, u"EmployeeName"_s, Keeps},
            // His own.
            {u"ErpPermission"_s, u"EmployeeName"_s, Settings},
            {u"CrmModulePermission"_s, u"UserName"_s, Settings},
            {u"CrmFieldPermission"_s, u"UserName"_s, Settings},
            {u"Personal"_s, u"EmployeeName"_s, Settings},
            // What he was once logged doing.
            {u"EventLog"_s, u"EmployeeName"_s, Describes},
            {u"SmsOutbox"_s, u"EmployeeName"_s, Describes},
            {u"FeedBack"_s, u"EmployeeName"_s, Describes},
        };
        // Adds L1 to L8, one column for each level of a flow.
        for (int level = 1; level <= 8; ++level)
            out.push_back({u"CrmFlow"_s, u"L%1"_s.arg(level), Keeps});
        // Who last changed master data and settings.
        for (const QString& table :
             u"AddressBook Depot Member Product VirtualProduct Bank PayType FinanceCategory "
             u"ProductTradePrice "
             "ProductRetailPrice PrintStyle MemberClass Gift MemberBonusRule BalanceLimit PartnerPayDays "
             "ProductInPrice PeriodAlert StockAlert SmsPreSign AutoSms PerformNode CommissionProduct "
             "CommissionProfit WorkClass WorkWifiHost B2BShop O2OShop B2BBulletin O2OBulletin B2BAccount"_s
                 .split(u' '))
            out.push_back({table, u"ModifyUser"_s, Describes});
        return out;
    }();
    return columns;
}

const QStringList& BillEmployeeColumns() {
    static const QStringList columns{u"Handler"_s,        u"ModifyUser"_s,   u"ApproveUser"_s,
                                     u"FromModifyUser"_s, u"ToModifyUser"_s, u"FromApproveUser"_s,
                                     u"ToApproveUser"_s,  u"TestEngineer"_s, u"FixEngineer"_s,
                                     u"Collector"_s,      u"EmployeeName"_s};
    return columns;
}

// Declared entries win over the rules by shape: ModifyUser is also a bill column, yet
// Member.ModifyUser comes out as Describes because the list is searched first.
std::optional<EmployeeUse> EmployeeUseOf(ServerDb& db, const QString& table, const QString& column) {
    for (const EmployeeColumn& e : EmployeeColumns())
        if (sameName(e.table, table) && sameName(e.column, column)) return e.use;
    if (isCrmRecordTable(table) && (sameName(column, u"AppendUser"_s) || sameName(column, u"ModifyUser"_s)))
        return Keeps;
    if (BillEmployeeColumns().contains(column, Qt::CaseInsensitive)) {
        // The table's columns are looked up only once the name is one that bills use. CompanyCode
        // is required beside SerialNo, and the in-use check relies on it to filter these tables by
        // company.
        const std::vector<TableColumn> columns = TableColumns(db, table);
        if (FindColumn(columns, u"SerialNo") && FindColumn(columns, u"CompanyCode")) return Keeps;
    }
    return std::nullopt;
}

void RefuseDeletingEmployeeInUse(CallContext& c, const QString& name) {
    ServerDb& db = c.db();
    const QString company = c.company();
    // Table → its columns that keep an employee, and the separator of each (null: one name).
    QMap<QString, std::vector<std::pair<QString, QChar>>> naming;
    // An underscore is a wildcard in LIKE, so it is escaped to leave out just the names that begin
    // with sqlite_.
    Statement all(db,
                  u"SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_info(m.name) p "
                  "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.name"_s);
    while (all.next()) {
        // An undeclared column gives an empty optional, which differs from Keeps and so is skipped
        // as well.
        const QString table = all.text(0), column = all.text(1);
        // The record tables have no company column: the company's own modules are read below.
        if (isCrmRecordTable(table) || EmployeeUseOf(db, table, column) != Keeps) continue;
        // Columns that keep him by the bill rule have no entry in the list; they get a null
        // separator and are compared as one whole name.
        const auto declared =
            std::find_if(EmployeeColumns().begin(), EmployeeColumns().end(), [&](const EmployeeColumn& e) {
                return sameName(e.table, table) && sameName(e.column, column);
            });
        naming[table].emplace_back(column,
                                   declared == EmployeeColumns().end() ? QChar() : declared->separator);
    }
    const auto refuse = [&] { throw EKvoError(DisableInstead(u"员工"_s)(c, name)); };
    // One query for each table, its columns joined by OR, so a match in a single column is enough
    // to refuse.
    for (auto it = naming.cbegin(); it != naming.cend(); ++it) {
        QStringList any;
        // The values follow the order of the placeholders: the company first, then the name once
        // for each column.
        std::vector<QVariant> params{company};
        for (const auto& [column, separator] : it.value()) {
            // Text and name are both wrapped in the separator so that only whole names match:
            // 'Ann,Bob' is searched as ',ann,bob,', which contains ',bob,' but not ',bo,'.
            if (separator.isNull())
                any << u"%1 = ? COLLATE NOCASE"_s.arg(quoteIdent(column));
            else
                any << u"instr('%1' || lower(%2) || '%1', '%1' || lower(?) || '%1') > 0"_s.arg(
                    QString(separator), quoteIdent(column));
            params.push_back(name);
        }
        // A valid result means that a row was found; which row it is does not matter, hence the
        // constant 1 and the LIMIT.
        if (db.scalar(u"SELECT 1 FROM %1 WHERE \"CompanyCode\" = ? AND (%2) LIMIT 1"_s.arg(
                          quoteIdent(it.key()), any.join(u" OR "_s)),
                      params)
                .isValid())
            refuse();
    }
    // The company's CRM records: their author and modifier, and the columns a formula fills with
    // the user who signed in.
    Statement modules(db, u"SELECT TableName FROM CrmModule WHERE CompanyCode = ?"_s);
    modules.bind(company);
    while (modules.next()) {
        // A module whose TableName is T12 keeps its records in CrmT12. Modules whose name does not
        // fit the pattern, or whose table does not exist, are passed over.
        const QString table = u"Crm"_s + modules.text(0);
        if (!isCrmRecordTable(table) || !db.tableExists(table)) continue;
        QStringList any{u"AppendUser = ? COLLATE NOCASE"_s, u"ModifyUser = ? COLLATE NOCASE"_s};
        // Spaces are dropped before the comparison, so a default written as '= &登录用户' counts too.
        Statement signedIn(db, u"SELECT FieldName FROM CrmField WHERE CompanyCode = ? AND TableName = ? "
                               "AND replace(DefaultValue, ' ', '') = '=&登录用户'"_s);
        signedIn.bind(company).bind(modules.text(0));
        while (signedIn.next())
            any << u"%1 = ? COLLATE NOCASE"_s.arg(quoteIdent(signedIn.text(0)));
        // Each condition has one placeholder for the same name: with one field filled by the
        // signed-in user there are three conditions and three copies.
        const std::vector<QVariant> params(size_t(any.size()), name);
        if (db.scalar(u"SELECT 1 FROM %1 WHERE %2 LIMIT 1"_s.arg(quoteIdent(table), any.join(u" OR "_s)),
                      params)
                .isValid())
            refuse();
    }
}

// Works from the list alone, so a new table of personal settings is cleared once it is declared as
// Settings; the statement needs it to have a CompanyCode column. Call this after
// RefuseDeletingEmployeeInUse has let the name pass, or the settings of an employee who stays
// would be lost.
void DeleteEmployeeSettings(CallContext& c, const QString& name) {
    for (const EmployeeColumn& e : EmployeeColumns())
        if (e.use == Settings)
            c.db().exec(u"DELETE FROM %1 WHERE CompanyCode = ? AND %2 = ? COLLATE NOCASE"_s.arg(
                            quoteIdent(e.table), quoteIdent(e.column)),
                        {c.company(), name});
}

} // namespace kvo::server
