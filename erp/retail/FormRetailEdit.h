#pragma once

// The till (零售出库单, 零售退货入库单) on the bill-dialog base: a code box that turns scanned
// codes (or their last digits) and product codes into lines at once, the member (F7, F8) who may
// be left owing part of a sale, the pay lines (F9) with the WeChat payment code, the cash change
// calculator (F10), and for sales the retail order link and the express fields.

#include "erp/workspace/FormPaidBillEditBase.h"

class QComboBox;
class TDBComboBox;
class TDmRetail;

class TFormRetailEdit : public TFormPaidBillEditBase {
    Q_OBJECT
public:
    explicit TFormRetailEdit(QWidget* Parent = nullptr);

    TDmRetail* DmRetail() const { return m_dmRetail; }

    // --- the till's own actions (keys reach them; public so tests drive them) ---
    void ButtonSelectIndentClick(); // "…"
    void SpeedButtonExpressInfoClick();

protected:
    void ShapeDialog() override;
    void AddLines() override;
    void LookupCode(const QString& Code) override;
    void CodesDone() override;
    void MemberChanged() override;

private:
    QString BillType() const;
    bool IsSale() const;
    void EditHead();
    Currency RetailPrice(const QString& ProductId);
    bool AddByUniqueCode(const QString& Code);
    void AddByProductCode(const QString& Code);
    void AddStockProduct(const QString& ProductId, const QString& DepotId, const QString& DepotName);
    void AddProduct(const QString& ProductId, const QString& Description);

    TDmRetail* m_dmRetail;
    QPushButton* m_buttonSelectIndent;
    QPushButton* m_speedButtonExpressInfo;
    TDBComboBox* m_freightCompany;
    std::vector<QWidget*> m_saleOnly;
    QString m_lastDepotId, m_lastDepotName;
    QHash<QString, Currency> m_retailPrices; // per box of codes
    bool m_inCodeBox = false;
};
