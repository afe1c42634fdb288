#pragma once

// The bill query centre's tab "售后单据": the work orders matching the condition, each followed
// once per shop by the manufacturer's send and return bills it is on (dated with the first listed
// order's acceptance, their state as progress). Unfinished orders and unapproved manufacturer
// bills are red. 打开 opens the row's bill, a manufacturer bill on the code a keyword search
// looked for.

#include "erp/reports/FrameBillList.h"

using namespace Qt::StringLiterals;

class TFrameBillCS : public TFrameBillList {
    Q_OBJECT
public:
    explicit TFrameBillCS(QWidget* Owner);

protected:
    void QueryList(const QString& Filter) override;
    TClientDataSet* Bills() const override;
    QString UnFinishedFilter() const override { return u"Progress <> '已完成'"_s; }
    void InnerBuildResult() override;
    QColor RowColor() const override;
    bool InnerOpen() override;
};
