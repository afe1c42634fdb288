#pragma once

// "在线下游批发商": the wholesale customers who recently signed in to the wholesale shop, with the
// time and the kind of device; read-only, made anew on every visit.

#include <QWidget>

class TClientDataSet;
class TDataSource;
class TSumDBGrid;

class TFrameB2BOnlineUser : public QWidget {
    Q_OBJECT
public:
    explicit TFrameB2BOnlineUser(QWidget* Owner);

    void Open();
    TClientDataSet* CdsResult() const { return m_cdsResult; }

private:
    TClientDataSet* m_cdsResult;
    TDataSource* m_dsResult;
    TSumDBGrid* m_grid;
};
