// Member call-backs against the stand-in server: a new one dated today by the server's clock for
// the user's shop, changed and deleted only by that shop (the head office included), the dialog
// offering nothing else on another shop's call-back, the member taken in and posted at once, and
// the overview refused before a member is chosen.

#include "MasterDataFixture.h"

#include "erp/masterdata/DmMemberCommunication.h"
#include "erp/masterdata/FormMemberCommunicationEdit.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "erp/masterdata/FrameMemberCommunicationBrowse.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoMembers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

namespace dmb = kvo::server::demo_members;
const QString& MemberId = dmb::KnownMemberId;

bool Enabled(QWidget& form, const char* name) {
    auto* b = form.findChild<QAbstractButton*>(QString::fromLatin1(name));
    return b && b->isEnabled();
}

} // namespace

class MemberCallBacks : public TMasterDataTest {
protected:
    void SetUp() override {
        TMasterDataTest::SetUp();
        (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                             "CanModify, CanDelete) VALUES (?, ?, '会员回访', 1, 1, 1)"_s,
                             {dc::CompanyCode, dc::ShopAssistant});
    }
    // A call-back of the walking-street shop, made by its assistant.
    void AddShopCallBack() {
        auto shop = SignIn(dc::ShopAssistant, ShopPassword);
        TDmMemberCommunication m(shop.get());
        m.Open(QString());
        m.CdsMemberCommunication()->Append();
        m.TakeMember(MemberId, dmb::KnownMobile, dmb::KnownName);
        m.SetMemberCommunication(false);
    }
};

TEST_F(MemberCallBacks, ANewCallBackIsTodaysForTheUsersShop) {
    auto shop = SignIn(dc::ShopAssistant, ShopPassword);
    TDmMemberCommunication m(shop.get());
    m.Open(QString());
    TClientDataSet* cds = m.CdsMemberCommunication();
    cds->Append();
    EXPECT_EQ(cds->FieldByName(u"NodeId"_s)->AsString(), dc::WalkNodeId);
    EXPECT_EQ(cds->FieldByName(u"NodeName"_s)->AsString(), dc::WalkNodeName);
    EXPECT_EQ(cds->FieldByName(u"CommunicationDate"_s)->AsDateTime(),
              QDateTime(shop->RapidServerTime().date(), QTime()));
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"会员手机号不能空白"_s);
    m.TakeMember(MemberId, dmb::KnownMobile, dmb::KnownName);
    EXPECT_EQ(cds->State(), dsBrowse) << "posted at once";
    m.SetMemberCommunication(false);
    m.Open(TDmMemberCommunication::FilterOfMemberDay(MemberId, shop->RapidServerTime().date()));
    ASSERT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->FieldByName(u"MemberName"_s)->AsString(), dmb::KnownName);
}

TEST_F(MemberCallBacks, OnlyTheShopThatMadeItChangesIt) {
    AddShopCallBack();
    TDmMemberCommunication m(Global.get()); // the head office's administrator
    m.Open(QString());
    TClientDataSet* cds = m.CdsMemberCommunication();
    ASSERT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(ErrorOf([&] { cds->Edit(); }), u"不能编辑其它门店的单据"_s);
    EXPECT_EQ(ErrorOf([&] { cds->Delete(); }), u"不能删除其它门店的单据"_s);
    EXPECT_EQ(cds->RecordCount(), 1);

    // Its dialog shows it but offers neither 删除 nor F7; 新建 makes one of the head office.
    TFormMemberCommunicationEdit form(nullptr);
    form.Open(&m);
    EXPECT_FALSE(Enabled(form, "ToolButtonDelete"));
    EXPECT_FALSE(Enabled(form, "ButtonSelectMember"));
    EXPECT_TRUE(Enabled(form, "ButtonMemberInfo"));
    EXPECT_TRUE(Enabled(form, "ToolButtonAppend"));
    form.ToolButtonAppendClick();
    EXPECT_EQ(cds->FieldByName(u"NodeId"_s)->AsString(), dc::RootNodeId);
    EXPECT_TRUE(Enabled(form, "ButtonSelectMember"));
    EXPECT_TRUE(Enabled(form, "ToolButtonCancel"));
}

TEST_F(MemberCallBacks, TheDialogTakesTheMemberAndAsksForOneBeforeTheOverview) {
    TDmMemberCommunication m(Global.get());
    m.Open(QString());
    TFormMemberCommunicationEdit form(nullptr);
    form.Open(&m);
    form.ToolButtonAppendClick();
    EXPECT_EQ(ErrorOf([&] { form.ButtonMemberInfoClick(); }), u"会员手机号不能空白"_s);
    // F7 picks by mobile; F8 shows that member's card.
    QString shown;
    Dialogs = [&](QDialog& d) {
        if (auto* picker = dynamic_cast<TFormSingleSelectMember*>(&d)) {
            picker->findChild<QLineEdit*>(u"EditMobile"_s)->setText(dmb::KnownMobile);
            picker->BitBtnSelectClick();
            return picker->result();
        }
        shown = dynamic_cast<TFormMemberOverView&>(d).MemberId();
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(form.PreviewKey(Qt::Key_F7));
    EXPECT_EQ(m.CdsMemberCommunication()->State(), dsBrowse) << "posted at once";
    EXPECT_EQ(m.CdsMemberCommunication()->FieldByName(u"MemberName"_s)->AsString(), dmb::KnownName);
    EXPECT_TRUE(Enabled(form, "ToolButtonSave")) << "a posted change is pending";
    ASSERT_TRUE(form.PreviewKey(Qt::Key_F8));
    EXPECT_EQ(shown, MemberId);
    form.ToolButtonSaveClick();
    EXPECT_EQ(m.CdsMemberCommunication()->ChangeCount(), 0);
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(MemberCallBacks, ThePageListsThemByShop) {
    AddShopCallBack();
    TFrameMemberCommunicationBrowse page(nullptr);
    page.Open();
    TClientDataSet* cds = page.Module()->MainDataSet();
    ASSERT_EQ(cds->RecordCount(), 1);
    EXPECT_TRUE(page.findChild<QToolButton*>(u"ToolButtonImport"_s)->isHidden());
    // Deleting another shop's call-back is refused and nothing goes.
    Answers = {QMessageBox::Yes};
    EXPECT_EQ(ErrorOf([&] { page.ToolButtonDeleteClick(); }), u"不能删除其它门店的单据"_s);
    EXPECT_EQ(cds->RecordCount(), 1);
}
