// The ERP service. Reads are declared in the table below; methods with rules follow it.

#include "platform/base/Errors.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/EmployeeColumns.h"
#include "server/KvoServer.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace {

void setEmployee(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    const EmployeeRow me = SessionEmployee(db, s);
    if (!me.isSa && !me.isAssistant) throw EKvoError(u"没有管理员的权限"_s);
    const QString name = c.text(u"EmployeeName").trimmed();
    const QString nodeId = c.text(u"NodeId").trimmed();
    const bool isAssistant = c.boolean(u"IsAssistant");
    if (name.isEmpty()) throw EKvoError(u"姓名 不能空白"_s);
    if (name.size() > 30) throw EKvoError(u"姓名太长"_s);
    if (HasSpecialChar(name)) throw EKvoError(u"姓名中不能包含特殊字符"_s);
    if (name == u"系统通知") throw EKvoError(u"不能使用系统保留的名称：系统通知"_s);
    if (!NodeExists(db, s.companyCode, nodeId)) throw EKvoError(u"没有找到门店："_s + nodeId);
    if (isAssistant && nodeId.compare(demo_company::RootNodeId, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"辅助管理员必须隶属于总部，不能隶属于其它下属门店"_s);
    const auto existing = FindEmployee(db, s.companyCode, name);
    if (existing && existing->isSa) throw EKvoError(u"不能编辑管理员"_s);
    // An assistant administrator (himself included) is the registered administrator's to change,
    // as are his password and rights.
    if (existing && existing->isAssistant && !me.isSa)
        throw EKvoError(u"只有管理员才能更改辅助管理员的设置"_s);
    if (isAssistant != (existing && existing->isAssistant) && !me.isSa)
        throw EKvoError(u"只有管理员才能设置辅助管理员"_s);
    // As the user dialog holds them: a department, a mobile and a QQ of at most 30 characters.
    const QString department = c.text(u"Department").trimmed();
    const QString mobile = c.text(u"Mobile").trimmed();
    const QString qq = c.text(u"QQ").trimmed();
    if (department.isEmpty()) throw EKvoError(u"部门不能空白"_s);
    RequireTextWidth(department, 30, u"部门"_s);
    RequireTextWidth(mobile, 30, u"手机"_s);
    RequireTextWidth(qq, 30, u"QQ"_s);
    const std::vector<QVariant> values{nodeId, department, mobile, qq, isAssistant, c.boolean(u"Disabled")};
    if (existing) {
        std::vector<QVariant> p = values;
        p.push_back(s.companyCode);
        p.push_back(existing->employeeName);
        db.exec(u"UPDATE Employee SET NodeId = ?, Department = ?, Mobile = ?, QQ = ?, IsAssistant = ?, "
                "Disabled = ? WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                p);
        // A disabled user is signed out everywhere at once, not at his next sign-in.
        if (c.boolean(u"Disabled")) c.server().endSessions(s.companyCode, existing->employeeName);
    } else {
        std::vector<QVariant> p{s.companyCode, name};
        p.insert(p.end(), values.begin(), values.end());
        // A new user has no password until one is set, so nobody can sign in with it yet.
        db.exec(u"INSERT INTO Employee (CompanyCode, EmployeeName, NodeId, Department, Mobile, QQ, "
                "IsAssistant, Disabled, IsSa, Hidden, MoreNodeId, PasswordHash) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, '', NULL)"_s,
                p);
    }
}

void deleteEmployee(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    RequireAdministrator(db, s);
    const EmployeeRow me = SessionEmployee(db, s);
    const QString name = c.text(u"EmployeeName").trimmed();
    const auto e = FindEmployee(db, s.companyCode, name);
    if (!e) throw EKvoError(u"没有找到员工: "_s + name);
    if (e->isSa) throw EKvoError(u"不能删除管理员"_s);
    if (e->employeeName.compare(me.employeeName, Qt::CaseInsensitive) == 0)
        throw EKvoError(u"不能删除自己"_s);
    if (e->isAssistant && !me.isSa) throw EKvoError(u"只有管理员才能更改辅助管理员的设置"_s);
    ServerDb::Transaction tx(db);
    // Records name their people by name: one whom business data names stays (disabled), or a
    // later employee of his name would take it over.
    RefuseDeletingEmployeeInUse(c, e->employeeName);
    DeleteEmployeeSettings(c, e->employeeName);
    db.exec(u"DELETE FROM Employee WHERE CompanyCode = ? AND EmployeeName = ?"_s,
            {s.companyCode, e->employeeName});
    tx.commit();
    c.server().endSessions(s.companyCode, e->employeeName);
}

// A user's page setting: the names as wide as their columns, the value and the user's settings in
// all within the store's bounds; an empty value takes the setting away (it reads as none).
void setPersonal(CallContext& c) {
    const Session& s = c.session();
    const StoreLimits& l = c.server().options().limits.stores;
    const QString app = c.text(u"ApplicationName");
    const QString key = c.text(u"KeyName");
    const QString value = c.text(u"KeyValue");
    RequireTextWidth(app, 60, u"设置类别"_s);
    RequireTextWidth(key, 200, u"设置名称"_s);
    RequireTextWidth(value, l.personalValueChars, u"个人设置"_s);
    ServerDb& db = c.db();
    ServerDb::Transaction tx(db);
    const std::vector<QVariant> row{s.companyCode, s.employeeName, app, key};
    db.exec(u"DELETE FROM Personal WHERE CompanyCode = ? AND EmployeeName = ? AND ApplicationName = ? AND "
            "KeyName = ?"_s,
            row);
    if (!value.isEmpty()) {
        Statement kept(db, u"SELECT COUNT(*), COALESCE(SUM(LENGTH(KeyValue)), 0) FROM Personal "
                           "WHERE CompanyCode = ? AND EmployeeName = ?"_s);
        kept.bindAll({s.companyCode, s.employeeName});
        kept.next();
        if (kept.integer(0) + 1 > l.personalKeysPerUser ||
            kept.integer(1) + value.size() > l.personalCharsPerUser)
            throw EKvoError(u"个人设置太多，每个用户最多保存 %1 项、%2 个字符"_s.arg(l.personalKeysPerUser)
                                .arg(l.personalCharsPerUser));
        std::vector<QVariant> values = row;
        values.push_back(value);
        db.exec(u"INSERT INTO Personal (CompanyCode, EmployeeName, ApplicationName, KeyName, KeyValue) "
                "VALUES (?, ?, ?, ?, ?)"_s,
                values);
    }
    tx.commit();
}

} // namespace

void RegisterErpMethods(KvoServer& server) {
    AddQueryMethod(server, Erp, u"GetEmployee"_s,
                   {.source = u"vEmployee"_s,
                    .keyFields = {u"EmployeeName"_s},
                    .readOnlyFields = {u"NodeName"_s},
                    .selectParam = {},
                    .orderBy = u"EmployeeName"_s});
    AddQueryMethod(server, Erp, u"GetPermissionMask"_s,
                   {.source = u"ErpPermissionMask"_s,
                    .keyFields = {u"ModuleName"_s},
                    .filterParam = {},
                    .selectParam = {},
                    .orderBy = u"ModuleName"_s});

    // A user's rights: his own, or anybody's for administrators.
    QuerySpec rights;
    rights.source = u"ErpPermission"_s;
    rights.keyFields = QStringList{u"EmployeeName"_s, u"ModuleName"_s};
    rights.filterParam.clear();
    rights.selectParam.clear();
    rights.orderBy = u"ModuleName"_s;
    rights.params = {u"UserName"_s};
    rights.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        const QString user = c.text(u"UserName").trimmed();
        RequireSelfOrAdministrator(c.db(), c.session(), user);
        conditions << u"(EmployeeName = ?)"_s;
        params.push_back(user);
    };
    AddQueryMethod(server, Erp, u"GetPermission"_s, rights);

    server.addDeclaredMethod(Erp, u"SetEmployee"_s, setEmployee);
    server.addDeclaredMethod(Erp, u"DeleteEmployee"_s, deleteEmployee);
    server.addDeclaredMethod(
        Erp, u"GetMoreNodePermission"_s,
        [](CallContext& c) {
            const QString user = c.text(u"UserName").trimmed();
            RequireSelfOrAdministrator(c.db(), c.session(), user);
            const auto e = FindEmployee(c.db(), c.company(), user);
            if (!e) throw EKvoError(u"没有找到员工: "_s + user);
            c.setResult(toSoap(e->moreNodeId));
        },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Erp, u"GetO2OAssistant"_s,
        [](CallContext& c) {
            const QVariant v =
                c.db().scalar(u"SELECT O2OAssistant FROM Company WHERE CompanyCode = ?"_s, {c.company()});
            c.setResult(toSoap(v.toString()));
        },
        MethodAccess::Read);
    // Personal page settings belong to the signed-in user; nobody reads or writes another's.
    server.addDeclaredMethod(
        Erp, u"GetPersonal"_s,
        [](CallContext& c) {
            const Session& s = c.session();
            const QVariant v = c.db().scalar(
                u"SELECT KeyValue FROM Personal WHERE CompanyCode = ? AND EmployeeName = ? "
                "AND ApplicationName = ? AND KeyName = ?"_s,
                {s.companyCode, s.employeeName, c.text(u"ApplicationName"), c.text(u"KeyName")});
            c.setResult(toSoap(v.toString()));
        },
        MethodAccess::Read);
    server.addDeclaredMethod(Erp, u"SetPersonal"_s, setPersonal);
}

} // namespace kvo::server
