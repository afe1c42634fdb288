#pragma once

#include "toolkit/FormSetColumns.h"

// "设置排序条件": up to six sort columns with a direction, turned into a grid's SortFields.
class TSumDBGrid;

class TFormSetSort : public TFormSetColumns {
    Q_OBJECT
public:
    // Shows the dialog over the data set with the grid's order; OK sorts the grid anew. True after
    // OK.
    static bool Choose(QWidget* Parent, TClientDataSet* DataSet, TSumDBGrid* Grid);

    static constexpr int ColColumn = 0;
    static constexpr int ColDirection = 1;

    explicit TFormSetSort(QWidget* parent = nullptr);

    void SetSortFields(const QString& text) { SetText(text); }
    QString SortFields() const { return Text(); }

protected:
    void ReadText(const QString& text) override;
    QString WriteText() const override;
    void AddFieldEntries(const TQueryField& field) override;
};
