#pragma once

// The pay-type list "支付方式" on a module of its own (reloaded on every opening): a settings
// list (fixed grouping and order, no personal settings, administrators change it). An import
// only adds pay types.

#include "toolkit/FrameBrowseBase.h"

class TDmPayType;

class TFramePayTypeBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFramePayTypeBrowse(QWidget* Owner);

    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmPayType* m_dmPayType;
};
