#pragma once

// A report centre: a full-window page over one report. The user picks shops and a date range with
// further conditions and presses "获取报表"; the centre runs its module's one query for the whole
// range and shows the rows on tabs built on their first visit: pages of the report, user-defined
// statistics and a pivot table over the detail page's rows. A centre is a declaration of its
// report name, module, condition columns and tabs (docs/framework.md, "A report centre").

#include "toolkit/FieldSpec.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

class QComboBox;
class QDate;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QLabel;
class TClientDataSet;
class TDmGlobal;
class TDmReport;
class TFrameReportPage;
class TFrameTwoDimData;

// Who chooses the shops of the query.
enum class TShopChoice {
    Picker,     // every user with the picker (a user neither administrator nor assistant: his shop
                // and the further shops he was given)
    HeadOffice, // only users of the head office (and administrators) pick; others query their shop
    None        // no shop condition (the report covers the company)
};

struct TReportTab {
    enum TKind { Page, Statistics, Pivot };
    // The tab sheet's component name and caption.
    QString SheetName;
    QString Caption;
    TKind Kind = Page;
    // A page: made on the sheet and built from the module (owner: the centre).
    std::function<QWidget*(QWidget* Sheet, TDmReport* Module)> Create;
    // Made anew on every visit (statistics and pivot tabs always are).
    bool Rebuild = false;
    // Its rows (TFrameReportPage::CdsResult) are those statistics and pivot read.
    bool Detail = false;
};

// The Create of a tab whose page is made on its sheet and built from the centre's module by one of
// its setters: ReportPage<TFrameSalesSum>(&TFrameSalesSum::SetDmSales).
template <class TPage, class TOwner, class TModule>
std::function<QWidget*(QWidget*, TDmReport*)> ReportPage(void (TOwner::*Set)(TModule*)) {
    return [Set](QWidget* Sheet, TDmReport* Module) -> QWidget* {
        auto* page = new TPage(Sheet);
        (page->*Set)(static_cast<TModule*>(Module));
        return page;
    };
}

// A pivot value: its label, offered only with 查看 on the module (empty: always).
struct TPivotValue {
    QString Label;
    QString RightModule;
};

struct TReportCentreSpec {
    // The report's name: title, description, help, the home page's 查看 test, the 导出 tests and
    // the key of the saved statistics.
    QString ReportName;
    TShopChoice Shops = TShopChoice::Picker;
    // With a module: only a holder of 查看 on it picks, among every enabled shop; anyone else
    // queries his own shop (the shop box pale yellow, no picker).
    QString PickerRight;
    QString ShopColumn = u"NodeId"_s;
    // The date column of the range and its label; empty for a report of the present state (no
    // range is asked).
    QString DateField = u"BillDate"_s;
    QString DateLabel = u"单据日期"_s;
    // The caption of the query button.
    QString QueryCaption = u"获取报表"_s;
    // The columns the condition dialog offers (the date column is hidden there: the range comes
    // in through its two required rows).
    std::vector<TFieldSpec> FilterFields;
    std::vector<TReportTab> Tabs;
    // Statistics definitions written when the user's list is empty or "上一次" (name, value).
    std::vector<std::pair<QString, QString>> Statistics;
    // The pivot's row and column choices, its value choices and its first layout.
    QStringList PivotLabels;
    std::vector<TPivotValue> PivotValues;
    QString PivotRow, PivotCol, PivotValue;
    // The pivot stays from its first visit after a query until the next: later visits give it
    // the detail page's rows again and recalculate the user's own choice.
    bool PivotKept = false;
    // Instead of the condition dialog: two date pickers "从" and "到" (the 1st of the server's
    // month to its today at first, any length) and a date kind, its label and the column it
    // ranges (the first chosen at first). The query is OpenRange's, not the module's Open.
    std::vector<std::pair<QString, QString>> DateKinds;
    std::function<void(TDmReport* Module, const QString& DateField, const QDate& From, const QDate& To,
                       const QString& NodeId)>
        OpenRange;
};

class TFrameReportCentre : public QWidget {
    Q_OBJECT
public:
    TFrameReportCentre(QWidget* Owner, TReportCentreSpec Spec, TDmReport* Module);
    // Frees the pages (they store their layout) before the module.
    ~TFrameReportCentre() override;

    const TReportCentreSpec& Spec() const { return m_spec; }
    TDmReport* Module() const { return m_module; }
    // The chosen shops' ids joined by ";" and the last accepted condition.
    const QString& NodeId() const { return m_nodeId; }
    const QString& UserFilter() const { return m_userFilter; }
    // The query text of the last query sent.
    const QString& QueryText() const { return m_queryText; }
    QTabWidget* PageControl() const { return m_pageControl1; }
    // The page on a tab sheet (null until built).
    QWidget* Page(const QString& SheetName) const;
    // The detail page whose rows statistics and pivot read (null until built).
    TFrameReportPage* DetailPage() const;

    // The handlers, public so that the home page, keys and tests drive them as clicks do.
    void ButtonSelectNodeClick();
    void NodeSelected(TClientDataSet* DataSet);
    void ButtonOkClick();
    // Checks the range and runs the query; a second call while one runs is ignored.
    void InnerQuery(const QString& Filter);
    void PageControl1Change();
    void SpeedButtonShowHelpClick();
    // Shows the tab of that sheet name and builds it as a visit does.
    void ShowTab(const QString& SheetName);
    // The range pickers and the date kind (null without DateKinds).
    QDateEdit* DateTimePicker1() const { return m_dateTimePicker1; }
    QDateEdit* DateTimePicker2() const { return m_dateTimePicker2; }
    QComboBox* ComboBoxFieldName() const { return m_comboBoxFieldName; }
    // The shops the picker lists for this user (ids), after HideItem.
    QStringList PickableShops() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    // The query bar (shop box, picker, query button): a centre adds its own controls before them.
    QHBoxLayout* QueryBar() const { return m_queryBar; }
    // A centre whose report is named only when it opens (the balance page by its balance type):
    // the title, the description, the help and the 导出 and statistics module follow the name.
    void Rename(const QString& ReportName);
    TDmGlobal& Global() const;

private:
    void FreePages();
    void RangeQuery();
    void ShowFirstTab();
    QWidget* BuildStatistics(QWidget* Sheet);
    QWidget* BuildPivot(QWidget* Sheet);
    void RefreshPivot(TFrameTwoDimData* Frame);
    void SetNodes(const QStringList& Ids, const QStringList& Names);

    TReportCentreSpec m_spec;
    TDmReport* m_module;
    QString m_nodeId;
    QString m_userFilter;
    QString m_queryText;
    TClientDataSet* m_cdsFilter;
    QLabel* m_labelDiscribe;
    QLineEdit* m_editNodeName;
    QPushButton* m_buttonSelectNode;
    QPushButton* m_buttonOk;
    QHBoxLayout* m_queryBar;
    QDateEdit* m_dateTimePicker1 = nullptr;
    QDateEdit* m_dateTimePicker2 = nullptr;
    QComboBox* m_comboBoxFieldName = nullptr;
    QTabWidget* m_pageControl1;
    std::vector<QPointer<QWidget>> m_pages; // one per tab
    bool m_querying = false;
};
