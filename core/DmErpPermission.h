#pragma once

// Answers for every ERP function whether the signed-in user may perform an operation ("查看",
// "编辑", "删除", "导出", "打印", "审核", "反审核") in a module, and for bills on a bill of which
// shop. The company's mask word decides first; only "Owner", "OwnerOrRoot", "Root" and
// "Custom" leave the answer to the user's own right.

#include <QObject>
#include <QString>

class TClientDataSet;
class TDmGlobal;

class TDmErpPermission : public QObject {
    Q_OBJECT
public:
    explicit TDmErpPermission(TDmGlobal* Owner);
    ~TDmErpPermission() override;

    // The user's rights, one row per module: EmployeeName, ModuleName and the seven flags.
    TClientDataSet* CdsErpPermission() const { return m_cdsErpPermission; }
    // The company's mask, one row per module: ModuleName and a word per operation.
    TClientDataSet* CdsErpPermissionMask() const { return m_cdsErpPermissionMask; }
    // The user whose rights were loaded.
    QString UserName;

    // Loads UserName's rights and the mask; an unknown user raises "没有找到员工: " + name.
    void Open(const QString& UserName);
    // BillNodeId: the shop of the bill or record concerned, empty when the question is not
    // about one. With RaiseError a refusal raises its message, else it answers False; errors of
    // the mask itself always raise.
    bool CheckPermission(const QString& ModuleName, const QString& Operation, const QString& BillNodeId,
                         bool RaiseError);

private:
    TClientDataSet* m_cdsErpPermissionMask = nullptr;
    TClientDataSet* m_cdsErpPermission = nullptr;
    TDmGlobal* m_dmGlobal;
};
