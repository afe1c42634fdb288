#pragma once

// The retail shop's settings "零售商城" (no finance telephone).

#include "shop/FormSetShop.h"

class TFormSetO2OShop : public TFormSetShop {
    Q_OBJECT
public:
    TFormSetO2OShop(QWidget* Parent, TDmGlobal& Global);

protected:
    QVariant FetchShop() override;
    void SendShop(const QVariant& PackedDelta) override;
};
