#pragma once

#include "toolkit/FormSetColumns.h"

// "设置分组条件": up to six grouping columns, turned into a group tree's GroupFields.
class TDBTreeView;

class TFormSetGroup : public TFormSetColumns {
    Q_OBJECT
public:
    // Shows the dialog over the data set with the tree's grouping; OK gives the tree the new one.
    // True after OK.
    static bool Choose(QWidget* Parent, TClientDataSet* DataSet, TDBTreeView* Tree);

    explicit TFormSetGroup(QWidget* parent = nullptr);

    void SetGroupFields(const QString& text) { SetText(text); }
    QString GroupFields() const { return Text(); }

protected:
    void ReadText(const QString& text) override;
    QString WriteText() const override;
    void AddFieldEntries(const TQueryField& field) override;
};
