#pragma once

// The price list 零售价, with the quick filters of the retail mall.

#include "erp/workspace/FrameKeyedBrowse.h"
#include "erp/workspace/FramePriceListBrowse.h"

class TFrameProductRetailPriceBrowse : public TFramePriceListBrowse {
    Q_OBJECT
public:
    explicit TFrameProductRetailPriceBrowse(QWidget* Owner);
    // Asks the right to view retail prices first.
    void Open();
    // The quick filters of the mall: not published, published.
    void LabelO2OUnvisibleClick();
    void LabelO2OVisibleClick();

protected:
    void InnerBuildResult() override;
    TFormKeyedEdit* CreateKeyedDialog() override;
    void CopyImported(TClientDataSet* Row) override;

private:
    void MallFilter(const QString& Visible, const QString& LinkName);
};
