#include "erp/workspace/ErpPages.h"

#include "core/PageRegistry.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/MasterDataPages.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/FrameErpManager.h"
#include "erp/workspace/FrameUserManager.h"
#include "erp/workspace/SettingsListPages.h"
#include "toolkit/AccountDialogs.h"

using namespace Qt::StringLiterals;

void RegisterErpPages() {
    RegisterMasterDataPages();
    RegisterAccountDialogs();
    // The member card opens its history rows' bills through the bill dispatch.
    TFormMemberOverView::SetBillOpener([](QWidget* Owner, const QString& BillType, const QString& SerialNo) {
        TDmBill bill(Owner);
        return bill.OpenBill(BillType, SerialNo);
    });
    RegisterSettingsListPages();
    TPageRegistry::Register(
        u"TFrameErpManager"_s,
        {[](QWidget* owner) -> QWidget* { return new TFrameErpManager(owner); },
         [](QWidget* page, const QString&) { static_cast<TFrameErpManager*>(page)->Open(); }});
    TPageRegistry::Register(
        u"TFrameUserManager"_s,
        {[](QWidget* owner) -> QWidget* { return new TFrameUserManager(owner); },
         [](QWidget* page, const QString&) { static_cast<TFrameUserManager*>(page)->Open(); }});
}
