/*
 * Collects target employees and gives each of them the same set of permission rows. The caller
 * supplies the source user through SetUserName and the rows through SetData before the dialog
 * runs. The list widget is the only store of the targets: adding, deleting and confirming all work
 * on it, and Names reads it back. Confirming packs the rows and sends them through the web service
 * one name at a time.
 */
#include "erp/workspace/FormCopyErpPermission.h"

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormPickNames.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormCopyErpPermission::TFormCopyErpPermission(QWidget* Parent, TDmGlobal& Global)
    : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormCopyErpPermission"_s);
    setWindowTitle(u"复制权限"_s);
    m_editUserName = Make<QLineEdit>(u"EditUserName"_s);
    m_editUserName->setReadOnly(true);
    m_listBoxNames = Make<QListWidget>(u"ListBoxNames"_s);
    m_listBoxNames->setViewMode(QListView::ListMode);
    m_listBoxNames->setFlow(QListView::TopToBottom);
    m_listBoxNames->setWrapping(true); // names run in columns
    // Names reads the widget from top to bottom, so the sorted order is also the order in which
    // permissions are sent.
    m_listBoxNames->setSortingEnabled(true);
    auto* add = MakeButton(u"ButtonAdd"_s, u"添加"_s, [this] { ButtonAddClick(); });
    auto* del = MakeButton(u"ButtonDelete"_s, u"删除"_s, [this] { ButtonDeleteClick(); });
    auto* ok = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(u"把"_s, this));
    head->addWidget(m_editUserName);
    head->addWidget(new QLabel(u"的使用权限复制给以下人员:"_s, this));
    head->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_listBoxNames);
    layout->addLayout(ButtonRow({add, del}, Qt::AlignLeft));
    layout->addLayout(ButtonRow({ok, cancel}));
    resize(520, 360);
}

void TFormCopyErpPermission::SetUserName(const QString& UserName) {
    // Kept beside the edit's text because ButtonAddClick uses it to leave the source user out of
    // the choice.
    m_userName = UserName;
    m_editUserName->setText(UserName);
}

QStringList TFormCopyErpPermission::Names() const {
    QStringList out;
    for (int i = 0; i < m_listBoxNames->count(); ++i)
        out << m_listBoxNames->item(i)->text();
    return out;
}

// Names are compared, ignoring case, with the list as it stood on entry: with "li" listed, "Li" is
// not added.
void TFormCopyErpPermission::AddNames(const QStringList& Names) {
    const QStringList listed = this->Names();
    for (const QString& n : Names)
        if (!listed.contains(n, Qt::CaseInsensitive)) m_listBoxNames->addItem(n);
}

void TFormCopyErpPermission::ButtonAddClick() {
    // Neither the source user, nor the administrators (they have every right), nor names listed.
    TDmEmployee* dm = m_global.DmEmployee();
    QStringList skip{m_userName, dm->GetSaName(), dm->GetAssistantName()};
    skip << Names();
    QStringList names;
    TClientDataSet* cds = dm->CdsEmployee();
    // This moves the cursor of the employee dataset itself and leaves it past the last row.
    for (cds->First(); !cds->Eof(); cds->Next()) {
        const QString n = cds->FieldByName(u"EmployeeName"_s)->AsString();
        if (!cds->FieldByName(u"IsSa"_s)->AsBoolean() && !cds->FieldByName(u"IsAssistant"_s)->AsBoolean() &&
            !skip.contains(n, Qt::CaseInsensitive))
            names << n;
    }
    TFormPickNames pick(this, u"选择员工"_s, names, true);
    // Cancelling the picker leaves the target list as it was.
    if (ExecModal(pick) != QDialog::Accepted) return;
    AddNames(pick.Picked());
}

void TFormCopyErpPermission::ButtonDeleteClick() {
    // Deleting a QListWidgetItem also takes it out of its list widget; with no current item
    // nothing happens.
    if (QListWidgetItem* item = m_listBoxNames->currentItem()) delete item;
}

void TFormCopyErpPermission::ButtonOkClick() {
    const QStringList names = Names();
    if (names.isEmpty()) throw EKvoError(u"至少需要选择一个人员"_s);
    // Packed once, before the loop, since every target gets the same rows.
    const QVariant packed = PackVariant(m_data);
    // Each name is a separate call. If one throws, the earlier names already have their new
    // permissions, the rest are not sent and the dialog is not accepted.
    for (const QString& name : names)
        m_global.RIOErpWeb()->SetPermission(m_global.LoginId(), name, packed);
    ShowMessage(u"权限复制完毕"_s);
    accept();
}
