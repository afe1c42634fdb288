/*
 * Answers permission questions from two datasets that Open loads together: the company's mask and
 * the user's own flags. CheckPermission turns the operation into a field name that serves both,
 * lets the mask word decide where it can, and otherwise falls through to the user's flag. Open has
 * to run before the first check, since a module without a mask row raises an error.
 */
#include "core/DmErpPermission.h"

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

namespace {

// Operation -> right field.
QString fieldOf(const QString& operation) {
    static const struct {
        const char16_t* operation;
        const char* field;
    } map[] = {{u"查看", "CanBrowse"},     {u"编辑", "CanModify"}, {u"删除", "CanDelete"},
               {u"导出", "CanExport"},     {u"打印", "CanPrint"},  {u"审核", "CanApprove"},
               {u"反审核", "CanUnApprove"}};
    // The text must match exactly; an unknown operation yields an empty name, which
    // CheckPermission turns into an error.
    for (const auto& m : map)
        if (operation == QStringView(m.operation)) return QString::fromLatin1(m.field);
    return QString();
}

} // namespace

TDmErpPermission::TDmErpPermission(TDmGlobal* Owner) : QObject(Owner), m_dmGlobal(Owner) {
    setObjectName(u"DmErpPermission"_s);
    m_cdsErpPermission = new TClientDataSet(this);
    m_cdsErpPermission->setObjectName(u"CdsErpPermission"_s);
    m_cdsErpPermissionMask = new TClientDataSet(this);
    m_cdsErpPermissionMask->setObjectName(u"CdsErpPermissionMask"_s);
}

TDmErpPermission::~TDmErpPermission() = default;

void TDmErpPermission::Open(const QString& UserName) {
    this->UserName = UserName;
    // Called only for its exception: an unknown name raises here, before either dataset is
    // replaced. The returned id is not needed.
    m_dmGlobal->DmEmployee()->GetNodeId(UserName);
    const QString loginId = m_dmGlobal->LoginId();
    m_cdsErpPermission->setData(
        UnpackVariant(m_dmGlobal->RIOErpWeb()->GetPermission(loginId, UserName)).toByteArray());
    m_cdsErpPermissionMask->setData(
        UnpackVariant(m_dmGlobal->RIOErpWeb()->GetPermissionMask(loginId)).toByteArray());
    m_cdsErpPermissionMask->setIndexFieldNames(u"ModuleName"_s);
}

bool TDmErpPermission::CheckPermission(const QString& ModuleName, const QString& Operation,
                                       const QString& BillNodeId, bool RaiseError) {
    if (!m_cdsErpPermissionMask->Locate(u"ModuleName"_s, ModuleName, loCaseInsensitive))
        throw EKvoError(u"没有找到权限掩码对应的功能模块："_s + ModuleName);
    const QString field = fieldOf(Operation);
    if (field.isEmpty()) throw EKvoError(u"错误的权限操作描述："_s + Operation);
    const QString word = m_cdsErpPermissionMask->FieldByName(field)->AsString();

    // These always concern the signed-in user, whoever's rights were loaded.
    const bool admin = m_dmGlobal->IsSa() || m_dmGlobal->IsAssistant();
    const QString& nodeId = m_dmGlobal->NodeId();
    const bool headOffice = nodeId.compare(RootNodeId, Qt::CaseInsensitive) == 0;
    // An empty BillNodeId counts as the user's own shop, so a question that concerns no bill
    // passes the shop tests below.
    const bool ownShop = BillNodeId.isEmpty() || BillNodeId.compare(nodeId, Qt::CaseInsensitive) == 0;
    // Lets each refusal be written as one return statement: it either raises the message or yields
    // false, depending on RaiseError.
    auto refuse = [RaiseError](const QString& message) {
        if (RaiseError) throw EKvoError(message);
        return false;
    };

    // Raises even when RaiseError is false, so a caller that only wants to know whether to enable
    // a button must be ready for an exception.
    if (word == u"Unused") throw EKvoError(u"权限掩码中未启用："_s + ModuleName + u'.' + Operation);
    if (word == u"Pass") return true;
    if (word == u"Sa") return admin ? true : refuse(u"登录用户不是管理员或者辅助管理员"_s);
    // Here the shop is tested before the administrator flags count: an administrator outside the
    // head office is refused, while one inside it passes through the initial value of allowed
    // below.
    if (word == u"Root") {
        if (!headOffice)
            return refuse(u"登录用户不隶属于企业的总部（"_s + m_dmGlobal->NodeName(RootNodeId) + u"）"_s);
    } else if (word == u"Owner") {
        if (admin) return true;
        if (!ownShop) return refuse(u"不能操作其它门店的数据"_s);
    } else if (word == u"OwnerOrRoot") {
        if (admin) return true;
        // For a bill of shop B, a user of shop A is refused, while a head office user goes on to
        // the check of his own right.
        if (!ownShop && !headOffice) return refuse(u"不能操作其它门店的数据"_s);
    } else if (word == u"Custom") {
        if (admin) return true;
    } else {
        throw EKvoError(u"错误的权限掩码："_s + word);
    }

    // The user's own right: the row of exactly this module name.
    bool allowed = admin;
    // A module without a row in the user's rights leaves the answer false, so a missing right
    // counts as a refusal.
    if (!allowed && m_cdsErpPermission->Locate(u"ModuleName"_s, ModuleName))
        allowed = m_cdsErpPermission->FieldByName(field)->AsBoolean();
    if (allowed || !RaiseError) return allowed;
    QString message = u"没有"_s + ModuleName + u"的"_s + Operation +
                      u"权限，如果确实需要使用本功能，请向管理员申请授权。"_s;
    QString describe = m_dmGlobal->GetModuleDiscribe(ModuleName);
    if (!describe.isEmpty()) {
        // The description's own line breaks are removed so that it forms one paragraph below the
        // heading added here.
        describe.remove(u'\r');
        describe.remove(u'\n');
        message += u"\r\r【"_s + ModuleName + u"功能概述】\r"_s + describe;
    }
    throw EKvoError(message);
}
