#pragma once

// "门店绩效考核": the shops' sales targets, loaded by server filter (the last three months by
// default, a condition, or the keyword search, which asks the server too), with the shares
// reached; current and future targets red. Targets are added and changed in the dialog; there is
// no 删除 or import here, and no layout is kept.

#include "toolkit/FrameBrowseBase.h"

class TDmPerformNode;

class TFramePerformNodeBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFramePerformNodeBrowse(QWidget* Owner);
    TDmPerformNode* DmPerformNode() const { return m_dmPerformNode; }
    // The condition of the rows shown, which 刷新 and a change load again.
    const QString& UserFilter() const { return LastFilter(); }

    void Open();
    // "最近三个月" and "高级查询" (the keyword search asks the server too).
    void Label3MonthClick() { QueryLink(u"Label3Month"_s); }
    void SpeedButtonUserQueryClick();
    bool RowIsRed() const override;

protected:
    TFormEditBase* CreateEditDialog() override;
    // The page's one load: the targets the filter selects.
    void InnerQuery(const QString& Filter) override;

private:
    TDmPerformNode* m_dmPerformNode;
};
