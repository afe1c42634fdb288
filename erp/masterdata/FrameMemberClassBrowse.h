#pragma once

// The member-class list "会员级别" on a module of its own (reloaded on every opening): the
// settings list without keyword search and without 排序, always in band order (title clicks do
// not re-order it). An import only adds classes; the band rule then runs over old and new ones.

#include "toolkit/FrameBrowseBase.h"

class TDmMemberClass;

class TFrameMemberClassBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameMemberClassBrowse(QWidget* Owner);

    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmMemberClass* m_dmMemberClass;
};
