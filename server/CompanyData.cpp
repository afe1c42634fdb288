#include "server/CompanyData.h"

#include "platform/base/Errors.h"
#include "server/CallContext.h"
#include "server/ServerDb.h"
#include "server/Sessions.h"

#include <QStringList>

namespace kvo::server {

std::optional<EmployeeRow> FindEmployee(ServerDb& db, const QString& companyCode,
                                        const QString& employeeName) {
    Statement st(db, QStringLiteral(
                         "SELECT EmployeeName, NodeId, IsSa, IsAssistant, Disabled, MoreNodeId, PasswordHash "
                         "FROM Employee WHERE CompanyCode = ? AND EmployeeName = ?"));
    st.bind(companyCode).bind(employeeName);
    if (!st.next()) return std::nullopt;
    EmployeeRow r;
    r.employeeName = st.text(0);
    r.nodeId = st.text(1);
    r.isSa = st.integer(2) != 0;
    r.isAssistant = st.integer(3) != 0;
    r.disabled = st.integer(4) != 0;
    r.moreNodeId = st.text(5);
    r.passwordHash = st.text(6);
    return r;
}

EmployeeRow SessionEmployee(ServerDb& db, const Session& session) {
    auto e = FindEmployee(db, session.companyCode, session.employeeName);
    if (!e || e->disabled) throw EKvoError(LoginErrorText());
    return *e;
}

void RequireAdministrator(ServerDb& db, const Session& session) {
    const EmployeeRow e = SessionEmployee(db, session);
    if (!e.isSa && !e.isAssistant) throw EKvoError(QStringLiteral("没有管理员的权限"));
}

void RequireErpRight(ServerDb& db, const Session& session, const QString& module, const QString& rightField,
                     const QString& billNodeId) {
    static const QStringList fields{QStringLiteral("CanBrowse"),   QStringLiteral("CanModify"),
                                    QStringLiteral("CanDelete"),   QStringLiteral("CanPrint"),
                                    QStringLiteral("CanExport"),   QStringLiteral("CanApprove"),
                                    QStringLiteral("CanUnApprove")};
    if (!fields.contains(rightField)) throw EKvoError(QStringLiteral("错误的权限操作描述：") + rightField);
    const EmployeeRow me = SessionEmployee(db, session);
    const QString word =
        db.scalar(
              QStringLiteral(
                  "SELECT %1 FROM ErpPermissionMask WHERE CompanyCode = ? AND ModuleName = ? COLLATE NOCASE")
                  .arg(rightField),
              {session.companyCode, module})
            .toString();
    if (word.isEmpty()) throw EKvoError(QStringLiteral("没有找到权限掩码对应的功能模块：") + module);
    const bool admin = me.isSa || me.isAssistant;
    const bool headOffice =
        me.nodeId.compare(QStringLiteral("{88888888-8888-8888-8888-888888888888}"), Qt::CaseInsensitive) == 0;
    const bool ownShop = billNodeId.isEmpty() || billNodeId.compare(me.nodeId, Qt::CaseInsensitive) == 0;
    if (word == u"Pass") return;
    if (word == u"Unused") throw EKvoError(QStringLiteral("权限掩码中未启用：") + module);
    if (word == u"Sa") {
        if (!admin) throw EKvoError(QStringLiteral("登录用户不是管理员或者辅助管理员"));
        return;
    }
    if (word == u"Root" && !headOffice) throw EKvoError(QStringLiteral("登录用户不隶属于企业的总部"));
    if ((word == u"Owner" && !admin && !ownShop) ||
        (word == u"OwnerOrRoot" && !admin && !ownShop && !headOffice))
        throw EKvoError(QStringLiteral("不能操作其它门店的数据"));
    if (admin) return;
    const QVariant right = db.scalar(
        QStringLiteral(
            "SELECT %1 FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND ModuleName = ?")
            .arg(rightField),
        {session.companyCode, me.employeeName, module});
    if (right.toInt() == 0) throw EKvoError(QStringLiteral("没有%1的权限").arg(module));
}

bool NodeExists(ServerDb& db, const QString& companyCode, const QString& nodeId) {
    return db
        .scalar(
            QStringLiteral("SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookType = '下属门店' "
                           "AND AddressBookId = ? COLLATE NOCASE"),
            {companyCode, nodeId})
        .isValid();
}

QString ServerSetting(ServerDb& db, const QString& key) {
    return db.scalar(QStringLiteral("SELECT Value FROM ServerSetting WHERE Key = ?"), {key}).toString();
}

void SetServerSetting(ServerDb& db, const QString& key, const QString& value) {
    db.exec(QStringLiteral("INSERT INTO ServerSetting (Key, Value) VALUES (?, ?) "
                           "ON CONFLICT (Key) DO UPDATE SET Value = excluded.Value"),
            {key, value});
}

} // namespace kvo::server
