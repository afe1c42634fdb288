/*
 * Lets the user pick one employee name from a list and keeps it for the caller. The constructor
 * fills the list, SetApprover may preselect a name, and the OK button or a double click stores the
 * selected one and accepts the dialog.
 */
#include "crm/form/FormDefineApprover.h"

#include "core/DmEmployee.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineApprover::TFormDefineApprover(QWidget* Parent, TDmEmployee* Employees) : TFormBase(Parent) {
    setWindowTitle(u"设置审批人"_s);
    // The names in the employee list's order, the list always open.
    m_comboBoxApprover = Make<QListWidget>(u"ComboBoxApprover"_s);
    TClientDataSet rows;
    // The scan runs on a cursor of its own, so the shared employee list keeps its current row.
    rows.CloneCursor(Employees->CdsEmployee(), true);
    for (rows.First(); !rows.Eof(); rows.Next())
        m_comboBoxApprover->addItem(rows.FieldByName(u"EmployeeName"_s)->AsString());
    ConnectGuarded(m_comboBoxApprover, &QListWidget::itemDoubleClicked, this, [this] { ButtonOkClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_comboBoxApprover);
    layout->addLayout(buttons);
}

void TFormDefineApprover::SetApprover(const QString& Value) {
    m_approver = Value;
    const QList<QListWidgetItem*> found = m_comboBoxApprover->findItems(Value, Qt::MatchExactly);
    // A null item clears the current one, so OK then demands a choice.
    m_comboBoxApprover->setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

void TFormDefineApprover::ButtonOkClick() {
    QListWidgetItem* chosen = m_comboBoxApprover->currentItem();
    // An item can be current without being selected; both are required.
    if (!chosen || !chosen->isSelected()) throw EKvoError(u"必须选择一个审批人"_s);
    m_approver = chosen->text();
    accept();
}
