#pragma once

// Copies a user's rows of one right tab to other users: "把" the source user "的使用权限复制给以下
// 人员:", a sorted list of target names with 添加 and 删除; 确定 sends the rows to each in order.

#include "platform/ui/FormBase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;
class TDmGlobal;

class TFormCopyErpPermission : public TFormBase {
    Q_OBJECT
public:
    TFormCopyErpPermission(QWidget* Parent, TDmGlobal& Global);

    void SetUserName(const QString& UserName);
    // The rows to copy (an unpacked data packet).
    void SetData(const QByteArray& Data) { m_data = Data; }
    QStringList Names() const;
    void AddNames(const QStringList& Names);

    void ButtonAddClick();
    void ButtonDeleteClick();
    void ButtonOkClick();

private:
    TDmGlobal& m_global;
    QString m_userName;
    QByteArray m_data;
    QLineEdit* m_editUserName;
    QListWidget* m_listBoxNames;
};
