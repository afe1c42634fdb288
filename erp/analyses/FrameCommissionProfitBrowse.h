#pragma once

// "毛利提成方案": the bands in order of where they start, no grouping, search or sorting; 新建
// and 打开 edit a band in the dialog over the page's module; 删除 and an import (rows matched by
// their titles, no key) save the whole plan again under the band rules.

#include "toolkit/FrameBrowseBase.h"

class TDmCommissionProfit;

class TFrameCommissionProfitBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameCommissionProfitBrowse(QWidget* Owner);
    TDmCommissionProfit* DmCommissionProfit() const { return m_dmCommissionProfit; }
    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;

private:
    TDmCommissionProfit* m_dmCommissionProfit;
};
