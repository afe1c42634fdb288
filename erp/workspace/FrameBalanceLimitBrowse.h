#pragma once

// The page 信用额度: each limit with the customer's sales and receivables and four reference
// limits beside it, red where the receivable exceeds the limit.

#include "erp/workspace/FrameKeyedBrowse.h"

class TClientDataSet;
class TDmBalanceLimit;

class TFrameBalanceLimitBrowse : public TFrameKeyedBrowse {
    Q_OBJECT
public:
    explicit TFrameBalanceLimitBrowse(QWidget* Owner);
    void Open();
    TClientDataSet* CdsResult() const { return m_cdsResult; }
    void ToolButtonDeleteClick() override;
    bool RowIsRed() const override;

protected:
    TFormKeyedEdit* CreateKeyedDialog() override;
    void InnerReload() override;
    TClientDataSet* InnerImportDataSet() override;
    void InnerCheckImportData(TFormImportData* Import) override;
    void FillSampleFile(const QString& FileName) override;

private:
    TDmBalanceLimit* m_dm;
    TClientDataSet* m_cdsResult;
};
