#pragma once

// The company's CRM module list (names, table names, groups, order, descriptions). The global
// login object keeps one instance; callers may create their own.

#include <QObject>
#include <QString>

class TClientDataSet;
class TDmGlobal;

class TDmModules : public QObject {
    Q_OBJECT
public:
    explicit TDmModules(TDmGlobal* Owner);
    ~TDmModules() override;

    // ModuleName, TableName, GroupName, Sequence, Discribe, in the company's order.
    TClientDataSet* CdsModules;

    void Open();
    // By exact module name; empty for a module not in the list.
    QString GetTableName(const QString& ModuleName);
    // "T" table module, "R" combined report (the first letter of the table name).
    QString GetModuleType(const QString& ModuleName);
    QString GetModuleDiscribe(const QString& ModuleName);

private:
    QString fieldOf(const QString& ModuleName, const QString& FieldName);

    TDmGlobal* m_dmGlobal;
};
