/*
 * Registers this computer as a clock-in point of the signed-in user's shop. The dialog shows the
 * shop's name, and saving checks the right, sends the computer's identity to the server in two
 * calls and then sets a local mark. The steps run in that order, and an error in one skips the
 * rest.
 */
#include "shop/attendance/FormWorkHostEdit.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmAddressBook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Global is kept by reference, so it has to outlive the dialog.
TFormWorkHostEdit::TFormWorkHostEdit(QWidget* Parent, TDmGlobal& Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormWorkHostEdit"_s);
    setWindowTitle(u"考勤区域"_s);
    auto* root = new QVBoxLayout(this);
    root->addWidget(MakeTitlePanel(this, u"考勤区域"_s, this, [this] { SpeedButtonShowHelpClick(); }));
    auto* note = new QLabel(
        u"请在办公地点部署WIFI无线网络，以便员工的手机通过WIFI进行上班签到，以及下班签退。"_s, this);
    note->setWordWrap(true);
    root->addWidget(note);
    root->addWidget(new QLabel(u"把当前的区域设置为以下门店的打卡范围："_s, this));
    m_editNodeName = Make<QLineEdit>(u"EditNodeName"_s);
    // The name is for display only; saving sends NodeId, not this text.
    m_editNodeName->setReadOnly(true);
    m_editNodeName->setStyleSheet(u"background-color: #ffffd9;"_s);
    // The dialog always registers the signed-in user's own shop.
    m_editNodeName->setText(m_global.DmNode()->GetAddressBookName(m_global.NodeId()));
    root->addWidget(m_editNodeName);
    QPushButton* ok = MakeButton(u"SpeedButtonOk"_s, u"保存"_s, [this] { SpeedButtonOkClick(); });
    ok->setToolTip(u"保存"_s);
    QPushButton* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); });
    root->addLayout(ButtonRow({ok, cancel}));
    // Enter goes on to the next control: one Enter never registers this computer by itself.
    SetEnterAsTab(true);
    resize(440, 220);
}

void TFormWorkHostEdit::SpeedButtonOkClick() {
    // Checked before the computer's identity is read or sent.
    m_global.DmErpPermission()->CheckPermission(u"考勤区域"_s, u"编辑"_s, QString(), true);
    const QString mac = GetMacAddress();
    const QString host = GetLocalComputerName();
    // The first call ties address and name to the shop, and the second passes the same pair
    // without a shop. If the second raises, the dialog stays open without the mark, and pressing
    // save again repeats both.
    m_global.RIOErpWeb()->SetWorkWifiHost(m_global.LoginId(), mac, host, m_global.NodeId());
    m_global.RIOErpWeb()->SetWorkWifiWanIp(m_global.LoginId(), mac, host);
    WriteConfig(u"KvoMain"_s, u"WorkHost"_s, u"True"_s);
    accept();
}

void TFormWorkHostEdit::SpeedButtonShowHelpClick() {
    m_global.ShowHelpDoc(u"考勤区域"_s);
}
