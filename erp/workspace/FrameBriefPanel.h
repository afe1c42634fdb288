#pragma once

// What the panels of the operations brief share: a bold title, a read-only summing grid over the
// panel's own result set (filled here, never sent), and where a panel has them a tab set above
// the grid and a chart beside it. A panel declares its result fields and fills the rows from one
// or a few service queries; nothing on it is edited.

#include "toolkit/FieldSpec.h"

#include <QFrame>
#include <QStringList>

#include <initializer_list>

class QChart;
class QChartView;
class QHBoxLayout;
class QLabel;
class QTabBar;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TSumDBGrid;
class QVBoxLayout;

class TFrameBriefPanel : public QFrame {
    Q_OBJECT
public:
    TClientDataSet* CdsResult() const { return m_cdsResult; }
    TSumDBGrid* SumDBGrid1() const { return m_sumDBGrid1; }
    // Null on panels without them.
    QTabBar* TabSet1() const { return m_tabSet1; }
    QChart* Chart1() const { return m_chart1; }
    QString Title() const;
    // "(BillDate >= 'first day') and  (BillDate <= 'last day" + Close: the month's sales, the
    // days written yyyy-mm-dd.
    static QString MonthFilter(int YY, int MM, const QString& Close);

protected:
    // Name: the component name; AutoSort: a title click sorts (the stock-alert panels only).
    TFrameBriefPanel(QWidget* Owner, const QString& Name, const QString& Title, bool AutoSort = false);

    // The result's fields; an empty Columns list shows every visible field.
    void DeclareResult(std::initializer_list<TFieldSpec> Fields, const QStringList& Columns = {});
    // The result as the server answered it (fields and all), for a panel showing a list as it comes.
    void LoadResult(const QVariant& Packed);
    // The tab set above the grid; selecting a tab runs TabChanged with the set disabled and the
    // hourglass showing.
    void AddTabs(const QStringList& Tabs);
    // Replaces the tabs (no tab change is run) and selects the first, running TabChanged.
    void SelectFirstTab(const QStringList& Tabs);
    virtual void TabChanged(int /*Index*/) {}
    // A chart at the right of the grid, taking Stretch parts of the width against the grid's.
    QChart* AddChart(int Stretch = 1);
    // Sums of Fields (";"-separated) on a line right under the grid.
    void AddSums(const QString& Fields);
    // The widget beneath the grid and chart (the daily panel's margin label).
    void AddFooter(QWidget* Footer);

    // Without 查看 on Module (成本价, 考核价; asked without raising) the result's Fields show "*"
    // in their cells and sums, and true comes back: what the panel draws or writes from them
    // (rates, shares, curves, bars) is then "*" or nothing, never a figure made of the empty
    // values the server sends.
    bool HideFigures(const QString& Module, const QStringList& Fields);

    // The result emptied (no change log) before it is filled.
    void RestartResult();
    // Ordered, columns fitted, summed, the first row current.
    void ShowResult(const QString& SortFields);
    // The product types sold in the month, the best selling first (the tabs of the model and
    // brand panels).
    QStringList MonthProductTypes(int YY, int MM) const;
    // A packet of a service answer as a data set of its own.
    static void LoadAnswer(TClientDataSet& Answer, const QVariant& Packed);
    TDmGlobal& Global() const;

private:
    void RunTab(int Index);

    QLabel* m_labelTitle;
    TClientDataSet* m_cdsResult;
    TDataSource* m_dsResult;
    TSumDBGrid* m_sumDBGrid1;
    QTabBar* m_tabSet1 = nullptr;
    QChartView* m_chartView = nullptr;
    QChart* m_chart1 = nullptr;
    QHBoxLayout* m_body;
    QVBoxLayout* m_layout;
};
