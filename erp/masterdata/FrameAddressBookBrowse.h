#pragma once

// The partner list page of one kind ("上游供货商", "下游批发商" or "下属门店"), titled with the
// kind, on the kind's shared cache: every change here is what bills and pickers see at once. The
// kind is also the page's permission module and personal-settings key; grouped by area unless
// the user chose otherwise. An import only adds partners: a name any of the three kinds holds is
// refused.

#include "toolkit/FrameBrowseBase.h"

class TDmAddressBook;

class TFrameAddressBookBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    TFrameAddressBookBrowse(QWidget* Owner, const QString& AddressBookType);

    // Binds the page to the kind's cache; another kind raises "错误的往来单位类别：" + the kind.
    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmAddressBook* m_dmAddressBook = nullptr;
};
