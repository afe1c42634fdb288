#pragma once

// The list page of master data (TFrame…Browse): a full-window page over a data module's main
// set with the description, the title and "使用帮助", the group tree with "分组" and the record
// count "共 N 条数据", the keyword search with "所有数据", the read-only summing grid (rows whose
// State is "禁用" in red) and the commands 刷新, 打开, 新建, 删除, 排序, 导入 (Excel import and the
// sample sheet), 导出, with their enable rules. The grouping and the column order are the user's
// personal settings under the page's caption: read in Open, written when the page is destroyed
// (a settings list with a fixed grouping keeps none). A list too big to hold (the members) is
// server-filtered: every query goes to the server and only its answer is held (TBrowseSpec).
//
// A concrete page declares its spec, opens on its data module, makes its edit dialog and checks
// its imports:
//
//   TFrameBankBrowse::TFrameBankBrowse(QWidget* Owner)
//       : TFrameBrowseBase(Owner, {.Caption = u"银行账户"_s, .SourceName = u"DsBank"_s,
//                                  .GroupFields = u"NodeName"_s, .FixedGrouping = true,
//                                  .SortFields = u"NodeName Asc;BankName Asc"_s,
//                                  .ImportKeyFields = u"BankName"_s, .KeyField = u"BankId"_s}) {}
//   void TFrameBankBrowse::Open() { m_dmBank->Open(QString()); OpenOn(m_dmBank); }
//   TFormEditBase* TFrameBankBrowse::CreateEditDialog() { return new TFormBankEdit(this); }
//   void TFrameBankBrowse::InnerCheckImportData(TFormImportData* Import) { RequireColumns(Import, {...}); ...
//   }

#include "toolkit/DataModule.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TDBTreeView;
class TFormEditBase;
class TFormImportData;
class TFrameCustomDataSum;
class TFrameFastFilter;
class TSumDBGrid;

struct TBrowseSpec {
    // The page's caption: also its permission module, personal-settings key, help and
    // description title and the export file name.
    QString Caption;
    // The data source's component name ("DsProduct").
    QString SourceName;
    // The default grouping of the tree, or the fixed one.
    QString GroupFields;
    // Settings-list variant: the grouping is fixed and no personal settings are read or written.
    bool FixedGrouping = false;
    QString SortFields;
    // The grid's columns in order; empty: every visible field in field order.
    QStringList Columns;
    QString SumFields;
    // The import's key fields ("ProductBrand;ProductName") and whether the module reloads after
    // a completed import (so codes the server gave show).
    QString ImportKeyFields;
    bool ReloadAfterImport = false;
    // The field that finds the same row again after a refresh.
    QString KeyField;
    // The sample sheet's name; Caption + ".xls" when empty.
    QString SampleFile;
    // 删除's question; the base names the current row below it (DeleteQuestionOf).
    QString DeleteQuestion = u"确定要删除数据吗?"_s;
    // 导出 asks the right "导出" on the caption first (a page whose figures anyone who sees them
    // may take away asks none).
    bool ExportAsksRight = true;
    // A list the server filters (the members): the page holds only its last query's rows, so
    // 所有数据, the keyword search and the quick filters of AddServerQuery load again with their
    // condition instead of filtering what is held. 刷新, and a change made through 打开, 新建 or
    // 删除, load the home query again: the quick filter HomeQuery names (empty: 所有数据), which
    // is also what the page opens on. The page loads in InnerQuery, edits in InnerEdit and
    // deletes in InnerDelete.
    bool ServerFiltered = false;
    QString HomeQuery;
    // A list the server filters whose 刷新, and a change made through 打开 or 新建, load its last
    // query again (the condition and the quick filter in force) instead of the home query.
    bool RefreshLastQuery = false;
    // The tab "自定义统计" (user-defined statistics over the rows shown) and its preset
    // definitions (name, value), written when the user has none; empty: no such tab.
    std::vector<std::pair<QString, QString>> Statistics;
};

enum class TBrowseCommand { Refresh, Open, New, Delete, Sort, Import, Export, Group };

class TFrameBrowseBase : public QWidget {
    Q_OBJECT
public:
    TFrameBrowseBase(QWidget* Owner, TBrowseSpec Spec);
    // Stores the personal settings (errors ignored).
    ~TFrameBrowseBase() override;

