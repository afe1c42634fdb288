#pragma once

// The value-added service sales (增值服务销售单, 增值服务退货单) on the paid-bill dialog: the
// till's frame without stock, code box, debt, order link or express fields; services are picked
// from the service list, and the pay lines must make up the bill.

#include "erp/workspace/FormPaidBillEditBase.h"

class TDmVirtualSales;

class TFormVirtualSalesEdit : public TFormPaidBillEditBase {
    Q_OBJECT
public:
    explicit TFormVirtualSalesEdit(QWidget* Parent = nullptr);

    TDmVirtualSales* DmVirtualSales() const { return m_dmVirtualSales; }

protected:
    void ShapeDialog() override;
    void AddLines() override;

private:
    TDmVirtualSales* m_dmVirtualSales;
};
