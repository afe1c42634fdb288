#pragma once

// "附件框": a file attached to a record, imported, opened, exported and removed in
// TFormSetAttachment.

#include "crm/form/ControlTypeBlob.h"

class TControlTypeAttachment : public TControlTypeBlob {
    Q_OBJECT
public:
    explicit TControlTypeAttachment(QWidget* Owner);

protected:
    TFormSetBlob* CreateDialog() override;
};
