#pragma once

// The list pages of the settings kept per customer or product: 信用额度 (with the customer's
// sales and receivables and four reference limits beside each limit, red where the receivable
// exceeds the limit), 账期, 考核价 and 滞销库龄.

#include "erp/workspace/FrameKeyedBrowse.h"

class TClientDataSet;
class TDmBalanceLimit;
class TDmKeptValue;

// 账期, 考核价 and 滞销库龄: the page shows its module's rows.
class TFrameKeptValueBrowse : public TFrameKeyedBrowse {
    Q_OBJECT
public:
    void Open();
    TDmKeptValue* Dm() const { return m_dm; }

protected:
    TFrameKeptValueBrowse(QWidget* Owner, TBrowseSpec Spec, TKeyPicker Picker, TDmKeptValue* Dm,
                          QString OpenFilter, QStringList ImportColumns);
    void InnerCheckImportData(TFormImportData* Import) override;
    void FillSampleFile(const QString& FileName) override;

private:
    TDmKeptValue* m_dm;
    QString m_openFilter;
    QStringList m_importColumns;
};

class TFramePartnerPayDaysBrowse : public TFrameKeptValueBrowse {
    Q_OBJECT
public:
    explicit TFramePartnerPayDaysBrowse(QWidget* Owner);

protected:
    TFormKeyedEdit* CreateKeyedDialog() override;
};

class TFrameProductInPriceBrowse : public TFrameKeptValueBrowse {
    Q_OBJECT
public:
    explicit TFrameProductInPriceBrowse(QWidget* Owner);

protected:
    TFormKeyedEdit* CreateKeyedDialog() override;
};

class TFramePeriodAlertBrowse : public TFrameKeptValueBrowse {
    Q_OBJECT
public:
    explicit TFramePeriodAlertBrowse(QWidget* Owner);

protected:
    TFormKeyedEdit* CreateKeyedDialog() override;
};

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
