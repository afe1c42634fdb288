#include "core/DmEmployee.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

namespace {

const QString RootNodeId = QStringLiteral("{88888888-8888-8888-8888-888888888888}");

QString text(TClientDataSet* cds, const char* field) {
    return cds->FieldByName(QString::fromLatin1(field))->AsString();
}
bool flag(TClientDataSet* cds, const char* field) {
    return cds->FieldByName(QString::fromLatin1(field))->AsBoolean();
}

} // namespace

TDmEmployee::TDmEmployee(TDmGlobal* Owner) : QObject(Owner), FDmGlobal(Owner) {
    setObjectName(QStringLiteral("DmEmployee"));
    CdsEmployee = new TClientDataSet(this);
    CdsEmployee->setObjectName(QStringLiteral("CdsEmployee"));
    CdsEmployee->BeforeEdit = [](TDataSet* ds) {
        if (flag(ds, "IsSa")) throw EKvoError(QStringLiteral("不能编辑管理员"));
    };
    CdsEmployee->BeforeDelete = [](TDataSet* ds) {
        if (flag(ds, "IsSa")) throw EKvoError(QStringLiteral("不能删除管理员"));
    };
    CdsEmployee->OnNewRecord = [](TDataSet* ds) {
        ds->FieldByName(QStringLiteral("Disabled"))->setAsBoolean(false);
        ds->FieldByName(QStringLiteral("IsSa"))->setAsBoolean(false);
        ds->FieldByName(QStringLiteral("IsAssistant"))->setAsBoolean(false);
        for (const char* f : {"Department", "Mobile", "QQ"})
            ds->FieldByName(QString::fromLatin1(f))->setAsString(QString());
    };
}

TDmEmployee::~TDmEmployee() = default;

void TDmEmployee::Open() {
    const QVariant packet =
        UnpackVariant(FDmGlobal->RIOErpWeb()->GetEmployee(FDmGlobal->LoginId(), QString()));
    // The look-up cursor belongs to the old rows; the next look-up clones the new ones.
    delete FLookup;
    FLookup = nullptr;
    CdsEmployee->setData(packet.toByteArray());
}

bool TDmEmployee::locate(const QString& EmployeeName) {
    if (!FLookup) {
        FLookup = new TClientDataSet(this);
        FLookup->CloneCursor(CdsEmployee, true);
    }
    return FLookup->Locate(QStringLiteral("EmployeeName"), EmployeeName, loCaseInsensitive);
}

QString TDmEmployee::lookUp(const QString& EmployeeName, const QString& FieldName) {
    if (!locate(EmployeeName)) {
        Open();
        throw EKvoError(QStringLiteral("没有找到员工: ") + EmployeeName);
    }
    return FLookup->FieldByName(FieldName)->AsString();
}

bool TDmEmployee::IsEmployeeNameExists(const QString& EmployeeName) {
    return locate(EmployeeName);
}

QString TDmEmployee::GetNodeId(const QString& EmployeeName) {
    return lookUp(EmployeeName, QStringLiteral("NodeId"));
}
QString TDmEmployee::GetMobile(const QString& EmployeeName) {
    return lookUp(EmployeeName, QStringLiteral("Mobile"));
}
QString TDmEmployee::GetQQ(const QString& EmployeeName) {
    return lookUp(EmployeeName, QStringLiteral("QQ"));
}

QString TDmEmployee::firstNameWith(const QString& FlagField) {
    if (!FLookup) locate(QString());
    for (FLookup->First(); !FLookup->Eof(); FLookup->Next())
        if (FLookup->FieldByName(FlagField)->AsBoolean())
            return FLookup->FieldByName(QStringLiteral("EmployeeName"))->AsString();
    return QString();
}

QString TDmEmployee::GetSaName() {
    return firstNameWith(QStringLiteral("IsSa"));
}
QString TDmEmployee::GetAssistantName() {
    return firstNameWith(QStringLiteral("IsAssistant"));
}

void TDmEmployee::SetEmployee() {
    if (CdsEmployee->State() == dsEdit || CdsEmployee->State() == dsInsert) CdsEmployee->Post();
    const QString nodeId = text(CdsEmployee, "NodeId");
    if (flag(CdsEmployee, "IsAssistant") && nodeId.compare(RootNodeId, Qt::CaseInsensitive) != 0)
        throw EKvoError(QStringLiteral("辅助管理员必须隶属于总部，不能隶属于其它下属门店"));
    FDmGlobal->RIOErpWeb()->SetEmployee(FDmGlobal->LoginId(), nodeId, text(CdsEmployee, "EmployeeName"),
                                        text(CdsEmployee, "Department"), text(CdsEmployee, "Mobile"),
                                        text(CdsEmployee, "QQ"), flag(CdsEmployee, "IsAssistant"),
                                        flag(CdsEmployee, "Disabled"));
    CdsEmployee->MergeChangeLog();
}

void TDmEmployee::DeleteEmployee(const QString& EmployeeName) {
    if (!IsEmployeeNameExists(EmployeeName)) throw EKvoError(QStringLiteral("没有找到员工: ") + EmployeeName);
    FDmGlobal->RIOErpWeb()->DeleteEmployee(FDmGlobal->LoginId(), EmployeeName);
    CdsEmployee->Delete();
    CdsEmployee->MergeChangeLog();
}
