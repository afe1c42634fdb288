/*
 * Edits the text that defines a reference to another module: the module, the copied columns, the
 * columns that must match, and a filter. The caller sets the default value, field rows and module
 * name before showing the dialog, because FormShow reads them on the first show and then parses
 * the stored text into the controls. Choosing a module rebuilds both grids and drops the filter.
 * OK puts the text together again through BuildDefaultValue.
 */
#include "crm/designer/FormDefineRefer.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "crm/designer/DesignerCommon.h"
#include "crm/form/ControlTypeRefer.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineRefer::TFormDefineRefer(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"设定引用关系"_s);
    resize(620, 620);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so
    // ParseDefaultValue has to call the handler itself.
    m_comboBoxModules =
        Make<QComboBox>(u"ComboBoxModules"_s, &QComboBox::activated, [this] { ComboBoxModulesChange(); });
    m_comboBoxModules->setMaxVisibleItems(20);
    m_stringGridCopy =
        designer::MakePairGrid(this, u"StringGridCopy"_s, u"          列"_s, u"        复制到"_s);
    m_stringGridLimit =
        designer::MakePairGrid(this, u"StringGridLimit"_s, u"          列"_s, u"        限定为"_s);
    // The menu reads m_labels at the time of the click, so it sees the labels FormShow loads
    // later.
    ConnectGuarded(m_stringGridCopy, &QTableWidget::cellClicked, this, [this](int row, int) {
        designer::PopupPairMenu(this, m_stringGridCopy, row, u"取消复制"_s, u"复制到..."_s, m_labels);
    });
    ConnectGuarded(m_stringGridLimit, &QTableWidget::cellClicked, this, [this](int row, int) {
        designer::PopupPairMenu(this, m_stringGridLimit, row, u"取消限定"_s, u"限定为..."_s, m_labels);
    });
    m_memoFilter = Make<QPlainTextEdit>(u"MemoFilter"_s);
    // The memo shows a readable form only. The text that gets stored is m_browseFilter, and
    // nothing reads the memo back.
    m_memoFilter->setReadOnly(true);

    auto* source = Make<QGroupBox>(u"GroupBoxSource"_s);
    source->setTitle(u" 数据来源（必填）"_s);
    auto* sourceLayout = new QVBoxLayout(source);
    sourceLayout->addWidget(new QLabel(u"引用模板:"_s, source));
    sourceLayout->addWidget(m_comboBoxModules);
    sourceLayout->addWidget(new QLabel(u"复制引用模板中这些列的内容:"_s, source));
    sourceLayout->addWidget(m_stringGridCopy);
    auto* limits = Make<QGroupBox>(u"GroupBoxLimit"_s);
    limits->setTitle(u" 限定引用模板中出现的数据（可选）"_s);
    auto* limitLayout = new QVBoxLayout(limits);
    limitLayout->addWidget(new QLabel(u"引用模板和本模板中这些列的值必须一致:"_s, limits));
    limitLayout->addWidget(m_stringGridLimit);
    limitLayout->addWidget(new QLabel(u"设定引用模板的其它查询条件:"_s, limits));
    limitLayout->addWidget(m_memoFilter);
    auto* filterButtons = new QHBoxLayout;
    filterButtons->addWidget(
        MakeButton(u"ButtonSetFilter"_s, u"设定查询条件"_s, [this] { ButtonSetFilterClick(); }));
    filterButtons->addWidget(
        MakeButton(u"ButtonClearFilter"_s, u"清除查询条件"_s, [this] { ButtonClearFilterClick(); }));
    limitLayout->addLayout(filterButtons);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MakeButton(u"SpeedButtonShowHelp"_s, u"使用帮助"_s,
                                  [this] { OwningGlobal(this)->ShowHelpDoc(u"设定引用关系"_s); }));
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(source, 1);
    layout->addWidget(limits, 1);
    layout->addLayout(buttons);
}

void TFormDefineRefer::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Hiding and showing the dialog again must not reload the controls over the user's edits.
    if (!m_shown) FormShow();
}

