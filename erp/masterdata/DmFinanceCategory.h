#pragma once

// The finance categories ("科目") with which bank-book entries say what a receipt or payment was
// for. Opened per use; only administrators change them; a category is its name and is never
// disabled, only deleted.

#include "toolkit/DataModule.h"

class TDmFinanceCategory : public TDataModule {
    Q_OBJECT
public:
    explicit TDmFinanceCategory(QObject* Owner);

    TClientDataSet* CdsFinanceCategory() const { return m_cdsFinanceCategory; }

    void Open();
    void Reload() override { Open(); }

    bool IsCategoryExists(const QString& Category);

    void SetFinanceCategory(bool RestOnFail) { Save(RestOnFail); }

protected:
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsFinanceCategory;
};
