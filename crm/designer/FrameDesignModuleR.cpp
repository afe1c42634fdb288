/*
 * Edits the definition of a combined report: a source module A, an optional source B tied to it by
 * pairs of columns, the columns to show with their aggregates, a filter and calculated columns.
 * The definition lives as rows of the field table in m_dmFields, and Open reads those rows into
 * the widgets. Edits stay in the widgets, m_filter and m_cdsCalcFields until a save validates them
 * together and writes the rows back. m_dataChanged drives the save and cancel buttons, while
 * m_loading marks changes made by code, so that the handlers do not take them for the user's.
 */
#include "crm/designer/FrameDesignModuleR.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "crm/data/DmFields.h"
#include "crm/designer/DesignerCommon.h"
#include "crm/designer/FormDefineCalculateType.h"
#include "crm/designer/FormDefineFormula.h"
#include "platform/base/Errors.h"
#include "platform/base/NameRules.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/CheckListColumns.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The shown suffix and the stored word of each aggregate.
const char16_t* const Aggregates[][3] = {{u" (合计)", u"sum", u"合计"},
                                         {u" (平均)", u"avg", u"平均"},
                                         {u" (最大)", u"max", u"最大"},
                                         {u" (最小)", u"min", u"最小"}};

// Cuts an item's text at the aggregate suffix to get back the column label: "金额 (合计)" gives "金额".
// A text without a suffix comes back whole.
QString bareLabel(const QString& text) {
    for (const auto& a : Aggregates) {
        const qsizetype at = text.indexOf(QStringView(a[0]));
        if (at >= 0) return text.left(at);
    }
    return text;
}

// The stored word of an item's suffix; empty for a plain item.
QString storedWord(const QString& text) {
    // "金额 (合计)" gives "sum", the word that SaveReportDefine writes after the label and
    // LoadReportDefine turns back into the suffix.
    for (const auto& a : Aggregates)
        if (text.contains(QStringView(a[0]))) return QString::fromUtf16(a[1]);
    return QString();
}

// The texts come in list order and still carry their aggregate suffix; callers that need the
// column itself pass them through bareLabel.
QStringList checkedTexts(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) texts << list->item(i)->text();
    return texts;
}

// The first unchecked item whose text is Label (without regard to case).
QListWidgetItem* findUncheckedItem(QListWidget* list, const QString& label) {
    // Checked items are passed over, so when a source has two columns with the same label, a
    // stored definition naming it twice checks both instead of the first one twice.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (item->checkState() != Qt::Checked && item->text().compare(label, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

} // namespace

