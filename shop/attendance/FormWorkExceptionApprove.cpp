/*
 * Asks for the outcome of a request and a note, and keeps both for the caller to read after the
 * dialog closes with OK. Nothing is sent to the server from here.
 */
#include "shop/attendance/FormWorkExceptionApprove.h"

#include "platform/base/Errors.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormWorkExceptionApprove::TFormWorkExceptionApprove(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormWorkExceptionApprove"_s);
    setWindowTitle(u"审核考勤申请单"_s);
    auto* root = new QVBoxLayout(this);
    auto* group = Make<QGroupBox>(u"GroupBox1"_s);
    group->setTitle(u" 审批结果  "_s);
    auto* choices = new QHBoxLayout(group);
    // Neither button is checked in advance, so the approver has to choose before OK goes through.
    m_radioButtonAgree = Make<QRadioButton>(u"RadioButtonAgree"_s, group);
    m_radioButtonAgree->setText(u"同意"_s);
    m_radioButtonUnAgree = Make<QRadioButton>(u"RadioButtonUnAgree"_s, group);
    m_radioButtonUnAgree->setText(u"不同意"_s);
    choices->addWidget(m_radioButtonAgree);
    choices->addWidget(m_radioButtonUnAgree);
    root->addWidget(group);
    root->addWidget(new QLabel(u"审批备注"_s, this));
    m_memo1 = Make<QPlainTextEdit>(u"Memo1"_s);
    m_memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    root->addWidget(m_memo1, 1);
    root->addLayout(ButtonRow({MakeButton(u"BitBtnOk"_s, u"确定"_s, [this] { BitBtnOkClick(); }),
                               MakeButton(u"BitBtnCancel"_s, u"取消"_s, [this] { BitBtnCancelClick(); })}));
    resize(420, 260);
}

void TFormWorkExceptionApprove::BitBtnOkClick() {
    QString result;
    if (m_radioButtonAgree->isChecked())
        result = u"同意"_s;
    else if (m_radioButtonUnAgree->isChecked())
        result = u"不同意"_s;
    else
        throw EKvoError(u"请选择审批结果"_s);
    // Trimming comes before the empty check, so a refusal with a note of blanks alone is turned
    // down too.
    const QString note = m_memo1->toPlainText().trimmed();
    if (result == u"不同意" && note.isEmpty()) throw EKvoError(u"不同意的情况下，请填写备注"_s);
    // Both results are stored after the checks have passed. An error above leaves them as they
    // were and the dialog open, because accept() is not reached.
    m_approveResult = result;
    m_approveNote = note;
    accept();
}
