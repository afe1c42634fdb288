#pragma once

// One user's rights per CRM module: browse, modify, delete, export and the record filters.

#include <QObject>
#include <QString>

class TClientDataSet;
class TDmGlobal;

class TDmModulesPermission : public QObject {
    Q_OBJECT
public:
    explicit TDmModulesPermission(TDmGlobal* Owner);
    ~TDmModulesPermission() override;

    // TableName, CanBrowse, CanModify, CanDelete, CanExport, BrowseFilter, ModifyFilter,
    // DeleteFilter.
    TClientDataSet* CdsModulesPermission;
    QString UserName;

    void Open(const QString& UserName);

private:
    TDmGlobal* m_dmGlobal;
};
