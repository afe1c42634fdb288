#pragma once

// The list pages of the settings kept per customer or product: 信用额度 (with the customer's
// sales and receivables and four reference limits beside each limit, red where the receivable
// exceeds the limit), 账期, 考核价 and 滞销库龄.

#include "erp/workspace/FrameKeyedBrowse.h"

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
    // The declaration of a page over products: by type and brand, imported by code.
    static TBrowseSpec ProductSpec(const QString& Caption, const QString& Source, const QString& Value);

private:
    TDmKeptValue* m_dm;
    QString m_openFilter;
    QStringList m_importColumns;
};
