#pragma once

// A message to several employees: the recipients (grey, read-only), the text and one
// attachment; 发送 sends it to each recipient in order (a failure stops there).

#include "platform/ui/FormBase.h"

class QLineEdit;
class QPlainTextEdit;
class TAttachmentField;

class TFormBroadcastMessage : public TFormBase {
    Q_OBJECT
public:
    explicit TFormBroadcastMessage(QWidget* Parent);

    // The recipients joined by ",".
    QString TalkToName;
    void ButtonSendClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QPlainTextEdit* m_memoTalkTo = nullptr;
    QPlainTextEdit* m_memoMsg = nullptr;
    QLineEdit* m_editFile = nullptr;
    TAttachmentField* m_attachment = nullptr;
};
