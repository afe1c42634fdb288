#pragma once

// The value-added services list "增值服务": the shared service cache in the list page of the
// house, grouped by type and brand unless the user chose otherwise, with the services' import
// checks and the sample sheet "增值服务.xls".

#include "toolkit/FrameBrowseBase.h"

class TDmVirtualProduct;

class TFrameVirtualProductBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameVirtualProductBrowse(QWidget* Owner);

    // Binds the page to the service cache (loaded on first use) and applies the settings.
    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmVirtualProduct* m_dmVirtualProduct = nullptr;
};
