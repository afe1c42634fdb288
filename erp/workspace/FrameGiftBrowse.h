#pragma once

// The gift list "礼品": the gifts of enabled products, grouped by type and brand, searched
// locally. 新建 picks products with the bill dialogs' product picker and opens each one's gift
// (an already listed product's gift for editing, so a product is never a gift twice); the import
// takes product codes and bonuses. It lives beside the product picker it uses.

#include "toolkit/FrameBrowseBase.h"

class TDmGift;

class TFrameGiftBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameGiftBrowse(QWidget* Owner);

    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerNewRecord() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmGift* m_dmGift;
};
