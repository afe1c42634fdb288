#pragma once

#include "erp/workspace/FrameBriefPanel.h"

class QLabel;

// 会员: members who owe money, and members whose birthday is today, tomorrow or the day after
// (by the server's date), with a link to the mass SMS to members.
class TFrameBriefMember : public TFrameBriefPanel {
    Q_OBJECT
public:
    explicit TFrameBriefMember(QWidget* Owner);
    void Open();
    // "群发短信 >>": the right to send first.
    void LabelSmsClick();

protected:
    void TabChanged(int Index) override;

private:
    QLabel* m_labelSms;
};
