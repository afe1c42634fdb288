#pragma once

// The edit dialog of the channel bills 渠道出库单 and 渠道退货入库单 on the bill dialog base: the
// depot (F7) and wholesale-customer (F8) pickers, lines from the depot's stock (out) or from the
// customer's channel stock (return, "选择渠道库存"), the code box's look-ups (a return takes the
// code's most recent record without asking), the 批发订单 link, the express fields, the cost
// tabs and the print menu (the bill, the express form, labels of the summary) of an out-bill.

#include "erp/workspace/FormBillEditBase.h"

class TDBComboBox;
class TDmChannelInOut;
class TDmChannelStock;

class TFormChannelInOutEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormChannelInOutEdit(QWidget* Parent = nullptr);

    TDmChannelInOut* DmChannelInOut() const { return m_dmChannelInOut; }

    // Makes the wholesale customer with that id the bill's partner.
    void SetPartnerId(const QString& PartnerId);

    void ButtonSelectDepotClick();
    void ButtonSelectPartnerClick();
    void ButtonSelectIndentClick();
    bool DBEditIndentSerialNoKeyDown(int Key);

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    void PrepareCodes(const QStringList& Codes) override;
    void LookupCode(const QString& Code) override;

private:
    bool IsOut() const;
    void StockSelected(const QString& ProductId);
    void ChannelStockSelected(const QString& ProductId);
    bool AddStockUniqueCode(const QString& Code);
    void AddStockProductCode(const QString& Text);

    TDmChannelInOut* m_dmChannelInOut;
    TDmChannelStock* m_channelStock;
    TDBComboBox* m_freightCompany;
    std::array<QWidget*, 3> m_indentRow;
    std::array<QWidget*, 5> m_freightRow;
};
