#pragma once

// "公式重算": applies a formula column's present formula to the records the list shows (after its
// definition changed), with the columns that depend on it.

#include "platform/ui/FormBase.h"

class QComboBox;
class TFrameDataDetail;

class TFormSetReCalculateField : public TFormBase {
    Q_OBJECT
public:
    TFormSetReCalculateField(QWidget* Parent, TFrameDataDetail* Page);

    QComboBox* ComboBoxFields() const { return m_comboBoxFields; }
    void ButtonOkClick();

private:
    TFrameDataDetail* m_page;
    QComboBox* m_comboBoxFields;
};
