#pragma once

// 安全库存: one row per shop, depot and product of the enabled products; 新建 and 打开 edit a
// product in every depot at once; no 删除 here (the dialog removes a product's lines). An
// import matches a line by code, shop name and depot name (ignoring case).

#include "erp/workspace/FrameKeyedBrowse.h"

class TDmStockAlert;

class TFrameStockAlertBrowse : public TFrameKeyedBrowse {
    Q_OBJECT
public:
    explicit TFrameStockAlertBrowse(QWidget* Owner);
    void Open();

protected:
    TFormKeyedEdit* CreateKeyedDialog() override;
    TClientDataSet* InnerImportDataSet() override;
    void InnerCheckImportData(TFormImportData* Import) override;
    void InnerSaveImportData() override;
    // Every shop, depot and product in stock, with the listed lines.
    void FillSampleFile(const QString& FileName) override;

private:
    TDmStockAlert* m_list;   // the rows shown
    TDmStockAlert* m_import; // every line of the company, during an import
};
