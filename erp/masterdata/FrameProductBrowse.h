#pragma once

// The product list page "商品": the shared product cache in the list page of the house, grouped
// by type and brand unless the user chose otherwise, sorted by full name, with the product
// import checks and the sample sheet "商品.xls".

#include "toolkit/FrameBrowseBase.h"

class TDmProduct;

class TFrameProductBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameProductBrowse(QWidget* Owner);

    // Binds the page to the product cache (loaded on first use) and applies the settings.
    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmProduct* m_dmProduct = nullptr;
};
