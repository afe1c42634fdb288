// The member bills against the stand-in server. Savings (会员缴费单/会员退款单) and bonus (奖励金调整单):
// a line's member is found by its mobile (checked before it reaches a filter), once per bill,
// with the family's amount rule; the bill's total is the lines' sum; the savings pay-type picker
// never offers the savings; the server books the money on approval and refuses a refund above
// the savings. Bonus bills are the head office's. Mobile changes: a valid new number other than
// the old one; once the head office approved it the member is found by his new number.

#include "tests/erp/workspace/StockFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/finance/DmAlterMemberMobile.h"
#include "erp/finance/DmBonuseAdjust.h"
#include "erp/finance/DmFundsAdjust.h"
#include "erp/finance/FormAlterMemberMobileEdit.h"
#include "erp/finance/FormBonuseAdjustEdit.h"
#include "erp/finance/FormFundsAdjustEdit.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "erp/workspace/FormSelectPayType.h"
#include "server/DemoMembers.h"
#include "tests/support/Widgets.h"
#include "toolkit/SumDBGrid.h"

#include <QLineEdit>
#include <QToolButton>

#include <tuple>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace dm = kvo::server::demo_members;

namespace {

const QString Member7Mobile = u"13900000007"_s; // savings 750.00

} // namespace

// Each test puts an answer in Dialogs before the click that opens a modal dialog and clears it
// afterwards, so an answer meant for one picker is not left for the next.
class MemberBillDialogs : public TStockTest {
protected:
    static QToolButton* Button(QWidget* d, const char* name) {
        return d->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // The member picker answered with a mobile.
    std::function<int(QDialog&)> PickMember(const QString& Mobile) {
        // Mobile is captured by value because the answer is stored in Dialogs and runs after
        // PickMember has returned. The cast is to a reference, so any dialog other than the member
        // picker throws instead of being answered wrongly.
        return [Mobile](QDialog& dialog) {
            auto& picker = dynamic_cast<TFormSingleSelectMember&>(dialog);
            // The lookup gives no object name and takes the first line edit it finds, so another
            // one placed ahead of the mobile box in the picker would get the text.
            picker.findChild<QLineEdit*>()->setText(Mobile);
            picker.BitBtnSelectClick();
            return picker.result();
        };
    }
    // Asks the server afresh on every call, so two calls around an approval show what it booked.
    // Mobile goes into the filter text as it is: pass plain digits.
    Currency Savings(const QString& Mobile) {
        TClientDataSet cds;
        cds.setData(UnpackVariant(Global->RIOErpWeb()->GetMemberOverView(
                                      Global->LoginId(), u"(Mobile = '%1')"_s.arg(Mobile), QString()))
                        .toByteArray());
        return cds.FieldByName(u"Funds"_s)->AsBCD().toCurrency();
    }
    // Builds a rights table in memory, one row per module with every flag true, and sends it under
    // the current session. Call it before Global changes to the user who receives the rights.
    void GiveRights(const QString& User, const QStringList& Modules) {
        TClientDataSet rights;
        rights.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
        const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                               "CanExport", "CanApprove", "CanUnApprove"};
        // The same array names the columns here and fills them below, so a flag added to it is
        // both defined and granted. The definitions must be complete before CreateDataSet.
        for (const char* f : flags)
            rights.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
        rights.CreateDataSet();
        for (const QString& m : Modules) {
            rights.Append();
            Set(&rights, u"ModuleName"_s, m);
            for (const char* f : flags)
                rights.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
            rights.Post();
        }
        Global->RIOErpWeb()->SetPermission(Global->LoginId(), User, PackVariant(rights.Data()));
    }
};