// Builds the page and its private data sets; no module is loaded until Open. m_cdsCalcFields is an
// in-memory copy of the calculated columns, so grid edits do not touch the stored rows before a
// save.
TFrameDesignModuleR::TFrameDesignModuleR(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_dmFields = new TDmFields(this);
    m_cdsCalcFields = new TClientDataSet(this);
    m_cdsCalcFields->setObjectName(u"CdsCalcFields"_s);
    m_cdsCalcFields->FieldDefs()->Add(u"Sequence"_s, ftInteger);
    m_cdsCalcFields->FieldDefs()->Add(u"DisplayLabel"_s, ftWideString, 50);
    m_cdsCalcFields->FieldDefs()->Add(u"DataType"_s, ftWideString, 50);
    m_cdsCalcFields->FieldDefs()->Add(u"DefaultValue"_s, ftWideString, 2000);
    m_cdsCalcFields->CreateDataSet();
    // Sorting by Sequence makes the last record the one with the highest number, on which
    // ButtonAddCalcFieldClick relies.
    m_cdsCalcFields->setIndexFieldNames(u"Sequence"_s);
    for (const auto& [name, label] : {std::pair{u"Sequence"_s, u"次序"_s},
                                      {u"DisplayLabel"_s, u"列名"_s},
                                      {u"DataType"_s, u"数据类型"_s},
                                      {u"DefaultValue"_s, u"计算公式"_s}})
        m_cdsCalcFields->FieldByName(name)->setDisplayLabel(label);
    // Left without columns here: BuildFormulaColumns defines and fills it afresh each time the
    // formula dialog is opened.
    m_cdsTempFields = new TClientDataSet(this);
    m_dsCalcFields = new TDataSource(this);
    m_dsCalcFields->setDataSet(m_cdsCalcFields);
    // Typing in the grid puts the data set into edit or insert state, which is enough to enable
    // saving, even before the row is posted. LoadReportDefine appends rows too, hence the
    // m_loading test.
    connect(m_dsCalcFields, &TDataSource::stateChanged, this, [this] {
        if (!m_loading && m_cdsCalcFields->State() != dsBrowse) SetChanged(true);
    });

    auto tool = [this](const QString& name, const QString& caption, void (TFrameDesignModuleR::*click)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        ConnectGuarded(b, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
        return b;
    };
    auto push = [this](const QString& name, const QString& caption, void (TFrameDesignModuleR::*click)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        ConnectGuarded(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
        return b;
    };
    m_toolButtonSave = tool(u"ToolButtonSave"_s, u"保存"_s, &TFrameDesignModuleR::ToolButtonSaveClick);
    m_toolButtonCancel = tool(u"ToolButtonCancel"_s, u"取消"_s, &TFrameDesignModuleR::ToolButtonCancelClick);
    m_comboBoxModuleA = new QComboBox(this);
    m_comboBoxModuleA->setObjectName(u"ComboBoxModuleA"_s);
    // activated fires on the user's choice but not on setCurrentIndex, so LoadReportDefine has to
    // call the change handlers itself after selecting a source.
    ConnectGuarded(m_comboBoxModuleA, &QComboBox::activated, this, [this] { ComboBoxModuleAChange(); });
    m_comboBoxModuleB = new QComboBox(this);
    m_comboBoxModuleB->setObjectName(u"ComboBoxModuleB"_s);
    ConnectGuarded(m_comboBoxModuleB, &QComboBox::activated, this, [this] { ComboBoxModuleBChange(); });
    m_stringGridRelation =
        designer::MakePairGrid(this, u"StringGridRelation"_s, u"    模板A"_s, u"    模板B"_s);
    // The menu changes the pair in place, so the value is compared before and after; closing the
    // menu or picking the same column again does not count as a change.
    ConnectGuarded(m_stringGridRelation, &QTableWidget::cellClicked, this, [this](int row, int) {
        const QString before = designer::PairValue(m_stringGridRelation, row);
        designer::PopupPairMenu(this, m_stringGridRelation, row, u"取消对应"_s, u"对应到..."_s, m_labelsB);
        if (designer::PairValue(m_stringGridRelation, row) != before) SetChanged(true);
    });
    m_memoFilter = new QPlainTextEdit(this);
    m_memoFilter->setObjectName(u"MemoFilter"_s);
    m_memoFilter->setReadOnly(true);
    auto checkList = [this](const QString& name) {
        auto* list = new QListWidget(this);
        list->setObjectName(name);
        // itemChanged fires for changes of text and check state made by code as well. Without the
        // m_loading test, filling the lists or adding a suffix would run the click handler and
        // could open its dialog.
        ConnectGuarded(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
            if (!m_loading) CheckListBoxClickCheck(list, item);
        });
        return list;
    };
    m_checkListBoxFieldsA = checkList(u"CheckListBoxFieldsA"_s);
    m_checkListBoxFieldsB = checkList(u"CheckListBoxFieldsB"_s);
    m_columnsA = new TCheckListColumns(m_checkListBoxFieldsA, 4);
    m_columnsB = new TCheckListColumns(m_checkListBoxFieldsB, 2);
    m_groupBoxA = new QGroupBox(u"选择 A 中的列"_s, this);
    (new QVBoxLayout(m_groupBoxA))->addWidget(m_checkListBoxFieldsA);
    m_groupBoxB = new QGroupBox(u"选择 B 中的列"_s, this);
    (new QVBoxLayout(m_groupBoxB))->addWidget(m_checkListBoxFieldsB);

    m_dbGrid1 = new TSumDBGrid(this);
    m_dbGrid1->setObjectName(u"DBGrid1"_s);
    m_dbGrid1->setDataSource(m_dsCalcFields);
    for (const QString& f : {u"DisplayLabel"_s, u"DataType"_s, u"DefaultValue"_s}) {
        TColumn* c = m_dbGrid1->AddColumn(f);
        if (f == u"DataType") c->setPickList({u"整数类型"_s, u"实数类型"_s, u"日期类型"_s, u"字符串类型"_s});
        if (f == u"DefaultValue") c->setButtonStyle(TColumn::TButtonStyle::Ellipsis);
    }
    m_dbGrid1->OnEditButtonClick = [this](TSumDBGrid*) { DBGrid1EditButtonClick(); };
    // Insert and Ctrl+Delete are swallowed so that rows are added and removed through the buttons,
    // which number the new row and mark the definition changed. Delete without Ctrl still passes,
    // for editing a cell.
    m_dbGrid1->OnKeyDown = [](TSumDBGrid*, int& Key, Qt::KeyboardModifiers Shift) {
        if (Key == Qt::Key_Insert || (Key == Qt::Key_Delete && (Shift & Qt::ControlModifier))) Key = 0;
    };

    // At 1366 × 768 every part keeps room to be used: the sources with their relation beside the
    // filter, the columns beside the calculated ones; a smaller page scrolls rather than squeezing
    // the relation to its title row.
    auto* body = new QWidget(this);
    body->setObjectName(u"PanelBody"_s);
    auto* source = new QGroupBox(u"数据来源"_s, body);
    auto* sourceLayout = new QGridLayout(source);
    sourceLayout->addWidget(new QLabel(u"模板 A:"_s, source), 0, 0);
    sourceLayout->addWidget(m_comboBoxModuleA, 0, 1);
    sourceLayout->addWidget(new QLabel(u"模板 B:"_s, source), 1, 0);
    sourceLayout->addWidget(m_comboBoxModuleB, 1, 1);
    m_labelRelation = new QLabel(u"AB 的对应关系:"_s, source);
    m_labelRelation->setObjectName(u"LabelRelation"_s);
    sourceLayout->addWidget(m_labelRelation, 2, 0, Qt::AlignTop);
    sourceLayout->addWidget(m_stringGridRelation, 2, 1);
    m_stringGridRelation->setMinimumWidth(260);
    sourceLayout->setRowStretch(2, 1);
    auto* filterLabel = new QLabel(u"仅显示符合条件的数据:"_s, source);
    sourceLayout->addWidget(filterLabel, 0, 2, 1, 2);
    sourceLayout->addWidget(m_memoFilter, 1, 2, 2, 2);
    KeepRows(m_memoFilter, 3);
    sourceLayout->addWidget(
        push(u"ButtonSetBrowseFilter"_s, u"设定查询条件"_s, &TFrameDesignModuleR::ButtonSetBrowseFilterClick),
        3, 2);
    sourceLayout->addWidget(push(u"ButtonClearBrowseFilter"_s, u"清除查询条件"_s,
                                 &TFrameDesignModuleR::ButtonClearBrowseFilterClick),
                            3, 3);
    sourceLayout->setColumnStretch(1, 1);
    sourceLayout->setColumnStretch(2, 1);
    sourceLayout->setColumnStretch(3, 1);
    for (QListWidget* list : {m_checkListBoxFieldsA, m_checkListBoxFieldsB})
        KeepRows(list, 4);
    auto* calc = new QGroupBox(u"动态计算列"_s, body);
    // The buttons beside the grid: its rows keep the height.
    auto* calcLayout = new QHBoxLayout(calc);
    calcLayout->addWidget(m_dbGrid1, 1);
    KeepRows(m_dbGrid1, 3);
    auto* calcButtons = new QVBoxLayout;
    calcButtons->addWidget(
        push(u"ButtonAddCalcField"_s, u"添加动态计算列"_s, &TFrameDesignModuleR::ButtonAddCalcFieldClick));
    calcButtons->addWidget(push(u"ButtonDeleteCalcField"_s, u"删除动态计算列"_s,
                                &TFrameDesignModuleR::ButtonDeleteCalcFieldClick));
    calcButtons->addStretch(1);
    calcLayout->addLayout(calcButtons);
    auto* toolBar = new QHBoxLayout;
    toolBar->addWidget(m_toolButtonSave);
    toolBar->addWidget(m_toolButtonCancel);
    toolBar->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addWidget(m_groupBoxA);
    columns->addWidget(m_groupBoxB, 1);
    columns->addWidget(calc, 1);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(source, 1);
    bodyLayout->addLayout(columns, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolBar);
    layout->addWidget(ScrollWhenShort(body, u"ScrollBoxBody"_s), 1);
    // Starts in the layout for a single source; ComboBoxModuleBChange switches it once B is
    // chosen.
    ShowModuleB(false);
    UpdateButtons();
}

// Shows or hides everything that needs a second source. The list of A goes from two columns in a
// box 290 wide to four in one 592 wide, so each column keeps nearly the same width, about 145
// against 148.
void TFrameDesignModuleR::ShowModuleB(bool Shown) {
    m_labelRelation->setVisible(Shown);
    m_stringGridRelation->setVisible(Shown);
    m_groupBoxB->setVisible(Shown);
    // A alone takes the room of both.
    m_groupBoxA->setFixedWidth(Shown ? 290 : 592);
    m_columnsA->SetColumns(Shown ? 2 : 4);
}

// Sets the flag and both buttons together. Code that sets m_dataChanged directly must see to it
// that UpdateButtons runs afterwards, since HasUnsavedWork looks at the save button and not at the
// flag.
void TFrameDesignModuleR::SetChanged(bool Value) {
    m_dataChanged = Value;
    UpdateButtons();
}

void TFrameDesignModuleR::UpdateButtons() {
    m_toolButtonSave->setEnabled(m_dataChanged);
    m_toolButtonCancel->setEnabled(m_dataChanged);
}

// The field table must be open and both source lists filled before LoadReportDefine, which looks
// up the stored names in those lists. A source that is gone makes it raise, and the exception
// leaves Open before anything is saved.
void TFrameDesignModuleR::Open(const QString& ModuleName) {
    // Cleared first, so that a set flag after the load means that the load itself dropped columns.
    m_dataChanged = false;
    m_moduleName = ModuleName;
    m_dmFields->Open(ModuleName);
    m_comboBoxModuleA->clear();
    m_comboBoxModuleB->clear();
    // The empty entry stands for a report without B; A gets none, because a report must have a
    // first source.
    m_comboBoxModuleB->addItem(QString());
    // The report itself is left out, so it cannot be picked as its own source.
    for (const QString& name : designer::ModuleNames(*OwningGlobal(this)))
        if (name.compare(ModuleName, Qt::CaseInsensitive) != 0) {
            m_comboBoxModuleA->addItem(name);
            m_comboBoxModuleB->addItem(name);
        }
    m_comboBoxModuleB->addItem(QString());
    LoadReportDefine();
    // Columns the sources lost are dropped from the stored definition at once.
    if (m_dataChanged) ToolButtonSaveClick();
}

// Replaces the definition of the current module with imported data, then opens the module again so
// that the widgets show it. m_moduleName must already be set, which Open does.
void TFrameDesignModuleR::LoadFields(const QByteArray& Data) {
    m_dmFields->LoadFields(u"R"_s, Data);
    m_dmFields->SetFields();
    Open(m_moduleName);
}

// Reads the stored value of one definition row, such as "ModuleA" or "Relation". The scan runs on
// a cloned cursor, so the current record of the field table does not move. A missing row gives an
// empty string, just like an empty value, so a new report loads as blank.
QString TFrameDesignModuleR::Definition(const QString& FieldName) const {
    TClientDataSet rows;
    rows.CloneCursor(m_dmFields->CdsFields(), false);
    for (rows.First(); !rows.Eof(); rows.Next())
        if (rows.FieldByName(u"FieldName"_s)->AsString() == FieldName)
            return rows.FieldByName(u"DefaultValue"_s)->AsString();
    return QString();
}

// Refills one column list and sorts the labels of its number and date columns into Numbers and
// Dates, where CheckListBoxClickCheck later looks up whether an aggregate applies. Labels may be
// null. With an empty Module everything ends up empty.
void TFrameDesignModuleR::FillColumns(const QString& Module, QListWidget* List, QStringList& Numbers,
                                      QStringList& Dates, QStringList* Labels) {
    // The former value is put back rather than false, because LoadReportDefine calls this through
    // the combo handlers while its own loading is still going on.
    const bool loading = m_loading;
    m_loading = true;
    List->clear();
    Numbers.clear();
    Dates.clear();
    if (Labels) Labels->clear();
    if (!Module.isEmpty())
        for (const designer::TRecordColumn& c : designer::RecordColumns(this, Module)) {
            // The two user columns and the source's own calculated columns are not offered for a
            // report.
            if (c.FieldName.compare(u"LastUser", Qt::CaseInsensitive) == 0 ||
                c.FieldName.compare(u"NextUser", Qt::CaseInsensitive) == 0 ||
                c.FieldName.startsWith(u"CalcField", Qt::CaseInsensitive))
                continue;
            auto* item = new QListWidgetItem(c.Label, List);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            if (designer::IsNumberType(c.Type)) Numbers << c.Label;
            if (designer::IsDateType(c.Type)) Dates << c.Label;
            if (Labels) *Labels << c.Label;
        }
    m_loading = loading;
}

// The labels of A become the rows of the relation grid. The filter is dropped because it was made
// for the columns of the previous source.
void TFrameDesignModuleR::ComboBoxModuleAChange() {
    QStringList labels;
    FillColumns(m_comboBoxModuleA->currentText(), m_checkListBoxFieldsA, m_numberFieldsA, m_dateFieldsA,
                &labels);
    designer::FillPairGrid(m_stringGridRelation, labels);
    ButtonClearBrowseFilterClick();
}

// m_labelsB is what the relation menu offers. Existing pairs are blanked, since they name columns
// of the previous B, while the rows, which belong to A, stay.
void TFrameDesignModuleR::ComboBoxModuleBChange() {
    const QString b = m_comboBoxModuleB->currentText();
    FillColumns(b, m_checkListBoxFieldsB, m_numberFieldsB, m_dateFieldsB, &m_labelsB);
    ShowModuleB(!b.isEmpty());
    for (int r = 0; r < m_stringGridRelation->rowCount(); ++r)
        designer::SetPairValue(m_stringGridRelation, r, QString());
    ButtonClearBrowseFilterClick();
}

// Sets a pair from code without the menu. Unlike a click in the grid it marks the definition
// changed even when the value stays the same.
void TFrameDesignModuleR::MapRelation(int Row, const QString& LabelB) {
    designer::SetPairValue(m_stringGridRelation, Row, LabelB);
    SetChanged(true);
}

// Runs when the user checks or unchecks a column. Checking a number or date column asks for an
// aggregate and shows it as a suffix, so "金额" becomes "金额 (合计)"; other columns are just checked.
// The suffix in the text is the sole record of the choice, and saving reads it from there.
void TFrameDesignModuleR::CheckListBoxClickCheck(QListWidget* List, QListWidgetItem* Item) {
    SetChanged(true);
    const QString label = bareLabel(Item->text());
    const bool sideA = List == m_checkListBoxFieldsA;
    // The lists of numbers and dates hold bare labels, so the suffix must be off before the
    // lookup.
    const bool number = (sideA ? m_numberFieldsA : m_numberFieldsB).contains(label);
    const bool date = (sideA ? m_dateFieldsA : m_dateFieldsB).contains(label);
    if (!number && !date) return;
    const bool loading = m_loading;
    // setText below fires itemChanged again; the flag stops that second call. Reset puts it back
    // on every way out, including an exception from the dialog.
    m_loading = true;
    struct Reset {
        bool& flag;
        bool value;
        ~Reset() { flag = value; }
    } reset{m_loading, loading};
    // Unchecking takes the aggregate away, so checking the column again starts from the plain
    // label.
    if (Item->checkState() != Qt::Checked) {
        Item->setText(label);
        return;
    }
    TFormDefineCalculateType dialog(this);
    dialog.SetFieldType(number ? ftInteger : ftDate);
    ExecModal(dialog);
    const QString calc = dialog.CalcType();
    // Choosing 无, or leaving the dialog without a type, keeps the column checked and plain.
    Item->setText(calc == u"无" || calc.isEmpty() ? label : label + u" ("_s + calc + u')');
}

// Pending edits are saved first, since EditFilter is given the module's name and not what the
// widgets hold. If that save is refused, its exception ends the click and the filter stays as it
// was. The new filter itself waits in m_filter for the next save.
void TFrameDesignModuleR::ButtonSetBrowseFilterClick() {
    if (m_toolButtonSave->isEnabled()) ToolButtonSaveClick();
    QString readable;
    if (!designer::EditFilter(this, m_moduleName, m_filter, readable)) return;
    m_memoFilter->setPlainText(readable);
    SetChanged(true);
}

void TFrameDesignModuleR::ButtonClearBrowseFilterClick() {
    // Marks a change just when there was a filter to lose and the user caused it; the combo
    // handlers also come through here during a load.
    const bool had = !m_filter.isEmpty();
    m_filter.clear();
    m_memoFilter->clear();
    if (had && !m_loading) SetChanged(true);
}

// Appends a row numbered one above the last, so 1, 3 is followed by 4 and gaps from deleted rows
// do no harm; loading and saving both number afresh. The row stays in insert state for the user to
// type its label.
void TFrameDesignModuleR::ButtonAddCalcFieldClick() {
    // Posts a row still being edited, so that its number counts when the last record is read.
    m_cdsCalcFields->CheckBrowseMode();
    m_cdsCalcFields->Last();
    const int next =
        m_cdsCalcFields->IsEmpty() ? 1 : m_cdsCalcFields->FieldByName(u"Sequence"_s)->AsInteger() + 1;
    m_cdsCalcFields->Append();
    m_cdsCalcFields->FieldByName(u"Sequence"_s)->setAsInteger(next);
    m_cdsCalcFields->FieldByName(u"DataType"_s)->setAsString(u"实数类型"_s);
    SetChanged(true);
}

void TFrameDesignModuleR::ButtonDeleteCalcFieldClick() {
    if (m_cdsCalcFields->IsEmpty()) return;
    m_cdsCalcFields->Delete();
    SetChanged(true);
}

// Collects the columns a formula may use: the B column of each relation pair, the checked columns
// of A, then of B, and the other calculated columns. With 编号 paired and "金额 (合计)" checked, the
// dialog gets 编号 as 1 and 金额 as 2.
void TFrameDesignModuleR::BuildFormulaColumns() {
    m_cdsTempFields->Close();
    m_cdsTempFields->FieldDefs()->Clear();
    for (const QString& f : {u"FieldName"_s, u"DisplayLabel"_s, u"DataType"_s})
        m_cdsTempFields->FieldDefs()->Add(f, ftWideString, 50);
    m_cdsTempFields->FieldDefs()->Add(u"Sequence"_s, ftInteger);
    m_cdsTempFields->CreateDataSet();
    QStringList present;
    auto add = [this, &present](const QString& label, bool test) {
        // Labels already listed are skipped, except for those from the relation, which go in
        // untested. present also supplies the numbering, as its size after each addition is the
        // new row's Sequence.
        if (test && present.contains(label)) return;
        present << label;
        m_cdsTempFields->Append();
        m_cdsTempFields->FieldByName(u"DisplayLabel"_s)->setAsString(label);
        m_cdsTempFields->FieldByName(u"DataType"_s)->setAsString(u"字符串类型"_s);
        m_cdsTempFields->FieldByName(u"Sequence"_s)->setAsInteger(int(present.size()));
        m_cdsTempFields->Post();
    };
    for (int r = 0; r < m_stringGridRelation->rowCount(); ++r)
        if (!designer::PairValue(m_stringGridRelation, r).trimmed().isEmpty())
            add(designer::PairValue(m_stringGridRelation, r).trimmed(), false);
    for (QListWidget* list : {m_checkListBoxFieldsA, m_checkListBoxFieldsB})
        for (const QString& text : checkedTexts(list))
            add(bareLabel(text).trimmed(), true);
    // The column being edited is left out by its label, so a formula is not offered its own
    // result. This is why DBGrid1EditButtonClick insists on a label first.
    const QString editing = m_cdsCalcFields->FieldByName(u"DisplayLabel"_s)->AsString().trimmed();
    TClientDataSet rows;
    // A clone is walked so that the row under edit stays the current one and its state is kept.
    rows.CloneCursor(m_cdsCalcFields, false);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString label = rows.FieldByName(u"DisplayLabel"_s)->AsString().trimmed();
        if (!label.isEmpty() && label != editing) add(label, true);
    }
}

