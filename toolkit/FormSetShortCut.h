#pragma once

#include "platform/ui/FormBase.h"

#include <QString>

class QLineEdit;

// "添加快捷": asks the name under which a definition or a query is kept. The name is trimmed and
// loses every comma (names are stored in comma lists).
class TFormSetShortCut : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSetShortCut(QWidget* Parent = nullptr);

    // The accepted name.
    QString ShotcutName() const { return m_shotcutName; }

    void ButtonOkClick();
    void ButtonCancelClick();

private:
    QLineEdit* m_editShotcutName = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QPushButton* m_buttonCancel = nullptr;
    QString m_shotcutName;
};
