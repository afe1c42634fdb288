/*
 * Turns a typed mobile number into a member row. BitBtnSelectClick checks the number, loads the
 * matching rows and passes the first to OnSelect before accepting. Each other way out of that
 * method skips accept, so the number can be corrected and tried again.
 */
#include "erp/masterdata/FormSingleSelectMember.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmMember.h"
#include "erp/masterdata/FormMemberEdit.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormSelectBase.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSingleSelectMember::TFormSingleSelectMember(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormSingleSelectMember"_s);
    setWindowTitle(u"选择会员"_s);
    m_cdsResult = DeclareMemberOverView(this, u"CdsResult"_s);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(MakeLabel(this, u"会员手机号"_s));
    m_editMobile = Make<QLineEdit>(u"EditMobile"_s);
    m_editMobile->setMaxLength(30);
    row->addWidget(m_editMobile, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* select = MakeButton(u"BitBtnSelect"_s, u"确定 Enter"_s, [this] { BitBtnSelectClick(); });
    select->setDefault(true);
    buttons->addWidget(select);
    buttons->addWidget(MakeButton(u"BitBtnCancel"_s, u"取消 Esc"_s, [this] { BitBtnCancelClick(); }));
    layout->addLayout(buttons);
    // Qt has separate codes for the main Return key and the keypad Enter key, so both are bound.
    BindKey(Qt::Key_Return, select);
    BindKey(Qt::Key_Enter, select);
    resize(360, 110);
    m_editMobile->setFocus();
}

bool TFormSingleSelectMember::Choose(QWidget* Parent, TSelectEvent OnSelect) {
    TFormSingleSelectMember dialog(Parent);
    dialog.OnSelect = std::move(OnSelect);
    return ExecModal(dialog) == QDialog::Accepted;
}

void TFormSingleSelectMember::BitBtnSelectClick() {
    const QString mobile = m_editMobile->text().trimmed();
    // Written back so the box shows exactly the number that is checked and searched.
    m_editMobile->setText(mobile);
    if (!IsMobile(mobile)) throw EKvoError(u"会员手机号不正确"_s);
    TDmGlobal& global = TFormSelectBase::SignedIn();
    LoadMemberOverView(global, m_cdsResult, FilterEquals(u"Mobile"_s, mobile));
    if (!m_cdsResult->IsEmpty()) {
        m_cdsResult->First();
        // Thrown before OnSelect, so a caller never receives a disabled member.
        if (m_cdsResult->FieldByName(u"State"_s)->AsString() == u"禁用") throw EKvoError(u"会员已被禁用"_s);
        // Runs before accept, so an exception from the callback leaves the picker unaccepted. The
        // row sits in this dialog's dataset, and Choose destroys the dialog on return: the
        // callback must take what it needs during the call.
        if (OnSelect) OnSelect(m_cdsResult);
        accept();
        return;
    }
    if (!MessageBoxQuestion(u"会员手机号 "_s + mobile + u" 不存在，是否要新建该会员?"_s)) return;
    TFormMemberEdit edit(this);
    edit.Open(TDmMember::ZeroMemberId);
    edit.AppendWithMobile(mobile);
    // The result is not looked at: saved or cancelled, the next press loads by number again.
    ExecModal(edit);
    m_editMobile->setFocus();
}

void TFormSingleSelectMember::BitBtnCancelClick() {
    reject();
}
