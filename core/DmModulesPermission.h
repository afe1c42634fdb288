#pragma once

// One user's rights per CRM module: browse, modify, delete and export, and the filters that
// limit them to some records. The global login object keeps the signed-in employee's; the user
// management opens further instances for the user it edits. Administrators (and assistant
// administrators) signed in have every right and no filters, whosever rows are loaded.

#include <QObject>
#include <QString>
#include <QVariant>

class TClientDataSet;
class TDmGlobal;

class TDmModulesPermission : public QObject {
    Q_OBJECT
public:
    explicit TDmModulesPermission(QObject* Owner);
    ~TDmModulesPermission() override;

    // TableName, CanBrowse, CanModify, CanDelete, CanExport, BrowseFilter, ModifyFilter,
    // DeleteFilter.
    TClientDataSet* CdsModulesPermission() const { return m_cdsModulesPermission; }
    QString UserName;

    void Open(const QString& UserName);
    // Operation "查看", "编辑", "删除" or "导出"; any other raises "错误的权限操作：" + Operation.
    bool HasModulePermission(const QString& ModuleName, const QString& Operation);
    QString GetBrowseFilter(const QString& ModuleName);
    QString GetModifyFilter(const QString& ModuleName);
    QString GetDeleteFilter(const QString& ModuleName);
    // Sends one user's right row of one module (a data packet), packed.
    void SetModulesPermission(const QString& UserName, const QString& ModuleName, const QVariant& Data);

private:
    TClientDataSet* m_cdsModulesPermission = nullptr;
    // The loaded row of a module's table; false when there is none.
    bool locateModule(const QString& ModuleName, TClientDataSet& cursor);
    QString filterOf(const QString& ModuleName, const QString& FieldName);

    TDmGlobal* m_dmGlobal;
};
