/*
 * Edits a grid's columns through a check list. The constructor fills the list from the grid and
 * then from the data set, each field once; after that the list is the only working state, its
 * order standing for the column order and its checks for the choice. ButtonOkClick stores the
 * hidden names and rebuilds the grid, so a cancelled dialog changes neither. The grid must outlive
 * the dialog, while the data set is used by the constructor alone.
 */
#include "crm/form/FormSetVisibleFields.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/Column.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetVisibleFields::TFormSetVisibleFields(QWidget* Parent, TSumDBGrid* Grid, const QString& ModuleName,
                                             TClientDataSet* DataSet)
    : TFormBase(Parent), m_grid(Grid), m_moduleName(ModuleName) {
    setWindowTitle(u"显示列"_s);
    auto* label = Make<QLabel>(u"Label1"_s);
    label->setText(u"设置各列是否显示在数据表格中，拖动可以改变显示的先后次序。"_s);
    label->setWordWrap(true);
    m_checkListBoxFields = Make<QListWidget>(u"CheckListBoxFields"_s);
    m_checkListBoxFields->setDragDropMode(QAbstractItemView::InternalMove);
    m_checkListBoxFields->setDefaultDropAction(Qt::MoveAction);
    QStringList listed;
    auto add = [&](const TField* f, bool checked) {
        auto* item = new QListWidgetItem(f->DisplayLabel(), m_checkListBoxFields);
        // The label is for the user; the field name moves with the item when it is dragged and is
        // what FieldNames and CheckedFieldNames return.
        item->setData(Qt::UserRole, f->FieldName());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        listed << f->FieldName().toLower();
    };
    // The grid's columns go first so that the list opens in the order shown. A column whose field
    // the data set lacks gets no item, and names are compared in lower case, so a field gets one
    // item even if two columns show it.
    for (int i = 0; i < Grid->ColumnCount(); ++i)
        if (const TField* f = DataSet->FindField(Grid->Columns(i)->FieldName()))
            if (!listed.contains(f->FieldName().toLower())) add(f, true);
    for (const TField* f : *DataSet->Fields())
        if (f->Visible() && !listed.contains(f->FieldName().toLower())) add(f, false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MakeButton(u"ButtonSelectAll"_s, u"全选"_s, [this] { ButtonSelectAllClick(); }));
    buttons->addWidget(MakeButton(u"ButtonClear"_s, u"清除"_s, [this] { ButtonClearClick(); }));
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_checkListBoxFields, 1);
    layout->addLayout(buttons);
}

QStringList TFormSetVisibleFields::FieldNames() const {
    QStringList names;
    for (int i = 0; i < m_checkListBoxFields->count(); ++i)
        names << m_checkListBoxFields->item(i)->data(Qt::UserRole).toString();
    return names;
}

QStringList TFormSetVisibleFields::CheckedFieldNames() const {
    QStringList names;
    for (int i = 0; i < m_checkListBoxFields->count(); ++i)
        if (m_checkListBoxFields->item(i)->checkState() == Qt::Checked)
            names << m_checkListBoxFields->item(i)->data(Qt::UserRole).toString();
    return names;
}

void TFormSetVisibleFields::CheckAll(bool Checked) {
    for (int i = 0; i < m_checkListBoxFields->count(); ++i)
        m_checkListBoxFields->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TFormSetVisibleFields::ButtonSelectAllClick() {
    CheckAll(true);
}

// Leaves a state that ButtonOkClick refuses until at least one column is checked again.
void TFormSetVisibleFields::ButtonClearClick() {
    CheckAll(false);
}

void TFormSetVisibleFields::ButtonOkClick() {
    const QStringList shown = CheckedFieldNames();
    // Both checks come before anything is stored or the grid is touched, so a refusal leaves
    // everything as it was.
    if (shown.isEmpty()) throw EKvoError(u"至少必须选择一列"_s);
    if (m_moduleName.isEmpty()) throw EKvoError(u"模块名称参数不能空白"_s);
    QStringList hidden;
    // With A and C checked in the list A, B, C, D, the text stored is "B,D" and the grid gets A,
    // then C. The order itself is not part of the stored text.
    for (const QString& name : FieldNames())
        if (!shown.contains(name)) hidden << name;
    personal_settings::ErpStore(*OwningGlobal(this))
        .SetPersonal(u"HideFields"_s, m_moduleName, hidden.join(u','));
    // Reached only after the setting is stored: if that raises, the grid keeps its columns.
    // AddColumn gets just a name, so the widths are worked out anew at the end.
    m_grid->ClearColumns();
    for (const QString& name : shown)
        m_grid->AddColumn(name);
    m_grid->AutoColWidth();
    accept();
}
