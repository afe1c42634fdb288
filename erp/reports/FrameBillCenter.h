#pragma once

// The bill query centre "单据查询": one page on which a user finds bills of every kind, tab by tab,
// and opens any of them. It holds no list itself: its one TDmBill runs every tab's queries and
// opens the bills, and each tab's page is made the first time the tab is shown (which runs its
// 未完成单据 query). Tab 5, the after-sales work orders, is the after-sales folder's page
// (SetCSPage); the centre shows whatever page that folder registered.

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QTabWidget;
class TDmBill;

class TFrameBillCenter : public QWidget {
    Q_OBJECT
public:
    enum { TabStock, TabVirtual, TabIndent, TabFinance, TabMember, TabCS, TabCount };
    // Makes the after-sales tab's page on its sheet and binds it to the centre's bill services.
    using TPageMaker = std::function<QWidget*(QWidget* Sheet, TDmBill* DmBill)>;
    static void SetCSPage(TPageMaker Maker);

    explicit TFrameBillCenter(QWidget* Owner);
    // Frees the tab pages (they store their layout) before the bill services.
    ~TFrameBillCenter() override;

    TDmBill* DmBill() const { return m_dmBill; }
    QTabWidget* PageControl() const { return m_pageControl1; }
    // The page of a tab (null until the tab was shown).
    QWidget* Page(int Index) const { return m_pages[size_t(Index)]; }

    // Tab 0, made when needed.
    void Open();
    // Makes the current tab's page when it has none (a tab chosen from code calls it after).
    void PageControl1Change();
    // Shows the tab of that index as the hosts choose one.
    void ShowTab(int Index);
    void SpeedButtonShowHelpClick();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    TDmBill* m_dmBill;
    QLabel* m_labelDiscribe;
    QTabWidget* m_pageControl1;
    std::array<QPointer<QWidget>, TabCount> m_pages;
};
