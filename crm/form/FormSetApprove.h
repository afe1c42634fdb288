#pragma once

// "审批": the approver's opinion ("审批意见说明:") and the decision: "同意" approves the record at
// the approver's level, "不同意" sends it back to its author, "取消" does nothing. A refused
// approval keeps the dialog open.

#include "platform/ui/FormBase.h"

class QPlainTextEdit;
class TDmApproval;

class TFormSetApprove : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSetApprove(QWidget* Parent);

    const QString& ModuleName() const { return m_moduleName; }
    void SetModuleName(const QString& Value) { m_moduleName = Value; }
    const QString& RecordId() const { return m_recordId; }
    void SetRecordId(const QString& Value) { m_recordId = Value; }

    void ButtonPassClick();
    void ButtonRefuseClick();

private:
    void Decide(bool Passed);

    QString m_moduleName;
    QString m_recordId;
    TDmApproval* m_dmApproval;
    QPlainTextEdit* m_memo1;
};
