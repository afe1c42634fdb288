#include "core/DmErpPermission.h"

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

namespace {

const QString RootNodeId = QStringLiteral("{88888888-8888-8888-8888-888888888888}");

// Operation -> right field.
QString fieldOf(const QString& operation) {
    static const struct {
        const char16_t* operation;
        const char* field;
    } map[] = {{u"查看", "CanBrowse"},     {u"编辑", "CanModify"}, {u"删除", "CanDelete"},
               {u"导出", "CanExport"},     {u"打印", "CanPrint"},  {u"审核", "CanApprove"},
               {u"反审核", "CanUnApprove"}};
    for (const auto& m : map)
        if (operation == QStringView(m.operation)) return QString::fromLatin1(m.field);
    return QString();
}

} // namespace

TDmErpPermission::TDmErpPermission(TDmGlobal* Owner) : QObject(Owner), FDmGlobal(Owner) {
    setObjectName(QStringLiteral("DmErpPermission"));
    CdsErpPermission = new TClientDataSet(this);
    CdsErpPermission->setObjectName(QStringLiteral("CdsErpPermission"));
    CdsErpPermissionMask = new TClientDataSet(this);
    CdsErpPermissionMask->setObjectName(QStringLiteral("CdsErpPermissionMask"));
}

TDmErpPermission::~TDmErpPermission() = default;

void TDmErpPermission::Open(const QString& UserName) {
    this->UserName = UserName;
    FDmGlobal->DmEmployee()->GetNodeId(UserName);
    const QString loginId = FDmGlobal->LoginId();
    CdsErpPermission->setData(
        UnpackVariant(FDmGlobal->RIOErpWeb()->GetPermission(loginId, UserName)).toByteArray());
    CdsErpPermissionMask->setData(
        UnpackVariant(FDmGlobal->RIOErpWeb()->GetPermissionMask(loginId)).toByteArray());
    CdsErpPermissionMask->setIndexFieldNames(QStringLiteral("ModuleName"));
}

bool TDmErpPermission::CheckPermission(const QString& ModuleName, const QString& Operation,
                                       const QString& BillNodeId, bool RaiseError) {
    if (!CdsErpPermissionMask->Locate(QStringLiteral("ModuleName"), ModuleName, loCaseInsensitive))
        throw EKvoError(QStringLiteral("没有找到权限掩码对应的功能模块：") + ModuleName);
    const QString field = fieldOf(Operation);
    if (field.isEmpty()) throw EKvoError(QStringLiteral("错误的权限操作描述：") + Operation);
    const QString word = CdsErpPermissionMask->FieldByName(field)->AsString();

    // These always concern the signed-in user, whoever's rights were loaded.
    const bool admin = FDmGlobal->IsSa() || FDmGlobal->IsAssistant();
    const QString& nodeId = FDmGlobal->NodeId();
    const bool headOffice = nodeId.compare(RootNodeId, Qt::CaseInsensitive) == 0;
    const bool ownShop = BillNodeId.isEmpty() || BillNodeId.compare(nodeId, Qt::CaseInsensitive) == 0;
    auto refuse = [RaiseError](const QString& message) {
        if (RaiseError) throw EKvoError(message);
        return false;
    };

    if (word == u"Unused")
        throw EKvoError(QStringLiteral("权限掩码中未启用：") + ModuleName + u'.' + Operation);
    if (word == u"Pass") return true;
    if (word == u"Sa") return admin ? true : refuse(QStringLiteral("登录用户不是管理员或者辅助管理员"));
    if (word == u"Root") {
        if (!headOffice)
            return refuse(QStringLiteral("登录用户不隶属于企业的总部（") + FDmGlobal->NodeName(RootNodeId) +
                          QStringLiteral("）"));
    } else if (word == u"Owner") {
        if (admin) return true;
        if (!ownShop) return refuse(QStringLiteral("不能操作其它门店的数据"));
    } else if (word == u"OwnerOrRoot") {
        if (admin) return true;
        if (!ownShop && !headOffice) return refuse(QStringLiteral("不能操作其它门店的数据"));
    } else if (word == u"Custom") {
        if (admin) return true;
    } else {
        throw EKvoError(QStringLiteral("错误的权限掩码：") + word);
    }

    // The user's own right: the row of exactly this module name.
    bool allowed = admin;
    if (!allowed && CdsErpPermission->Locate(QStringLiteral("ModuleName"), ModuleName))
        allowed = CdsErpPermission->FieldByName(field)->AsBoolean();
    if (allowed || !RaiseError) return allowed;
    QString message = QStringLiteral("没有") + ModuleName + QStringLiteral("的") + Operation +
                      QStringLiteral("权限，如果确实需要使用本功能，请向管理员申请授权。");
    QString describe = FDmGlobal->GetModuleDiscribe(ModuleName);
    if (!describe.isEmpty()) {
        describe.remove(u'\r');
        describe.remove(u'\n');
        message += QStringLiteral("\r\r【") + ModuleName + QStringLiteral("功能概述】\r") + describe;
    }
    throw EKvoError(message);
}
