#pragma once

// 短信签名: the company's SMS signature, the short name the operators require in front of every
// mass message (2 to 6 characters, no special characters).

#include "platform/ui/FormBase.h"

class QLineEdit;
class TDmGlobal;

class TFormSmsPreSign : public TFormBase {
    Q_OBJECT
public:
    // Reads the signature; the box is disabled without "编辑" on 短信签名.
    TFormSmsPreSign(QWidget* Parent, TDmGlobal& Global);

    void ButtonOkClick();
    void ButtonCancelClick();

private:
    TDmGlobal& m_global;
    QLineEdit* m_editPreSign;
    QString m_readVersion; // of the stored signature, as read
};
