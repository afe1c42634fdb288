#pragma once

// "定义 PRIOR 函数": one column of the module being designed makes "PRIOR(column)".

#include "platform/ui/FormBase.h"

#include <QByteArray>

class QComboBox;

class TFormDefinePRIOR : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDefinePRIOR(QWidget* Parent);

    const QString& Formula() const { return m_formula; }
    // The field-definition packet of the module being designed; its labels are offered.
    void SetFieldsData(const QByteArray& Value);
    void ButtonOkClick();

private:
    QString m_formula;
    QComboBox* m_comboBoxFields;
};