TEST_F(MemberBillDialogs, SavingsLinesFindTheirMemberByMobileOnceWithAPositiveAmount) {
    TDmFundsAdjust dm(Global.get());
    dm.Open(u"会员缴费单"_s, QString());
    dm.CdsFundsAdjust()->Append();
    TClientDataSet* lines = dm.CdsFundsAdjustDtl();
    lines->Append();
    EXPECT_EQ(Text(lines, u"PayType"_s), u"现金"_s);
    EXPECT_EQ(FieldMoney(lines->FieldByName(u"Funds"_s)), Currency::fromInt(1));
    // The line that showed the defaults is dropped, so only the lines of the cases below are in
    // the bill.
    lines->Cancel();
    struct Case {
        QString mobile, amount, error;
    } cases[] = {
        {dm::KnownMobile, u"0"_s, u"金额必须大于零"_s},
        {dm::KnownMobile, u"-5"_s, u"金额必须大于零"_s},
        {u"13800000000"_s, u"5"_s, u"会员手机号不存在：13800000000"_s},
        {dm::DisabledMobile, u"5"_s, u"该会员已被禁用"_s},
        // Typed text is checked as a mobile before it goes into a filter.
        {u"1' or '1' = '1"_s, u"5"_s, u"手机号码不正确"_s},
        {dm::KnownMobile, u"20000000"_s, QString()},
        {dm::KnownMobile, u"7"_s, u"会员手机号不能重复："_s + dm::KnownMobile},
    };
    // The order of the cases matters. The refused lines are cancelled, so KnownMobile is still
    // free when 20000000 is posted; that line stays, and the last case, with a valid amount of 7,
    // collides with it.
    for (const Case& k : cases) {
        lines->Append();
        Set(lines, u"Mobile"_s, k.mobile);
        Set(lines, u"Funds"_s, k.amount);
        EXPECT_EQ(ErrorOf([&] { lines->Post(); }), k.error.isEmpty() ? u"<no error>"_s : k.error)
            << k.mobile.toStdString() << " " << k.amount.toStdString();
        if (!k.error.isEmpty()) lines->Cancel();
    }
    // The member's id and name came from the server.
    lines->First();
    EXPECT_EQ(Text(lines, u"MemberId"_s).toUpper(), dm::KnownMemberId);
    EXPECT_EQ(Text(lines, u"MemberName"_s), dm::KnownName);
}

TEST_F(MemberBillDialogs, ASavingsBillTotalsItsLinesAndTheServerBooksItOnApproval) {
    // The payment must come before the refund, as the server keeps the money between the rounds:
    // Member7 goes from 750.00 to 800.50 and back to 750.00, and the 100 paid in covers the other
    // member's refund of 100.
    for (const QString& type : {u"会员缴费单"_s, u"会员退款单"_s}) {
        TFormFundsAdjustEdit d;
        d.Open(type, QString());
        for (const QString& mobile : {dm::KnownMobile, Member7Mobile}) {
            Dialogs = PickMember(mobile);
            d.ToolButtonAppendDtlClick();
        }
        Dialogs = nullptr;
        // Picking a member twice.
        Dialogs = PickMember(Member7Mobile);
        // The dialog refuses the second pick with its own wording, unlike the data module's
        // message, which ends with the number.
        EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"明细数据中会员手机号不能重复"_s);
        Dialogs = nullptr;
        TClientDataSet* lines = d.DmFundsAdjust()->CdsFundsAdjustDtl();
        // The lines stand in the order they were picked: 100 goes to KnownMobile and 50.50 to
        // Member7, whose savings are compared below.
        lines->First();
        lines->Edit();
        Set(lines, u"Funds"_s, u"100"_s);
        lines->Post();
        lines->Next();
        lines->Edit();
        Set(lines, u"Funds"_s, u"50.50"_s);
        lines->Post();
        ASSERT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"<no error>"_s);
        // 100 + 50.50. A line left over from the refused second pick would show up in this total.
        EXPECT_EQ(FieldMoney(d.DmFundsAdjust()->CdsFundsAdjust()->FieldByName(u"Funds"_s)),
                  *Currency::fromString(u"150.50"));
        // Read after the save and before the approval: if saving already booked the money, the
        // approval would add no difference and the check below would fail.
        const Currency before = Savings(Member7Mobile);
        ASSERT_EQ(ErrorOf([&] { d.SpeedButtonApproveClick(); }), u"<no error>"_s);
        EXPECT_EQ(Savings(Member7Mobile),
                  before + *Currency::fromString(type == u"会员缴费单" ? u"50.50" : u"-50.50"));
    }
    // A refund above the member's savings is the server's to refuse.
    TFormFundsAdjustEdit d;
    d.Open(u"会员退款单"_s, QString());
    Dialogs = PickMember(Member7Mobile);
    d.ToolButtonAppendDtlClick();
    Dialogs = nullptr;
    TClientDataSet* lines = d.DmFundsAdjust()->CdsFundsAdjustDtl();
    lines->Edit();
    // One cent above whatever the member holds now, 750.01 after the two rounds above, so the
    // limit itself is tested.
    Set(lines, u"Funds"_s, (Savings(Member7Mobile) + *Currency::fromString(u"0.01")).toString(2));
    lines->Post();
    // The save goes through with the excessive amount; only the approval compares it with the
    // savings, and the bill then stays unapproved.
    ASSERT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"<no error>"_s);
    EXPECT_TRUE(ErrorOf([&] { d.SpeedButtonApproveClick(); }).contains(u"会员储蓄金不足"_s));
    EXPECT_EQ(Text(d.DmFundsAdjust()->CdsFundsAdjust(), u"State"_s), u"未审核"_s);
}

