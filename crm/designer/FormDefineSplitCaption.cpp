/*
 * Edits one line of caption text. The setter fills both the stored value and the edit box, and
 * cancelling leaves the stored value as it was set.
 */
#include "crm/designer/FormDefineSplitCaption.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineSplitCaption::TFormDefineSplitCaption(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"分隔名"_s);
    m_memo = Make<QLineEdit>(u"Memo1"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    layout->addLayout(buttons);
}

void TFormDefineSplitCaption::SetSplitCaption(const QString& Value) {
    m_splitCaption = Value;
    m_memo->setText(Value);
}

void TFormDefineSplitCaption::ButtonOkClick() {
    // Copied before accept(), so a caller reading SplitCaption() after acceptance gets the new
    // text.
    m_splitCaption = m_memo->text();
    accept();
}
