/*
 * Offers the columns whose default value is a formula and has the page recalculate the chosen one.
 * The combo box holds display labels, so ButtonOkClick turns the label back into a field name
 * before it calls ReCalculate. The page is used again on OK and must outlive the dialog.
 */
#include "crm/form/FormSetReCalculateField.h"

#include "crm/data/DmFields.h"
#include "crm/data/DmRecords.h"
#include "crm/form/FrameDataDetail.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ModalSeam.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetReCalculateField::TFormSetReCalculateField(QWidget* Parent, TFrameDataDetail* Page)
    : TFormBase(Parent), m_page(Page) {
    setWindowTitle(u"公式重算"_s);
    auto* label = Make<QLabel>(u"Label1"_s);
    label->setText(u"如果更改了模板中的计算公式，利用本功能可以把当前的公式应用到早期的数据上。"_s);
    label->setWordWrap(true);
    m_comboBoxFields = Make<QComboBox>(u"ComboBoxFields"_s);
    TClientDataSet rows;
    // The clone has a cursor of its own, so walking the rows does not move the shared CdsFields.
    rows.CloneCursor(Page->DmRecords()->DmFields()->CdsFields(), true);
    // A formula is a default value whose first character after trimming is "=": " =A*2" is listed,
    // "5" is not.
    for (rows.First(); !rows.Eof(); rows.Next())
        if (rows.FieldByName(u"DefaultValue"_s)->AsString().trimmed().startsWith(u'='))
            m_comboBoxFields->addItem(rows.FieldByName(u"DisplayLabel"_s)->AsString());
    // A combo box selects its first item by itself when items are added; -1 makes the user choose.
    m_comboBoxFields->setCurrentIndex(-1);
    auto* ok = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_comboBoxFields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TFormSetReCalculateField::ButtonOkClick() {
    const QString label = m_comboBoxFields->currentText();
    if (m_comboBoxFields->currentIndex() < 0 || label.isEmpty())
        throw EKvoError(u"请选择要进行公式重算的列"_s);
    const QString fieldName = m_page->DmRecords()->FieldNameOfLabel(label);
    if (fieldName.isEmpty()) throw EKvoError(u"请选择要进行公式重算的列"_s);
    // If this raises, the message and accept() are skipped, so the dialog does not report success.
    m_page->ReCalculate(fieldName);
    ShowMessage(u"公式重算完毕"_s);
    accept();
}
