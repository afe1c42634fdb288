/*
 * Gives bills with one line per member their shared set-up and line checks. A derived bill passes
 * in its data sets and the name of its amount field, which has to happen before a line is checked,
 * since the check reads the amount through that stored name. A line gets in by picking a member or
 * by a mobile; in both cases the mobile decides in the end, because the check looks the member up
 * again and overwrites the id and name.
 */
#include "erp/finance/DmMemberBillModule.h"

#include "erp/workspace/MemberByMobile.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

// AmountField names both the total in the head and the amount in the lines, so the two data sets
// must use the same field name.
void TDmMemberBillModule::SetMemberDataSets(TClientDataSet* Head, TClientDataSet* Lines,
                                            const QString& LineField, const QString& AmountField) {
    m_amountField = AmountField;
    // The name is shown for the user; it goes back only to find the row again, not to be written.
    Lines->FieldByName(u"MemberName"_s)->setProviderFlags(TProviderFlags(pfInWhere));
    SetBillDataSets(Head, Lines,
                    {.LineField = LineField,
                     .LineKeyFields = {u"MemberId"_s},
                     .ShopTest = TBillShopTest::EveryUser,
                     .TotalField = AmountField,
                     .LineAmountField = AmountField,
                     .SignedAmounts = true});
}

// The leading :: is needed: without it the name lookup would stop at this method, which takes
// three arguments, and the call would not compile.
void TDmMemberBillModule::FindMemberByMobile(const QString& Mobile, QString& MemberId, QString& MemberName) {
    ::FindMemberByMobile(this, Mobile, MemberId, MemberName);
}

void TDmMemberBillModule::AppendMember(TClientDataSet* Member) {
    const QString id = Member->FieldByName(u"MemberId"_s)->AsString();
    // Tested before the append, so a refused member leaves no half-made line behind.
    if (LinesHave(u"MemberId"_s, id, true)) throw EKvoError(u"明细数据中会员手机号不能重复"_s);
    TClientDataSet* lines = CdsLines();
    lines->Append();
    lines->FieldByName(u"MemberId"_s)->setAsString(id);
    lines->FieldByName(u"Mobile"_s)->setAsString(Member->FieldByName(u"Mobile"_s)->AsString());
    lines->FieldByName(u"MemberName"_s)->setAsString(Member->FieldByName(u"MemberName"_s)->AsString());
    lines->Post();
}

void TDmMemberBillModule::ChecksFirst(TClientDataSet* DataSet) {
    if (DataSet != CdsLines()) return;
    const QString mobile = DataSet->FieldByName(u"Mobile"_s)->AsString();
    // Without a mobile the id and name stay as they are, but the amount rule below still applies.
    if (!mobile.isEmpty()) {
        QString id, name;
        FindMemberByMobile(mobile, id, name);
        DataSet->FieldByName(u"MemberId"_s)->setAsString(id);
        DataSet->FieldByName(u"MemberName"_s)->setAsString(name);
        if (AnotherLineHas(DataSet, u"Mobile"_s, mobile, true))
            throw EKvoError(u"会员手机号不能重复："_s + mobile);
    }
    const QString refusal = AmountRefusal(FieldMoney(DataSet->FieldByName(m_amountField)));
    if (!refusal.isEmpty()) throw EKvoError(refusal);
}
