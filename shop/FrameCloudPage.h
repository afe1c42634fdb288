#pragma once

// What the three tabs of the industry comparison share: the description at the top, the list
// CdsResult with the first column, the industry's figure A1 … A6 and the company's own B1 … B6 of
// the last six full months (1 the oldest, 6 the month before the server's current one), titled
// "Y年|M月|行业" and "Y年|M月|我", the grid showing them month by month, and the chart panel
// below. A page fetches everything once, while it is made.

#include <QString>
#include <QWidget>

class QChartView;
class QLabel;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TField;
class TSumDBGrid;

class TFrameCloudPage : public QWidget {
    Q_OBJECT
public:
    TClientDataSet* CdsResult() const { return m_cdsResult; }

    // The year and month of column Index (1 to 6) by the server's date.
    static std::pair<int, int> MonthOf(const TDmGlobal& Global, int Index);
    // The field Prefix ("A" or "B") + index of that month; "无法定位字段名: …" for another month.
    TField* FindMonthField(const QString& Prefix, int Year, int Month) const;
    // A share or an average rounded to one decimal, half to even.
    static double Round1(double Value);

protected:
    // FirstField: "PriceRange" or "ProductBrand"; Suffix: " %" or " 天".
    TFrameCloudPage(QWidget* Owner, TDmGlobal& Global, const QString& Discribe, const QString& FirstField,
                    const QString& FirstLabel, const QString& Suffix);

    // Titles the month's two columns.
    void TitleMonth(int Index);
    // The rows answered by the system service for a month (unpacked).
    void FetchInto(TClientDataSet& Rows, const QVariant& Packed) const;
    void FitGrid();

    TDmGlobal& m_global;
    TClientDataSet* m_cdsResult;
    TDataSource* m_dsResult;
    TSumDBGrid* m_grid;
    QWidget* m_panelChart;

private:
    QLabel* m_labelDiscribe;
};
