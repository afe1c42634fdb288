#pragma once

// The company's CRM module list (names, table names, groups, order, descriptions) and the
// operations that create, rename, delete, order and describe modules; each reloads the list, so
// it always mirrors the server's. The global login object keeps one instance; callers may
// create their own.

#include <QObject>
#include <QString>

class TClientDataSet;
class TDmGlobal;

class TDmModules : public QObject {
    Q_OBJECT
public:
    // The global login object is Owner when it owns the module, else DmGlobal.
    explicit TDmModules(QObject* Owner);
    ~TDmModules() override;

    // ModuleName, TableName, GroupName, Sequence, Discribe, in the company's order.
    TClientDataSet* CdsModules() const { return m_cdsModules; }

    void Open();
    // ModuleType "T" (table module) or "R" (combined report).
    void NewModule(const QString& ModuleType, const QString& ModuleName);
    void RenameModule(const QString& OldModuleName, const QString& NewModuleName);
    void DeleteModule(const QString& ModuleName);
    // Every module in the new order as group + "," + name, the entries joined by "|".
    void SetModuleSequence(const QString& GroupAndNames);
    void SetModuleDiscribe(const QString& ModuleName, const QString& Discribe);

    // By exact module name; empty for a module not in the list.
    QString GetTableName(const QString& ModuleName);
    // "T" table module, "R" combined report (the first letter of the table name).
    QString GetModuleType(const QString& ModuleName);
    QString GetModuleDiscribe(const QString& ModuleName);

private:
    TClientDataSet* m_cdsModules = nullptr;
    QString fieldOf(const QString& ModuleName, const QString& FieldName);

    TDmGlobal* m_dmGlobal;
};
