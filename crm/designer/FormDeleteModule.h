#pragma once

// "删除模板": a check list of the company's modules (the open one checked); OK asks, then deletes
// every checked module on the server. GroupName is the group of the last one deleted.

#include "platform/ui/FormBase.h"

class QListWidget;

class TFormDeleteModule : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDeleteModule(QWidget* Parent);

    void SetModuleName(const QString& Value);
    const QString& GroupName() const { return m_groupName; }
    QListWidget* CheckListBox1() const { return m_checkListBox1; }
    void ButtonOkClick();

private:
    QString m_groupName;
    QListWidget* m_checkListBox1;
};
