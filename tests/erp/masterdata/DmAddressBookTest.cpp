// The partner and shop caches against the stand-in server: one cache per kind, lookups through
// the clone with their misses, the before-post rules in order, the code the server gives, the
// notice after a new shop and the uniform save both ways.

#include "MasterDataFixture.h"

#include "core/FormMain.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/MasterDataHooks.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "server/DemoMasterData.h"
#include "tests/support/DataSetText.h"

using namespace Qt::StringLiterals;
using kvo::test::Column;
using kvo::test::Set;
using kvo::test::Text;
using namespace kvo::test;

namespace dm = kvo::server::demo_masterdata;

namespace {

// The notice is compared whole with the recorded question, so the line break counts too. The
// second literal has no prefix of its own and joins the first into one UTF-16 string.
const QString NewShopNotice =
    u"【重要提示】\n默认情况下，总部的用户账号无法看到新增加门店的数据。需要管理员在进销存权限中，"
    "为相关用户账号设定对新门店的查看权限。"_s;

} // namespace

class DmAddressBook : public TMasterDataTest {};

// Each kind is read twice through its accessor and once by its kind text, and all three must give
// the same object.
TEST_F(DmAddressBook, EachKindIsOneCacheLoadedOnFirstRead) {
    // The flag says whether the sub type column is visible. Of the three kinds, only the customers
    // show it.
    struct Case {
        std::function<TDmAddressBook*()> read;
        QString kind;
        int rows;
        bool subTypeShown;
    };
    const Case cases[] = {
        {[&] { return Global->DmVendor(); }, u"上游供货商"_s, dm::VendorCount(), false},
        {[&] { return Global->DmCustom(); }, u"下游批发商"_s, dm::CustomCount(), true},
        {[&] { return Global->DmNode(); }, u"下属门店"_s, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        // Clearing the log inside the loop limits it to this kind: the three reads that follow
        // must leave exactly one GetAddressBook call, made by the first of them.
        ClearCalls();
        TDmAddressBook* dm = c.read();
        EXPECT_EQ(c.read(), dm) << "one cache per kind and login";
        EXPECT_EQ(AddressBookOfType(*Global, c.kind), dm);
        EXPECT_EQ(Calls(), QStringList{u"IKvoErpWeb.GetAddressBook"_s});
        EXPECT_EQ(dm->AddressBookType(), c.kind);
        TClientDataSet* cds = dm->CdsAddressBook();
        EXPECT_EQ(cds->RecordCount(), c.rows);
        EXPECT_EQ(cds->RecNo(), 1);
        // The kinds of all rows are folded into a set. Equality with a set of one element rules
        // out rows of another kind and an empty cache alike.
        const QStringList kinds = Column(cds, "AddressBookType");
        EXPECT_EQ(QSet<QString>(kinds.begin(), kinds.end()), QSet<QString>{c.kind});
        cds->First();
        EXPECT_EQ(cds->FieldByName(u"AddressBookSubType"_s)->Visible(), c.subTypeShown);
        EXPECT_FALSE(cds->FieldByName(u"AddressBookId"_s)->Visible());
        EXPECT_EQ(cds->FieldByName(u"AddressBookName"_s)->DisplayLabel(), u"名称"_s);
    }
    // The text lacks the leading 上游 of the vendor kind. A kind has to match in full, and an
    // unknown one gives null instead of raising.
    EXPECT_EQ(AddressBookOfType(*Global, u"供货商"_s), nullptr);

    // The lists of values: every area and customer kind once, none empty, logging off.
    TDmAddressBook* customs = Global->DmCustom();
    const QStringList areas = Column(customs->CdsArea(), "Area");
    // A list as long as the set made from it holds no area twice.
    EXPECT_EQ(areas.size(), QSet<QString>(areas.begin(), areas.end()).size());
    EXPECT_TRUE(areas.contains(u"深圳"_s));
    EXPECT_FALSE(areas.contains(QString()));
    EXPECT_TRUE(Column(customs->CdsAddressBookSubType(), "AddressBookSubType").contains(u"核心"_s));
    EXPECT_FALSE(customs->CdsArea()->LogChanges());
}

// First come the hits, which must not call the server, move the cursor or be limited by the page's
// filter. Then come the misses, which cost one reload and still raise.
TEST_F(DmAddressBook, LookupsHitWithoutACallAndAMissReloadsAndRaisesItsOwnText) {
    TDmAddressBook* nodes = Global->DmNode();
    TDmAddressBook* vendors = Global->DmVendor();
    TClientDataSet* cds = vendors->CdsAddressBook();
    // The filter and the cursor on the last row imitate a page in use. A lookup that searched the
    // page's view would miss disabled vendors, and one that moved the cursor would change the row
    // the user sees.
    cds->setFilter(u"State = '启用'"_s);
    cds->setFiltered(true);
    cds->Last();
    const int shown = cds->RecNo();

    ClearCalls();
    EXPECT_EQ(nodes->GetAddressBookName(dc::RootNodeId), dc::RootNodeName) << "the head office";
    EXPECT_EQ(nodes->GetAddressBookState(dc::SegNodeId), u"禁用"_s);
    EXPECT_EQ(nodes->GetAddressBookId(dc::WalkNodeName), dc::WalkNodeId);
    EXPECT_EQ(vendors->GetAddressBookName(dm::KnownVendorId), dm::KnownVendorName);
    EXPECT_EQ(vendors->GetAddressBookTel(dm::KnownVendorId), u"0769-22220001"_s);
    EXPECT_EQ(vendors->GetAddressBookAddr(dm::KnownVendorId), u"东莞市松山湖园区新城路2号"_s);
    // An id is a GUID in braces: 36 characters plus the two braces make 38. The length alone shows
    // that the disabled vendor was found.
    EXPECT_EQ(vendors->GetAddressBookId(dm::DisabledVendorName).size(), 38) << "outside the page's filter";
    EXPECT_TRUE(vendors->IsNameExists(dm::KnownVendorName));
    // A customer's name is unknown to the vendor cache. The answer is a plain false, and as the
    // call log is still empty afterwards, this miss does not reload, unlike those of the getters.
    EXPECT_FALSE(vendors->IsNameExists(dm::KnownCustomName)) << "another kind";
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_EQ(cds->RecNo(), shown) << "the page's row stays current";

    // Another user adds a vendor meanwhile: the miss reloads, raises, and the next call finds it.
    auto other = SignIn(dc::Assistant, AssistantPassword);
    TDmAddressBook* theirs = other->DmVendor();
    // Both lookups take the id and the name, and each uses one of them, so the loop can call
    // either in the same way. The message is a function because the text for a missing name ends
    // with that name.
    struct Case {
        const char* name;
        std::function<QString(const QString& id, const QString& name)> lookup;
        std::function<QString(const QString& name)> message;
    };
    const Case cases[] = {
        {"by id", [&](const QString& id, const QString&) { return vendors->GetAddressBookName(id); },
         [](const QString&) { return u"没有找到往来单位"_s; }},
        {"by name", [&](const QString&, const QString& name) { return vendors->GetAddressBookId(name); },
         [](const QString& name) { return u"没有找到上游供货商: "_s + name; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own vendor. With a shared one, the reload in the first
        // case would already have brought the row in, and the second case would see no miss.
        const QString name = u"荣耀终端%1部"_s.arg(++n);
        theirs->CdsAddressBook()->Append();
        Set(theirs->CdsAddressBook(), "AddressBookName", name);
        // The server's code is the running number padded with zeros to four digits. With 12
        // vendors at the start, the first new one would get 0013 and the second 0014.
        EXPECT_EQ(theirs->SetAddressBook(false), u"%1"_s.arg(dm::VendorCount() + n, 4, 10, QLatin1Char('0')));
        const QString id = Text(theirs->CdsAddressBook(), "AddressBookId");
        ClearCalls();
        EXPECT_EQ(ErrorOf([&] { c.lookup(id, name); }), c.message(name));
        // The log is read before the lookup is repeated, so the one call in it is the reload
        // caused by the miss.
        EXPECT_EQ(Calls(), QStringList{u"IKvoErpWeb.GetAddressBook"_s});
        EXPECT_EQ(ErrorOf([&] { c.lookup(id, name); }), u"<no error>"_s);
        EXPECT_EQ(vendors->GetAddressBookId(name), id);
    }
    EXPECT_EQ(ErrorOf([&] { nodes->GetAddressBookName(u"{00000000-0000-0000-0000-000000000000}"_s); }),
              u"没有找到往来单位"_s);
}

// Every case edits the same saved customer, breaks one or two rules and expects one message, one
// focused field and a row still in edit with the user's input.
TEST_F(DmAddressBook, BeforePostRulesRaiseInOrderAndLeaveTheRowInEdit) {
    TDmAddressBook* customs = Global->DmCustom();
    TClientDataSet* cds = customs->CdsAddressBook();
    TDataSource source;
    source.setDataSet(cds);
    QStringList focused;
    // The data source stands in for the page's controls: its signal names the field a refused post
    // wants the user to go to.
    QObject::connect(&source, &TDataSource::focusControl, [&](TField* f) { focused << f->FieldName(); });
    ASSERT_TRUE(cds->Locate(u"AddressBookId"_s, dm::KnownCustomId));

    struct Case {
        const char* name;
        std::function<void()> change;
        QString message;
        QString focus;
    };
    // Blank covers white space too, as the two spaces and the tab show. A mobile needs eleven
    // digits and may not begin with 0: 1361234000 is one digit short, 03612340001 has the length
    // but the wrong start. The cases with two bad fields pin the order of the rules.
    const Case cases[] = {
        {"name blank", [&] { Set(cds, "AddressBookName", u"  "_s); }, u"名称 不能空白"_s,
         u"AddressBookName"_s},
        {"kind and area blank: the first in field order",
         [&] {
             // The area is blanked first, yet the message names 客户性质, so the order of the edits
             // does not decide which field is reported.
             Set(cds, "Area", QString());
             Set(cds, "AddressBookSubType", QString());
         },
         u"客户性质 不能空白"_s, u"AddressBookSubType"_s},
        {"area blank", [&] { Set(cds, "Area", u"\t"_s); }, u"区域 不能空白"_s, u"Area"_s},
        {"saved row without code", [&] { Set(cds, "AddressBookCode", u" "_s); }, u"编码不能空白"_s,
         u"AddressBookCode"_s},
        {"ten digits", [&] { Set(cds, "Mobile", u"1361234000"_s); }, u"手机号码填写不正确"_s, u"Mobile"_s},
        {"eleven digits beginning with 0", [&] { Set(cds, "Mobile", u"03612340001"_s); },
         u"手机号码填写不正确"_s, u"Mobile"_s},
        {"a letter", [&] { Set(cds, "Mobile", u"1361234000a"_s); }, u"手机号码填写不正确"_s, u"Mobile"_s},
        {"mobile checked before the state",
         [&] {
             // Both values are wrong here: 123 is too short and 停用 is neither of the two allowed
             // states. Only the mobile is reported.
             Set(cds, "Mobile", u"123"_s);
             Set(cds, "State", u"停用"_s);
         },
         u"手机号码填写不正确"_s, u"Mobile"_s},
        {"state", [&] { Set(cds, "State", u"停用"_s); }, u"状态的值只能是 启用 或者 禁用"_s, u"State"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cds->Edit();
        // The padded note is in each case. It must read back trimmed although the post fails,
        // which shows that trimming runs before the rules and is not taken back by a refusal.
        Set(cds, "Note", u"  备注  "_s);
        c.change();
        // Cleared after the change and just before the post, so that only signals from the post
        // are counted.
        focused.clear();
        EXPECT_EQ(ErrorOf([&] { cds->Post(); }), c.message);
        EXPECT_EQ(cds->State(), dsEdit);
        EXPECT_EQ(Text(cds, "Note"), u"备注"_s) << "normalised before the refusal";
        // Exactly one field is focused: a post stops at the first broken rule.
        EXPECT_EQ(focused, QStringList{c.focus});
        // Cancel drops the refused values, so the next case starts from the row as it was.
        cds->Cancel();
    }
    // An empty mobile and a valid one pass.
    for (const QString& mobile : {QString(), u"13612340009"_s}) {
        cds->Edit();
        Set(cds, "Mobile", mobile);
        EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"<no error>"_s);
    }
    // The two accepted posts are pending changes that were never sent. They are dropped here.
    cds->CancelUpdates();
}

// Append fills the defaults, the save returns the code given by the server, and TakeSavedCode puts
// that code into the row.
TEST_F(DmAddressBook, ANewPartnerGetsItsDefaultsAndTheServersCode) {
    TDmAddressBook* customs = Global->DmCustom();
    TClientDataSet* cds = customs->CdsAddressBook();
    cds->Append();
    EXPECT_EQ(Text(cds, "AddressBookId").size(), 38);
    EXPECT_EQ(Text(cds, "AddressBookType"), AddressBookCustom);
    EXPECT_EQ(Text(cds, "Area"), u"无"_s);
    EXPECT_EQ(Text(cds, "AddressBookSubType"), u"无"_s);
    EXPECT_EQ(Text(cds, "State"), u"启用"_s);
    EXPECT_EQ(Text(cds, "ModifyUser"), dc::Admin);
    Set(cds, "AddressBookName", u"南山数码港"_s);
    Set(cds, "Area", u"南山"_s);
    // The id exists from Append on and survives the save, while the code is known only afterwards.
    // The id is therefore what finds the row again.
    const QString id = Text(cds, "AddressBookId");
    // The row has not been posted yet. SetAddressBook posts the open row itself before sending it.
    const QString code = customs->SetAddressBook(false);
    EXPECT_EQ(code, u"%1"_s.arg(dm::CustomCount() + 1, 4, 10, QLatin1Char('0')));
    EXPECT_TRUE(Column(customs->CdsArea(), "Area").contains(u"南山"_s)) << "the list learns at once";
    ASSERT_TRUE(cds->Locate(u"AddressBookId"_s, id));
    // The code goes into the current row, hence the Locate before it. It must not count as an
    // edit, or the next save would have a change to send, so the change count has to be 0 after
    // it.
    customs->TakeSavedCode(code);
    EXPECT_EQ(Text(cds, "AddressBookCode"), code);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_TRUE(Questions.isEmpty()) << "a new customer brings no notice";

    // Opening the kind again checks that the default sub type and the code were stored, not just
    // shown in the cache.
    customs->Open(AddressBookCustom);
    ASSERT_TRUE(cds->Locate(u"AddressBookId"_s, id));
    EXPECT_EQ(Text(cds, "AddressBookSubType"), u"无"_s);
    EXPECT_EQ(Text(cds, "AddressBookCode"), code);
}

TEST_F(DmAddressBook, OnlyANewShopBringsTheNoticeAboutTheHeadOfficeUsers) {
    TDmAddressBook* nodes = Global->DmNode();
    TClientDataSet* cds = nodes->CdsAddressBook();
    ASSERT_TRUE(cds->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    cds->Edit();
    Set(cds, "Tel", u"0755-88880000"_s);
    // The change is a real one and is saved, so it is the inserted row that brings the notice, not
    // saving as such.
    nodes->SetAddressBook(false);
    EXPECT_TRUE(Questions.isEmpty()) << "an edited shop";

    cds->Append();
    Set(cds, "AddressBookName", u"华强北店"_s);
    // The demo company has three shops, so the fourth gets 0004.
    EXPECT_EQ(nodes->SetAddressBook(false), u"0004"_s);
    EXPECT_EQ(Questions, QStringList{NewShopNotice});
    EXPECT_EQ(cds->ChangeCount(), 0) << "shown before the merge, then merged";
    nodes->SetAddressBook(false);
    // The list of questions keeps growing during the test, so a size still at 1 means the last
    // save asked nothing.
    EXPECT_EQ(Questions.size(), 1) << "nothing pending, nothing shown";
}

// The flag passed to SetAddressBook decides what a refusal leaves behind. With true all pending
// changes are undone; with false the user's row goes back into edit with the values he typed.
TEST_F(DmAddressBook, ASaveTheServerRefusesKeepsTheUsersRowOrUndoesEverything) {
    TDmAddressBook* nodes = Global->DmNode();
    TClientDataSet* cds = nodes->CdsAddressBook();
    const int rows = cds->RecordCount();

    // Undo everything: the head office cannot go, and the other pending change goes back too.
    ASSERT_TRUE(cds->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    // This edit breaks no rule and is posted before the deletion. It must vanish as well, which an
    // undo limited to the refused row would not do.
    cds->Edit();
    Set(cds, "Note", u"改过"_s);
    cds->Post();
    ASSERT_TRUE(cds->Locate(u"AddressBookId"_s, dc::RootNodeId));
    cds->Delete();
    EXPECT_EQ(ErrorOf([&] { nodes->SetAddressBook(true); }), u"无法保存数据，错误：不能删除企业的总部"_s);
    EXPECT_EQ(cds->RecordCount(), rows);
    EXPECT_EQ(cds->ChangeCount(), 0);
    // The restored row must be found by the lookups too, not only be back in the row count.
    EXPECT_EQ(nodes->GetAddressBookName(dc::RootNodeId), dc::RootNodeName);
    ASSERT_TRUE(cds->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    EXPECT_EQ(Text(cds, "Note"), QString());

    // Keep the row: another user deleted the customer meanwhile; the user's values stay in edit.
    TDmAddressBook* customs = Global->DmCustom();
    auto other = SignIn(dc::Assistant, AssistantPassword);
    TClientDataSet* theirs = other->DmCustom()->CdsAddressBook();
    ASSERT_TRUE(theirs->Locate(u"AddressBookId"_s, dm::KnownCustomId));
    theirs->Delete();
    other->DmCustom()->SetAddressBook(true);
    TClientDataSet* mine = customs->CdsAddressBook();
    // This login's cache was read before the other user's deletion was saved, so it still holds
    // the row and can edit it. The conflict shows only when saving.
    ASSERT_TRUE(mine->Locate(u"AddressBookId"_s, dm::KnownCustomId));
    mine->Edit();
    Set(mine, "LinkMan", u"黄总"_s);
    EXPECT_TRUE(ErrorOf([&] { customs->SetAddressBook(false); }).startsWith(u"无法保存数据，错误："_s));
    EXPECT_EQ(mine->State(), dsEdit);
    EXPECT_EQ(Text(mine, "AddressBookId"), dm::KnownCustomId);
    EXPECT_EQ(Text(mine, "LinkMan"), u"黄总"_s);
}

// The rights are asked by the dataset's own operations, so code that works on the dataset
// directly, as here, is refused as well.
TEST_F(DmAddressBook, RightsAreAskedOnTheKindBeforeInsertEditAndDelete) {
    // 李明 may only browse, print and export shops, and has no right on vendors.
    auto shop = SignIn(dc::ShopAssistant, ShopPassword);
    for (TDmAddressBook* dm : {shop->DmVendor(), shop->DmNode()}) {
        SCOPED_TRACE(dm->AddressBookType().toStdString());
        TClientDataSet* cds = dm->CdsAddressBook();
        const int rows = cds->RecordCount();
        // Append and Edit ask for the same right, 编辑; Delete asks for 删除.
        const std::pair<std::function<void()>, QString> cases[] = {{[&] { cds->Append(); }, u"编辑"_s},
                                                                   {[&] { cds->Edit(); }, u"编辑"_s},
                                                                   {[&] { cds->Delete(); }, u"删除"_s}};
        for (const auto& [action, operation] : cases) {
            const QString error = ErrorOf(action);
            EXPECT_NE(error, u"<no error>"_s) << operation.toStdString();
            // The refusal comes before the dataset changes state, so there is nothing to cancel
            // afterwards.
            EXPECT_EQ(cds->State(), dsBrowse);
        }
        EXPECT_EQ(cds->RecordCount(), rows);
        EXPECT_EQ(cds->ChangeCount(), 0);
    }
    EXPECT_TRUE(ErrorOf([&] {
                    shop->DmVendor()->CdsAddressBook()->Append();
                }).startsWith(u"没有上游供货商的编辑权限，"_s));
}

TEST_F(DmAddressBook, TheLoginObjectAndTheMainWindowReadTheShopFromTheShopCache) {
    // The hooks are installed into a local object and just the two for shops are copied, so the
    // other hooks of the login object stay as the fixture left them.
    TDmGlobalHooks hooks;
    InstallMasterDataHooks(hooks);
    Global->Hooks.NodeName = hooks.NodeName;
    Global->Hooks.NodeState = hooks.NodeState;
    TDmAddressBook* nodes = Global->DmNode();
    ClearCalls();
    EXPECT_EQ(Global->NodeName(dc::WalkNodeId), dc::WalkNodeName);
    EXPECT_EQ(Global->NodeState(dc::SegNodeId), u"禁用"_s);
    EXPECT_TRUE(Calls().isEmpty()) << "read from the loaded cache";
    // A shop renamed on the page is what the login object answers at once.
    ASSERT_TRUE(nodes->CdsAddressBook()->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    nodes->CdsAddressBook()->Edit();
    Set(nodes->CdsAddressBook(), "AddressBookName", u"步行街旗舰店"_s);
    nodes->CdsAddressBook()->Post();
    // The new name is posted but not saved. Only the cache can know it at this point.
    EXPECT_EQ(Global->NodeName(dc::WalkNodeId), u"步行街旗舰店"_s);
    EXPECT_EQ(ErrorOf([&] { Global->NodeState(u"{00000000-0000-0000-0000-000000000000}"_s); }),
              u"没有找到往来单位"_s);
    nodes->CdsAddressBook()->CancelUpdates();
    // The provider is set on the class and not on an object of this test, so it would outlast the
    // test. An empty one is left behind.
    TFormMain::SetNodeFactsProvider({});
}
