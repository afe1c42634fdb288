#include "erp/workspace/ErpPages.h"

#include "core/PageRegistry.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/MasterDataPages.h"
#include "erp/workspace/BillDialogs.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/FrameErpBriefReport.h"
#include "erp/workspace/FrameErpManager.h"
#include "erp/workspace/FrameGiftBrowse.h"
#include "erp/workspace/FrameUserManager.h"
#include "erp/workspace/SettingsListPages.h"
#include "erp/workspace/SmsPages.h"
#include "toolkit/AccountDialogs.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

void RegisterErpPages() {
    RegisterMasterDataPages();
    RegisterAccountDialogs();
    // The member card opens its history rows' bills through the bill dispatch.
    TFormMemberOverView::SetBillOpener([](QWidget* Owner, const QString& BillType, const QString& SerialNo) {
        TDmBill bill(Owner);
        return bill.OpenBill(BillType, SerialNo);
    });
    RegisterBillDialogs();
    RegisterSettingsListPages();
    // The gift list uses the bill dialogs' product picker; created once, opened on every choice.
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"会员服务"_s,
                            .Caption = u"礼品"_s,
                            .Order = 70,
                            .Create = CreatePage<TFrameGiftBrowse>(),
                            .Open = OpenPage<TFrameGiftBrowse>()});
    RegisterSmsPages();
    // The start page: made anew on every choice, so it shows the figures of that moment.
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"常用查询"_s,
                            .Caption = u"运营简报"_s,
                            .Order = 10,
                            .Create = CreatePage<TFrameErpBriefReport>(),
                            .Open = OpenPage<TFrameErpBriefReport>(),
                            .Recreate = true});
    TPageRegistry::Register(
        u"TFrameErpManager"_s,
        {[](QWidget* owner) -> QWidget* { return new TFrameErpManager(owner); },
         [](QWidget* page, const QString&) { static_cast<TFrameErpManager*>(page)->Open(); }});
    TPageRegistry::Register(
        u"TFrameUserManager"_s,
        {[](QWidget* owner) -> QWidget* { return new TFrameUserManager(owner); },
         [](QWidget* page, const QString&) { static_cast<TFrameUserManager*>(page)->Open(); }});
}
