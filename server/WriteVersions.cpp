/*
 * Decides, for each web service method that writes, how it avoids overwriting what another user
 * saved in the meantime, and refuses a save based on values that are no longer stored. A fixed
 * table built on first use holds one rule per method. Methods that belong to bill families are
 * matched by name against the registered families instead. WriteRuleOf picks the rule for a
 * method. For a versioned one, CheckReadVersion then runs its right check, has its scope read the
 * rows as they are now, and compares their version with the one the client sent. CheckWriteRules
 * goes the other way and makes sure that the table names only methods that are served.
 */
#include "server/WriteVersions.h"

#include "platform/base/Errors.h"
#include "platform/data/ReadVersion.h"
#include "server/BillEngine.h"
#include "server/CallContext.h"
#include "server/ServerDb.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <stdexcept>

namespace kvo::server {

namespace {

// Only the addresses are taken here. The service names are read through them later, when a rule is
// looked up or checked.
const soap::ServiceInfo* const S = &soap::SystemWebService;
const soap::ServiceInfo* const E = &soap::ErpWebService;
const soap::ServiceInfo* const C = &soap::CrmWebService;

// The rows of a query, each value as a version's text. The company binds where the parameters
// name "CompanyCode"; the others are the call's parameters, trimmed.
VersionScope sql(const char16_t* text, std::vector<const char16_t*> params) {
    // The query and the parameter names are captured by value because the rule keeps this function
    // after sql returns. The names themselves are bare pointers, so they have to be string
    // literals.
    return [query = QString::fromUtf16(text), params = std::move(params)](CallContext& c) {
        std::vector<QVariant> values;
        for (const char16_t* p : params) {
            const QStringView name(p);
            // The company comes from the call's context and not from its parameters, so a caller
            // can't name another one. Values bind by position: a query with two company marks
            // lists "CompanyCode" twice, and the order of the list must follow the question marks,
            // those inside KVO_CRM_TABLE included.
            values.push_back(name == u"CompanyCode" ? QVariant(c.company())
                                                    : QVariant(c.text(name).trimmed()));
        }
        Statement st(c.db(), query);
        st.bindAll(values);
        std::vector<QStringList> rows;
        while (st.next()) {
            QStringList row;
            for (int i = 0; i < st.columnCount(); ++i)
                row << (st.isNull(i) ? QString() : st.text(i));
            rows.push_back(std::move(row));
        }
        return rows;
    };
}

// The scope reads the rows the method is about to replace, and asks is the right the caller must
// have before they are compared. A null asks means that the scope checks the right itself, because
// it depends on the row found, as in billNote and alertRow.
WriteRule versioned(const soap::ServiceInfo* service, const char16_t* method,
                    std::function<void(CallContext&)> asks, VersionScope scope) {
    return {service, QString::fromUtf16(method), Writer::Versioned, std::move(scope), {}, std::move(asks)};
}

void administrators(CallContext& c) {
    c.requireAdministrator();
}
// The module name is copied into the returned function, and the right is asked for on each call,
// not when the table is built.
std::function<void(CallContext&)> editorsOf(const char16_t* module) {
    return [m = QString::fromUtf16(module)](CallContext& c) { c.requireErpRight(m, u"CanModify"_s); };
}
// These rules have no scope and no asks. The text in why records the reason the method needs no
// version, so it has to hold for what the method does.
WriteRule other(const soap::ServiceInfo* service, const char16_t* method, Writer writer,
                const char16_t* why) {
    return {service, QString::fromUtf16(method), writer, {}, QString::fromUtf16(why), {}};
}

// The employee row the user dialog shows and saves.
const char16_t* const EmployeeRowSql =
    u"SELECT NodeId, EmployeeName, Department, Mobile, QQ, COALESCE(IsAssistant, 0), "
    u"COALESCE(Disabled, 0) FROM Employee WHERE CompanyCode = ? AND EmployeeName = ? COLLATE NOCASE";
// A CRM module's table, named by the module's name.
#define KVO_CRM_TABLE u"(SELECT TableName FROM CrmModule WHERE CompanyCode = ? AND ModuleName = ?)"

// A bill family's note: the head's Note of the bill named, as the bill was read.
std::vector<QStringList> billNote(CallContext& c) {
    // One rule serves the notes of every family, so the family is found again from the method
    // called: "UpdateMoveNote" leads to the family "Move" and its head table. The table name can't
    // be bound as a parameter and is therefore quoted into the query.
    const QString method = c.request().method;
    for (const auto& f : RegisteredBillFamilies())
        if (method.compare(u"Update"_s + f->name + u"Note"_s, Qt::CaseInsensitive) == 0) {
            Statement st(c.db(),
                         u"SELECT Note, BillType FROM %1 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(
                             quoteIdent(f->headTable)));
            st.bindAll({c.company(), c.text(u"SerialNo").trimmed()});
            std::vector<QStringList> rows;
            while (st.next()) {
                // Only one who may annotate a bill of its type learns anything of its note.
                c.requireErpRight(st.text(1), u"CanApprove"_s);
                // Only the note goes into the version. The bill type is selected just for the
                // right check, and other changes to the bill don't make a note stale. A bill that
                // isn't found gives no rows and asks for no right.
                rows.push_back({st.isNull(0) ? QString() : st.text(0)});
            }
            return rows;
        }
    throw EKvoError(u"单据没有备注"_s);
}

// An alert as its dialog reads it; the time as a moment, however it is stored.
std::vector<QStringList> alertRow(CallContext& c) {
    Statement st(c.db(),
                 u"SELECT AppName, ModuleName, PositionId, AlertTo, AlertContent, AlertCycle, AlertTime, "
                 "AppendUser FROM Alert WHERE CompanyCode = ? AND AlertId = ? COLLATE NOCASE"_s);
    st.bindAll({c.company(), c.text(u"AlertId").trimmed()});
    std::vector<QStringList> rows;
    while (st.next()) {
        // Only its writer, its receivers and administrators learn anything of an alert.
        const QString me = c.session().employeeName;
        // The names compare without regard to case, as the alert is found. The receivers are one
        // text separated by commas, and spaces around a name are ignored: "a, b" names a and b.
        bool mine = st.text(7).compare(me, Qt::CaseInsensitive) == 0;
        for (const QString& to : st.text(3).split(u','))
            mine = mine || to.trimmed().compare(me, Qt::CaseInsensitive) == 0;
        if (!mine) c.requireAdministrator();
        QStringList row;
        // Columns 0 to 5 are taken as stored. Column 6, the time, is added below, and column 7,
        // the writer, serves only the right check above and stays out of the version.
        for (int i = 0; i < 6; ++i)
            row << (st.isNull(i) ? QString() : st.text(i));
        row << (st.isNull(6) ? QString() : VersionText(QVariant(dbParseWallClock(st.text(6)))));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A month's roster of a shop: day, employee and shift.
std::vector<QStringList> workPlan(CallContext& c) {
    // A month that doesn't exist, such as M = 13, gives an invalid date and counts as an empty
    // roster.
    const QDate first(c.integer(u"Y"), c.integer(u"M"), 1);
    if (!first.isValid()) return {};
    // As the roster reads it: the shift by its name.
    Statement st(c.db(), u"SELECT CAST(substr(p.WorkDate, 9, 2) AS INTEGER), p.EmployeeName, w.WorkClassName "
                         "FROM WorkPlan p JOIN WorkClass w ON w.CompanyCode = p.CompanyCode AND "
                         "w.WorkClassId = p.WorkClassId COLLATE NOCASE WHERE p.CompanyCode = ? AND "
                         "p.NodeId = ? COLLATE NOCASE AND p.WorkDate >= ? AND p.WorkDate < ?"_s);
    // The range takes in the first day and stops before the first of the next month, so its length
    // never has to be known: for M = 12 it ends before 1 January of the following year. The day in
    // the first column is cut from characters 9 and 10 of the date, "05" becoming 5.
    st.bindAll({c.company(), c.text(u"NodeId").trimmed(), QDateTime(first, QTime(0, 0)),
                QDateTime(first.addMonths(1), QTime(0, 0))});
    std::vector<QStringList> rows;
    while (st.next())
        rows.push_back({st.text(0), st.text(1), st.text(2)});
    return rows;
}

// Every writing method of the three services needs an entry here unless it takes a Delta parameter
// or belongs to a bill family; without one WriteRuleOf throws. A versioned entry must select what
// the user's page showed him. Selecting less lets a change slip by, and selecting more refuses
// saves over values he never saw.
std::vector<WriteRule> makeRules() {
    // COALESCE gives a stored NULL and a 0 the same version, since both mean the same to the
    // reader. The queries written as a SELECT of subqueries always return exactly one row, so
    // settings never saved have a version too: without a MemberBonusRule row the rebates read 0
    // and 0, the same as a row holding zeros.
    std::vector<WriteRule> r = {
        // ---- the system service
        other(S, u"Login", Writer::Appends, u"a sign-in adds a session"),
        other(S, u"Logout", Writer::OwnData, u"ends the caller's own session"),
        other(S, u"SetLastActiveTime", Writer::OwnData, u"the heartbeat of the caller's own session"),
        other(S, u"RegisterCompany", Writer::Appends, u"a new company"),
        other(S, u"ChangePassword", Writer::CarriesRead,
              u"carries the old password, refused unless it is his"),
        other(S, u"ResetPassword", Writer::CarriesRead,
              u"sets a password whole; nobody reads one, so there is nothing to have read stale"),
        other(S, u"ResetSaPassword", Writer::CarriesRead,
              u"carries the code sent to the administrator's mobile, refused unless it is that one"),
        other(S, u"KickOnlineUser", Writer::Appends, u"ends sessions as they are now; replaces no row"),
        other(S, u"NewPaySms", Writer::Appends, u"a new payment order"),
        other(S, u"NewPayProductPic", Writer::Appends, u"a new payment order"),
        other(S, u"NewPayO2OIndent", Writer::Appends, u"a new collection against a bill"),
        other(S, u"SubmitSms", Writer::Appends, u"sends messages, paid from the credit as it is now"),
        other(S, u"AddFeedBack", Writer::Appends, u"a new feedback"),
        other(S, u"NewCloudModules", Writer::Appends, u"a new published template"),
        other(S, u"IncCloudModuleDownloadCount", Writer::Appends, u"counts a download"),
        other(S, u"DeleteCloudModule", Writer::OwnData,
              u"the company's own publication, never changed once published: withdrawn whole"),
        versioned(S, u"SetAlert", nullptr, alertRow),
        other(S, u"DeleteAlert", Writer::CarriesRead, u"names the alert it removes whole"),

        // ---- the ERP service: users, rights and settings
        versioned(E, u"SetEmployee", administrators, sql(EmployeeRowSql, {u"CompanyCode", u"EmployeeName"})),
        versioned(E, u"DeleteEmployee", administrators,
                  sql(EmployeeRowSql, {u"CompanyCode", u"EmployeeName"})),
        versioned(
            E, u"SetPermission", administrators,
            sql(u"SELECT ModuleName, COALESCE(CanBrowse, 0), COALESCE(CanModify, 0), COALESCE(CanDelete, 0), "
                u"COALESCE(CanPrint, 0), COALESCE(CanExport, 0), COALESCE(CanApprove, 0), "
                u"COALESCE(CanUnApprove, 0) FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? "
                u"COLLATE NOCASE",
                {u"CompanyCode", u"UserName"})),
        versioned(
            E, u"SetMoreNodePermission", administrators,
            sql(u"SELECT COALESCE(MoreNodeId, '') FROM Employee WHERE CompanyCode = ? AND EmployeeName = ? "
                u"COLLATE NOCASE",
                {u"CompanyCode", u"UserName"})),
        other(E, u"CreateVerifyCode", Writer::Appends, u"a new code sent to a mobile"),
        versioned(E, u"SetWeiXinSubscribeBonuse", editorsOf(u"奖励金规则"),
                  sql(u"SELECT COALESCE((SELECT SelfBonuse FROM MemberBonusRule WHERE CompanyCode = ?), 0), "
                      u"COALESCE((SELECT ParentBonuse FROM MemberBonusRule WHERE CompanyCode = ?), 0)",
                      {u"CompanyCode", u"CompanyCode"})),
        versioned(E, u"SetProfitRebate", editorsOf(u"奖励金规则"),
                  sql(u"SELECT COALESCE((SELECT SelfRebate FROM MemberBonusRule WHERE CompanyCode = ?), 0), "
                      u"COALESCE((SELECT ParentRebate FROM MemberBonusRule WHERE CompanyCode = ?), 0)",
                      {u"CompanyCode", u"CompanyCode"})),
        versioned(E, u"SetSmsPreSign", editorsOf(u"短信签名"),
                  sql(u"SELECT (SELECT PreSign FROM SmsPreSign WHERE CompanyCode = ?)", {u"CompanyCode"})),
        versioned(E, u"SetO2OAssistant", editorsOf(u"零售商城客服"),
                  sql(u"SELECT (SELECT O2OAssistant FROM Company WHERE CompanyCode = ?)", {u"CompanyCode"})),
        other(E, u"SetPersonal", Writer::OwnData, u"the caller's own page settings, one value per name"),
        versioned(E, u"SetWorkPlan", editorsOf(u"排班计划"), workPlan),
        other(E, u"ApproveWorkException", Writer::Transition, u"only an unapproved request"),
        other(E, u"UnApproveWorkException", Writer::Transition, u"only an approved request"),
        other(E, u"SetWorkWifiHost", Writer::ReplacesWhole,
              u"registers the machine the caller works on as his shop's, whichever was before"),
        other(E, u"SetWorkWifiWanIp", Writer::OwnData, u"the running machine's report of its address"),
        other(
            E, u"SetPrintStyle", Writer::ReplacesWhole,
            u"a template file from the user's disk replaces the stored one of its name (he is asked first)"),

        // ---- the CRM service
        other(C, u"NewModule", Writer::Appends, u"a new module"),
        other(C, u"ReNameModule", Writer::CarriesRead,
              u"carries the old name, refused when no module has it"),
        other(C, u"DeleteModule", Writer::CarriesRead, u"names the module it removes whole"),
        versioned(
            C, u"SetModulesSequence", administrators,
            sql(u"SELECT ModuleName, COALESCE(GroupName, ''), Sequence FROM CrmModule WHERE CompanyCode = ?",
                {u"CompanyCode"})),
        versioned(C, u"SetModuleDiscribe", administrators,
                  sql(u"SELECT (SELECT Discribe FROM CrmModule WHERE CompanyCode = ? AND ModuleName = ?)",
                      {u"CompanyCode", u"ModuleName"})),
        versioned(
            C, u"SetModulesPermission", administrators,
            sql(u"SELECT COALESCE(CanBrowse, 0), COALESCE(CanModify, 0), COALESCE(CanDelete, 0), "
                u"COALESCE(CanExport, 0), BrowseFilter, ModifyFilter, DeleteFilter FROM CrmModulePermission "
                u"WHERE CompanyCode = ? AND UserName = ? COLLATE NOCASE AND TableName = " KVO_CRM_TABLE,
                {u"CompanyCode", u"UserName", u"CompanyCode", u"ModuleName"})),
        versioned(
            C, u"SetFieldsPermission", administrators,
            sql(u"SELECT FieldName, COALESCE(CanBrowse, 0), COALESCE(CanModify, 0) FROM CrmFieldPermission "
                u"WHERE CompanyCode = ? AND UserName = ? COLLATE NOCASE AND TableName = " KVO_CRM_TABLE,
                {u"CompanyCode", u"UserName", u"CompanyCode", u"ModuleName"})),
        other(C, u"NewFlow", Writer::Appends, u"a new flow"),
        other(C, u"RenameFlow", Writer::CarriesRead, u"carries the old name, refused when no flow has it"),
        other(C, u"DeleteFlow", Writer::CarriesRead, u"names the flow it removes whole"),
        other(C, u"Submit", Writer::Transition, u"only a record not yet submitted or sent back"),
        other(C, u"Approve", Writer::Transition, u"only a record waiting for the caller's approval"),
        other(C, u"NewMessage", Writer::Appends, u"a new message"),
        other(C, u"SetMessageReaded", Writer::OwnData, u"the caller's own box"),
        other(C, u"DeleteMessage", Writer::OwnData, u"the caller's own box"),
        other(C, u"ClearMessage", Writer::OwnData, u"the caller's own box"),
        other(C, u"NewO2OChat", Writer::Appends, u"a new message"),
        other(C, u"SetO2OChatReaded", Writer::OwnData, u"the caller's own box"),
        other(C, u"ClearO2OChat", Writer::OwnData, u"the caller's own box"),
        other(C, u"SetBlob", Writer::ReplacesWhole,
              u"a file the user picks replaces the record's file of that column"),
    };
    return r;
}

// Method names are looked up without regard to case, while the service name has to match exactly.
QString key(const QString& service, const QString& method) {
    return service + u'.' + method.toLower();
}

// The hash points into the vector that WriteRules keeps for the life of the program. That vector
// must never be copied, grown or rebuilt after this, or the pointers would dangle. If two entries
// had the same key, the later one would win.
const QHash<QString, const WriteRule*>& rulesByMethod() {
    static const QHash<QString, const WriteRule*> byMethod = [] {
        QHash<QString, const WriteRule*> h;
        for (const WriteRule& r : WriteRules())
            h.insert(key(r.service->name(), r.method), &r);
        return h;
    }();
    return byMethod;
}

// The bill families' methods besides their change sets: the note, versioned; approvals, their
// steps and terminations, each from the one state it starts from.
const WriteRule BillNote = versioned(E, u"Update…Note", nullptr, billNote);
// The method names in this rule and in BillNote are labels for a group of methods. Neither rule is
// in the table, so CheckWriteRules doesn't look for a method of that name.
const WriteRule BillTransition =
    other(E, u"Approve…", Writer::Transition, u"only from the bill's state it starts from");

// Whole names are compared, not beginnings: "ApproveMove" matches the verb and family "Move",
// whereas "ApproveMoveFrom" matches only as one of that family's steps. The families are read on
// each call, so one that isn't registered yet finds no rule.
const WriteRule* billRule(const QString& method) {
    for (const auto& f : RegisteredBillFamilies()) {
        if (method.compare(u"Update"_s + f->name + u"Note"_s, Qt::CaseInsensitive) == 0) return &BillNote;
        for (const QString& verb : {u"Approve"_s, u"UnApprove"_s, u"Terminate"_s})
            if (method.compare(verb + f->name, Qt::CaseInsensitive) == 0) return &BillTransition;
        for (const BillStep& step : f->steps)
            if (method.compare(step.method, Qt::CaseInsensitive) == 0) return &BillTransition;
    }
    return nullptr;
}

// A change set is recognised by its Delta parameter alone, in any letter case.
bool isChangeSet(const QStringList& params) {
    return params.contains(u"Delta"_s, Qt::CaseInsensitive);
}

} // namespace

const std::vector<WriteRule>& WriteRules() {
    static const std::vector<WriteRule> rules = makeRules();
    return rules;
}

// Null means that the method needs no rule, being a read or a change set. The table is asked
// first, then the bill families, and only then do reads and params decide, so a method with a rule
// gets it whatever it is declared as. A logic_error reports a mistake in the program, not in the
// call.
const WriteRule* WriteRuleOf(const soap::ServiceInfo& service, const QString& method, bool reads,
                             const QStringList& params) {
    const WriteRule* rule = rulesByMethod().value(key(service.name(), method), nullptr);
    // Only the ERP service has bill methods, so a method of the same name on another service
    // doesn't pick up a bill rule.
    if (!rule && service.name() == E->name()) rule = billRule(method);
    if (!rule) {
        if (reads || isChangeSet(params)) return nullptr;
        throw std::logic_error("no write rule for " + service.name().toStdString() + "." +
                               method.toStdString());
    }
    // CheckReadVersion lets a call through when it carries no version. A versioned method that
    // didn't declare the parameter would therefore never be checked, and this stops it from going
    // unnoticed.
    if (rule->writer == Writer::Versioned && !params.contains(ReadVersionParam))
        throw std::logic_error("a versioned write takes no ReadVersion: " + method.toStdString());
    return rule;
}

// Catches an entry left behind when a method is renamed or removed, or one listed under the wrong
// service. The opposite case, a method without a rule, is caught by WriteRuleOf.
void CheckWriteRules(const std::vector<std::pair<QString, QString>>& methods) {
    QSet<QString> served;
    for (const auto& [service, method] : methods)
        served.insert(key(service, method));
    for (const WriteRule& r : WriteRules())
        if (!served.contains(key(r.service->name(), r.method)))
            throw std::logic_error("a write rule names no method: " + r.method.toStdString());
}

// The rule must be a versioned one, as the others have no scope to call. The right in asks isn't
// checked here, so a caller other than CheckReadVersion has to do that first.
QString StoredVersion(CallContext& call, const WriteRule& rule) {
    return RowsVersion(rule.scope(call));
}

// Has to run before the write: afterwards the rows would hold the caller's own changes and no
// longer match what he read.
void CheckReadVersion(CallContext& call, const WriteRule& rule) {
    // A client older than versions sends none and writes as it always did.
    if (rule.writer != Writer::Versioned || !call.has(ReadVersionParam)) return;
    // The right comes before the comparison, so a caller without it is refused for that reason and
    // can't learn from the answer whether the rows have changed.
    if (rule.asks) rule.asks(call);
    // Two users open the same settings and both hold version A. The first one saves, and the rows
    // now give version B. The second one still sends A and is refused instead of undoing the first
    // one's change.
    if (call.text(ReadVersionParam) != StoredVersion(call, rule)) throw EDatabaseError(StaleReadText);
}

} // namespace kvo::server
