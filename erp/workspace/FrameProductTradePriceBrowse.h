/*
 * Specialises the shared price-list page for trade prices, supplying just its row building and its
 * edit dialog.
 */
#pragma once

// The price list 批发价.

#include "erp/workspace/FrameKeyedBrowse.h"
#include "erp/workspace/FramePriceListBrowse.h"

class TFrameProductTradePriceBrowse : public TFramePriceListBrowse {
    Q_OBJECT
public:
    explicit TFrameProductTradePriceBrowse(QWidget* Owner);

protected:
    void InnerBuildResult() override;
    TFormKeyedEdit* CreateKeyedDialog() override;
};