    const TBrowseSpec& Spec() const { return m_spec; }
    TDataModule* Module() const { return m_module; }

    // The commands, public so the home page, keys and tests drive them as clicks do.
    virtual void ToolButtonRefreshClick();
    void ToolButtonOpenClick();
    virtual void ToolButtonNewClick();
    virtual void ToolButtonDeleteClick();
    void ToolButtonSortClick();
    void ToolButtonExportClick();
    void ToolButtonImportClick();
    void MenuImportXLSClick();
    void MenuDownloadXLSClick();
    void SpeedButtonGroupClick();
    void SpeedButtonShowHelpClick();
    virtual void LabelAllDataClick();
    virtual void FastFilterExecute();
    void SumDBGrid1DblClick();
    // The statistics tab shown: a new statistics frame over the rows ("没有明细数据可以统计"
    // without rows).
    void PageControl1Change();

    // Whether the page offers the command (SetCommandVisible).
    bool CommandVisible(TBrowseCommand Command) const { return !m_hiddenCommands.contains(Command); }

    // 打开, 删除, 排序 and 导出 need a row shown; 刷新, 新建 and 导入 are always there.
    void InnerSetButtonState();
    void InnerShowRecordCount();
    // Whether the current row is drawn red (by default a disabled row).
    virtual bool RowIsRed() const;
    // The current row's font colour; invalid: the grid's own (by default red where RowIsRed).
    virtual QColor RowFontColor() const;

    // Lists the server filters: loads the rows passing Filter and says which quick filter is in
    // force (LinkName as ShowActiveQuery takes it; empty: the keyword search's result, whose box
    // alone is kept). The filter text is remembered.
    void Query(const QString& Filter, const QString& LinkName);
    // The quick filter Name (a link of AddServerQuery, or "LabelAllData") as its click runs it.
    void QueryLink(const QString& Name);
    // The home query (Spec().HomeQuery) again.
    void QueryHome() { QueryLink(m_spec.HomeQuery.isEmpty() ? u"LabelAllData"_s : m_spec.HomeQuery); }
    // The filter text the last query sent.
    const QString& LastFilter() const { return m_lastFilter; }
    TFrameFastFilter* FastFilter() const { return m_fastFilter; }

protected:
    // Binds the page to the module's main set, or to a list of its own (Shown) the page builds
    // beside the module, and lays it out (the concrete Open calls it after loading what it loads).
    void OpenOn(TDataModule* Module, TClientDataSet* Shown = nullptr);
    // 刷新's load: by default the module's Reload; a page with a list of its own rebuilds it.
    virtual void InnerReload();
    // The rows an import writes into (by default the rows shown); a page may load them first.
    virtual TClientDataSet* InnerImportDataSet();
    // After the sample sheet was downloaded to FileName: fills it (by default nothing).
    virtual void FillSampleFile(const QString& FileName);

    // 新建's work after the filters are cleared: by default a row appended and 打开; a page whose
    // new rows come from a picker makes them there.
    virtual void InnerNewRecord();
    // The dialog 打开 shows (owned by the page); null: 打开 does nothing.
    virtual TFormEditBase* CreateEditDialog() = 0;
    // 打开's work: shows the dialog modally on the current row and answers whether it changed
    // data (the page then refreshes). By default the edit dialog of CreateEditDialog, opened on
    // the module; a page whose editor is no edit dialog shows its own.
    virtual bool InnerExecEditDialog();
    // BeforeImport: refuses the sheet by raising (the import dialog is TFormImportData::Current()).
    virtual void InnerCheckImportData(TFormImportData* Import);
    // AfterImport: saves with RestOnFail.
    virtual void InnerSaveImportData();
    // Asks the right for an operation ("编辑", "导出") as the module asks it; raises a refusal.
    // A page whose rights are its own (the CRM record list) asks them itself.
    virtual void CheckRight(const QString& Operation);
    // A command of the page's own at the end of the tool bar (its click guarded); NeedsRows: enabled,
    // as 打开 is, only while a row is shown.
    QToolButton* AddToolButton(const QString& Name, const QString& Caption, std::function<void()> Click,
                               bool NeedsRows = false);