TEST_F(MemberBillDialogs, ThePayTypePickerNeverOffersTheSavingsNorTheLinesOwnType) {
    TFormFundsAdjustEdit d;
    d.Open(u"会员缴费单"_s, QString());
    Dialogs = PickMember(dm::KnownMobile);
    d.ToolButtonAppendDtlClick();
    QStringList offered;
    // The loop leaves the cursor past the last row, so Locate has to follow it: the select button
    // takes the current row.
    Dialogs = [&offered](QDialog& dialog) {
        auto& picker = dynamic_cast<TFormSelectPayType&>(dialog);
        TClientDataSet* rows = picker.CdsResult();
        for (rows->First(); !rows->Eof(); rows->Next())
            offered << Text(rows, u"PayType"_s);
        EXPECT_TRUE(rows->Locate(u"PayType"_s, u"刷卡"_s));
        picker.BitBtnSelectClick();
        return int(QDialog::Accepted);
    };
    TSumDBGrid* grid = kvo::test::Child<TSumDBGrid>(&d, "SumDBGrid1");
    // The column is selected first because the grid's edit button works on the current one.
    grid->setSelectedIndex(grid->FindColumnByName(u"PayType"_s)->Index());
    d.SumDBGrid1EditButtonClick();
    Dialogs = nullptr;
    // Without this an empty picker would pass both checks below. 现金 is missing from the offer
    // because a new line already has it.
    EXPECT_FALSE(offered.isEmpty());
    EXPECT_FALSE(offered.contains(u"会员储蓄金"_s));
    EXPECT_FALSE(offered.contains(u"现金"_s));
    EXPECT_EQ(Text(d.DmFundsAdjust()->CdsFundsAdjustDtl(), u"PayType"_s), u"刷卡"_s);
}

