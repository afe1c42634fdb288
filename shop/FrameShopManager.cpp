/*
 * Turns a click on an entry of the home tree into a modal settings dialog or a page stacked in
 * Pages(). ShowEntry picks the handler by the entry's text. Dialogs live only for the call, while
 * pages are children of Pages() watched by QPointers. Some pages are rebuilt on each click through
 * Recreate, others are made once and used again. Where a handler asks for a viewing right, it does
 * so before it makes or replaces anything.
 */
#include "shop/FrameShopManager.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/FramePlaceholder.h"
#include "erp/reports/FrameBillCenter.h"
#include "platform/ui/ModalSeam.h"
#include "shop/FormSetB2BShop.h"
#include "shop/FormSetO2OAssistant.h"
#include "shop/FormSetO2OShop.h"
#include "shop/FrameB2BAccountBrowse.h"
#include "shop/FrameB2BBulletinBrowse.h"
#include "shop/FrameB2BOnlineUser.h"
#include "shop/FrameO2OBulletinBrowse.h"
#include "shop/FrameO2ONodeBrowse.h"
#include "toolkit/PageEntries.h"

#include <QStackedWidget>

using namespace Qt::StringLiterals;

// These texts are also the keys ShowEntry compares with, so an entry renamed here must be renamed
// there too.
TFrameShopManager::TFrameShopManager(QWidget* Owner)
    : TFrameHomeTree(Owner, u"FrameShopManager"_s,
                     {{u"零售业务"_s, {u"零售商城"_s, u"零售门店"_s, u"零售商城客服"_s, u"零售公告"_s}},
                      {u"批发业务"_s, {u"批发商城"_s, u"批发商城账号"_s, u"批发公告"_s}},
                      {u"常用查询"_s, {u"订单查询"_s, u"订单报表"_s, u"在线下游批发商"_s}}},
                     u"font-family: Tahoma; font-size: 8pt;"_s) {}

// The comparison is exact, and a text that matches no branch, such as a group's caption, does
// nothing.
void TFrameShopManager::ShowEntry(const QString& Text) {
    if (Text == u"零售商城")
        ShowSetO2OShop();
    else if (Text == u"零售门店")
        ShowO2ONodeBrowse();
    else if (Text == u"零售商城客服")
        ShowSetO2OAssistant();
    else if (Text == u"零售公告")
        ShowO2OBulletinBrowse();
    else if (Text == u"批发商城")
        ShowSetB2BShop();
    else if (Text == u"批发商城账号")
        ShowB2BAccountBrowse();
    else if (Text == u"批发公告")
        ShowB2BBulletinBrowse();
    else if (Text == u"订单查询")
        ShowBillCenter();
    else if (Text == u"订单报表")
        ShowIndentReportCenter();
    else if (Text == u"在线下游批发商")
        ShowB2BOnlineUser();
}

// The third argument, where TDmWorkException passes the shop of a request, stays empty: no single
// shop is named here.
void TFrameShopManager::CheckBrowse(const QString& Module) {
    ::DmGlobal->DmErpPermission()->CheckPermission(Module, u"查看"_s, QString(), true);
}

// Deleting first is fine on the first click, as delete accepts null. The QPointer clears itself
// when its page dies, so if the new constructor throws, Member is null rather than dangling.
template <typename T> T* TFrameShopManager::Recreate(QPointer<T>& Member) {
    delete Member.data();
    Member = new T(Pages());
    return Member;
}

void TFrameShopManager::ShowSetO2OShop() {
    CheckBrowse(u"零售商城"_s);
    TFormSetO2OShop dialog(this, *::DmGlobal);
    dialog.FormShow();
    ExecModal(dialog);
}

void TFrameShopManager::ShowO2ONodeBrowse() {
    CheckBrowse(u"零售门店"_s);
    // Open runs before BringToFront, so a load that raises never brings the half-filled page to
    // the front.
    Recreate(m_frameO2ONodeBrowse)->Open();
    BringToFront(m_frameO2ONodeBrowse);
}

void TFrameShopManager::ShowSetO2OAssistant() {
    // Its own right (the shop's settings and its customer service are two things to grant).
    CheckBrowse(u"零售商城客服"_s);
    TFormSetO2OAssistant dialog(this, *::DmGlobal);
    dialog.FormShow();
    ExecModal(dialog);
}

