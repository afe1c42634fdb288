/*
 * Edits a module's column definitions in a grid over the one field dataset that TDmFields holds.
 * Open loads the rows and, the first time, binds them to the grid; buttons, typing and cell
 * dialogs then change that dataset, and the changes stay there until ToolButtonSaveClick or
 * LoadFields calls SetFields. UpdateButtons works out from the dataset what may be pressed, and
 * runs after these actions and whenever the data source reports another state or row. A dialog's
 * value is written only when the dialog was accepted, and a new data type or control type may lead
 * straight on to the default value's dialog.
 */
#include "crm/designer/FrameDesignModuleT.h"

#include "crm/data/DmFields.h"
#include "crm/designer/FormDefineColWidth.h"
#include "crm/designer/FormDefineComboBox.h"
#include "crm/designer/FormDefineControlType.h"
#include "crm/designer/FormDefineDataType.h"
#include "crm/designer/FormDefineFormula.h"
#include "crm/designer/FormDefineListBox.h"
#include "crm/designer/FormDefineRefer.h"
#include "crm/designer/FormDefineRelation.h"
#include "crm/designer/FormDefineRowHeight.h"
#include "crm/designer/FormDefineSplitCaption.h"
#include "crm/designer/FormDefineSplitType.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DataSetModel.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Control types whose default value is a list or a link, set right after they are chosen.
bool needsDefaultAtOnce(const QString& control) {
    // The texts must match exactly. A type added here also needs a branch in EditDefaultValue,
    // which throws on a control type it does not know.
    static const QStringList at{u"标准下拉框"_s, u"固定下拉框"_s, u"多项选择框"_s, u"查询引用框"_s,
                                u"模板数据框"_s};
    return at.contains(control);
}

} // namespace

// The grid gets its columns here but its data source only in Open. The signals are connected after
// the buttons and the grid exist, because UpdateButtons touches all six buttons and FitLastColumn
// reads the columns.
TFrameDesignModuleT::TFrameDesignModuleT(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_dmFields = new TDmFields(this);
    m_dsFields = new TDataSource(this);
    m_dsFields->setObjectName(u"DsFields"_s);
    auto* toolBar = new QHBoxLayout;
    auto button = [this, toolBar](const QString& name, const QString& caption,
                                  void (TFrameDesignModuleT::*click)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        ConnectGuarded(b, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
        toolBar->addWidget(b);
        return b;
    };
    m_toolButtonAppend =
        button(u"ToolButtonAppend"_s, u"添加列"_s, &TFrameDesignModuleT::ToolButtonAppendClick);
    m_toolButtonDelete =
        button(u"ToolButtonDelete"_s, u"删除列"_s, &TFrameDesignModuleT::ToolButtonDeleteClick);
    m_toolButtonMoveUp =
        button(u"ToolButtonMoveUp"_s, u"上移列"_s, &TFrameDesignModuleT::ToolButtonMoveUpClick);
    m_toolButtonMoveDown =
        button(u"ToolButtonMoveDown"_s, u"下移列"_s, &TFrameDesignModuleT::ToolButtonMoveDownClick);
    m_toolButtonSave = button(u"ToolButtonSave"_s, u"保存"_s, &TFrameDesignModuleT::ToolButtonSaveClick);
    m_toolButtonCancel =
        button(u"ToolButtonCancel"_s, u"取消"_s, &TFrameDesignModuleT::ToolButtonCancelClick);
    toolBar->addStretch(1);

    m_dbGrid1 = new TSumDBGrid(this);
    m_dbGrid1->setObjectName(u"DBGrid1"_s);
    // The read-only columns take their value from a dialog alone; 分隔名, 列宽, 行高 and 默认值 have a
    // dialog but can be typed as well. Each field with an ellipsis needs a branch in
    // EditButtonClick. DefaultValue has to stay last, because FitLastColumn stretches whichever
    // column ends the list.
    const struct {
        const char16_t *field, *title;
        bool readOnly, ellipsis;
    } columns[] = {
        {u"Sequence", u"序号", false, false},           {u"DisplayLabel", u"列名", false, false},
        {u"DataType", u"数据|数据类型", true, true},    {u"DataLength", u"数据|数据长度", false, false},
        {u"Decimal", u"数据|小数位数", false, false},   {u"IsRequired", u"数据|必填", false, false},
        {u"IsUnique", u"数据|值唯一", false, false},    {u"IsSum", u"数据|显示合计", false, false},
        {u"SplitType", u"布局|分隔类型", true, true},   {u"SplitCaption", u"布局|分隔名", false, true},
        {u"ControlType", u"布局|编辑类型", true, true}, {u"ColWidth", u"布局|列宽", false, true},
        {u"RowHeight", u"布局|行高", false, true},      {u"DefaultValue", u"默认值", false, true}};
    for (const auto& c : columns) {
        TColumn* column = m_dbGrid1->AddColumn(QString::fromUtf16(c.field));
        column->setTitleCaption(QString::fromUtf16(c.title));
        column->setReadOnly(c.readOnly);
        if (c.ellipsis) column->setButtonStyle(TColumn::TButtonStyle::Ellipsis);
    }
    // Shared by the cell's button and the double click. The style test is for the double click,
    // which may land on a plain column such as Sequence and then opens nothing.
    auto openDialog = [this](TSumDBGrid* grid) {
        const TColumn* column = grid->SelectedColumn();
        if (column && column->ButtonStyle() == TColumn::TButtonStyle::Ellipsis)
            EditButtonClick(column->FieldName());
    };
    m_dbGrid1->OnEditButtonClick = openDialog;
    m_dbGrid1->OnDblClick = openDialog;
    m_dbGrid1->OnKeyDown = [this](TSumDBGrid*, int& Key, Qt::KeyboardModifiers Shift) {
        // Rows come and go only through the buttons.
        if (Key == Qt::Key_Insert || (Key == Qt::Key_Delete && (Shift & Qt::ControlModifier))) Key = 0;
        // Enter ends the row's pending edit; the key is not cleared, so the grid still gets it.
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) m_dmFields->CdsFields()->CheckBrowseMode();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(toolBar);
    layout->addWidget(m_dbGrid1, 1);
    // The move buttons depend on the current row's Sequence, so a mere change of row has to
    // refresh them as well as a change of state.
    connect(m_dsFields, &TDataSource::stateChanged, this, [this] { UpdateButtons(); });
    connect(m_dsFields, &TDataSource::scrolled, this, [this] { UpdateButtons(); });
    // After the grid has fitted the other columns to the rows that came.
    connect(m_dbGrid1->Model(), &QAbstractItemModel::modelReset, this, [this] { FitLastColumn(); });
    m_dbGrid1->viewport()->installEventFilter(this);
    UpdateButtons();
}

// The data source and the grid's model die among the children, after this frame's own part is
// gone: a signal they send then must not reach it.
TFrameDesignModuleT::~TFrameDesignModuleT() {
    disconnect(m_dsFields, nullptr, this, nullptr);
    disconnect(m_dbGrid1->Model(), nullptr, this, nullptr);
    m_dbGrid1->viewport()->removeEventFilter(this);
}

// Only watches: the event goes on to the base class and is not consumed, so the grid still handles
// its own resize.
bool TFrameDesignModuleT::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == m_dbGrid1->viewport() && Event->type() == QEvent::Resize) FitLastColumn();
    return QWidget::eventFilter(Watched, Event);
}