TEST_F(MemberBillDialogs, BonusLinesAreSignedNeverZeroAndTheBillIsTheHeadOffices) {
    {
        // The block ends the data module before Global is reset further down, as it was given the
        // session's raw pointer.
        TDmBonuseAdjust dm(Global.get());
        dm.Open(u"奖励金调整单"_s, QString());
        dm.CdsBonuseAdjust()->Append();
        TClientDataSet* lines = dm.CdsBonuseAdjustDtl();
        // -0.004 is not zero as typed but is 0.00 in whole cents, so it is refused like 0. The
        // refused lines are cancelled, which leaves KnownMobile free for -30.
        for (const auto& [mobile, amount, error] :
             {std::tuple{dm::KnownMobile, u"0"_s, u"奖励金不能等于零"_s},
              {dm::KnownMobile, u"-0.004"_s, u"奖励金不能等于零"_s},
              {dm::KnownMobile, u"-30"_s, QString()},
              {Member7Mobile, u"50"_s, QString()}}) {
            lines->Append();
            Set(lines, u"Mobile"_s, mobile);
            Set(lines, u"Bonuse"_s, amount);
            EXPECT_EQ(ErrorOf([&] { lines->Post(); }), error.isEmpty() ? u"<no error>"_s : error);
            if (!error.isEmpty()) lines->Cancel();
        }
        // The header's total is read after this call: -30 + 50 = 20.
        EXPECT_EQ(dm.SetBonuseAdjust(false).isEmpty(), false);
        EXPECT_EQ(FieldMoney(dm.CdsBonuseAdjust()->FieldByName(u"Bonuse"_s)), Currency::fromInt(20));
    }

    // A shop's user, with every right, sees the head office's buttons disabled on his own bill.
    GiveRights(dc::ShopAssistant, {u"奖励金调整单"_s});
    // Reset first, so the old session is gone before the new sign-in starts; a plain assignment
    // would sign in while it still lived.
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFormBonuseAdjustEdit d;
    d.Open(u"奖励金调整单"_s, QString());
    Dialogs = PickMember(Member7Mobile);
    d.ToolButtonAppendDtlClick();
    Dialogs = nullptr;
    // The user was granted every flag above, so missing rights cannot be why these are disabled.
    for (const char* name :
         {"ToolButtonSave", "ToolButtonDelete", "ToolButtonApprove", "ToolButtonUnApprove"})
        EXPECT_FALSE(Button(&d, name)->isEnabled()) << name;
}

TEST_F(MemberBillDialogs, AMobileChangeNeedsANewValidNumberAndTheHeadOfficeGivesItToTheMember) {
    TFormAlterMemberMobileEdit d;
    d.Open(u"会员手机变更单"_s, QString());
    EXPECT_EQ(d.findChild<QToolButton*>(u"ToolButtonAlert"_s), nullptr) << "the bill has no 提醒";
    TClientDataSet* head = d.DmAlterMemberMobile()->CdsAlterMemberMobile();
    // With no member picked yet, the dialog and the dataset each refuse on their own, and their
    // messages differ by a space.
    EXPECT_EQ(ErrorOf([&] { d.ButtonMemberBizListClick(); }), u"会员姓名不能空白"_s);
    EXPECT_EQ(ErrorOf([&] { head->Post(); }), u"会员姓名 不能空白"_s);
    Dialogs = PickMember(dm::WalkMobile);
    d.ButtonSelectMemberIdClick();
    Dialogs = nullptr;
    EXPECT_EQ(Text(head, u"OldMobile"_s), dm::WalkMobile);
    // Each refused number breaks one rule: ten digits, a leading 2, a letter in the last place,
    // the old number itself. Only the last is accepted, and it is the one saved.
    for (const auto& [mobile, error] : {std::pair{u"1390000000"_s, u"新手机号格式不正确"_s},
                                        {u"23900000003"_s, u"新手机号格式不正确"_s},
                                        {u"1390000000a"_s, u"新手机号格式不正确"_s},
                                        {dm::WalkMobile, u"原手机号和新手机号不能相同"_s},
                                        {u"18800000003"_s, QString()}}) {
        // A refused Post leaves the header in edit state, so Edit is called only when the record
        // is not already open.
        if (!IsEditing(head)) head->Edit();
        Set(head, u"NewMobile"_s, mobile);
        EXPECT_EQ(ErrorOf([&] { head->Post(); }), error.isEmpty() ? u"<no error>"_s : error)
            << mobile.toStdString();
    }
    ASSERT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"<no error>"_s);
    EXPECT_TRUE(Button(&d, "ToolButtonApprove")->isEnabled());
    ASSERT_EQ(ErrorOf([&] { d.SpeedButtonApproveClick(); }), u"<no error>"_s);
    TClientDataSet found;
    found.setData(
        UnpackVariant(Global->RIOErpWeb()->GetMember(Global->LoginId(), u"(Mobile = '18800000003')"_s))
            .toByteArray());
    // The same id under the new number shows that the existing member was changed, not a second
    // one created.
    EXPECT_EQ(Text(&found, u"MemberId"_s).toUpper(), dm::WalkMemberId);
}
