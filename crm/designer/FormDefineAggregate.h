#pragma once

// The base of "定义 SUM 函数", "定义 MAX 函数" and "定义 COUNT 函数" (TFormDefineSUM, …): one dialog by kind.
// A module of the company, for SUM and MAX one of its number (MAX also date) columns, the pairs that tie its
// records to the record being computed (its column = a column of the module being designed) and a browse
// filter make "SUM(module.column, pairs, filter)", "MAX(…)" or "COUNT(module, pairs, filter)".
// Choosing another module drops the pairs and the filter.

#include "platform/ui/FormBase.h"

#include <QByteArray>

class QComboBox;
class QPlainTextEdit;
class QTableWidget;

class TFormDefineAggregate : public TFormBase {
    Q_OBJECT
public:
    enum TKind { Sum, Max, Count };
    TFormDefineAggregate(QWidget* Parent, TKind Kind);

    const QString& Formula() const { return m_formula; }
    // The field-definition packet of the module being designed: the labels pairs map to.
    void SetFieldsData(const QByteArray& Value);
    const QString& BrowseFilter() const { return m_browseFilter; }

    QComboBox* ComboBoxModules() const { return m_comboBoxModules; }
    QComboBox* ComboBoxFields() const { return m_comboBoxFields; }
    QTableWidget* StringGrid1() const { return m_stringGrid1; }
    // The pop-up's entries: a label of the designed module into a row, or the row cleared.
    void MapRow(int Row, const QString& Label);
    void ComboBoxModulesChange();
    void ButtonSetFilterClick();
    void ButtonClearFilterClick();
    void ButtonOkClick();

private:
    TKind m_kind;
    QString m_formula;
    QString m_browseFilter;
    QStringList m_designedLabels;
    QComboBox* m_comboBoxModules;
    QComboBox* m_comboBoxFields;
    QTableWidget* m_stringGrid1;
    QPlainTextEdit* m_memoFilter;
};
