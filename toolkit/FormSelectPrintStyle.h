#pragma once

// "选择打印样式": the company's print templates to choose from, numbered in name order. The print
// dialog opens it for "选择样式" with the template it shows hidden.
//
//   TFormSelectPrintStyle picker(this);
//   picker.Open(u"(FileName Like '%采购入库单%')"_s);
//   picker.HideItem(shown);
//   picker.OnSelect = [&](TClientDataSet* Ds) { shown = Ds->FieldByName(u"FileName"_s)->AsString(); };
//   ExecModal(picker);

#include "platform/ui/FormBase.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TSumDBGrid;

class TFormSelectPrintStyle : public TFormBase {
    Q_OBJECT
public:
    // Global: the login whose company's templates are listed (when null, the one of its owners or DmGlobal).
    explicit TFormSelectPrintStyle(QWidget* Parent = nullptr, TDmGlobal* Global = nullptr);

    // Lists the company's templates that match Filter (a filter text over the template list;
    // empty lists all), sorted by name and numbered from 1, on the first row.
    void Open(const QString& Filter);
    // Removes the row of exactly that name, when listed, numbers the rest from 1 again and goes
    // back to the first row.
    void HideItem(const QString& FileName);

    // Called with the list on the chosen row.
    std::function<void(TClientDataSet* DataSet)> OnSelect;
    // Close with OK after the first choice.
    bool OnlyOnce = true;

    TClientDataSet* CdsResult() const { return m_cdsResult; }
    // The names listed, in order.
    QStringList FileNames() const;

    // "选择 Enter" (and a double click): hands the current row to OnSelect and takes it off the
    // list; nothing on an empty list.
    void ButtonSelectClick();

protected:
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;

private:
    QPointer<TDmGlobal> m_global;
    TClientDataSet* m_cdsResult;
    TDataSource* m_dsResult;
    TSumDBGrid* m_dbGrid;
    QPushButton* m_buttonSelect;
    QPushButton* m_buttonClose;
};
