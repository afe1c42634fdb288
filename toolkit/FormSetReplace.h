#pragma once

#include "platform/ui/FormBase.h"

#include <QDialog>
#include <QFlags>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TClientDataSet;

enum TReplaceOption { roNoCase = 1, roFullMatch = 2, roConfirm = 4 };
Q_DECLARE_FLAGS(TReplaceOptions, TReplaceOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TReplaceOptions)

// "替换": chooses a column of a data set, a text to find, its replacement and the options; the
// page that opens it does the replacing.
class TFormSetReplace : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSetReplace(QWidget* Parent = nullptr);

    TClientDataSet* Dataset = nullptr;
    QString FieldName;
    QString OldValue;
    QString NewValue;
    TReplaceOptions Options;

    void FormShow();
    void SpeedButtonOkClick();
    void SpeedButtonCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QComboBox* m_comboBoxFieldName = nullptr;
    QLineEdit* m_editOldValue = nullptr;
    QLineEdit* m_editNewValue = nullptr;
    QCheckBox* m_checkBoxFullMatch = nullptr;
    QCheckBox* m_checkBoxNoCase = nullptr;
    QCheckBox* m_checkBoxConfirm = nullptr;
    QPushButton* m_speedButtonOk = nullptr;
    QPushButton* m_speedButtonCancel = nullptr;
    bool m_shown = false;
};
