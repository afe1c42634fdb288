/*
 * Edits the text that links this module to another: the other module's name in braces, followed by
 * column pairs. The caller sets the default value and field rows before showing the dialog;
 * FormShow reads them once and restores the module and its pairs. ComboBoxModulesChange rebuilds
 * the grid for the chosen module, and ButtonOkClick writes the text back in the form FormShow
 * reads.
 */
#include "crm/designer/FormDefineRelation.h"

#include "core/DmGlobal.h"
#include "crm/designer/DesignerCommon.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefineRelation::TFormDefineRelation(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"设定关联关系"_s);
    resize(560, 480);
    m_comboBoxModules =
        Make<QComboBox>(u"ComboBoxModules"_s, &QComboBox::activated, [this] { ComboBoxModulesChange(); });
    m_comboBoxModules->setMaxVisibleItems(20);
    m_stringGrid1 =
        designer::MakePairGrid(this, u"StringGrid1"_s, u"            列"_s, u"          对应到"_s);
    ConnectGuarded(m_stringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) {
        designer::PopupPairMenu(this, m_stringGrid1, row, u"取消对应"_s, u"对应到..."_s, m_labels);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"关联这个模板:"_s, this));
    layout->addWidget(m_comboBoxModules);
    layout->addWidget(new QLabel(u"设定列对应关系:"_s, this));
    layout->addWidget(m_stringGrid1, 1);
    layout->addLayout(buttons);
}

void TFormDefineRelation::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Loads only once, so showing the dialog again keeps the user's edits.
    if (!m_shown) FormShow();
}

void TFormDefineRelation::FormShow() {
    m_shown = true;
    m_comboBoxModules->clear();
    m_comboBoxModules->addItems(designer::ModuleNames(*OwningGlobal(this)));
    // Undoes the automatic selection of the first item, so that no module counts as chosen yet.
    m_comboBoxModules->setCurrentIndex(-1);
    m_labels.clear();
    if (!m_fieldsData.isEmpty()) {
        TClientDataSet rows;
        rows.setData(m_fieldsData);
        for (rows.First(); !rows.Eof(); rows.Next())
            m_labels << rows.FieldByName(u"DisplayLabel"_s)->AsString();
    }
    const QString text = m_defaultValue;
    const qsizetype close = text.indexOf(u'}');
    // For "{M} P", close is 2, left(2) is "{M", and the part after the brace is "M". Text without
    // a closing brace gives an empty name and so no selection.
    const QString module = close < 0 ? QString() : text.left(close).section(u'{', 1).trimmed();
    const int index = module.isEmpty() ? -1 : m_comboBoxModules->findText(module, Qt::MatchFixedString);
    m_comboBoxModules->setCurrentIndex(index);
    // Called directly because setCurrentIndex does not emit activated. The grid needs its rows
    // before the pairs can be applied.
    ComboBoxModulesChange();
    // The pairs are everything after the brace: "P" in the example. They are skipped when the
    // module is not in the list.
    if (index >= 0) designer::ApplyPairs(m_stringGrid1, text.mid(close + 1).trimmed());
}

void TFormDefineRelation::ComboBoxModulesChange() {
    // Old rows belong to the previous module, so they are dropped even when no module is chosen.
    m_stringGrid1->setRowCount(0);
    const QString module = m_comboBoxModules->currentText();
    if (module.isEmpty()) return;
    QStringList labels;
    for (const designer::TRecordColumn& c : designer::RecordColumns(this, module))
        labels << c.Label;
    designer::FillPairGrid(m_stringGrid1, labels);
}

void TFormDefineRelation::ButtonOkClick() {
    if (m_comboBoxModules->currentText().isEmpty()) throw EKvoError(u"请选择要关联的模板"_s);
    const QString pairs = designer::PairsText(m_stringGrid1);
    // Both a module and at least one pair are required; a refusal leaves m_defaultValue as it was.
    if (pairs.isEmpty()) throw EKvoError(u"请设定列对应关系"_s);
    m_defaultValue = u"{"_s + m_comboBoxModules->currentText() + u"} "_s + pairs;
    accept();
}