void TFrameDesignModuleR::DBGrid1EditButtonClick() {
    // An empty table in insert state has a new row not yet posted, which may well get its formula
    // now.
    if (m_cdsCalcFields->IsEmpty() && m_cdsCalcFields->State() == dsBrowse) return;
    if (m_cdsCalcFields->FieldByName(u"DisplayLabel"_s)->AsString().trimmed().isEmpty())
        throw EKvoError(u"列名不能空白"_s);
    BuildFormulaColumns();
    TFormDefineFormula dialog(this);
    dialog.SetCdsFields(m_cdsTempFields);
    dialog.SetDefaultValue(m_cdsCalcFields->FieldByName(u"DefaultValue"_s)->AsString());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    // The row may already be in edit or insert state from typing; then the formula joins those
    // edits, and Post stores them together.
    if (m_cdsCalcFields->State() == dsBrowse) m_cdsCalcFields->Edit();
    m_cdsCalcFields->FieldByName(u"DefaultValue"_s)->setAsString(dialog.DefaultValue().trimmed());
    m_cdsCalcFields->Post();
    SetChanged(true);
}

// Rebuilds the widgets from the stored rows, in an order that matters: choosing A creates the rows
// of the relation grid, choosing B blanks its pairs, and both clear the filter. Therefore pairs
// and filter are restored after both sources. Raises when a stored source no longer exists.
void TFrameDesignModuleR::LoadReportDefine() {
    m_loading = true;
    // Ends the loading state and refreshes the buttons even when a missing source raises;
    // otherwise the page would go on ignoring the user's clicks.
    struct Done {
        TFrameDesignModuleR* self;
        ~Done() {
            self->m_loading = false;
            self->UpdateButtons();
        }
    } done{this};
    const QString a = Definition(u"ModuleA"_s).trimmed(), b = Definition(u"ModuleB"_s).trimmed();
    auto select = [](QComboBox* box, const QString& name, const QString& which) {
        // MatchFixedString compares without regard to case. An empty name is not an error: A then
        // shows nothing selected, B its empty entry.
        const int index = box->findText(name, Qt::MatchFixedString);
        box->setCurrentIndex(index);
        if (index < 0 && !name.isEmpty())
            throw EKvoError(which + name + u" 不存在，该模板可能已被删除或改名"_s);
    };
    select(m_comboBoxModuleA, a, u"模板A: "_s);
    ComboBoxModuleAChange();
    select(m_comboBoxModuleB, b, u"模板B: "_s);
    ComboBoxModuleBChange();
    auto loadChecks = [this](QListWidget* list, const QString& stored, const QString& module) {
        // The stored form is "金额,sum | 日期": entries parted by a bar, each a label with an optional
        // aggregate word. This checks 金额 and shows it as "金额 (合计)", then checks 日期 as it is.
        for (const QString& raw : stored.split(u'|', Qt::SkipEmptyParts)) {
            const QString entry = raw.trimmed();
            if (entry.isEmpty()) continue;
            const qsizetype comma = entry.indexOf(u',');
            const QString label = (comma < 0 ? entry : entry.left(comma)).trimmed();
            const QString word = comma < 0 ? QString() : entry.mid(comma + 1).trimmed();
            QListWidgetItem* item = findUncheckedItem(list, label);
            if (!item) {
                MessageBoxShow(QMessageBox::Information,
                               u"模板: "_s + module + u" 已发生改变，其中的列: "_s + label + u" 已被删除"_s);
                // Set directly, as Done refreshes the buttons at the end. Open sees the flag and
                // saves the definition without the lost column.
                m_dataChanged = true;
                continue;
            }
            item->setCheckState(Qt::Checked);
            for (const auto& agg : Aggregates)
                if (word.compare(QStringView(agg[1]), Qt::CaseInsensitive) == 0)
                    item->setText(item->text() + QString::fromUtf16(agg[0]));
        }
    };
    loadChecks(m_checkListBoxFieldsA, Definition(u"FieldsA"_s), a);
    loadChecks(m_checkListBoxFieldsB, Definition(u"FieldsB"_s), b);
    designer::ApplyPairs(m_stringGridRelation, Definition(u"Relation"_s));
    m_cdsCalcFields->EmptyDataSet();
    TClientDataSet rows;
    rows.CloneCursor(m_dmFields->CdsFields(), false);
    int n = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (!rows.FieldByName(u"FieldName"_s)->AsString().startsWith(u"CalcField", Qt::CaseInsensitive))
            continue;
        m_cdsCalcFields->Append();
        // Numbered from 1 in stored order, whatever Sequence the stored rows carry.
        m_cdsCalcFields->FieldByName(u"Sequence"_s)->setAsInteger(++n);
        for (const QString& f : {u"DisplayLabel"_s, u"DataType"_s, u"DefaultValue"_s})
            m_cdsCalcFields->FieldByName(f)->setAsString(rows.FieldByName(f)->AsString());
        m_cdsCalcFields->Post();
    }
    // Takes the loaded rows as the starting state, so that they do not stand in the change log as
    // edits.
    m_cdsCalcFields->MergeChangeLog();
    m_filter = Definition(u"Filter"_s);
    m_memoFilter->setPlainText(m_filter.isEmpty() ? QString()
                                                  : designer::ReadableFilter(this, m_moduleName, m_filter));
}

