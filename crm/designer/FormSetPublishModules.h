#pragma once

// "发布模板": a check list of the company's modules (the open one checked); OK publishes each
// checked module's complete rows with its group, description and place to the catalogue.

#include "platform/ui/FormBase.h"

class QListWidget;

class TFormSetPublishModules : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSetPublishModules(QWidget* Parent);

    void SetModuleName(const QString& Value);
    QListWidget* CheckListBox1() const { return m_checkListBox1; }
    void ButtonOkClick();

private:
    QListWidget* m_checkListBox1;
};
