/*
 * Asks for a name, cleans it and keeps it once OK accepts it; a blank name raises an error and
 * leaves the dialog open.
 */
#include "toolkit/FormSetShortCut.h"

#include "platform/base/Errors.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetShortCut::TFormSetShortCut(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormSetShortCut"_s);
    setWindowTitle(u"添加快捷"_s);
    auto* layout = new QVBoxLayout(this);
    QLabel* hint = MakeLabel(
        this,
        u"快捷方式可以把当前的查询、分组、排序等设置保存起来，下次直接点击快捷方式就可以快速恢复之前的设置。"_s,
        u"Label1"_s);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* box = Make<QGroupBox>(u"GroupBox1"_s);
    box->setTitle(u" 为快捷方式命名 "_s);
    auto* boxLayout = new QVBoxLayout(box);
    m_editShotcutName = Make<QLineEdit>(u"EditShotcutName"_s, box);
    boxLayout->addWidget(m_editShotcutName);
    layout->addWidget(box);
    m_buttonOk = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    m_buttonOk->setDefault(true);
    m_buttonCancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); });
    layout->addLayout(ButtonRow({m_buttonOk, m_buttonCancel}));
    resize(380, 180);
    m_editShotcutName->setFocus();
}

void TFormSetShortCut::ButtonOkClick() {
    QString name = m_editShotcutName->text().trimmed();
    // Commas go before the blank test, so a name of "," alone counts as blank, while "a,b" becomes
    // "ab".
    name.remove(u',');
    // Written back so that the user sees the cleaned name, even when it is refused.
    m_editShotcutName->setText(name);
    if (name.isEmpty()) {
        m_editShotcutName->setFocus();
        throw EKvoError(u"名称不能空白"_s);
    }
    // Set only on success, so ShotcutName() stays empty if the dialog is cancelled without an
    // accepted name.
    m_shotcutName = name;
    accept();
}

void TFormSetShortCut::ButtonCancelClick() {
    reject();
}