// Checks the whole definition before the first stored row is touched, so a refused save leaves the
// stored definition as it was. used gathers the labels of the result as it goes: the A side of the
// pairs, the columns of A, those of B, then the calculated ones.
void TFrameDesignModuleR::SaveReportDefine() {
    const QString a = m_comboBoxModuleA->currentText(), b = m_comboBoxModuleB->currentText();
    if (a.isEmpty()) throw EKvoError(u"请选择数据来源 A"_s);
    if (a == b) throw EKvoError(u"数据来源不能是同一个模板"_s);
    QStringList used;
    QStringList pairs;
    for (int r = 0; r < m_stringGridRelation->rowCount(); ++r) {
        const QString right = designer::PairValue(m_stringGridRelation, r);
        if (right.isEmpty()) continue;
        const QString left = m_stringGridRelation->item(r, 0)->text();
        pairs << left + u" = "_s + right;
        used << left;
        // Key columns travel in the relation, not among the shown columns.
        for (auto [list, text] : {std::pair{m_checkListBoxFieldsA, left}, {m_checkListBoxFieldsB, right}})
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text() == text) {
                    // Keeps the uncheck from reaching CheckListBoxClickCheck. The flag is set back
                    // to false and not to a former value, so a save must not run inside a load.
                    m_loading = true;
                    list->item(i)->setCheckState(Qt::Unchecked);
                    m_loading = false;
                }
    }
    if (!b.isEmpty() && pairs.isEmpty()) throw EKvoError(u"请设定 A 与 B 的关联关系"_s);
    auto stored = [&used](QListWidget* list, bool refuseUsed) {
        QStringList entries;
        for (const QString& text : checkedTexts(list)) {
            const QString label = bareLabel(text);
            // Applies to B, whose columns must not repeat a label of A or of a key: with 日期
            // checked on both sides the save is refused. Because used grows with each entry, a
            // label checked twice within B is refused too.
            if (refuseUsed && used.contains(label)) throw EKvoError(label + u" 不能同时出现在 A 和 B 中"_s);
            const QString word = storedWord(text);
            entries << (word.isEmpty() ? label : label + u',' + word);
            used << label;
        }
        return entries.join(u" | "_s);
    };
    const QString fieldsA = stored(m_checkListBoxFieldsA, false);
    if (fieldsA.isEmpty()) throw EKvoError(u"请选择数据来源 A 中的列"_s);
    const QString fieldsB = b.isEmpty() ? QString() : stored(m_checkListBoxFieldsB, true);
    if (!b.isEmpty() && fieldsB.isEmpty()) throw EKvoError(u"请选择数据来源 B 中的列"_s);

    // Posts the row still being typed, so that it is checked and saved with the others.
    m_cdsCalcFields->CheckBrowseMode();
    struct Calc {
        QString label, type, formula;
    };
    QList<Calc> calcs;
    static const QStringList types{u"整数类型"_s, u"实数类型"_s, u"日期类型"_s, u"字符串类型"_s};
    for (m_cdsCalcFields->First(); !m_cdsCalcFields->Eof(); m_cdsCalcFields->Next()) {
        Calc c{m_cdsCalcFields->FieldByName(u"DisplayLabel"_s)->AsString().trimmed(),
               m_cdsCalcFields->FieldByName(u"DataType"_s)->AsString().trimmed(),
               m_cdsCalcFields->FieldByName(u"DefaultValue"_s)->AsString().trimmed()};
        if (c.label.isEmpty()) throw EKvoError(u"列名不能空白"_s);
        // columnLabelRefusal answers with the reason as text; an empty answer means that the label
        // is accepted.
        if (const QString refusal = kvo::columnLabelRefusal(c.label); !refusal.isEmpty())
            throw EKvoError(refusal);
        if (!types.contains(c.type))
            throw EKvoError(u"数据类型必须是：整数类型、实数类型、日期类型、字符串类型"_s);
        if (!c.formula.startsWith(u'=')) throw EKvoError(u"计算公式必须填写，且必须以等号开头"_s);
        // Compared without regard to case, so "Total" is refused beside "total". Adding each label
        // to used below also catches two calculated columns with the same name.
        if (used.contains(c.label, Qt::CaseInsensitive))
            throw EKvoError(u"列名 "_s + c.label + u" 不能重复出现"_s);
        if (c.formula.count(u'(') != c.formula.count(u')'))
            throw EKvoError(u"计算公式中左右括号的数量必须相同"_s);
        used << c.label;
        calcs << c;
    }

    TClientDataSet* cds = m_dmFields->CdsFields();
    // Off while rows are deleted, appended and given their Sequence here. Restore turns it on
    // again even when a write raises.
    m_dmFields->SetAutoReSequence(false);
    struct Restore {
        TDmFields* fields;
        ~Restore() { fields->SetAutoReSequence(true); }
    } restore{m_dmFields};
    const struct {
        const char16_t *id, *label;
        QString value;
    } rows[] = {{u"ModuleA", u"模板A", a},
                {u"ModuleB", u"模板B", b},
                {u"Filter", u"数据集的过滤条件", m_filter},
                {u"FieldsA", u"模板A中的列", fieldsA},
                {u"FieldsB", u"模板B中的列", fieldsB},
                {u"Relation", u"A和B的关联关系", pairs.join(u" | "_s)}};
    // Each of the six fixed rows is updated in place or added when missing. An empty value is
    // written as well, so dropping B also blanks its stored columns and the relation. The display
    // label is set on adding and not touched later.
    for (const auto& r : rows) {
        const QString id = QString::fromUtf16(r.id);
        if (cds->Locate(u"FieldName"_s, id)) {
            cds->Edit();
        } else {
            cds->Append();
            cds->FieldByName(u"FieldName"_s)->setAsString(id);
            cds->FieldByName(u"DisplayLabel"_s)->setAsString(QString::fromUtf16(r.label));
        }
        cds->FieldByName(u"DefaultValue"_s)->setAsString(r.value);
        cds->Post();
    }
    // Calculated rows are removed and written anew, which also drops those the user deleted.
    // Delete moves on to the following record by itself, so calling Next after it would skip a
    // row.
    for (cds->First(); !cds->Eof();)
        if (cds->FieldByName(u"FieldName"_s)->AsString().startsWith(u"CalcField", Qt::CaseInsensitive))
            cds->Delete();
        else
            cds->Next();
    for (int i = 0; i < calcs.size(); ++i) {
        cds->Append();
        cds->FieldByName(u"FieldName"_s)->setAsString(u"CalcField%1"_s.arg(i + 1));
        // The calculated rows are numbered from 6 in grid order: CalcField1 gets 6, CalcField2
        // gets 7.
        cds->FieldByName(u"Sequence"_s)->setAsInteger(6 + i);
        cds->FieldByName(u"DisplayLabel"_s)->setAsString(calcs[i].label);
        cds->FieldByName(u"DataType"_s)->setAsString(calcs[i].type);
        cds->FieldByName(u"DefaultValue"_s)->setAsString(calcs[i].formula);
        if (calcs[i].type == u"字符串类型") cds->FieldByName(u"DataLength"_s)->setAsInteger(1000);
        if (calcs[i].type == u"实数类型") cds->FieldByName(u"Decimal"_s)->setAsInteger(2);
        cds->Post();
    }
}

// SetChanged comes last, so when the checks or SetFields raise, the buttons stay enabled and the
// user can correct the input and save again.
void TFrameDesignModuleR::ToolButtonSaveClick() {
    m_cdsCalcFields->CheckBrowseMode();
    SaveReportDefine();
    m_dmFields->SetFields();
    SetChanged(false);
}

void TFrameDesignModuleR::ToolButtonCancelClick() {
    // Drops changes still pending in the field table, so that the widgets are rebuilt from the
    // definition before them.
    if (m_dmFields->CdsFields()->ChangeCount() > 0) m_dmFields->CdsFields()->CancelUpdates();
    try {
        LoadReportDefine();
    } catch (...) {
        // The edits are given up even when the reload fails on a missing source, so the buttons go
        // off before the error is passed on.
        SetChanged(false);
        throw;
    }
    SetChanged(false);
}

// The save button stands for m_dataChanged, which UpdateButtons mirrors to it; AnyUnsaved adds its
// own check of this page.
bool TFrameDesignModuleR::HasUnsavedWork() const {
    return AnyUnsaved(this) || m_toolButtonSave->isEnabled();
}
