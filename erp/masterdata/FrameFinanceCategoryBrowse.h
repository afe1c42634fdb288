#pragma once

// The finance-category list "科目" on a module of its own (reloaded on every opening): the
// settings list without keyword search and without 排序, its two columns in a fixed order. An
// import only adds categories.

#include "toolkit/FrameBrowseBase.h"

class TDmFinanceCategory;

class TFrameFinanceCategoryBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameFinanceCategoryBrowse(QWidget* Owner);

    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmFinanceCategory* m_dmFinanceCategory;
};
