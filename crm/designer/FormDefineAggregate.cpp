/*
 * Builds the text of a SUM, MAX or COUNT call from a module, a column, column pairs and a browse
 * filter. Choosing a module comes first: it refills the column list and the pair grid, and both
 * the filter editor and OK refuse to go on without one. The labels given to SetFieldsData are what
 * the grid's pop-up offers as counterparts. OK joins the parts into m_formula and accepts, and the
 * caller then reads Formula().
 */
#include "crm/designer/FormDefineAggregate.h"

#include "core/DmGlobal.h"
#include "crm/data/DmFields.h"
#include "crm/designer/DesignerCommon.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/HourGlass.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineAggregate::TFormDefineAggregate(QWidget* Parent, TKind Kind) : TFormBase(Parent), m_kind(Kind) {
    // Indexed by Kind, so the titles must stay in the order of the enum: Sum 0, Max 1, Count 2.
    static const char16_t* const Titles[] = {u"定义 SUM 函数", u"定义 MAX 函数", u"定义 COUNT 函数"};
    setWindowTitle(QString::fromUtf16(Titles[Kind]));
    resize(560, 480);
    m_comboBoxModules =
        Make<QComboBox>(u"ComboBoxModules"_s, &QComboBox::activated, [this] { ComboBoxModulesChange(); });
    m_comboBoxModules->addItems(designer::ModuleNames(*OwningGlobal(this)));
    // Filling an empty combo box selects its first entry; -1 undoes that, so a module has to be
    // picked on purpose.
    m_comboBoxModules->setCurrentIndex(-1);
    m_comboBoxFields = Make<QComboBox>(u"ComboBoxFields"_s);
    m_stringGrid1 =
        designer::MakePairGrid(this, u"StringGrid1"_s, u"            列"_s, u"          对应到"_s);
    // The labels are read when a row is clicked, so SetFieldsData may be called after
    // construction.
    ConnectGuarded(m_stringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) {
        designer::PopupPairMenu(this, m_stringGrid1, row, u"取消对应"_s, u"对应到..."_s, m_designedLabels);
    });
    m_memoFilter = Make<QPlainTextEdit>(u"MemoFilter"_s);
    m_memoFilter->setReadOnly(true);
    auto* form = new QFormLayout;
    form->addRow(u"模板:"_s, m_comboBoxModules);
    // COUNT needs no column, but the box still exists, hidden, because ComboBoxModulesChange fills
    // it for every kind.
    if (Kind != Count)
        form->addRow(u"列:"_s, m_comboBoxFields);
    else
        m_comboBoxFields->hide();
    auto* filterButtons = new QHBoxLayout;
    filterButtons->addWidget(
        MakeButton(u"ButtonSetFilter"_s, u"设定查询条件"_s, [this] { ButtonSetFilterClick(); }));
    filterButtons->addWidget(
        MakeButton(u"ButtonClearFilter"_s, u"清除查询条件"_s, [this] { ButtonClearFilterClick(); }));
    auto* buttons = new QHBoxLayout;
    if (Kind != Sum) {
        const QString help = Kind == Max ? u"MAX函数"_s : u"COUNT函数"_s;
        buttons->addWidget(MakeButton(u"SpeedButtonShowHelp"_s, u"使用帮助"_s,
                                      [this, help] { OwningGlobal(this)->ShowHelpDoc(help); }));
    }
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    // Drops a formula left by an earlier OK, so Formula() is empty after this button.
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] {
        m_formula.clear();
        reject();
    }));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_stringGrid1, 1);
    layout->addWidget(m_memoFilter);
    layout->addLayout(filterButtons);
    layout->addLayout(buttons);
}

void TFormDefineAggregate::SetFieldsData(const QByteArray& Value) {
    m_designedLabels.clear();
    if (Value.isEmpty()) return;
    TClientDataSet rows;
    rows.setData(Value);
    for (rows.First(); !rows.Eof(); rows.Next())
        m_designedLabels << rows.FieldByName(u"DisplayLabel"_s)->AsString();
}

void TFormDefineAggregate::MapRow(int Row, const QString& Label) {
    designer::SetPairValue(m_stringGrid1, Row, Label);
}

// Runs by itself only when the user picks an entry, since activated is not emitted for changes
// made in code. Columns, pairs and filter belong to the former module and are therefore emptied
// before the test for an empty name.
void TFormDefineAggregate::ComboBoxModulesChange() {
    const THourGlass wait;
    m_comboBoxFields->clear();
    m_stringGrid1->setRowCount(0);
    ButtonClearFilterClick();
    const QString module = m_comboBoxModules->currentText();
    if (module.isEmpty()) return;
    TDmFields fields(this);
    fields.Open(module);
    QStringList labels;
    TClientDataSet* rows = fields.CdsFields();
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString label = rows->FieldByName(u"DisplayLabel"_s)->AsString();
        const QString type = rows->FieldByName(u"DataType"_s)->AsString();
        labels << label;
        // The grid gets every column, the combo box only those that can be aggregated. With a
        // text, an integer and a date column, the grid has three rows, while MAX offers two
        // columns and SUM one.
        if (type == u"整数类型" || type == u"实数类型" || (m_kind == Max && type == u"日期类型"))
            m_comboBoxFields->addItem(label);
    }
    // The first item added became current; clearing it lets ButtonOkClick notice that no column
    // was chosen.
    m_comboBoxFields->setCurrentIndex(-1);
    designer::FillPairGrid(m_stringGrid1, labels);
}

void TFormDefineAggregate::ButtonSetFilterClick() {
    const QString module = m_comboBoxModules->currentText();
    if (module.isEmpty()) throw EKvoError(u"请选择要统计的模板"_s);
    QString readable;
    // The memo shows only the readable form; the formula is built from m_browseFilter.
    if (designer::EditFilter(this, module, m_browseFilter, readable)) m_memoFilter->setPlainText(readable);
}

void TFormDefineAggregate::ButtonClearFilterClick() {
    m_browseFilter.clear();
    m_memoFilter->clear();
}

void TFormDefineAggregate::ButtonOkClick() {
    const QString module = m_comboBoxModules->currentText();
    if (module.isEmpty()) throw EKvoError(u"请选择要统计的模板"_s);
    const QString relation = designer::PairsText(m_stringGrid1);
    if (m_kind == Count) {
        // One arg() call with all the values replaces the markers in a single pass, so a "%1"
        // inside the filter stays as typed. An empty filter leaves the last argument blank but
        // keeps its comma.
        m_formula = u"COUNT(%1, %2, %3)"_s.arg(module, relation, m_browseFilter);
    } else {
        const QString column = m_comboBoxFields->currentText();
        if (column.isEmpty()) throw EKvoError(u"请选择要统计的列"_s);
        m_formula = (m_kind == Sum ? u"SUM(%1.%2, %3, %4)"_s : u"MAX(%1.%2, %3, %4)"_s)
                        .arg(module, column, relation, m_browseFilter);
    }
    accept();
}
