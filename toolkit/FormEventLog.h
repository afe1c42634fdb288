#pragma once

// 操作日志: the events of one day, never a day after today.

#include "platform/ui/FormBase.h"

#include <QDate>

class QDateEdit;
class TClientDataSet;
class TDataSource;
class TDBTreeView;
class TDmGlobal;
class TSumDBGrid;

class TFormEventLog : public TFormBase {
    Q_OBJECT
public:
    TFormEventLog(QWidget* Parent, TDmGlobal& Global);
    QDate Date() const;
    // The date's events, loaded at once.
    void SetDate(const QDate& Date);
    void ButtonPriorClick();
    void ButtonNextClick();
    TClientDataSet* CdsEventLog() const { return m_cdsEventLog; }

private:
    void LoadEvents();
    QDate Today() const;

    TDmGlobal& m_global;
    TClientDataSet* m_cdsEventLog;
    TDataSource* m_source;
    QDateEdit* m_dateTimePicker1;
    TDBTreeView* m_tree;
    TSumDBGrid* m_grid;
    bool m_settingDate = false;
};
