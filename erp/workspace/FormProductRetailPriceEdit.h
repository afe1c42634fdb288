#pragma once

// The retail price (零售价) of one product with its presentation in the retail mall: published
// only with a picture of the platform's catalogue, a selling point, the home-page labels
// "优选商品;特价商品;精品配件"; prints the product's price label (only once saved).

#include "erp/workspace/FormProductPriceEdit.h"

class QCheckBox;

class TFormProductRetailPriceEdit : public TFormProductPriceEdit {
    Q_OBJECT
public:
    explicit TFormProductRetailPriceEdit(QWidget* Parent);

    // Refuses to publish without a picture; writes the labels the boxes hold.
    void ToolButtonSaveClick() override;
    // The price label of the saved row, through the print dialog.
    void ToolButtonPrintClick();
    // The picture picker for the product.
    void ButtonSelectCloudProductPicClick();

    // The catalogue entry the product is linked to; empty when none.
    QString GetCloudProductId(const QString& ProductId);
    // The labels of the checked boxes, in their order, joined by ";".
    QString ComposeHotLabel() const;

protected:
    TDataModule* LoadKey(const QString& Id) override;

private:
    void LabelCheckClick();

    QCheckBox* m_checkBoxOptimize;
    QCheckBox* m_checkBoxCheap;
    QCheckBox* m_checkBoxParts;
    bool m_checksConnected = false;
};