void TFrameShopManager::ShowO2OBulletinBrowse() {
    CheckBrowse(u"零售公告"_s);
    Recreate(m_frameO2OBulletinBrowse)->Open();
    BringToFront(m_frameO2OBulletinBrowse);
}

void TFrameShopManager::ShowSetB2BShop() {
    TFormSetB2BShop dialog(this, *::DmGlobal);
    dialog.FormShow();
    ExecModal(dialog);
}

void TFrameShopManager::ShowB2BAccountBrowse() {
    CheckBrowse(u"批发商城账号"_s);
    // Made on the first click and then kept; Open still runs on every click. Should the page be
    // deleted elsewhere, the QPointer reads null and the next click makes a new one.
    if (!m_frameB2BAccountBrowse) m_frameB2BAccountBrowse = new TFrameB2BAccountBrowse(Pages());
    m_frameB2BAccountBrowse->Open();
    BringToFront(m_frameB2BAccountBrowse);
}

void TFrameShopManager::ShowB2BBulletinBrowse() {
    CheckBrowse(u"批发公告"_s);
    Recreate(m_frameB2BBulletinBrowse)->Open();
    BringToFront(m_frameB2BBulletinBrowse);
}

void TFrameShopManager::ShowBillCenter() {
    if (!m_frameBillCenter) m_frameBillCenter = new TFrameBillCenter(Pages());
    // ShowTab follows Open on every click, so the orders' tab comes up even if the user left this
    // kept page on another one.
    m_frameBillCenter->Open();
    // The orders' tab: what the entry's name promises.
    m_frameBillCenter->ShowTab(TFrameBillCenter::TabIndent);
    BringToFront(m_frameBillCenter);
}

void TFrameShopManager::ShowIndentReportCenter() {
    CheckBrowse(u"订单报表"_s);
    if (!m_frameIndentReportCenter) {
        // The order report belongs to the ERP's reports; it is taken from their registration.
        const TPageEntry* entry = TPageEntries::Find(u"进销存"_s, u"订单报表"_s);
        // Find may return null and an entry may lack its Create function; both cases end in the
        // placeholder. Whichever widget is made is kept, so the lookup and the entry's Open happen
        // only on the first click, and later clicks just bring it to the front.
        if (entry && entry->Create) {
            m_frameIndentReportCenter = entry->Create(Pages());
            if (entry->Open) entry->Open(m_frameIndentReportCenter);
        } else {
            m_frameIndentReportCenter = new TFramePlaceholder(Pages(), u"订单报表"_s);
        }
    }
    BringToFront(m_frameIndentReportCenter);
}

void TFrameShopManager::ShowB2BOnlineUser() {
    // The right belongs to the module 下游批发商, whose name differs from the entry's caption.
    CheckBrowse(u"下游批发商"_s);
    Recreate(m_frameB2BOnlineUser)->Open();
    BringToFront(m_frameB2BOnlineUser);
}

// The getters are defined here because reading a QPointer needs the complete page class, which the
// header only declares forward. They return null until the entry's first click.
TFrameB2BAccountBrowse* TFrameShopManager::FrameB2BAccountBrowse() const {
    return m_frameB2BAccountBrowse;
}

TFrameB2BBulletinBrowse* TFrameShopManager::FrameB2BBulletinBrowse() const {
    return m_frameB2BBulletinBrowse;
}

TFrameO2OBulletinBrowse* TFrameShopManager::FrameO2OBulletinBrowse() const {
    return m_frameO2OBulletinBrowse;
}

TFrameO2ONodeBrowse* TFrameShopManager::FrameO2ONodeBrowse() const {
    return m_frameO2ONodeBrowse;
}

TFrameBillCenter* TFrameShopManager::FrameBillCenter() const {
    return m_frameBillCenter;
}

TFrameB2BOnlineUser* TFrameShopManager::FrameB2BOnlineUser() const {
    return m_frameB2BOnlineUser;
}

QWidget* TFrameShopManager::FrameIndentReportCenter() const {
    return m_frameIndentReportCenter;
}