void TFormDefineRefer::FormShow() {
    // Set here and not in showEvent, so a direct call before showing also counts as the first
    // load.
    m_shown = true;
    m_comboBoxModules->clear();
    // The module being designed is left out, whatever the letter case, so it cannot refer to
    // itself.
    for (const QString& name : designer::ModuleNames(*OwningGlobal(this)))
        if (name.compare(m_moduleName, Qt::CaseInsensitive) != 0) m_comboBoxModules->addItem(name);
    // Filling the box selects its first item; without this a module would appear chosen when none
    // was.
    m_comboBoxModules->setCurrentIndex(-1);
    m_labels.clear();
    if (!m_fieldsData.isEmpty()) {
        TClientDataSet rows;
        rows.setData(m_fieldsData);
        // Lists this module's labels in their sequence order in the popup menus.
        rows.setIndexFieldNames(u"Sequence"_s);
        for (rows.First(); !rows.Eof(); rows.Next())
            m_labels << rows.FieldByName(u"DisplayLabel"_s)->AsString();
    }
    // Must come last: it looks the module up in the filled combo box.
    ParseDefaultValue(m_defaultValue);
}

void TFormDefineRefer::ComboBoxModulesChange() {
    // The pairs name columns of the previous module, so they go even if no module is chosen now.
    m_stringGridCopy->setRowCount(0);
    m_stringGridLimit->setRowCount(0);
    ButtonClearFilterClick();
    const QString module = m_comboBoxModules->currentText();
    if (module.isEmpty()) return;
    QStringList labels;
    for (const designer::TRecordColumn& c : designer::RecordColumns(this, module))
        labels << c.Label;
    // Both grids list the referenced module's columns on the left; their partners come from
    // m_labels, this module's own.
    designer::FillPairGrid(m_stringGridCopy, labels);
    designer::FillPairGrid(m_stringGridLimit, labels);
}

void TFormDefineRefer::ParseDefaultValue(const QString& Text) {
    // Read as the record form's reference box reads it.
    const TControlTypeRefer::TDefinition d = TControlTypeRefer::ParseDefinition(Text);
    const QString module = d.ReferModuleName;
    // Matches the whole name without regard to case. A name not in the list gives -1, and the form
    // opens with nothing chosen.
    const int index = module.isEmpty() ? -1 : m_comboBoxModules->findText(module, Qt::MatchFixedString);
    m_comboBoxModules->setCurrentIndex(index);
    // Has to run before the pairs and the filter are applied, since it empties the grids and
    // clears m_browseFilter.
    ComboBoxModulesChange();
    if (index < 0) return;
    designer::ApplyPairs(m_stringGridCopy, d.FieldsMap);
    designer::ApplyPairs(m_stringGridLimit, d.FieldsLimit);
    m_browseFilter = d.BrowseFilter;
    if (!m_browseFilter.isEmpty())
        m_memoFilter->setPlainText(designer::ReadableFilter(this, module, m_browseFilter));
}

// The separators stay even when the optional parts are empty, so each part keeps its position.
// Module M with copy pairs P and nothing else gives "{M} P ,  , ".
QString TFormDefineRefer::BuildDefaultValue() const {
    return u"{"_s + m_comboBoxModules->currentText() + u"} "_s + designer::PairsText(m_stringGridCopy) +
           u" , "_s + designer::PairsText(m_stringGridLimit) + u" , "_s + m_browseFilter;
}

void TFormDefineRefer::ButtonSetFilterClick() {
    const QString module = m_comboBoxModules->currentText();
    // A filter is set over the columns of the referenced module, so one must be chosen first.
    if (module.isEmpty()) throw EKvoError(u"请选择引用模板"_s);
    QString readable;
    // The memo is rewritten only when EditFilter reports true; otherwise it keeps its text.
    if (designer::EditFilter(this, module, m_browseFilter, readable)) m_memoFilter->setPlainText(readable);
}

// Clears the stored filter and its readable form together, so that the memo does not describe a
// filter that is gone.
void TFormDefineRefer::ButtonClearFilterClick() {
    m_browseFilter.clear();
    m_memoFilter->clear();
}

void TFormDefineRefer::ButtonOkClick() {
    if (m_comboBoxModules->currentText().isEmpty()) throw EKvoError(u"请选择引用模板"_s);
    // At least one copied column is required, while the limit pairs and the filter may stay empty.
    if (designer::PairsText(m_stringGridCopy).isEmpty()) throw EKvoError(u"请选择需要引用的列"_s);
    m_defaultValue = BuildDefaultValue();
    accept();
}
