#pragma once

// The member picker for many members at once "选择会员" (mass SMS): the enabled members passing a
// condition, grouped by class (or the user's stored grouping), narrowed locally by the search
// box (mobile or name), birthdays today, tomorrow or the day after, or a condition built in the
// filter dialog. Every pick hands the member to OnSelect and takes him off the list; 全部选择
// picks every member shown. The mass SMS dialog adds recipients with
//
//   TFormMultiSelectMember::Choose(this, [this](TClientDataSet* Member) { AddRecipient(Member); },
//                                  {.Hide = listedMemberIds});

#include "toolkit/FormSelectBase.h"

#include <QDate>
#include <QStringList>

struct TMultiSelectMemberOptions {
    QString Filter;   // a condition over the overview row; empty: every enabled member
    QStringList Hide; // member ids left out
};

class TFormMultiSelectMember : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormMultiSelectMember(QWidget* Parent);

    // Shows the picker modally; true when it closed with 全部选择 (or a pick when OnlyOnce).
    static bool Choose(QWidget* Parent, TSelectEvent OnSelect, const TMultiSelectMemberOptions& Options = {});

    // Loads the enabled members passing Filter ("(State = '启用') and (Filter)").
    void Open(const QString& Filter);
    void HideItem(const QString& MemberId);

    // The query bar: 所有数据, 今天生日 (0), 明天生日 (1), 后天生日 (2), 高级查询.
    void LabelAllDataClick();
    void BirthDayClick(int DaysFromToday);
    void LabelAdvancedClick();

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    void Help() override;

private:
    void SetLocalFilter(const QString& Filter);
    QDate Today() const;

    TClientDataSet* m_cdsResult;
};
