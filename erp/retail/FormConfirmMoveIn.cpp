/*
 * Asks for a depot and a day and hands both back through getters. The caller sets the receiving
 * shop with SetToNodeId before running the dialog, because the depot picker lists by that shop.
 * Picking a depot stores its id and shows its name, and OK refuses to close the dialog until an id
 * is there. The getters are meaningful only after the dialog was accepted.
 */
#include "erp/retail/FormConfirmMoveIn.h"

#include "core/DmGlobal.h"
#include "erp/workspace/FormSelectDepot.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Global is used here just for the starting date; the dialog keeps no reference to it.
TFormConfirmMoveIn::TFormConfirmMoveIn(QWidget* Parent, TDmGlobal& Global) : TFormBase(Parent) {
    setObjectName(u"FormConfirmMoveIn"_s);
    setWindowTitle(u"确认调入"_s);
    m_editDepotName = Make<QLineEdit>(u"EditDepotName"_s);
    // The name is display only. The id behind it is set solely by the picker, so typing here would
    // let the two drift apart.
    m_editDepotName->setReadOnly(true);
    m_buttonSelectDepot = MakeButton(u"ButtonSelectDepot"_s, u"…"_s, [this] { ButtonSelectDepotClick(); });
    m_dateTimePickerConfirmDate = Make<QDateEdit>(u"DateTimePickerConfirmDate"_s);
    // Qt reads MM as the month and mm as minutes, so the case matters.
    m_dateTimePickerConfirmDate->setDisplayFormat(u"yyyy-MM-dd"_s);
    m_dateTimePickerConfirmDate->setCalendarPopup(true);
    m_dateTimePickerConfirmDate->setDate(Global.RapidServerTime().date());
    m_buttonOk = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    m_buttonOk->setDefault(true);
    m_buttonCancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(u"调入仓库"_s, this), 0, 0);
    grid->addWidget(m_editDepotName, 0, 1);
    grid->addWidget(m_buttonSelectDepot, 0, 2);
    grid->addWidget(new QLabel(u"调入日期"_s, this), 1, 0);
    grid->addWidget(m_dateTimePickerConfirmDate, 1, 1);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(ButtonRow({m_buttonOk, m_buttonCancel}));
    BindKey(Qt::Key_Escape, m_buttonCancel);
}

// A closed picker leaves an earlier choice in place, both the id and the name shown.
void TFormConfirmMoveIn::ButtonSelectDepotClick() {
    const bool picked = TFormSelectDepot::Choose(this, m_toNodeId, [this](TClientDataSet* Row) {
        m_toDepotId = Row->FieldByName(u"DepotId"_s)->AsString();
        m_editDepotName->setText(Row->FieldByName(u"DepotName"_s)->AsString());
    });
    // The depot chosen, the user goes on to the date: Enter there confirms (确定 is the default
    // button), where on "…" it would open the picker again.
    if (picked && !m_toDepotId.isEmpty()) m_dateTimePickerConfirmDate->setFocus();
}

// The throw comes before accept, so the dialog stays open for another try. The date is copied only
// here: after a cancel ConfirmDate is still a null QDate.
void TFormConfirmMoveIn::ButtonOkClick() {
    if (m_toDepotId.isEmpty()) throw EKvoError(u"请选择调入仓库"_s);
    m_confirmDate = m_dateTimePickerConfirmDate->date();
    accept();
}
