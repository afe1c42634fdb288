/*
 * Asks for a list of target employees and writes one pair of permission packets to each of them.
 * The caller fills in the source user, the module name and both packets through the setters before
 * the dialog is shown. Adding builds an exclusion filter, lets the user pick from the employees it
 * leaves and puts the picks in the list box, which is the sole store of the targets. Confirming
 * reads the names back from that box and passes the packets on unchanged.
 */
#include "crm/FormCopyCrmPermission.h"

#include "core/DmEmployee.h"
#include "core/DmGlobal.h"
#include "core/DmModulesPermission.h"
#include "crm/data/DmFieldsPermission.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormPickNames.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds a whole condition, not just a quoted name: O'Neil becomes (EmployeeName <> 'O''Neil').
// Without the doubling, the quote in the name would end the literal early.
QString quotedName(const QString& Name) {
    QString v = Name;
    v.replace(u'\'', u"''"_s);
    return u"(EmployeeName <> '"_s + v + u"')"_s;
}

} // namespace

TFormCopyCrmPermission::TFormCopyCrmPermission(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormCopyCrmPermission"_s);
    setWindowTitle(u"复制权限"_s);
    auto* layout = new QVBoxLayout(this);
    m_labelUserName = Make<QLabel>(u"LabelUserName"_s);
    m_labelModuleName = Make<QLabel>(u"LabelModuleName"_s);
    for (QLabel* l : {m_labelUserName, m_labelModuleName}) {
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
    }
    layout->addLayout(ButtonRow({MakeLabel(this, u"把"_s), m_labelUserName, MakeLabel(this, u"对模板"_s),
                                 m_labelModuleName, MakeLabel(this, u"的使用权限复制给以下人员:"_s)},
                                Qt::AlignLeft));
    m_listBoxUsers = Make<QListWidget>(u"ListBoxUsers"_s);
    // Four columns of names, read row by row.
    m_listBoxUsers->setViewMode(QListView::ListMode);
    m_listBoxUsers->setFlow(QListView::LeftToRight);
    m_listBoxUsers->setWrapping(true);
    m_listBoxUsers->setResizeMode(QListView::Adjust);
    m_listBoxUsers->setGridSize(QSize(110, m_listBoxUsers->fontMetrics().height() + 8));
    // Four cells of 110 make 440, plus 24 to spare: 464 pixels at least. A wider dialog fits more
    // columns, because the list lays itself out again on resizing.
    m_listBoxUsers->setMinimumWidth(4 * 110 + 24);
    // New items go to their sorted place, so Names() gives sorted order, not the order of adding.
    m_listBoxUsers->setSortingEnabled(true);
    layout->addWidget(m_listBoxUsers, 1);
    layout->addLayout(ButtonRow({MakeButton(u"ButtonAdd"_s, u"添加"_s, [this] { ButtonAddClick(); }),
                                 MakeButton(u"ButtonDelete"_s, u"删除"_s, [this] { ButtonDeleteClick(); })},
                                Qt::AlignLeft));
    layout->addLayout(ButtonRow({MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }),
                                 MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); })}));
}

void TFormCopyCrmPermission::SetUserName(const QString& Value) {
    m_userName = Value;
    m_labelUserName->setText(Value);
}

void TFormCopyCrmPermission::SetModuleName(const QString& Value) {
    m_moduleName = Value;
    m_labelModuleName->setText(Value);
}

QStringList TFormCopyCrmPermission::Names() const {
    QStringList out;
    for (int i = 0; i < m_listBoxUsers->count(); ++i)
        out << m_listBoxUsers->item(i)->text();
    return out;
}

QString TFormCopyCrmPermission::ExcludingFilter(const QString& UserName, const QString& SaName,
                                                const QString& AssistantName, const QStringList& Listed) {
    // The three fixed conditions are there even when nothing is listed, so each further name can
    // simply be joined with "and".
    QString filter =
        quotedName(UserName) + u" and "_s + quotedName(SaName) + u" and "_s + quotedName(AssistantName);
    for (const QString& name : Listed)
        filter += u" and "_s + quotedName(name);
    return filter;
}

QStringList TFormCopyCrmPermission::PickEmployees(const QString& Filter) {
    TClientDataSet rows;
    // Filtering and stepping happen on a clone, so the shared employee data set keeps its own
    // filter and position.
    rows.CloneCursor(OwningGlobal(this)->DmEmployee()->CdsEmployee(), true);
    rows.setFilter(Filter);
    rows.setFiltered(true);
    QStringList names;
    for (rows.First(); !rows.Eof(); rows.Next())
        names << rows.FieldByName(u"EmployeeName"_s)->AsString();
    names.sort();
    TFormPickNames pick(this, u"选择员工"_s, names, true);
    // Cancelling gives an empty list, which makes the loop in ButtonAddClick do nothing.
    if (ExecModal(pick) != QDialog::Accepted) return {};
    return pick.Picked();
}

void TFormCopyCrmPermission::ButtonAddClick() {
    TDmEmployee* employees = OwningGlobal(this)->DmEmployee();
    const QStringList listed = Names();
    const QString filter =
        ExcludingFilter(m_userName, employees->GetSaName(), employees->GetAssistantName(), listed);
    // The picker opens once, as the range is evaluated once, but Names() is read again for each
    // pick, so a name picked twice is added once.
    for (const QString& name : PickEmployees(filter))
        if (!Names().contains(name)) m_listBoxUsers->addItem(name);
}

void TFormCopyCrmPermission::ButtonDeleteClick() {
    // selectedItems() returns a separate list, so deleting items does not disturb the loop;
    // deleting an item also takes it out of the box.
    const QList<QListWidgetItem*> selected = m_listBoxUsers->selectedItems();
    for (QListWidgetItem* item : selected)
        delete item;
}

void TFormCopyCrmPermission::ButtonOkClick() {
    const QStringList names = Names();
    if (names.isEmpty()) throw EKvoError(u"至少需要选择一个人员"_s);
    TDmModulesPermission modules(this);
    TDmFieldsPermission fields(this);
    // A failure stops at that name; the names before it keep their copy.
    for (const QString& name : names) {
        // Each name gets the module row first, then the column rows. If either call throws, the
        // message and accept() are not reached.
        modules.SetModulesPermission(name, m_moduleName, m_modulesPermissionData);
        fields.SetFieldsPermission(name, m_moduleName, m_fieldsPermissionData);
    }
    ShowMessage(u"权限复制完毕"_s);
    accept();
}