// Hidden columns take no room and each visible one costs its width plus one pixel. With a viewport
// of 800 and 700 used by the others, the last column gets 800 - 700 - 1 = 99; with 780 used only
// 19 would remain, so 41 is taken.
void TFrameDesignModuleT::FitLastColumn() {
    const int last = m_dbGrid1->ColumnCount() - 1;
    if (last < 0) return;
    int others = 0;
    for (int i = 0; i < last; ++i)
        if (m_dbGrid1->Columns(i)->Visible()) others += m_dbGrid1->Columns(i)->Width() + 1;
    const int width = std::max(41, m_dbGrid1->viewport()->width() - others - 1);
    // Once the column fits, repeated calls change nothing and cause no further layout work.
    if (m_dbGrid1->Columns(last)->Width() != width) m_dbGrid1->Columns(last)->setWidth(width);
}

// Can be called again, for another module or to reread the same one as LoadFields does. The grid
// is bound only while the data source has no dataset, since later calls load through the same
// TDmFields.
void TFrameDesignModuleT::Open(const QString& ModuleName) {
    m_moduleName = ModuleName;
    m_dmFields->Open(ModuleName);
    if (!m_dsFields->DataSet()) {
        m_dsFields->setDataSet(m_dmFields->CdsFields());
        m_dbGrid1->setDataSource(m_dsFields);
    }
    UpdateButtons();
}

// Relies on an earlier Open for the module name. SetFields has to come before the reopening, which
// loads the module's definition anew; if reading or sending throws, the reopening is not reached.
void TFrameDesignModuleT::LoadFields(const QByteArray& Data) {
    m_dmFields->LoadFields(u"T"_s, Data);
    m_dmFields->SetFields();
    Open(m_moduleName);
}

