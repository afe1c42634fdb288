#pragma once

// The base of the bills whose lines name members (会员缴费单/会员退款单, 奖励金调整单): one line per
// member, found again by his mobile whenever a line is posted (typed or imported mobiles are
// checked before they reach a filter), so a line always carries the member's id and name. The
// order of the line checks: normalise, required fields, the member by mobile ("会员手机号不存在：",
// "该会员已被禁用"), no mobile twice ("会员手机号不能重复："), then the family's amount rule. A
// line without a mobile is not looked up; the server refuses it.

#include "erp/workspace/DmBillModule.h"

class TDmMemberBillModule : public TDmBillModule {
    Q_OBJECT
public:
    using TDmBillModule::TDmBillModule;

    void FindMemberByMobile(const QString& Mobile, QString& MemberId, QString& MemberName);
    // A picked member (MemberId, Mobile, MemberName) as a new line, with the family's defaults;
    // "明细数据中会员手机号不能重复" for a member already on the bill.
    void AppendMember(TClientDataSet* Member);

protected:
    // The head's nested field of lines, and the head total and the lines' amount field ("Funds",
    // "Bonuse").
    void SetMemberDataSets(TClientDataSet* Head, TClientDataSet* Lines, const QString& LineField,
                           const QString& AmountField);
    void ChecksFirst(TClientDataSet* DataSet) override;
    // The family's refusal of a line's amount, or nothing.
    virtual QString AmountRefusal(Currency Amount) const = 0;

private:
    QString m_amountField;
};
