#pragma once

// The bank-account list "银行账户" on a module of its own (all accounts, reloaded on every
// opening), grouped by shop: a settings list (fixed grouping and order, no personal settings,
// administrators change it). An import only adds accounts: a name held under any shop is refused.

#include "toolkit/FrameBrowseBase.h"

class TDmBank;

class TFrameBankBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameBankBrowse(QWidget* Owner);

    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmBank* m_dmBank;
};
