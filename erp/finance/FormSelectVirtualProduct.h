#pragma once

// "选择增值服务": the company's enabled value-added services, grouped as the user keeps it, for
// the service sales' lines.

#include "toolkit/FormSelectBase.h"

class TFormSelectVirtualProduct : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectVirtualProduct(QWidget* Parent);

    void HideItem(const QString& ProductId);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    void Refresh() override;
    void Help() override;

private:
    void Fill();
    TClientDataSet* m_cdsResult;
};
