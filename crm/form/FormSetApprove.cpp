/*
 * Collects an opinion and sends it with a yes or no to TDmApproval. Both decision buttons go
 * through Decide, which uses the module name and record id held by the form, so the caller sets
 * those before the user decides.
 */
#include "crm/form/FormSetApprove.h"

#include "crm/data/DmApproval.h"
#include "platform/ui/HourGlass.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetApprove::TFormSetApprove(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"审批"_s);
    resize(420, 260);
    m_dmApproval = new TDmApproval(this);
    m_memo1 = Make<QPlainTextEdit>(u"Memo1"_s);
    auto* pass = MakeButton(u"ButtonPass"_s, u"同意"_s, [this] { ButtonPassClick(); });
    auto* refuse = MakeButton(u"ButtonRefuse"_s, u"不同意"_s, [this] { ButtonRefuseClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"审批意见说明:"_s, this));
    layout->addWidget(m_memo1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pass);
    buttons->addWidget(refuse);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TFormSetApprove::Decide(bool Passed) {
    const QString opinion = m_memo1->toPlainText().trimmed();
    m_memo1->setPlainText(opinion);
    {
        // The hourglass lives only in this block and is gone before the dialog closes. If Approve
        // throws, accept() is skipped and the trimmed opinion is still in the memo.
        const THourGlass hourGlass;
        m_dmApproval->Approve(m_moduleName, m_recordId, Passed, opinion);
    }
    accept();
}

void TFormSetApprove::ButtonPassClick() {
    Decide(true);
}

void TFormSetApprove::ButtonRefuseClick() {
    Decide(false);
}
