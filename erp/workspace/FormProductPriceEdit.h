#pragma once

// The wholesale (批发价) and retail (零售价) price of one product. The retail dialog also holds
// the product's presentation in the retail mall: published only with a picture of the
// platform's catalogue, a selling point, the home-page labels "优选商品;特价商品;精品配件", and
// prints the product's price label (only once saved).

#include "erp/workspace/FormKeyedEdit.h"

class QCheckBox;
class TDmProductPrice;

class TFormProductPriceEdit : public TFormKeyedEdit {
    Q_OBJECT
public:
    TDmProductPrice* Dm() const { return m_dm; }

protected:
    TFormProductPriceEdit(QWidget* Parent, const QString& Caption, const QString& SourceName,
                          TDmProductPrice* Dm);
    TDataModule* LoadKey(const QString& Id) override;
    void FocusFirst() override;
    // The product's names and the two prices with their hints.
    QGridLayout* AddPrices(const QString& Price, const QString& PriceLabel, const QString& MinPrice,
                           const QString& MinPriceLabel, const QString& Hint, const QString& MinHint);

private:
    TDmProductPrice* m_dm;
    QWidget* m_price = nullptr;
};
