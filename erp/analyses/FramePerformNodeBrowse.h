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
    const QString& UserFilter() const { return m_userFilter; }

    void Open();
    // The queries: "最近三个月", "高级查询", the keyword search (on the server) and 刷新.
    void Label3MonthClick();
    void SpeedButtonUserQueryClick();
    void FastFilterExecute() override;
    void ToolButtonRefreshClick() override;
    void ToolButtonNewClick() override;
    bool RowIsRed() const override;

protected:
    TFormEditBase* CreateEditDialog() override;
    bool InnerExecEditDialog() override;
    // The page's one load: the targets the filter selects, kept as the filter of 刷新.
    void InnerQuery(const QString& Filter) override;

private:
    TDmPerformNode* m_dmPerformNode;
    QString m_userFilter;
};
