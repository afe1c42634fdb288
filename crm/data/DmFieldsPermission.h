#pragma once

// One user's rights per column of one CRM module: whether he sees the column and whether he may
// change it. A column without a row is neither shown nor changeable, except for administrators
// signed in, who may do everything.

#include <QObject>
#include <QString>
#include <QVariant>

class TClientDataSet;
class TDmGlobal;

class TDmFieldsPermission : public QObject {
    Q_OBJECT
public:
    explicit TDmFieldsPermission(QObject* Owner);

    // FieldName, CanBrowse, CanModify.
    TClientDataSet* CdsFieldsPermission() const { return m_cdsFieldsPermission; }

    void Open(const QString& UserName, const QString& ModuleName);
    // Operation "CanBrowse" or "CanModify".
    bool HasFieldPermission(const QString& FieldName, const QString& Operation);
    // Sends the column rows (a data packet), packed.
    void SetFieldsPermission(const QString& UserName, const QString& ModuleName, const QVariant& Data);

private:
    TDmGlobal* m_dmGlobal;
    TClientDataSet* m_cdsFieldsPermission;
};