    // Import helpers: a column that must not be there / must be there (selected and raised).
    static void RefuseColumn(TFormImportData* Import, const QString& Title);
    static void RequireColumns(TFormImportData* Import, std::initializer_list<QString> Titles);
    // Walks the sheet's data rows for keys that must be new: Key gives a row's key (empty:
    // skipped), Existing the refusal for a key already held ("" when new), Repeated the refusal
    // for a key an earlier row holds (with that row's number). The row is selected first.
    static void CheckImportKeys(TFormImportData* Import, const std::function<QString(int Row)>& Key,
                                const std::function<QString(const QString& Key)>& Existing,
                                const std::function<QString(int EarlierRow, const QString& Key)>& Repeated,
                                Qt::CaseSensitivity Case = Qt::CaseSensitive);

    // The common case of it: the sheet's column Title (required) holds names that must be new;
    // Title + "不能重复，数据库中已存在相同的记录" when Exists holds one, Title + "不能重复，与第" + row
    // + "行重复" for a repeated one.
    static void CheckImportNewNames(TFormImportData* Import, const QString& Title,
                                    const std::function<bool(const QString& Name)>& Exists);

    // A quick filter of the page's own after 所有数据: a link that runs Click (guarded).
    QLabel* AddQueryLink(const QString& Name, const QString& Caption, std::function<void()> Click);
    // A quick filter of a list the server filters: its click empties the keyword box and queries
    // the text Filter gives then (dates by the server's clock).
    QLabel* AddServerQuery(const QString& Name, const QString& Caption, std::function<QString()> Filter);
    // Lists the server filters: the page's one load, the rows passing Filter.
    virtual void InnerQuery(const QString& Filter);
    // Lists the server filters: the page's editor on the row Key (empty: a new one); the key of
    // the row to show after the home query again, or nothing when nothing changed. By default
    // the edit dialog on a row of the list (a new one appended).
    virtual std::optional<QString> InnerEdit(const QString& Key);
    // Lists the server filters: deletes the row Key for good (by default the current row, saved
    // with RestOnFail).
    virtual void InnerDelete(const QString& Key);
    // Says which part of the rows the page shows: the quick filter LinkName (a link of
    // AddQueryLink, or "LabelAllData") is drawn as the one in force, and the group tree's root and
    // the count carry its caption. Empty: the keyword search's result ("查询结果"), or all the
    // rows when the search is empty. 所有数据 and the keyword search of the base say it themselves.
    void ShowActiveQuery(const QString& LinkName);
    // Hides a command the page does not offer (or shows it again).
    void SetCommandVisible(TBrowseCommand Command, bool Visible);
    TClientDataSet* DataSet() const;
    TSumDBGrid* Grid() const { return m_grid; }
    TDBTreeView* Tree() const { return m_tree; }
    // The grid, the buttons and the count again after the rows changed.
    void RefreshView();
    // 删除's question naming the current row: the values of the import's key fields (the
    // row's own name: a depot's shop and name, a bank account, a product's brand and name), or
    // else of the first column shown.
    QString DeleteQuestionOf() const;

private:
    QString CurrentKey() const;
    void LocateKey(const QString& Key);
    void EditServerRow(const QString& Key);
    // After a change or on 刷新: the home query, or the last one (RefreshLastQuery).
    void QueryAgain();
    QToolButton* Command(TBrowseCommand Command) const;

    TBrowseSpec m_spec;
    QPointer<TDataModule> m_module;
    TDataSource* m_dataSource;
    QLabel* m_labelDiscribe;
    QLabel* m_panelInfo;
    TDBTreeView* m_tree;
    TFrameFastFilter* m_fastFilter;
    QWidget* m_panelQueryLinks;
    QLabel* m_labelAllData;
    QString m_activeCaption; // the caption of the rows shown; empty: all of them
    QString m_lastFilter;
    QString m_lastLink;
    std::map<QString, std::function<QString()>> m_serverQueries;
    TSumDBGrid* m_grid;
    QToolBar* m_toolBar;
    QPointer<TFrameCustomDataSum> m_dataSum;
    QMenu* m_popupMenuImport;
    std::map<TBrowseCommand, QToolButton*> m_commands;
    std::set<TBrowseCommand> m_hiddenCommands;
    std::vector<QToolButton*> m_rowCommands;
};
