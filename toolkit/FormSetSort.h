#pragma once

#include "toolkit/FormQueryGrid.h"

// "设置排序条件": up to six sort columns with a direction, turned into a grid's SortFields.
class TSumDBGrid;

class TFormSetSort : public TFormQueryGrid {
    Q_OBJECT
public:
    // Shows the dialog over the data set with the grid's order; OK sorts the grid anew. True after
    // OK.
    static bool Choose(QWidget* Parent, TClientDataSet* DataSet, TSumDBGrid* Grid);

    static constexpr int ColColumn = 0;
    static constexpr int ColDirection = 1;
    static constexpr int Rows = 6;

    explicit TFormSetSort(QWidget* parent = nullptr);

    QPushButton* ButtonClear = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtnCancel = nullptr;

    void SetDataset(TClientDataSet* dataSet);
    void SetFields(TQueryFields fields);

    void SetSortFields(const QString& text);
    QString SortFields() const { return m_sortFields; }

    void StringGrid1Click(int col, int row);
    void MenuItemDeleteRowClick();
    void ButtonClearClick();
    void BitBtnOkClick();
    void BitBtnCancelClick();

protected:
    void BuildMenu() override;

private:
    QString m_sortFields;
};
