#pragma once

// What the mass-SMS dialogs share (零售短信群发 to members, 批发短信群发 to wholesale customers):
// the text, the read-only list of recipients with 添加 and 删除, the charging rules, and
// 发送短信, which hands the recipients' mobiles and the text to the SMS send dialog and closes
// with "短信群发成功" when it was sent. A dialog declares its recipient fields and how 添加
// picks them.

#include "platform/ui/FormBase.h"
#include "toolkit/FieldSpec.h"

#include <QString>

#include <initializer_list>

class QLabel;
class QPlainTextEdit;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TSumDBGrid;

struct TBatchSmsSpec {
    QString Caption;     // also the module whose description the dialog shows
    QString DataSetName; // "CdsMember"
    QString NoRecipient; // the refusal of an empty list ("请选择会员")
};

class TFormBatchSmsBase : public TFormBase {
    Q_OBJECT
public:
    TClientDataSet* CdsRecipient() const { return m_cdsRecipient; }

    // 添加, 删除, 发送短信, 取消 as their clicks run them.
    void LabelAddClick();
    void LabelDeleteClick();
    void ButtonOkClick();
    void ButtonCancelClick();

protected:
    // Recipient fields: a hidden id, the names shown and "Mobile".
    TFormBatchSmsBase(QWidget* Parent, TDmGlobal& Global, TBatchSmsSpec Spec,
                      std::initializer_list<TFieldSpec> Fields);

    // 添加's picking: appends the picked recipients to CdsRecipient.
    virtual void AddRecipients() = 0;
    TDmGlobal& Global() const { return m_global; }
    // Appends and posts one recipient; Values by field name.
    void AppendRecipient(std::initializer_list<std::pair<QString, QString>> Values);

private:
    TDmGlobal& m_global;
    TBatchSmsSpec m_spec;
    TClientDataSet* m_cdsRecipient;
    TDataSource* m_dsRecipient;
    QPlainTextEdit* m_memoMsg;
    TSumDBGrid* m_grid;
};
