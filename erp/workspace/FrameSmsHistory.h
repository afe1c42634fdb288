#pragma once

// The page 短信明细: the company's text messages of one month, chosen with the month picker
// among the server's current and previous month, newest first, with 导出.

#include <QWidget>

class QLabel;
class QToolButton;
class TClientDataSet;
class TDataSource;
class TMonthPicker;
class TSumDBGrid;

class TFrameSmsHistory : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSmsHistory(QWidget* Owner);

    // The range from the server's month and the month before; loads the server's month.
    void Open();
    // Loads the picker's month (its change); a failed load keeps the list shown.
    void MonthPicker1Change();
    void ToolButtonExportClick();

    TClientDataSet* CdsSmsSuccess() const { return m_cdsSmsSuccess; }
    TMonthPicker* MonthPicker1() const { return m_monthPicker1; }
    // The filter of the last load.
    const QString& Filter() const { return m_filter; }

private:
    TClientDataSet* m_cdsSmsSuccess;
    TDataSource* m_dsSmsSuccess;
    QLabel* m_labelDiscribe;
    TMonthPicker* m_monthPicker1;
    QToolButton* m_toolButtonExport;
    TSumDBGrid* m_sumDBGrid1;
    QString m_filter;
};
