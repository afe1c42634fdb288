#pragma once

#include "toolkit/FormQueryGrid.h"

// "设置分组条件": up to six grouping columns, turned into a group tree's GroupFields.
class TFormSetGroup : public TFormQueryGrid {
    Q_OBJECT
public:
    static constexpr int Rows = 6;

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
