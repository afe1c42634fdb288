#pragma once

// The depot list "仓库" on the shared depot cache, grouped by shop: a settings list (fixed
// grouping and order, no personal settings, administrators change it). An import only adds
// depots: a shop and depot name pair already held is refused.

#include "toolkit/FrameBrowseBase.h"

class TDmDepot;

class TFrameDepotBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameDepotBrowse(QWidget* Owner);

    // Binds the page to the depot cache as it stands.
    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmDepot* m_dmDepot = nullptr;
};
