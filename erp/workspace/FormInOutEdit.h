#pragma once

// The edit dialog of the five in/out bills (采购入库单, 采购退货出库单, 批发出库单, 批发退货入库单,
// 保修坏品返厂单) on the bill dialog base: shaped per bill type, the depot (F7) and partner (F8)
// pickers, products or stock as line sources with their prices, the code box's look-ups, the
// order link of purchases and wholesale deliveries, the cost tabs of wholesale deliveries, the
// print menu (the bill, the express form, labels of the summary) and the express progress.

#include "erp/workspace/FormBillEditBase.h"

#include <QHash>

class QPushButton;
class TDBComboBox;
class TDmInOut;

class TFormInOutEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormInOutEdit(QWidget* Parent = nullptr);

    TDmInOut* DmInOut() const { return m_dmInOut; }
    TDataSource* DsInOut() const { return DataSource(); }
    TDataSource* DsInOutDtl() const { return DsLines(); }

    // A new 采购入库单 or 批发出库单 of an order's partner (the order dialog).
    void SetPartnerId(const QString& PartnerId);

    void ButtonSelectDepotClick();
    void ButtonSelectPartnerClick();
    void ButtonSelectIndentClick();
    // Delete or Backspace in the order number: "确定要删除订单编号吗？"; true when consumed.
    bool DBEditIndentSerialNoKeyDown(int Key);

    // The partner kind of the bill type ("上游供货商" or "下游批发商").
    static QString PartnerKind(const QString& BillType);

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    void PrepareCodes(const QStringList& Codes) override;
    void LookupCode(const QString& Code) override;
    void CodesDone() override { m_inCodeBox = false; }

private:
    QString BillType() const;
    Currency TradePrice(const QString& ProductId);
    // The stock-pick path for a product of the depot: the quantity dialog with the price of the
    // bill type.
    void InputStockProduct(const QString& ProductId);
    bool ProductCodeLookup(const QString& Text);

    TDmInOut* m_dmInOut;
    QPushButton* m_buttonSelectDepot;
    TDBComboBox* m_freightCompany;
    std::array<QWidget*, 3> m_indentRow;
    std::array<QWidget*, 5> m_freightRow;
    QHash<QString, Currency> m_tradePrices;
    bool m_inCodeBox = false;
};
