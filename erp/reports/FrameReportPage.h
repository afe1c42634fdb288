#pragma once

// A page of result rows on a tab of a report centre or of the bill query centre: the page's own
// list (CdsResult, built by the page), the group tree with "分组" and the count "共 N 条数据", the
// keyword search with "所有数据" and "高级查询", the read-only summing grid and the commands
// 刷新, 打开, 排序, 导出 with their enable rule. Grouping and column order are the user's personal
// settings under the page's key, read when the page is built and written when it is freed.
//
// A report page declares its list and its spec and fills the list from its centre's module:
//
//   TFrameSalesDetail::TFrameSalesDetail(QWidget* Owner)
//       : TFrameReportPage(Owner, {.Key = u"销售报表明细"_s, .ModuleName = u"销售报表"_s,
//                                  .GroupFields = u"BillType"_s, .SortFields = u"BillDate"_s,
//                                  .Commands = rcOpen | rcSort | rcExport, .UserQuery = true,
//                                  .LocateField = u"UniqueCode"_s, ...}) {
//       DeclareResult({...fields...}, {...grid columns...});
//   }
//   void TFrameSalesDetail::SetDmSales(TDmSales* Module) { Build(Module); }
//   void TFrameSalesDetail::InnerBuildResult() { ... fills CdsResult() from Module()->Rows() ... }

#include "toolkit/DataModule.h"
#include "toolkit/FieldSpec.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QLabel;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDBTreeView;
class TDmGlobal;
class QHBoxLayout;
class QVBoxLayout;
class TColumn;
struct TGridCanvas;
class TFrameCustomChart;
class TFrameFastFilter;
class TSumDBGrid;

enum TReportCommand : unsigned { rcRefresh = 1, rcOpen = 2, rcSort = 4, rcExport = 8 };

struct TReportPageSpec {
    // The key of the page's personal settings ("销售报表明细"); empty: the page keeps none, its
    // grouping and column order start from their defaults on every build.
    QString Key;
    // The report's name: the module of the 导出 right and, without ExportName, the export file name.
    QString ModuleName;
    // Default grouping of the tree; the grid's sort order.
    QString GroupFields;
    QString SortFields;
    // The summed columns; empty: every integer, float, currency and BCD field.
    QString SumFields;
    // The keyword search's preset field; empty: every field it offers.
    QString SearchField;
    unsigned Commands = rcExport;
    bool AllData = true;    // "所有数据"
    bool UserQuery = false; // "高级查询"
    // The column order is kept with the grouping.
    bool KeepFieldsOrder = true;
    // The field whose value 打开 places the opened bill on ("UniqueCode"); empty: none.
    QString LocateField;
    // Rows whose BillType is one of these are drawn in fuchsia (returns).
    QStringList FuchsiaBillTypes;
    // Amounts shown "*" (cells and sums) for a user without 查看 on 成本价, on 考核价.
    QStringList CostFields;
    QStringList AssessFields;
    // Amounts shown "*" only for a user with neither right (costs read at whichever he has).
    QStringList CostOrAssessFields;
    // Amounts shown "*" for a user without either right: a column whose rows carry one figure or
    // the other (price adjustments of both kinds), and what is computed from it.
    QStringList CostAndAssessFields;
    // Width of the tree column.
    int TreeWidth = 180;
    // 导出 refused with this text of the report's own instead of the permission module's.
    QString ExportRefusal;
    // 导出 asks the right on the report (a report open to every user asks none).
    bool ExportAsksRight = true;
    // The group tree with "分组" and the count at the left (pages of one flat list have none).
    bool Tree = true;
    // "分组" above the tree (a page whose rows keep one order shows the tree without it).
    bool GroupButton = true;
    // The query bar: the keyword search, its links, "所有数据" and "高级查询" (a plain page has none).
    bool QueryBar = true;
    // The export's file name; empty: ModuleName.
    QString ExportName;
};

class TFrameReportPage : public QWidget {
    Q_OBJECT
public:
    TFrameReportPage(QWidget* Owner, TReportPageSpec Spec);
    // Stores the grouping and the column order (errors swallowed).
    ~TFrameReportPage() override;

    const TReportPageSpec& Spec() const { return m_spec; }
    // The page's list, read by the centre's statistics and pivot tabs.
    TClientDataSet* CdsResult() const { return m_cdsResult; }
    TSumDBGrid* Grid() const { return m_grid; }
    // The chart panel (null on pages without one).
    TFrameCustomChart* ChartFrame() const { return m_chart; }
    TDBTreeView* Tree() const { return m_tree; }
    TFrameFastFilter* FastFilter() const { return m_fastFilter; }
    QToolButton* Command(TReportCommand Command) const;

