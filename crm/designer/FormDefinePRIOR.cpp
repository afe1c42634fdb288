/*
 * Builds a PRIOR(column) text from one column picked in a combo box. The caller supplies the
 * columns through SetFieldsData, and ButtonOkClick writes the choice into m_formula, which
 * Formula() returns.
 */
#include "crm/designer/FormDefinePRIOR.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormDefinePRIOR::TFormDefinePRIOR(QWidget* Parent) : TFormBase(Parent) {
    setWindowTitle(u"定义 PRIOR 函数"_s);
    auto* layout = new QVBoxLayout(this);
    for (const QString& text :
         {u"PRIOR 函数用于取前一条数据的某一列的数值（列的数据类型必须是整数类型或者实数类型）。"_s,
          u"注意：数据的排序方式会影响取值的结果，请在数据浏览界面中设置正确的排序方式。"_s}) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    m_comboBoxFields = Make<QComboBox>(u"ComboBoxFields"_s);
    layout->addWidget(m_comboBoxFields);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MakeButton(u"SpeedButtonShowHelp"_s, u"使用帮助"_s,
                                  [this] { OwningGlobal(this)->ShowHelpDoc(u"PRIOR函数"_s); }));
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); }));
    // Drops the text of an earlier OK, so a cancelled dialog yields an empty formula.
    buttons->addWidget(MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] {
        m_formula.clear();
        reject();
    }));
    layout->addLayout(buttons);
}

void TFormDefinePRIOR::SetFieldsData(const QByteArray& Value) {
    // Done before the early return, so an empty packet leaves an empty list and not the previous
    // columns.
    m_comboBoxFields->clear();
    if (Value.isEmpty()) return;
    TClientDataSet rows;
    rows.setData(Value);
    for (rows.First(); !rows.Eof(); rows.Next())
        m_comboBoxFields->addItem(rows.FieldByName(u"DisplayLabel"_s)->AsString());
    // A combo box selects the first item added to it. Removing that selection makes the user
    // choose a column on purpose.
    m_comboBoxFields->setCurrentIndex(-1);
}

void TFormDefinePRIOR::ButtonOkClick() {
    // Catches both no selection and an empty list, as the text is empty in either case.
    if (m_comboBoxFields->currentText().isEmpty()) throw EKvoError(u"请选择要取值的列"_s);
    // The label goes in unquoted: a column labelled Price gives "PRIOR(Price)".
    m_formula = u"PRIOR("_s + m_comboBoxFields->currentText() + u')';
    accept();
}
