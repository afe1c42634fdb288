/*
 * Lets the user pick one code from a sorted list. The caller fills the list with AddUniqueCode,
 * runs the dialog and then reads UniqueCode, which OK sets from the selected item and cancel
 * empties. A double click on an item takes the same path as OK.
 */
#include "erp/workspace/FormPickUniqueCode.h"

#include "platform/base/Errors.h"

#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormPickUniqueCode::TFormPickUniqueCode(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormPickUniqueCode"_s);
    setWindowTitle(u"选择唯一码"_s);
    ListBoxCode = Make<QListWidget>(u"ListBoxCode"_s);
    ListBoxCode->setSortingEnabled(true);
    ListBoxCode->setFlow(QListView::TopToBottom);
    ListBoxCode->setWrapping(true);
    ConnectGuarded(ListBoxCode, &QListWidget::itemDoubleClicked, this, [this] { ButtonOkClick(); });
    ButtonOk = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    ButtonCancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); });
    auto* root = new QVBoxLayout(this);
    root->addWidget(ListBoxCode, 1);
    root->addLayout(ButtonRow({ButtonOk, ButtonCancel}));
    BindKey(Qt::Key_Escape, ButtonCancel);
}

void TFormPickUniqueCode::AddUniqueCode(const QString& Code) {
    const QString code = Code.trimmed();
    // Compares the trimmed text, so "A1" and " A1 " give one row.
    if (!ListBoxCode->findItems(code, Qt::MatchExactly).isEmpty()) return;
    ListBoxCode->addItem(code);
}

QStringList TFormPickUniqueCode::Codes() const {
    QStringList out;
    for (int i = 0; i < ListBoxCode->count(); ++i)
        out << ListBoxCode->item(i)->text();
    return out;
}

void TFormPickUniqueCode::Choose(const QString& Code) {
    // The code is not trimmed here; one that is not in the list leaves the current item as it was.
    const QList<QListWidgetItem*> found = ListBoxCode->findItems(Code, Qt::MatchExactly);
    if (!found.isEmpty()) ListBoxCode->setCurrentItem(found.front());
}

void TFormPickUniqueCode::ButtonOkClick() {
    QListWidgetItem* item = ListBoxCode->currentItem();
    // A list can have a current item that is not selected, for instance after gaining focus, so
    // both are tested. The throw comes before accept, leaving the dialog open.
    if (!item || !item->isSelected()) throw EKvoError(u"请选择一个唯一码"_s);
    m_uniqueCode = item->text();
    accept();
}

void TFormPickUniqueCode::ButtonCancelClick() {
    m_uniqueCode.clear();
    reject();
}

void TFormPickUniqueCode::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    ListBoxCode->setFocus();
}
