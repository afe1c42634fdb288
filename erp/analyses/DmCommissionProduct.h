#pragma once

// "单品提成方案": the amount a salesperson earns per unit of a product sold at the till (taken
// back per unit returned); 0 is a plan too (the product earns nothing per unit and its profit
// earns no profit commission). A user without 查看 on the plan sees "*" for the amounts.

#include "erp/masterdata/DmProductValue.h"

class TDmCommissionProduct : public TDmProductValue {
    Q_OBJECT
public:
    explicit TDmCommissionProduct(QObject* Owner);
    TClientDataSet* CdsCommissionProduct() const { return MainDataSet(); }
    void SetCommissionProduct(bool RestOnFail) { Save(RestOnFail); }

protected:
    QVariant Fetch(const QString& Filter) override;
    QString SendDelta(const QVariant& PackedDelta) override;
};