void TFrameDesignModuleT::UpdateButtons() {
    TClientDataSet* cds = m_dmFields->CdsFields();
    const bool open = cds->Active();
    // ChangeCount covers changes already posted, the two states a row that is still being edited.
    const bool pending =
        open && (cds->ChangeCount() > 0 || cds->State() == dsEdit || cds->State() == dsInsert);
    // Zero means there is no row and turns both move buttons off. With 5 rows, Sequence 1 allows
    // only down, 5 only up and 3 both, which presumes that Sequence runs from 1 to the number of
    // rows.
    const int sequence = open && !cds->IsEmpty() ? cds->FieldByName(u"Sequence"_s)->AsInteger() : 0;
    m_toolButtonAppend->setEnabled(open && !m_moduleName.isEmpty());
    m_toolButtonSave->setEnabled(pending);
    m_toolButtonCancel->setEnabled(pending);
    m_toolButtonDelete->setEnabled(open && !cds->IsEmpty());
    m_toolButtonMoveUp->setEnabled(sequence > 1);
    m_toolButtonMoveDown->setEnabled(open && sequence > 0 && sequence < cds->RecordCount());
}

// The row is posted before anything is typed, so it already stands as a record of its own; naming
// it is a separate, later edit.
void TFrameDesignModuleT::ToolButtonAppendClick() {
    TClientDataSet* cds = m_dmFields->CdsFields();
    cds->Append();
    cds->Post();
    if (TColumn* label = m_dbGrid1->FindColumnByName(u"DisplayLabel"_s)) {
        // Has to precede the call of edit below, which opens the editor on the current index.
        m_dbGrid1->setSelectedIndex(label->Index());
        // The cursor waits in the new column's name: what the user types next is its name.
        m_dbGrid1->setFocus();
        m_dbGrid1->QAbstractItemView::edit(m_dbGrid1->currentIndex());
    }
    UpdateButtons();
}

void TFrameDesignModuleT::ToolButtonDeleteClick() {
    TClientDataSet* cds = m_dmFields->CdsFields();
    if (!cds->IsEmpty()) cds->Delete();
    UpdateButtons();
}

// A move is a change of the current row's Sequence: 3 with Step -1 is posted as 2. The ends are
// guarded by UpdateButtons, which disables up on the first row and down on the last.
void TFrameDesignModuleT::Move(int Step) {
    TClientDataSet* cds = m_dmFields->CdsFields();
    if (cds->IsEmpty()) return;
    cds->Edit();
    cds->FieldByName(u"Sequence"_s)->setAsInteger(cds->FieldByName(u"Sequence"_s)->AsInteger() + Step);
    cds->Post();
    UpdateButtons();
}

void TFrameDesignModuleT::ToolButtonMoveUpClick() {
    Move(-1);
}

void TFrameDesignModuleT::ToolButtonMoveDownClick() {
    Move(1);
}

// The pending row is finished first, so that AutoFix and CheckSyntax see what was typed last.
// CheckSyntax returns nothing, so only an exception from it keeps SetFields from running.
void TFrameDesignModuleT::ToolButtonSaveClick() {
    TClientDataSet* cds = m_dmFields->CdsFields();
    cds->CheckBrowseMode();
    m_dmFields->AutoFix();
    m_dmFields->CheckSyntax();
    // Taken after AutoFix, so it is the name the row carries when it is sent; Locate uses it to
    // bring the cursor back to the same column afterwards.
    const QString label = cds->IsEmpty() ? QString() : cds->FieldByName(u"DisplayLabel"_s)->AsString();
    m_dmFields->SetFields();
    if (!label.isEmpty()) cds->Locate(u"DisplayLabel"_s, label);
    UpdateButtons();
}

// Two levels are undone: Cancel drops the row being edited, CancelUpdates then the changes already
// posted.
void TFrameDesignModuleT::ToolButtonCancelClick() {
    TClientDataSet* cds = m_dmFields->CdsFields();
    cds->Cancel();
    cds->CancelUpdates();
    UpdateButtons();
}

