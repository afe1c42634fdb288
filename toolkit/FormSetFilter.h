#pragma once

#include "toolkit/FormQueryGrid.h"

class QLabel;
class TDateTimePicker;

// "设置查询条件": up to six rows of column, operator and content, turned into a condition text
// (Filter) and its readable form (CNFilter); a stored condition is read back into rows.
class TFormSetFilter : public TFormQueryGrid {
    Q_OBJECT
public:
    static constexpr int ColColumn = 0;
    static constexpr int ColOperator = 1;
    static constexpr int ColContent = 2;
    static constexpr int Rows = 6;

    explicit TFormSetFilter(QWidget* parent = nullptr);
    ~TFormSetFilter() override;

    void SetDataset(TClientDataSet* dataSet);
    // The same as SetDataset from a plain field description.
    void SetFields(TQueryFields fields);

    // Fills the rows from a stored condition; raises "字段名不存在: " for an unknown field.
    void SetFilter(const QString& text);
    // The condition built by the last OK (or the text last written).
    QString Filter() const { return m_filter; }
    QString CNFilter() const;

    // A condition that must be present on OK; its row cannot be deleted.
    void AddRequired(const QString& displayLabel, const QString& operation);

    // The rows as they stand.
    std::vector<query_text::TConditionRow> ConditionRows() const;

    void StringGrid1Click(int col, int row);
    void StringGrid1SelectCell(int col, int row);
    void DateTimePicker1Change(const QDate& date);
    void MenuItemDeleteRowClick();
    void ButtonClearClick();
    // Checks the rows, builds Filter and closes with OK; raises the first check's message.
    void ButtonOkClick();
    void ButtonCancelClick();

protected:
    void BuildMenu() override;

private:
    QLabel* m_labelHint = nullptr;
    TDateTimePicker* m_dateTimePicker1 = nullptr;
    QPushButton* m_buttonClear = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QPushButton* m_buttonCancel = nullptr;
    bool IsRequired(const QString& label, const QString& op) const;
    void ChooseOperator(const QString& label, const QString& op);
    void UpdateContentEditable(int row);
    void PlacePicker(int row);

    QString m_filter;
    QStringList m_required;
    int m_pickerRow = -1;
};
