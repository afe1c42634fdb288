#pragma once

// The wholesale shop's settings "批发商城", with the finance telephone.

#include "shop/FormSetShop.h"

class TFormSetB2BShop : public TFormSetShop {
    Q_OBJECT
public:
    TFormSetB2BShop(QWidget* Parent, TDmGlobal& Global);

protected:
    QVariant FetchShop() override;
    void SendShop(const QVariant& PackedDelta) override;
};
