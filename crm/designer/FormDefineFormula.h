#pragma once

// "设定公式": the formula of a column (or of a combined report's calculated column). The memo holds
// the text; the lists of columns, system variables and operators insert their item at the caret
// (after one blank); IIF(), SUM(), MAX(), COUNT() and PRIOR() open the dialog that builds the call
// and insert what it built. OK puts "=" in front when the text lacks it.

#include "platform/ui/FormBase.h"

class QListWidget;
class QPlainTextEdit;
class QTreeWidget;
class TClientDataSet;

class TFormDefineFormula : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDefineFormula(QWidget* Parent);

    const QString& DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(const QString& Value) { m_defaultValue = Value; }
    // The field-definition rows of the module being designed (not owned).
    void SetCdsFields(TClientDataSet* Value) { m_cdsFields = Value; }

    void FormShow();
    // Inserts a list item's caption (a function opens its dialog first; nothing on cancel).
    void InsertItem(const QString& Caption);
    void ButtonOkClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QString FunctionText(const QString& Caption);

    QString m_defaultValue;
    TClientDataSet* m_cdsFields = nullptr;
    bool m_shown = false;
    QPlainTextEdit* m_memo;
    QListWidget* m_listBoxFields;
    QTreeWidget* m_listViewParams;
    QTreeWidget* m_listViewFunctions;
};
