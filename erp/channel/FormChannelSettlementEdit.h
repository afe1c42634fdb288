#pragma once

// The edit dialog of the channel settlement (渠道结算单) on the bill dialog base: the
// wholesale-customer picker (F8), lines from the customer's channel stock ("选择渠道库存") priced
// at the product's wholesale price, the code box over his channel stock, the copied price, and
// cost tabs from the channel out-records of the bill with channel ages and profit rates.

#include "erp/workspace/FormBillEditBase.h"

class TDmChannelSettlement;
class TDmChannelStock;

class TFormChannelSettlementEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormChannelSettlementEdit(QWidget* Parent = nullptr);

    TDmChannelSettlement* DmChannelSettlement() const { return m_dmChannelSettlement; }

    void ButtonSelectPartnerClick();
    // The wholesale price of the product (批发报价), 0 without one; asked once per call.
    Currency GetTradePrice(const QString& ProductId);

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    void LookupCode(const QString& Code) override;

private:
    bool IsSettlement() const;
    void ChannelStockSelected(const QString& ProductId);
    bool AddStockUniqueCode(const QString& Code);
    void AddStockProductCode(const QString& Text);
    QString CustomerStock() const;

    TDmChannelSettlement* m_dmChannelSettlement;
    TDmChannelStock* m_channelStock;
};
