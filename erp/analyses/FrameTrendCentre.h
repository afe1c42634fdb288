#pragma once

// A trend analysis: a full-window page where the user picks a year (this year by the server's
// clock or one of the two before) and an indicator (the dimension whose values are the items)
// and presses "开始分析"; the trend's module computes one row per item and month, and tabs show
// them, each page built on its first visit after the analysis. A trend is a declaration of its
// caption, indicators, module and tabs (TFrameTrendSalesCenter is the example).

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TDmGlobal;
class TDmTrend;

struct TTrendTab;
// Makes a tab's page on the sheet and builds it from the module (DisplayLabel: the indicator's
// caption, which titles the item column).
using TTrendPageMaker = std::function<QWidget*(QWidget* Sheet, TDmTrend* Module, const TTrendTab& Tab,
                                               const QString& DisplayLabel)>;

struct TTrendTab {
    QString Caption;
    // The module's field the tab's summary page shows (empty: the page's own measure).
    QString Measure;
    // Without 合计 and without sums (rates and averages).
    bool NoSum = false;
    // The indicators the tab is shown for; empty: every indicator.
    QStringList ShownFor;
    TTrendPageMaker Create;
};

struct TTrendCentreSpec {
    // The caption: title, help, the home page's entry and the 导出 right of its pages.
    QString Caption;
    // A fixed description instead of the module description of the caption.
    QString Discribe;
    // The indicators in list order: caption and data field.
    std::vector<std::pair<QString, QString>> Indicators;
    std::vector<TTrendTab> Tabs;
};

class TFrameTrendCentre : public QWidget {
    Q_OBJECT
public:
    TFrameTrendCentre(QWidget* Owner, TTrendCentreSpec Spec, TDmTrend* Module);
    // Frees the pages before the module.
    ~TFrameTrendCentre() override;

    const TTrendCentreSpec& Spec() const { return m_spec; }
    TDmTrend* Module() const { return m_module; }
    QComboBox* ComboBoxYear() const { return m_comboBoxYear; }
    QComboBox* ComboBoxFieldName() const { return m_comboBoxFieldName; }
    QTabWidget* PageControl1() const { return m_pageControl1; }
    // The data field of the last analysis.
    const QString& FieldName() const { return m_fieldName; }
    // The page on the tab of that caption (null until built).
    QWidget* Page(const QString& Caption) const;

    // The handlers, public so that the home page and tests drive them as clicks do.
    void ButtonOkClick();
    void ComboBoxYearChange();
    void PageControl1Change();
    void SpeedButtonShowHelpClick();
    // Shows the tab of that caption and builds it as a visit does.
    void ShowTab(const QString& Caption);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    TDmGlobal& Global() const;
    void FreePages();

    TTrendCentreSpec m_spec;
    TDmTrend* m_module;
    QString m_fieldName;
    QLabel* m_labelDiscribe;
    QComboBox* m_comboBoxYear;
    QComboBox* m_comboBoxFieldName;
    QPushButton* m_buttonOk;
    QTabWidget* m_pageControl1;
    std::vector<QWidget*> m_sheets;         // one per tab
    std::vector<QPointer<QWidget>> m_pages; // one per tab, null until built
};
