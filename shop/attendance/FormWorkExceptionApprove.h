#pragma once

// "审核考勤申请单": the approver's result (同意 or 不同意, neither chosen at first) and note; a refusal
// needs a note.

#include "platform/ui/FormBase.h"

class QPlainTextEdit;
class QRadioButton;

class TFormWorkExceptionApprove : public TFormBase {
    Q_OBJECT
public:
    explicit TFormWorkExceptionApprove(QWidget* Parent);
    const QString& ApproveResult() const { return m_approveResult; }
    const QString& ApproveNote() const { return m_approveNote; }

    // 确定: "请选择审批结果" without a choice, "不同意的情况下，请填写备注" for a refusal without a
    // note; otherwise closes with OK.
    void BitBtnOkClick();
    void BitBtnCancelClick() { reject(); }

private:
    QRadioButton* m_radioButtonAgree;
    QRadioButton* m_radioButtonUnAgree;
    QPlainTextEdit* m_memo1;
    QString m_approveResult, m_approveNote;
};
