#pragma once

// The collapsible chart panel beside summary grids: a pie ("饼型图") or bar chart ("直方图") of
// one numeric column summed per category column. A category is the whole text of its column,
// labelled by its first MaxLabelLength (5) characters (of a two-level title "库存数量|0-30天", its
// lower level's), more where two labels would read alike; bars whose labels do not fit under them
// lie down and carry their whole names on themselves; a hovered slice or bar tells its whole name
// and amount. The five largest (and any as large as the fifth) are drawn and the rest
// gathered into "【其它】". A slice of nothing is drawn without a label, and a chart of nothing, a
// statistic not chosen yet among them, says "暂无数据" (toolkit/ChartParts.h), as every chart of
// the client does; rows that offer no category column (dates are none) or no value column leave
// it blank. The panel works on its own copy of the caller's rows.

#include <QFrame>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

using namespace Qt::StringLiterals;

class QComboBox;
class QLabel;
class QPushButton;
class TClientDataSet;
class QChart;
class QChartView;

class TFrameCustomChart : public QFrame {
    Q_OBJECT
public:
    static constexpr int ExpandedWidth = 460;
    static constexpr int ShrunkWidth = 18;

    explicit TFrameCustomChart(QWidget* Owner = nullptr);
    ~TFrameCustomChart() override;

    TClientDataSet* Dataset() const { return m_dataset; }
    // Copies the rows, labels and visibility of DataSet and offers its columns.
    void setDataset(TClientDataSet* DataSet);
    const QString& ChartType() const { return m_chartType; }
    void setChartType(const QString& Type);
    const QString& XFieldName() const { return m_xFieldName; }
    // Raises the data layer's field-not-found error for a name that is no column of the copy.
    void setXFieldName(const QString& Name);
    const QString& YFieldName() const { return m_yFieldName; }
    void setYFieldName(const QString& Name);
    // The column lists narrowed to these labels, in this order (categories, values).
    void SetChoices(const QStringList& Categories, const QStringList& Values);
    int MaxLabelLength() const { return m_maxLabelLength; }
    void setMaxLabelLength(int Length) { m_maxLabelLength = Length; }

    // Sums the value per category (the whole text), keeps the five largest (ties with the fifth
    // too) plus "【其它】" and draws them.
    void Calculate();
    void Clear();
    void Expand();
    void Shrink();
    bool Expanded() const { return m_expanded; }
    void HideControlTitle();
    QString FieldNameOfLabel(const QString& Label) const;

    // The chart drawn into an image of the given size (the panel may be collapsed).
    QImage ChartImage(const QSize& Size = QSize(640, 480)) const;
    // Saves the chart as PNG, or BMP when the name ends in ".bmp"; false when it could not be written.
    bool SaveChart(const QString& FileName) const;
    // The drawn points' labels as shown ("华为 40.0%" on a pie, "华为 1,234.00" on a bar); no two
    // read alike.
    QStringList PointLabels() const { return m_pointLabels; }
    // What a drawn point tells when hovered: its whole name and amount ("华为畅享 70 1234.00").
    QStringList PointNames() const { return m_pointNames; }
    // Names cut to Length characters, each longer where two would read alike.
    static QStringList DistinctLabels(const QStringList& Names, int Length);
    // Shows the whole name of a point as its tooltip (a hover), or hides it.
    void ShowPointToolTip(bool Shown, int Index);

    // Shares of the whole to one decimal that add up to exactly 100.0 (largest remainders get
    // the last tenths); all zero when the whole is not positive. In tenths of a percent.
    static std::vector<int> PercentTenths(const std::vector<int64_t>& Values);

    TClientDataSet* CdsSource() const { return m_cdsSource; }
    TClientDataSet* CdsDest() const { return m_cdsDest; }

    void LabelVisibleClick();
    void ComboBoxTypeCloseUp();
    void ComboBoxXCloseUp();
    void ComboBoxYCloseUp();
    void ButtonSaveBmpClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QLabel* m_labelTitle = nullptr;
    QFrame* m_panelTitle = nullptr;
    QComboBox* m_comboBoxType = nullptr;
    QComboBox* m_comboBoxX = nullptr;
    QComboBox* m_comboBoxY = nullptr;
    QPushButton* m_buttonSaveBmp = nullptr;
    QLabel* m_labelVisible = nullptr;
    void FillColumnLists();
    void SelectLabel(QComboBox* Box, const QString& FieldName);
    void BuildSeries();
    // What a category is called on the chart, before it is cut.
    static QString CategoryName(const QString& Category);

    TClientDataSet* m_dataset = nullptr;
    TClientDataSet* m_cdsSource = nullptr;
    TClientDataSet* m_cdsDest = nullptr;
    QString m_chartType = u"饼型图"_s;
    QString m_xFieldName, m_yFieldName;
    int m_maxLabelLength = 5;
    bool m_expanded = false;
    QWidget* m_content = nullptr;
    QChart* m_chart = nullptr;
    QChartView* m_chartView = nullptr;
    QStringList m_pointLabels;
    QStringList m_pointNames;
};
