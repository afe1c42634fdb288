#pragma once

// 自动短信: the switches of the messages the server sends by itself on business events (members'
// birthdays, approved retail, gift exchange and wholesale out-bills). Only administrators change
// them; the texts are the server's, the dialog shows samples.

#include "platform/ui/FormBase.h"

#include <QString>

class QCheckBox;
class TClientDataSet;
class TDmGlobal;

class TFormAutoSms : public TFormBase {
    Q_OBJECT
public:
    TFormAutoSms(QWidget* Parent, TDmGlobal& Global);

    // The home page's entry: refused with "请先设置短信签名" while the company has no signature.
    static void Execute(QWidget* Parent, TDmGlobal& Global);

    TClientDataSet* CdsAutoSms() const { return m_cdsAutoSms; }
    void ButtonOkClick();
    void ButtonCancelClick();

private:
    struct TSwitch {
        QString BizType;
        QCheckBox* Box;
    };

    TDmGlobal& m_global;
    TClientDataSet* m_cdsAutoSms;
    std::vector<TSwitch> m_switches;
};
