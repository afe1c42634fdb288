#pragma once

// The bonus rules "奖励金规则": the amounts a new member and his referrer get when he registers
// through a shared QR code, and the percentages of a retail bill's assessed gross profit the
// buyer and his referrer get back. The server applies them; this dialog reads and writes the four
// numbers (the percentages travel as fractions of 1).

#include "platform/ui/FormBase.h"

class QLineEdit;
class TDmGlobal;

class TFormBonuseRule : public TFormBase {
    Q_OBJECT
public:
    TFormBonuseRule(QWidget* Parent, TDmGlobal& Global);

    // Reads the rules into the boxes; without the right "编辑" the boxes are disabled.
    void FormShow();
    // Checks the four boxes in order, asks the right, saves both rules and closes with OK.
    void ButtonOkClick();

private:
    TDmGlobal& m_global;
    QLineEdit* m_editSelfBonuse;
    QLineEdit* m_editParentBonuse;
    QLineEdit* m_editSelfRebate;
    QLineEdit* m_editParentRebate;
    // The versions of the stored amounts and rates as this dialog read them.
    QString m_bonuseVersion;
    QString m_rebateVersion;
};
