#pragma once

// "考勤区域": registers this computer (its network adapter address and name) as the clock-in host
// of the user's shop, reports it once and marks it in the settings file (KvoMain/WorkHost), so the
// heartbeat keeps reporting it. Needs 编辑 on 考勤区域; the mark is written only after both calls
// succeeded.

#include "platform/ui/FormBase.h"

class QLineEdit;
class TDmGlobal;

class TFormWorkHostEdit : public TFormBase {
    Q_OBJECT
public:
    TFormWorkHostEdit(QWidget* Parent, TDmGlobal& Global);

    void SpeedButtonOkClick();
    void ButtonCancelClick() { reject(); }
    void SpeedButtonShowHelpClick();

private:
    TDmGlobal& m_global;
    QLineEdit* m_editNodeName;
};
