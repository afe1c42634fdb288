/*
 * Shows and changes a single value kept on the server, the name of the employee who serves as the
 * shop's assistant. FormShow reads the name and derives a row version from it, the picker replaces
 * only the text in the edit, and ButtonSaveClick sends that text while the version is in scope.
 * Nothing is written before the save, so closing the dialog drops the pick.
 */
#include "shop/FormSetO2OAssistant.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The head office's node of the shop tree.
const QString HeadOfficeNodeId = u"{88888888-8888-8888-8888-888888888888}"_s;
} // namespace

TFormSetO2OAssistant::TFormSetO2OAssistant(QWidget* Parent, TDmGlobal& Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormSetO2OAssistant"_s);
    setWindowTitle(u"零售商城客服"_s);
    auto* body = new QVBoxLayout(this);
    auto* hint1 =
        new QLabel(u"会员使用手机访问零售商城时，可以直接和商城客服在线交流，实现人性化的购物体验。"_s, this);
    hint1->setWordWrap(true);
    body->addWidget(hint1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"客服人员"_s, this));
    m_editEmployee = Make<QLineEdit>(u"EditEmployee"_s);
    // Typing is blocked, so a name gets in only from the server or from the picker.
    m_editEmployee->setReadOnly(true);
    m_editEmployee->setFocusPolicy(Qt::ClickFocus);
    row->addWidget(m_editEmployee);
    QPushButton* select =
        MakeButton(u"ButtonSelectHandler"_s, u"..."_s, [this] { ButtonSelectHandlerClick(); });
    select->setFocusPolicy(Qt::ClickFocus);
    row->addWidget(select);
    body->addLayout(row);
    auto* hint2 = new QLabel(
        u"请指定作为商城客服的员工账号，当该员工登陆电脑端星笺后，商城中会员的咨询消息会自动推送给该员工，"
        "该员工可以在电脑端星笺高效的回复。"_s,
        this);
    hint2->setWordWrap(true);
    body->addWidget(hint2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(MakeButton(u"ButtonSave"_s, u"保存"_s, [this] { ButtonSaveClick(); }));
    bottom->addWidget(MakeButton(u"ButtonClose"_s, u"取消"_s, [this] { ButtonCloseClick(); }));
    body->addLayout(bottom);
}

void TFormSetO2OAssistant::FormShow() {
    const QString stored = m_global.RIOErpWeb()->GetO2OAssistant(m_global.LoginId());
    // Taken from the stored text itself and not from the edit, whose content changes with each
    // pick. It has to be set before a save, which relies on it.
    m_readVersion = kvo::RowVersion({stored});
    m_editEmployee->setText(stored);
}

void TFormSetO2OAssistant::ButtonSelectHandlerClick() {
    // The filter uses the name now in the edit, which may be a pick that is not saved yet, and not
    // the name last read from the server.
    TFormSelectEmployee::Choose(
        this, [this](TClientDataSet* Row) { EmployeeSelected(Row); },
        {.Filter = TFormSelectEmployee::NotNamed(m_editEmployee->text()), .FocusedNodeId = HeadOfficeNodeId});
}

void TFormSetO2OAssistant::EmployeeSelected(TClientDataSet* Row) {
    m_editEmployee->setText(Row->FieldByName(u"EmployeeName"_s)->AsString());
}

void TFormSetO2OAssistant::ButtonSaveClick() {
    const QString name = m_editEmployee->text().trimmed();
    // The name was trimmed first, so spaces alone count as blank. Raising here skips the
    // permission check and the server call and leaves the dialog open.
    if (name.isEmpty()) throw EKvoError(u"客服人员不能空白"_s);
    m_global.DmErpPermission()->CheckPermission(u"零售商城客服"_s, u"编辑"_s, QString(), true);
    // Has to be a named local: it lives until the method ends and so covers the call below, while
    // an unnamed temporary would be gone at the end of its own statement.
    const kvo::soap::ReadVersionScope read(m_readVersion);
    m_global.RIOErpWeb()->SetO2OAssistant(m_global.LoginId(), name);
    accept();
}
