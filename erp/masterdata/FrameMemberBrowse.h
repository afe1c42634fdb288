#pragma once

// The page "会员": members with their class, sales total, bonus and savings. Members are held by
// no cache: every quick filter, keyword search and condition goes to the server, which answers
// only the matching overview rows; the page opens on the members registered this month. It opens
// the member dialog, deletes members, imports new members from a sheet (members already listed
// are reported and left as they are), exports and counts members in its statistics tab.

#include "toolkit/FrameBrowseBase.h"

#include <QDate>

class TClientDataSet;
class TFrameCustomDataSum;

class TFrameMemberBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameMemberBrowse(QWidget* Owner);
    ~TFrameMemberBrowse() override;

    // This month's registrations, with the layout (grouping, column order, sort, sums).
    void Open();
    TClientDataSet* CdsMemberOverView() const;
    // The filter text last sent.
    const QString& LastFilter() const { return m_lastFilter; }
    // The keyword search (its condition is the server filter).
    using TFrameBrowseBase::FastFilter;

    // The quick filters.
    void LabelFundsClick();
    void LabelThisMonthClick();
    void BirthDayClick(int DaysFromToday);
    void LabelAdvancedClick();

    void ToolButtonRefreshClick() override;
    void ToolButtonNewClick() override;
    void ToolButtonDeleteClick() override;
    void LabelAllDataClick() override;
    void FastFilterExecute() override;
    // The statistics tab shown.
    void PageControl1Change();

protected:
    TFormEditBase* CreateEditDialog() override { return nullptr; }
    bool InnerExecEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;
    void InnerSaveImportData() override;

private:
    class TDmMemberList;
    // The page's one query: loads the members passing Filter and shows them.
    void LoadFilter(const QString& Filter);
    // Empties the keyword box, then loads and shows the quick filter LinkName in force.
    void QuickFilter(const QString& Filter, const QString& LinkName);
    // The member dialog on a member (the zero id: a new one); true when it saved anything.
    bool ExecMemberDialog(const QString& MemberId);
    QDate Today() const;

    TDmMemberList* m_dmList;
    QString m_lastFilter;
    TFrameCustomDataSum* m_dataSum = nullptr;
};