// Works on the current row and does nothing without one. A field that has no branch here opens no
// dialog.
void TFrameDesignModuleT::EditButtonClick(const QString& FieldName) {
    TClientDataSet* cds = m_dmFields->CdsFields();
    if (cds->IsEmpty()) return;
    TField* field = cds->FieldByName(FieldName);
    auto write = [cds, field](const QVariant& value) {
        cds->Edit();
        field->setAsVariant(value);
        cds->Post();
    };
    if (FieldName == u"DataType") {
        TFormDefineDataType dialog(this);
        dialog.SetDataType(field->AsString());
        if (ExecModal(dialog) != QDialog::Accepted) return;
        cds->Edit();
        field->setAsString(dialog.DataType());
        // The valid controls come as one comma-separated text, the first being the fallback when
        // the row's present control does not suit the new data type. split returns at least one
        // item even for an empty text, so first() has something to return.
        const QStringList valid = TDmFields::GetValidControls(dialog.DataType()).split(u',');
        TField* control = cds->FieldByName(u"ControlType"_s);
        if (!valid.contains(control->AsString())) {
            control->setAsString(valid.first());
            cds->Post();
            // Asked after the post, because EditDefaultValue starts an edit of its own. Cancelling
            // that dialog leaves the new control type in place.
            if (needsDefaultAtOnce(valid.first())) EditDefaultValue();
        }
    } else if (FieldName == u"SplitType") {
        TFormDefineSplitType dialog(this);
        dialog.SetSplitType(field->AsString());
        if (ExecModal(dialog) == QDialog::Accepted) write(dialog.SplitType());
    } else if (FieldName == u"SplitCaption") {
        TFormDefineSplitCaption dialog(this);
        dialog.SetSplitCaption(field->AsString());
        if (ExecModal(dialog) == QDialog::Accepted) write(dialog.SplitCaption());
    } else if (FieldName == u"ControlType") {
        TFormDefineControlType dialog(this);
        // The dialog is offered the controls that suit the row's data type, the same list the
        // DataType branch checks against.
        dialog.SetValidItems(TDmFields::GetValidControls(cds->FieldByName(u"DataType"_s)->AsString()));
        dialog.SetControlType(field->AsString());
        if (ExecModal(dialog) != QDialog::Accepted) return;
        write(dialog.ControlType());
        if (needsDefaultAtOnce(dialog.ControlType())) EditDefaultValue();
    } else if (FieldName == u"ColWidth") {
        TFormDefineColWidth dialog(this);
        dialog.SetColWidth(field->AsInteger());
        if (ExecModal(dialog) == QDialog::Accepted) write(dialog.ColWidth());
    } else if (FieldName == u"RowHeight") {
        TFormDefineRowHeight dialog(this);
        dialog.SetRowHeight(field->AsInteger());
        if (ExecModal(dialog) == QDialog::Accepted) write(dialog.RowHeight());
    } else if (FieldName == u"DefaultValue") {
        EditDefaultValue();
    }
    UpdateButtons();
}

// The control type decides both the dialog and the form of the value. It is read from the row, so
// a newly chosen type must have been written before this is called.
void TFrameDesignModuleT::EditDefaultValue() {
    TClientDataSet* cds = m_dmFields->CdsFields();
    if (TColumn* column = m_dbGrid1->FindColumnByName(u"DefaultValue"_s))
        m_dbGrid1->setSelectedIndex(column->Index());
    const QString control = cds->FieldByName(u"ControlType"_s)->AsString();
    const QString value = cds->FieldByName(u"DefaultValue"_s)->AsString();
    // Stays unset when the dialog is cancelled. An accepted empty text is a result too and clears
    // the default value.
    std::optional<QString> result;
    if (control == u"标准下拉框" || control == u"固定下拉框") {
        TFormDefineComboBox dialog(this);
        dialog.SetDefaultValue(value);
        if (ExecModal(dialog) == QDialog::Accepted) result = dialog.DefaultValue();
    } else if (control == u"多项选择框") {
        TFormDefineListBox dialog(this);
        dialog.SetDefaultValue(value);
        if (ExecModal(dialog) == QDialog::Accepted) result = dialog.DefaultValue();
    } else if (control == u"单行文本框" || control == u"日期下拉框") {
        TFormDefineFormula dialog(this);
        dialog.SetCdsFields(cds);
        dialog.SetDefaultValue(value);
        // Trimmed, so a formula of nothing but spaces is stored as empty.
        if (ExecModal(dialog) == QDialog::Accepted) result = dialog.DefaultValue().trimmed();
    } else if (control == u"查询引用框" || control == u"模板数据框") {
        // These two dialogs get a copy of the rows instead of the dataset, so the pending edit is
        // finished first to have the current row's values in it.
        cds->CheckBrowseMode();
        const QByteArray rows = cds->Data();
        if (control == u"查询引用框") {
            TFormDefineRefer dialog(this);
            dialog.SetFieldsData(rows);
            dialog.SetModuleName(m_moduleName);
            dialog.SetDefaultValue(value);
            if (ExecModal(dialog) == QDialog::Accepted) result = dialog.DefaultValue();
        } else {
            TFormDefineRelation dialog(this);
            dialog.SetFieldsData(rows);
            dialog.SetModuleName(m_moduleName);
            dialog.SetDefaultValue(value);
            if (ExecModal(dialog) == QDialog::Accepted) result = dialog.DefaultValue();
        }
    } else {
        // Reached from the 默认值 cell, whose button is there whatever the row's control type is.
        throw EKvoError(u"控制类型"_s + control + u"不需要默认值"_s);
    }
    if (!result) return;
    cds->Edit();
    cds->FieldByName(u"DefaultValue"_s)->setAsString(*result);
    cds->Post();
}

// The save button's state serves as a record of pending changes, so it is only as fresh as the
// last UpdateButtons.
bool TFrameDesignModuleT::HasUnsavedWork() const {
    return AnyUnsaved(m_dsFields) || m_toolButtonSave->isEnabled();
}
