#pragma once

// The payment terms (账期) of one wholesale customer; a new row is posted at once with 7 days.

#include "erp/workspace/FormKeptValueEdit.h"

class TFormPartnerPayDaysEdit : public TFormKeptValueEdit {
    Q_OBJECT
public:
    explicit TFormPartnerPayDaysEdit(QWidget* Parent);

protected:
    TDataModule* LoadKey(const QString& Id) override;
};
