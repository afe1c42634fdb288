#pragma once

// "图片框": the picture of a record (a JPEG), shown, imported, exported and removed in TFormSetImage.

#include "crm/form/ControlTypeBlob.h"

class TControlTypeImage : public TControlTypeBlob {
    Q_OBJECT
public:
    explicit TControlTypeImage(QWidget* Owner);

protected:
    TFormSetBlob* CreateDialog() override;
};
