#pragma once

// "设定引用关系": the default value of a 查询引用框 column, "{module} copy pairs , limit pairs , filter":
// the module referenced (never this one), which of its columns are copied into which columns of
// this module, which must equal which (optional) and a browse filter over its columns
// (optional). Choosing another module drops the pairs and the filter.

#include "platform/ui/FormBase.h"

#include <QByteArray>

class QComboBox;
class QPlainTextEdit;
class QTableWidget;

class TFormDefineRefer : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDefineRefer(QWidget* Parent);

    const QString& DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(const QString& Value) { m_defaultValue = Value; }
    // The rows of the designer (unsaved ones included): this module's labels.
    void SetFieldsData(const QByteArray& Value) { m_fieldsData = Value; }
    void SetModuleName(const QString& Value) { m_moduleName = Value; }
    const QString& BrowseFilter() const { return m_browseFilter; }

    QComboBox* ComboBoxModules() const { return m_comboBoxModules; }
    QTableWidget* StringGridCopy() const { return m_stringGridCopy; }
    QTableWidget* StringGridLimit() const { return m_stringGridLimit; }

    void FormShow();
    void ComboBoxModulesChange();
    void ButtonSetFilterClick();
    void ButtonClearFilterClick();
    void ButtonOkClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ParseDefaultValue(const QString& Text);
    QString BuildDefaultValue() const;

    QString m_defaultValue;
    QByteArray m_fieldsData;
    QString m_moduleName;
    QString m_browseFilter;
    QStringList m_labels;
    bool m_shown = false;
    QComboBox* m_comboBoxModules;
    QTableWidget* m_stringGridCopy;
    QTableWidget* m_stringGridLimit;
    QPlainTextEdit* m_memoFilter;
};
