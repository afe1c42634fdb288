#pragma once

#include "toolkit/FormQueryGrid.h"

// What the sort and group dialogs share: six rows of columns chosen from the menu of the data
// set's columns (each row as many cells as the dialog's titles), "删除行", 清除, 确定 (the rows
// turned into the dialog's text) and 取消. A dialog says which columns it offers and how, and
// how its text reads and is written.
class TFormSetColumns : public TFormQueryGrid {
    Q_OBJECT
public:
    static constexpr int Rows = 6;

    void SetDataset(TClientDataSet* dataSet);
    void SetFields(TQueryFields fields);

    void StringGrid1Click(int col, int row);
    void MenuItemDeleteRowClick();
    void ButtonClearClick();
    void BitBtnOkClick();
    void BitBtnCancelClick();

protected:
    TFormSetColumns(QWidget* parent, const QString& name, const QString& caption, const QStringList& titles);

    // The rows from a text the dialog was given (the rows are empty when it is called).
    virtual void ReadText(const QString& text) = 0;
    // The text the rows make on OK.
    virtual QString WriteText() const = 0;
    // The menu's entries for one field (none when the dialog does not offer it); an entry fills
    // the row CurrentRow().
    virtual void AddFieldEntries(const TQueryField& field) = 0;
    // The dialog's text: SetText fills the rows from it, OK writes it anew.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }

private:
    void BuildMenu() final;

    QString m_text;
};
