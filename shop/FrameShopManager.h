#pragma once

// The online-shop home page "微商城": a fixed tree of the retail shop's entries (零售商城, 零售门店,
// 零售商城客服, 零售公告), the wholesale shop's (批发商城, 批发商城账号, 批发公告) and the common
// queries (订单查询, 订单报表, 在线下游批发商) on the left; an entry shows its settings dialog or
// opens its page beside the tree, after the viewing right of its module where it asks one.

#include "toolkit/FrameHomeTree.h"

#include <QPointer>

class TFrameB2BAccountBrowse;
class TFrameB2BBulletinBrowse;
class TFrameB2BOnlineUser;
class TFrameBillCenter;
class TFrameO2OBulletinBrowse;
class TFrameO2ONodeBrowse;

class TFrameShopManager : public TFrameHomeTree {
    Q_OBJECT
public:
    explicit TFrameShopManager(QWidget* Owner);

    TFrameB2BAccountBrowse* FrameB2BAccountBrowse() const;
    TFrameB2BBulletinBrowse* FrameB2BBulletinBrowse() const;
    TFrameO2OBulletinBrowse* FrameO2OBulletinBrowse() const;
    TFrameO2ONodeBrowse* FrameO2ONodeBrowse() const;
    TFrameBillCenter* FrameBillCenter() const;
    TFrameB2BOnlineUser* FrameB2BOnlineUser() const;
    QWidget* FrameIndentReportCenter() const;

protected:
    void ShowEntry(const QString& Text) override;

private:
    void ShowSetO2OShop();
    void ShowO2ONodeBrowse();
    void ShowSetO2OAssistant();
    void ShowO2OBulletinBrowse();
    void ShowSetB2BShop();
    void ShowB2BAccountBrowse();
    void ShowB2BBulletinBrowse();
    void ShowBillCenter();
    void ShowIndentReportCenter();
    void ShowB2BOnlineUser();
    void CheckBrowse(const QString& Module);
    // A page made anew on every click: the old one goes first.
    template <typename T> T* Recreate(QPointer<T>& Member);

    QPointer<TFrameB2BAccountBrowse> m_frameB2BAccountBrowse;
    QPointer<TFrameB2BBulletinBrowse> m_frameB2BBulletinBrowse;
    QPointer<TFrameO2OBulletinBrowse> m_frameO2OBulletinBrowse;
    QPointer<TFrameO2ONodeBrowse> m_frameO2ONodeBrowse;
    QPointer<TFrameBillCenter> m_frameBillCenter;
    QPointer<TFrameB2BOnlineUser> m_frameB2BOnlineUser;
    QPointer<QWidget> m_frameIndentReportCenter;
};
