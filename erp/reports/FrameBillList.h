#pragma once

// A bill-list tab of the bill query centre: one row per bill of one family, asked of the shared
// TDmBill under a condition text that the quick date links, the keyword search and the condition
// dialog build (the server applies it to the bills' lines, so a condition on a line's product or
// code finds whole bills), with 刷新 repeating the last condition and 打开 opening the bill in its
// dialog (re-querying when the dialog changed data). A family declares its list, its query and
// its settings:
//
//   TFrameBillStock::TFrameBillStock(QWidget* Owner)
//       : TFrameBillList(Owner, TDmBill::TBillList::Stock, {.Key = u"业务单据查询"_s, ...}) {
//       DeclareResult({...}, {...});
//   }

#include "erp/reports/FrameReportPage.h"
#include "erp/workspace/DmBill.h"

#include <QDate>

#include <utility>

// The quick date links of the query bar.
enum class TBillLink { UnFinished, ToDay, Yesterday, ThisWeek, LastWeek, ThisMonth, LastMonth };

class TFrameBillList : public TFrameReportPage {
    Q_OBJECT
public:
    // The first and last day a date link lists, for a given today (the server's date).
    static std::pair<QDate, QDate> LinkRange(TBillLink Link, const QDate& Today);
    // The condition text of a link: "State <> '已完成'" or the date range.
    static QString LinkFilter(TBillLink Link, const QDate& Today);

    // Binds the tab to the centre's bill services and runs its 未完成单据 query.
    void SetDMBill(TDmBill* DmBill);
    TDmBill* DMBill() const { return m_dmBill; }
    // The condition of the last query (刷新 and the re-query after 打开 repeat it).
    const QString& UserFilter() const { return m_userFilter; }

    // Runs a query with the condition and rebuilds the list; every link, button and the keyword
    // search end here. A failed query keeps the condition and the rows shown.
    void InnerQueryBill(const QString& Filter);
    void LinkClick(TBillLink Link);
    void LabelUnFinishedClick() { LinkClick(TBillLink::UnFinished); }
    void LabelToDayClick() { LinkClick(TBillLink::ToDay); }
    void LabelYesterdayClick() { LinkClick(TBillLink::Yesterday); }
    void LabelThisWeekClick() { LinkClick(TBillLink::ThisWeek); }
    void LabelLastWeekClick() { LinkClick(TBillLink::LastWeek); }
    void LabelThisMonthClick() { LinkClick(TBillLink::ThisMonth); }
    void LabelLastMonthClick() { LinkClick(TBillLink::LastMonth); }
    void FastFilterExecute() override;
    void SpeedButtonUserQueryClick() override;
    void ToolButtonRefreshClick() override;

protected:
    struct TBillListSpec {
        QString Key;         // personal settings
        QString GroupFields; // default grouping
        QString SearchField; // the keyword search's preset field
        QString FillIndex;   // the index the list is filled on
        QString SortFields;  // the grid's order
        QString SumField;
        bool OrderColours = false; // 未审核 red, 未执行 blue (else red unless 已完成)
        bool LocateCode = false;   // 打开 places the bill on the code the keyword search looked for
    };
    TFrameBillList(QWidget* Owner, TDmBill::TBillList List, TBillListSpec Spec);

    void InnerBuildResult() override;
    TClientDataSet* SearchDataSet() const override;
    QColor RowColor() const override;
    bool InnerOpen() override;
    // A list read otherwise than through TDmBill::Query (the after-sales work orders): its query,
    // the list it fills, and the condition of 未完成单据.
    virtual void QueryList(const QString& Filter);
    virtual TClientDataSet* Bills() const;
    virtual QString UnFinishedFilter() const { return LinkFilter(TBillLink::UnFinished, QDate()); }
    // The code the keyword search looked for in 唯一码 ("" when it did not).
    QString SearchedCode() const;

    TDmBill::TBillList m_list;
    TBillListSpec m_billSpec;
    TDmBill* m_dmBill = nullptr;
    QString m_userFilter;
    bool m_querying = false;
};
