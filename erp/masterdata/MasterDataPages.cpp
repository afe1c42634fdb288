#include "erp/masterdata/MasterDataPages.h"

#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FrameAddressBookBrowse.h"
#include "erp/masterdata/FrameBankBrowse.h"
#include "erp/masterdata/FrameDepotBrowse.h"
#include "erp/masterdata/FrameFinanceCategoryBrowse.h"
#include "erp/masterdata/FrameMemberBrowse.h"
#include "erp/masterdata/FramePayTypeBrowse.h"
#include "erp/masterdata/FrameProductBrowse.h"
#include "erp/masterdata/MemberSettingsPages.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormPrintStyle.h"
#include "toolkit/PageEntries.h"

using namespace Qt::StringLiterals;

void RegisterMasterDataPages() {
    // The ERP home page creates the product page once and asks no right before opening it.
    RegisterErpPage<TFrameProductBrowse>(u"基础数据"_s, u"商品"_s, 10);
    // One partner page at a time, made anew for its kind; the shop list is open to every user.
    int order = 20;
    for (const QString& kind : AddressBookTypes) {
        TPageEntries::Register({.Home = u"进销存"_s,
                                .Group = u"基础数据"_s,
                                .Caption = kind,
                                .Order = order,
                                .Create = [kind](QWidget* owner) -> QWidget* {
                                    return new TFrameAddressBookBrowse(owner, kind);
                                },
                                .Open = OpenPage<TFrameAddressBookBrowse>(),
                                .AskBrowseRight = kind != AddressBookNode,
                                .Recreate = true});
        order += 10;
    }
    // The settings lists: created once, opened (and the bank and pay-type lists reloaded) on
    // every choice, without a question; only administrators change them.
    RegisterErpPage<TFrameDepotBrowse>(u"基础数据"_s, u"仓库"_s, 50);
    RegisterErpPage<TFrameBankBrowse>(u"基础数据"_s, u"银行账户"_s, 60);
    RegisterErpPage<TFramePayTypeBrowse>(u"基础数据"_s, u"支付方式"_s, 70);
    RegisterErpPage<TFrameFinanceCategoryBrowse>(u"基础数据"_s, u"科目"_s, 80);
    // Members: a new page on every visit, open to every user (the server lists what he may see).
    RegisterErpPage<TFrameMemberBrowse>(u"会员服务"_s, u"会员"_s, 10, {.Recreate = true});
    // The company's print templates: a dialog, after the rights to see and to edit them.
    TPageEntries::Register({.Home = u"进销存"_s,
                            .Group = u"基础数据"_s,
                            .Caption = u"单据打印样式"_s,
                            .Order = 90,
                            .AskBrowseRight = true,
                            .AskEditRight = true,
                            .RunModal = [](QWidget* Owner) {
                                TFormPrintStyle form(Owner);
                                ExecModal(form);
                            }});
    RegisterMemberSettingsPages();
}
