#pragma once

// 零售短信群发: one text to members picked in the member picker for many members.

#include "erp/workspace/FormBatchSmsBase.h"

class TFormBatchSmsMember : public TFormBatchSmsBase {
    Q_OBJECT
public:
    TFormBatchSmsMember(QWidget* Parent, TDmGlobal& Global);

    // The picker's pick: the member joins the list.
    void MemberSelected(TClientDataSet* Row);

protected:
    void AddRecipients() override;
};
