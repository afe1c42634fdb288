#pragma once

#include "toolkit/FormQueryGrid.h"

// "设置分组条件": up to six grouping columns, turned into a group tree's GroupFields.
class TDBTreeView;

class TFormSetGroup : public TFormQueryGrid {
    Q_OBJECT
public:
    static constexpr int Rows = 6;

    // Shows the dialog over the data set with the tree's grouping; OK gives the tree the new one.
    // True after OK.
    static bool Choose(QWidget* Parent, TClientDataSet* DataSet, TDBTreeView* Tree);

    explicit TFormSetGroup(QWidget* parent = nullptr);

    QPushButton* ButtonClear = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtnCancel = nullptr;

    void SetDataset(TClientDataSet* dataSet);
    void SetFields(TQueryFields fields);

    void SetGroupFields(const QString& text);
    QString GroupFields() const { return m_groupFields; }

    void StringGrid1Click(int col, int row);
    void MenuItemDeleteRowClick();
    void ButtonClearClick();
    void BitBtnOkClick();
    void BitBtnCancelClick();

protected:
    void BuildMenu() override;

private:
    QString m_groupFields;
};