    // The handlers, public so that keys, the centre and tests drive them as clicks do.
    void DBTreeView1Change();
    virtual void LabelAllDataClick();
    virtual void FastFilterExecute();
    virtual void SpeedButtonUserQueryClick();
    void SpeedButtonGroupClick();
    void ToolButtonSortClick();
    virtual void ToolButtonRefreshClick() {}
    void ToolButtonOpenClick();
    void ToolButtonExportClick();
    void SumDBGrid1DblClick();
    // 打开, 排序 and 导出 need a row under the tree's choice; 刷新 is always there.
    void InnerSetButtonState();
    void InnerShowRecordCount();

protected:
    // The list's fields (in order) and the grid's columns (in order; empty: every visible field).
    void DeclareResult(std::initializer_list<TFieldSpec> Fields,
                       std::initializer_list<const char16_t*> Columns);
    // The same from tables built in code (a declaration shared by the pages of two centres).
    void DeclareResult(const std::vector<TFieldSpec>& Fields, const std::vector<const char16_t*>& Columns);
    // Builds the whole page from the module (a report's, or the bill lists'):
    // the list, the search over it, the masks, the stored grouping and column order, sort,
    // sums, widths, counts.
    void Build(TDataModule* Module);
    TDataModule* Module() const { return m_module; }
    TDmGlobal& Global() const;
    // Fills CdsResult (created empty, without change log, by the caller of the hook).
    virtual void InnerBuildResult() = 0;
    // The data set the keyword search offers fields of (by default the list).
    virtual TClientDataSet* SearchDataSet() const;
    // The colour of the drawn row's text; invalid: the grid's own.
    virtual QColor RowColor() const;
    // A column drawn its own way (after the row's colour).
    virtual void StyleCell(TGridCanvas& /*Canvas*/, const TColumn* /*Column*/) const {}
    // 打开's work on the current row: the bill in its dialog (placed on LocateField's value);
    // answers whether it changed data.
    virtual bool InnerOpen();
    // The list made anew, empty, without change log.
    void RestartResult();
    // The list made anew with a row per row of Rows, every field the two share copied by name;
    // in the order the rows were stored, or with InRowsOrder through Rows' own index and filter.
    void CopyResultRows(TClientDataSet* Rows, bool InRowsOrder = false);
    // A link in the query bar after the page's own controls.
    QLabel* AddQueryLink(const QString& Name, const QString& Caption, std::function<void()> Click);
    // Repaints the list after its rows changed (tree, grid, state, count).
    void RefreshView();
    // The chart panel at the page's right edge, made on first use.
    TFrameCustomChart* Chart();
    // A widget of the page's own under the grid and its sums (a chart of the current row).
    void AddBelowGrid(QWidget* Widget, int Stretch = 0);
    // Narrows the list to a condition of the page's own (the search emptied), as 高级查询 does.
    void ShowOnly(const QString& Filter) { ShowFiltered(Filter, true); }
    // 刷新 of a page over rows its module holds already: Rebuild (the page's own build, which
    // calls Build) runs with the stored grouping and column order read again, a grouping chosen
    // since going back to them; the tree's node (where the grouping still has it), the tree's
    // condition and the search stay. A later Build otherwise keeps the grouping and shows all.
    void RebuildAsStored(const std::function<void()>& Rebuild);

private:
    void ApplyMasks();
    // The grouping and column order stored under the key (the defaults without one).
    void LoadSettings();
    // The list narrowed to the condition (with the tree's choice), counts and buttons anew.
    void ShowFiltered(const QString& Filter, bool ClearSearch);

    TReportPageSpec m_spec;
    QPointer<TDataModule> m_module;
    TClientDataSet* m_cdsResult;
    TDataSource* m_dsResult;
    TDBTreeView* m_tree;
    QLabel* m_panelInfo;
    TFrameFastFilter* m_fastFilter;
    QWidget* m_panelQueryLinks;
    TSumDBGrid* m_grid;
    QHBoxLayout* m_body;
    QVBoxLayout* m_right;
    TFrameCustomChart* m_chart = nullptr;
    QStringList m_columns;
    std::map<TReportCommand, QToolButton*> m_commands;
    bool m_built = false;
    bool m_asStored = false;
};
