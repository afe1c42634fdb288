#pragma once

// Copies one user's rights in one CRM module (the module row and the column rows of the right
// editor) to other users, chosen from the company's employees.

#include "platform/ui/FormBase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;

class TFormCopyCrmPermission : public TFormBase {
    Q_OBJECT
public:
    explicit TFormCopyCrmPermission(QWidget* Parent = nullptr);

    const QString& UserName() const { return m_userName; }
    void SetUserName(const QString& Value);
    const QString& ModuleName() const { return m_moduleName; }
    void SetModuleName(const QString& Value);
    // Data packets of the editor's module row and column rows.
    const QByteArray& ModulesPermissionData() const { return m_modulesPermissionData; }
    void SetModulesPermissionData(const QByteArray& Value) { m_modulesPermissionData = Value; }
    const QByteArray& FieldsPermissionData() const { return m_fieldsPermissionData; }
    void SetFieldsPermissionData(const QByteArray& Value) { m_fieldsPermissionData = Value; }

    // The listed target names, in list order.
    QStringList Names() const;
    // The employee filter of the picker: the source user, the registered administrator, the
    // assistant administrator and every listed name excluded (quotes in names doubled).
    static QString ExcludingFilter(const QString& UserName, const QString& SaName,
                                   const QString& AssistantName, const QStringList& Listed);

    void ButtonAddClick();
    void ButtonDeleteClick();
    void ButtonOkClick();

private:
    // The employees picked from those the filter leaves (several at once); empty when cancelled.
    QStringList PickEmployees(const QString& Filter);

    QString m_userName;
    QString m_moduleName;
    QByteArray m_modulesPermissionData;
    QByteArray m_fieldsPermissionData;
    QLabel* m_labelUserName;
    QLabel* m_labelModuleName;
    QListWidget* m_listBoxUsers;
};
