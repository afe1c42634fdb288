#pragma once

// 批发短信群发: one text to wholesale customers picked in the partner picker.

#include "erp/workspace/FormBatchSmsBase.h"

class TFormBatchSmsPartner : public TFormBatchSmsBase {
    Q_OBJECT
public:
    TFormBatchSmsPartner(QWidget* Parent, TDmGlobal& Global);

    // The picker's pick: a customer without a valid mobile is refused by name (the picker stays
    // open), one already listed by name is passed over.
    void PartnerSelected(TClientDataSet* Row);

protected:
    void AddRecipients() override;
};
