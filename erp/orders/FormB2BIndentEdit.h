#pragma once

// The edit dialog of the purchase and wholesale orders (采购订单, 批发订单) on the bill dialog base
// as orders have it: no shop rule, "强制完成" of an open order, the partner (F9), shop (F7, head
// office only), depot (F8) and handler (F6) in the head, lines of products with quantity and price,
// "可用库存" of a line's product, the wholesale customer's balance and limit (F10), the tab
// "发货记录" with what the executing bills moved, and F11 that starts the in/out bill executing
// an open order.

#include "erp/workspace/FormBillEditBase.h"

class TDmB2BIndent;

class TFormB2BIndentEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormB2BIndentEdit(QWidget* Parent = nullptr);

    TDmB2BIndent* DmB2BIndent() const { return m_dmB2BIndent; }
    TClientDataSet* CdsInOutDtl() const { return DeliveryRecords(); }

    void ButtonSelectPartnerClick();
    void ButtonSelectNodeClick();
    void ButtonSelectDepotClick();
    void ButtonBalanceClick();
    void ButtonCreateBillClick();
    void ToolButtonAvailableQuantityClick();
    // The wholesale price of a product (0 when it has none): new lines take it.
    Currency GetTradePrice(const QString& ProductId);
    void InnerSetButtonState() override;

protected:
    // "发货记录": receipts of a purchase order, issues of a wholesale order.
    TDeliveryRecords DeliveryKind() const override;
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;

private:
    bool Wholesale() const;

    TDmB2BIndent* m_dmB2BIndent;
    QPushButton* m_buttonSelectNode;
    QPushButton* m_buttonBalance;
    QPushButton* m_buttonCreateBill;
};
