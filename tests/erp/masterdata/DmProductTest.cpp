// The product and service caches against the stand-in server: loading, the lists of distinct
// values, lookups through the clone, the before-post rules and the uniform save.

#include "MasterDataFixture.h"

#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/DmVirtualProduct.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "tests/support/DataSetText.h"

using namespace Qt::StringLiterals;
using kvo::test::Column;
using kvo::test::Set;
using kvo::test::Text;
using namespace kvo::test;

namespace {

// Fills a new product's required fields.
void FillNew(TClientDataSet* cds, const QString& model) {
    // These four go into the current row without posting, so the caller has to append first and
    // then post or save. The composed name starts with brand and model: the model "Mate 70" ends
    // up as "华为Mate 70".
    Set(cds, "ProductType", u"手机"_s);
    Set(cds, "ProductSubType", u"智能机"_s);
    Set(cds, "ProductBrand", u"华为"_s);
    Set(cds, "ProductName", model);
}

} // namespace

// TEST_F takes the suite name from this type, so renaming it renames the tests that use it.
class DmProduct : public TMasterDataTest {};

// The first Global->DmProduct() does the loading, so the call log is cleared before it. The second
// call comes before the log is read, so the exact list of two requests also shows that it loads
// nothing again.
TEST_F(DmProduct, FirstReadLoadsEveryProductAndTheListsOfValues) {
    ClearCalls();
    TDmProduct* dm = Global->DmProduct();
    EXPECT_EQ(Global->DmProduct(), dm) << "one cache per login";
    EXPECT_EQ(Calls(), (QStringList{u"IKvoErpWeb.GetProduct"_s, u"IKvoSystemWeb.GetCloudProductType"_s}));
    TClientDataSet* cds = dm->CdsProduct();
    EXPECT_EQ(cds->RecordCount(), dp::ProductCount());
    EXPECT_EQ(cds->RecNo(), 1);
    EXPECT_EQ(cds->FieldByName(u"ProductType"_s)->DisplayLabel(), u"商品类别"_s);
    EXPECT_FALSE(cds->FieldByName(u"State"_s)->Visible());

    // Turning the list into a set drops duplicates, so equal sizes mean that each brand is listed
    // once.
    const QStringList brands = Column(dm->CdsProductBrand(), "ProductBrand");
    EXPECT_EQ(brands.size(), QSet<QString>(brands.begin(), brands.end()).size());
    for (const QString& b : {u"华为"_s, u"苹果"_s, u"小米"_s, u"OPPO"_s, u"vivo"_s, u"荣耀"_s, u"三星"_s})
        EXPECT_TRUE(brands.contains(b)) << b.toStdString();
    EXPECT_TRUE(Column(dm->CdsProductUnit(), "ProductUnit").contains(u"台"_s));
    EXPECT_TRUE(Column(dm->CdsProductEquip(), "ProductEquip").contains(u"12G+512G"_s));
    // A null QString compares equal to an empty one, so this check catches both kinds of blank
    // entry.
    EXPECT_FALSE(Column(dm->CdsProductEquip(), "ProductEquip").contains(QString())) << "no empty value";
    // With change logging off, rows added to a list of values do not count as pending changes.
    EXPECT_EQ(dm->CdsProductType()->LogChanges(), false);
    // The platform's catalogue, in its order.
    TClientDataSet* cloud = dm->CdsCloudProductType();
    cloud->First();
    EXPECT_EQ(Text(cloud, "ProductType") + u'/' + Text(cloud, "ProductSubType"), u"手机/智能机"_s);
}

// The test puts the shared set into a state that a careless lookup would disturb, runs the
// lookups, then compares filter, order, row and scroll count with what was there before.
TEST_F(DmProduct, LookupsHitThroughTheCloneAndNeverMoveThePagesCursor) {
    TDmProduct* dm = Global->DmProduct();
    TClientDataSet* cds = dm->CdsProduct();
    // A page has filtered and sorted the shared set and stands on its third row.
    cds->setFilter(u"ProductBrand = '苹果'"_s);
    // The filter text has no effect until Filtered is on. Record number 3 below therefore means
    // the third 苹果 row in name order, not the third row of the whole cache.
    cds->setFiltered(true);
    cds->setIndexFieldNames(u"ShopProductName"_s);
    cds->setRecNo(3);
    const QString current = Text(cds, "ProductId");
    int scrolls = 0;
    // The handler is attached after setRecNo, so the test's own move is not counted.
    cds->AfterScroll = [&](TDataSet*) { ++scrolls; };

    ClearCalls();
    EXPECT_EQ(dm->GetShopProductName(dp::KnownPhoneId), dp::KnownPhoneName);
    // This phone is a 华为 and the page shows 苹果 rows, so a search of the page's own view would miss
    // it.
    EXPECT_EQ(dm->GetProductBrand(dp::KnownPhoneId), u"华为"_s) << "outside the page's filter";
    EXPECT_EQ(dm->GetHasUniqueCode(dp::KnownPhoneId), u"有唯一码"_s);
    EXPECT_EQ(dm->GetHasAuxCode(dp::KnownPhoneId), u"有附加码"_s);
    EXPECT_EQ(dm->GetProductUnit(dp::KnownPhoneId), u"台"_s);
    EXPECT_EQ(dm->GetProductState(dp::KnownPhoneId), u"启用"_s);
    const QString code = dm->GetProductCode(dp::KnownPhoneId);
    EXPECT_EQ(dm->GetProductId(code), dp::KnownPhoneId);
    EXPECT_TRUE(dm->IsProductCodeExists(code));
    EXPECT_FALSE(dm->IsProductCodeExists(code.toLower() + u"x"_s));
    EXPECT_TRUE(dm->IsShopProductNameExists(dp::KnownPhoneName));
    EXPECT_FALSE(dm->IsShopProductNameExists(u"华为Mate 60 Pro"_s));
    EXPECT_TRUE(Calls().isEmpty()) << "hits ask the server nothing";

    EXPECT_EQ(Text(cds, "ProductId"), current);
    EXPECT_EQ(cds->RecNo(), 3);
    EXPECT_EQ(cds->Filter(), u"ProductBrand = '苹果'"_s);
    EXPECT_EQ(cds->IndexFieldNames(), u"ShopProductName"_s);
    // A lookup that moved the cursor and put it back would pass the row checks above; the scroll
    // count would still give it away.
    EXPECT_EQ(scrolls, 0);

    // An unsaved row is found at once; so is a change of a saved row.
    cds->Append();
    FillNew(cds, u"Mate 70"_s);
    Set(cds, "ProductCode", u"T-0001"_s);
    // The id is there as soon as the row is appended. It is read before Post because the filter
    // hides the row afterwards and the cursor can no longer be on it.
    const QString added = Text(cds, "ProductId");
    cds->Post(); // the page's filter hides it, the clone does not
    EXPECT_EQ(dm->GetProductId(u"T-0001"_s), added);
    EXPECT_EQ(dm->GetShopProductName(added), u"华为Mate 70"_s);
    // Locate sees the rows that pass the filter, and the new 华为 row does not, so the filter has to
    // go first.
    cds->setFiltered(false);
    ASSERT_TRUE(cds->Locate(u"ProductId"_s, added));
    cds->Edit();
    Set(cds, "ProductCode", u"T-0002"_s);
    cds->Post();
    EXPECT_EQ(dm->GetProductId(u"T-0002"_s), added);
    // The old code must be gone as well as the new one found: a lookup that kept codes from an
    // earlier state would still answer for T-0001.
    EXPECT_FALSE(dm->IsProductCodeExists(u"T-0001"_s));
}

// Each case runs the same lookup twice. The first raises although its reload has just fetched the
// product, and the second finds it without an error.
TEST_F(DmProduct, AMissReloadsAndRaisesAndTheNextLookupFindsWhatTheReloadBrought) {
    TDmProduct* dm = Global->DmProduct();
    // The second login has a cache of its own, so what it saves reaches the server while dm stays
    // unaware of it. It must stay in scope as long as its cache is used.
    auto other = SignIn(dc::Assistant, AssistantPassword);
    TDmProduct* theirs = other->DmProduct();
    struct Case {
        const char* name;
        std::function<QString(const QString& id, const QString& code)> lookup;
        std::function<QString(const QString& code)> message;
    };
    // The message is a function because the code is not known until the server has given it: the
    // lookup by code repeats that code in its text, the lookup by id does not.
    const Case cases[] = {
        {"by id", [&](const QString& id, const QString&) { return dm->GetShopProductName(id); },
         [](const QString&) { return u"没有找到商品"_s; }},
        {"by code", [&](const QString&, const QString& code) { return dm->GetProductId(code); },
         [](const QString& code) { return u"没有找到商品，错误的商品编码："_s + code; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another user adds a product meanwhile.
        theirs->CdsProduct()->Append();
        // The counter keeps the two products apart: the first pass saves "Mate X1", the second
        // "Mate X2", and the full name checked at the end uses the same number.
        FillNew(theirs->CdsProduct(), u"Mate X"_s + QString::number(++n));
        // No Post is needed before this: SetProduct takes the row while it is still being inserted
        // and returns the code given by the server.
        const QString code = theirs->SetProduct(false);
        const QString id = Text(theirs->CdsProduct(), "ProductId");
        // The existence check answers false without reloading. If it reloaded, the lookup below
        // would find the product at once and there would be no error to test.
        ASSERT_FALSE(dm->IsProductCodeExists(code)) << "not reloaded by a test";

        ClearCalls();
        EXPECT_EQ(ErrorOf([&] { c.lookup(id, code); }), c.message(code));
        EXPECT_EQ(Calls(), (QStringList{u"IKvoErpWeb.GetProduct"_s, u"IKvoSystemWeb.GetCloudProductType"_s}));
        EXPECT_EQ(ErrorOf([&] { c.lookup(id, code); }), u"<no error>"_s);
        EXPECT_EQ(dm->GetShopProductName(id), u"华为Mate X"_s + QString::number(n));
    }
}

// Each case breaks a rule on the same saved phone, tries to post, and cancels, so the next case
// starts from the saved values again.
TEST_F(DmProduct, BeforePostRulesRaiseInOrderAndLeaveTheRowInEdit) {
    TDmProduct* dm = Global->DmProduct();
    TClientDataSet* cds = dm->CdsProduct();
    TDataSource source;
    // The data source stands where a page's controls would be attached; its focusControl signal
    // tells which field a refusal points the user to.
    source.setDataSet(cds);
    QStringList focused;
    QObject::connect(&source, &TDataSource::focusControl, [&](TField* f) { focused << f->FieldName(); });
    ASSERT_TRUE(cds->Locate(u"ProductId"_s, dp::KnownPhoneId));

    struct Case {
        const char* name;
        std::function<void()> change;
        QString message;
        // Empty means that the refusal must not ask for the focus at all.
        QString focus; // the field whose control is asked to take the focus
    };
    // The rest of the row stays valid, so the message can be traced to the change made. The last
    // case depends on the phone having both 有唯一码 and 有附加码: taking away the first alone leaves the
    // forbidden pair.
    const Case cases[] = {
        {"type blank", [&] { Set(cds, "ProductType", u"  "_s); }, u"商品类别 不能空白"_s, u"ProductType"_s},
        {"type and brand blank: the first in field order",
         [&] {
             // The brand is blanked first, yet the sub-type is reported: the order of the fields
             // decides, not the order of the changes.
             Set(cds, "ProductBrand", QString());
             Set(cds, "ProductSubType", QString());
         },
         u"商品子类别 不能空白"_s, u"ProductSubType"_s},
        {"model blank", [&] { Set(cds, "ProductName", u"\t"_s); }, u"商品型号 不能空白"_s, u"ProductName"_s},
        {"saved row without code", [&] { Set(cds, "ProductCode", u" "_s); }, u"商品编码不能空白"_s,
         u"ProductCode"_s},
        {"state", [&] { Set(cds, "State", u"停用"_s); }, u"状态的值只能是 启用 或者 禁用"_s, u"State"_s},
        {"unique code word", [&] { Set(cds, "HasUniqueCode", u"有"_s); },
         u"是否有唯一码的值只能是 有唯一码 或者 无唯一码"_s, QString()},
        {"aux code word", [&] { Set(cds, "HasAuxCode", u"无"_s); },
         u"是否有附加码的值只能是 有附加码 或者 无附加码"_s, QString()},
        {"aux code without unique code", [&] { Set(cds, "HasUniqueCode", u"无唯一码"_s); },
         u"只有启用了 有唯一码，才能启用 有附加码"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cds->Edit();
        Set(cds, "Note", u"  备注  "_s);
        c.change();
        // Cleared right before the post, so the list holds what this refusal asked for and nothing
        // from the case before.
        focused.clear();
        EXPECT_EQ(ErrorOf([&] { cds->Post(); }), c.message);
        EXPECT_EQ(cds->State(), dsEdit);
        EXPECT_EQ(Text(cds, "Note"), u"备注"_s) << "normalised before the refusal";
        EXPECT_EQ(focused, c.focus.isEmpty() ? QStringList() : QStringList{c.focus});
        cds->Cancel();
    }
    // None of the refused posts may leave an entry in the change log.
    EXPECT_EQ(cds->ChangeCount(), 0);
}

TEST_F(DmProduct, PostComposesTheFullNameAndANewRowMayKeepAnEmptyCode) {
    struct Case {
        const char* brand;
        const char* model;
        const char* colour;
        const char* equip;
        const char* full;
    };
    // Colour and equipment are trimmed, and the brackets belong to the equipment: " 金 " with " 64G
    // " gives "金(64G)", while an empty equipment leaves no empty pair of brackets.
    const Case cases[] = {
        {"苹果", "iPhone 6S", "", "", "苹果iPhone 6S"},
        {"苹果", "iPhone 6S", "白", "16G", "苹果iPhone 6S白(16G)"},
        {"华为", "Mate 8", " 金 ", " 64G ", "华为Mate 8金(64G)"},
        {"华为", "Mate 8", "", "64G", "华为Mate 8(64G)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDmProduct::EnCodeShopProductName(QString::fromUtf8(c.brand), QString::fromUtf8(c.model),
                                                    QString::fromUtf8(c.colour), QString::fromUtf8(c.equip)),
                  QString::fromUtf8(c.full));

    TClientDataSet* cds = Global->DmProduct()->CdsProduct();
    // Append itself fills in the state, the two code words, the user and the id, before any value
    // is typed.
    cds->Append();
    EXPECT_EQ(Text(cds, "State"), u"启用"_s);
    EXPECT_EQ(Text(cds, "HasUniqueCode"), u"无唯一码"_s);
    EXPECT_EQ(Text(cds, "HasAuxCode"), u"无附加码"_s);
    EXPECT_EQ(Text(cds, "ModifyUser"), dc::Admin);
    // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(Text(cds, "ProductId").size(), 38);
    FillNew(cds, u" Mate 8 "_s);
    Set(cds, "ProductColor", u"金"_s);
    Set(cds, "ProductEquip", u"64G"_s);
    cds->Post();
    EXPECT_EQ(Text(cds, "ShopProductName"), u"华为Mate 8金(64G)"_s);
    // A saved row with a blank code is refused, but a new one may be posted without it because the
    // server numbers it on saving.
    EXPECT_EQ(Text(cds, "ProductCode"), QString());
    // Both "有" pass.
    cds->Edit();
    // The row starts with 无唯一码, so 有附加码 alone would be refused; the two are changed together
    // before the post.
    Set(cds, "HasUniqueCode", u"有唯一码"_s);
    Set(cds, "HasAuxCode", u"有附加码"_s);
    EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"<no error>"_s);
}

TEST_F(DmProduct, ANewProductGetsTheServersCodeAndLeavesNothingPending) {
    TDmProduct* dm = Global->DmProduct();
    TClientDataSet* cds = dm->CdsProduct();
    ClearCalls();
    // An empty result also means that no new code was given, so callers cannot take it for a
    // failure, which is raised instead.
    EXPECT_EQ(dm->SetProduct(false), QString()) << "nothing pending";
    EXPECT_TRUE(Calls().isEmpty()) << "and nothing sent";

    int lastNumber = 100000; // the server numbers on from the shop's own six-digit codes
    // Takes the highest six-character number. A code such as "T-0001" also has six characters but
    // converts to 0 and drops out. With "100007" as the highest, the new product must get
    // "100008".
    for (const QString& c : Column(cds, "ProductCode"))
        if (c.size() == 6 && c.toInt() > lastNumber) lastNumber = c.toInt();
    cds->Append();
    FillNew(cds, u"Pura 70"_s);
    // Replaces the brand set by FillNew. Brand and unit should be values the lists do not hold
    // yet, or the checks after the save would prove nothing.
    Set(cds, "ProductBrand", u"华为终端"_s);
    Set(cds, "ProductUnit", u"部"_s);
    const QString id = Text(cds, "ProductId");
    const QString code = dm->SetProduct(false);
    EXPECT_EQ(code, QString::number(lastNumber + 1));
    EXPECT_TRUE(Column(dm->CdsProductBrand(), "ProductBrand").contains(u"华为终端"_s))
        << "lists learn at once";
    EXPECT_TRUE(Column(dm->CdsProductUnit(), "ProductUnit").contains(u"部"_s));
    // The save returns the code, and the caller passes it to TakeSavedCode. The test goes back to
    // the saved row first, since it then reads the code from the current row.
    ASSERT_TRUE(cds->Locate(u"ProductId"_s, id));
    dm->TakeSavedCode(code);
    EXPECT_EQ(Text(cds, "ProductCode"), code);
    // Writing the code into the row must not count as a change, or the next save would send the
    // product again.
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(dm->GetProductId(code), id);

    // The server kept it with the code and the name it composed itself.
    dm->Open();
    EXPECT_EQ(dm->GetProductCode(id), code);
    EXPECT_EQ(dm->GetShopProductName(id), u"华为终端Pura 70"_s);
    // The next one without a code gets the next number.
    cds->Append();
    FillNew(cds, u"Pura 70 Pro"_s);
    // Numbering goes on from the code just given, so 100008 is followed by 100009.
    EXPECT_EQ(dm->SetProduct(false), QString::number(code.toInt() + 1));
}

// The argument of SetProduct decides what a refusal leaves behind: false keeps the user's row open
// for correction, true takes back all that is pending.
TEST_F(DmProduct, ARefusedSaveKeepsTheUsersRowOrUndoesEverything) {
    TDmProduct* dm = Global->DmProduct();
    TClientDataSet* cds = dm->CdsProduct();
    const QString takenCode = dm->GetProductCode(dp::KnownPhoneId);
    cds->First();
    // The clash needs two different products, so the test steps past the phone whose code it
    // borrows.
    if (Text(cds, "ProductId") == dp::KnownPhoneId) cds->Next();
    const QString id = Text(cds, "ProductId");
    const QString ownCode = Text(cds, "ProductCode");

    // Keep the row: it stays in edit with the user's values, and a second save retries.
    cds->Edit();
    Set(cds, "ProductCode", takenCode);
    Set(cds, "Note", u"改过"_s);
    // The edit is still open when the save starts. The refusal carries the prefix 无法保存数据, which
    // the messages of the before-post rules lack.
    EXPECT_EQ(ErrorOf([&] { dm->SetProduct(false); }),
              u"无法保存数据，错误：商品编码不能重复: "_s + takenCode);
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(Text(cds, "ProductId"), id);
    EXPECT_EQ(Text(cds, "ProductCode"), takenCode);
    EXPECT_EQ(Text(cds, "Note"), u"改过"_s);
    // No new Edit here: the row is still open after the refusal, and the prefix makes the code
    // free again.
    Set(cds, "ProductCode", u"X-"_s + ownCode);
    EXPECT_EQ(ErrorOf([&] { dm->SetProduct(false); }), u"<no error>"_s);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(dm->GetProductCode(id), u"X-"_s + ownCode);

    // Undo everything: the set is as after the last save, the other pending changes included.
    cds->Append();
    FillNew(cds, u"Mate 70 RS"_s);
    // Posted but not saved, this row is a second pending change beside the edit below, so the undo
    // has more than the refused row to take back.
    cds->Post();
    ASSERT_TRUE(cds->Locate(u"ProductId"_s, id));
    cds->Edit();
    Set(cds, "ProductCode", takenCode);
    // The count includes the unsaved product, so one row fewer is expected after the undo.
    const int rows = cds->RecordCount();
    EXPECT_EQ(ErrorOf([&] { dm->SetProduct(true); }),
              u"无法保存数据，错误：商品编码不能重复: "_s + takenCode);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->RecordCount(), rows - 1);
    // The code saved in the first half stays: the undo goes back to the last save, not to the
    // first load.
    EXPECT_EQ(dm->GetProductCode(id), u"X-"_s + ownCode);
}

TEST_F(DmProduct, RightsAreAskedBeforeInsertEditAndDelete) {
    // 李明 may browse and export products, nothing more.
    auto shop = SignIn(dc::ShopAssistant, ShopPassword);
    TClientDataSet* cds = shop->DmProduct()->CdsProduct();
    const int rows = cds->RecordCount();
    // Appending and editing share the right 编辑; deleting has its own, 删除.
    const std::pair<std::function<void()>, QString> cases[] = {{[&] { cds->Append(); }, u"编辑"_s},
                                                               {[&] { cds->Edit(); }, u"编辑"_s},
                                                               {[&] { cds->Delete(); }, u"删除"_s}};
    for (const auto& [action, operation] : cases) {
        // The text goes on after the comma; the check covers the part that names the missing
        // right.
        EXPECT_TRUE(ErrorOf(action).startsWith(u"没有商品的"_s + operation + u"权限，"_s))
            << ErrorOf(action).toStdString();
        // The refusal comes before the set changes state, so there is nothing to cancel.
        EXPECT_EQ(cds->State(), dsBrowse);
    }
    EXPECT_EQ(cds->RecordCount(), rows);
    EXPECT_EQ(cds->ChangeCount(), 0);
}

class DmVirtualProduct : public TMasterDataTest {};

TEST_F(DmVirtualProduct, LookupsSaveAndTheRangeOfThePrice) {
    TDmVirtualProduct* dm = Global->DmVirtualProduct();
    TClientDataSet* cds = dm->CdsVirtualProduct();
    EXPECT_EQ(cds->RecordCount(), dp::VirtualProductCount());
    cds->First();
    const QString id = Text(cds, "ProductId");
    const QString code = Text(cds, "ProductCode");
    EXPECT_EQ(dm->GetProductId(code), id);
    // A service's full name is brand and name joined directly, without the colour and equipment of
    // a product.
    EXPECT_EQ(dm->GetShopProductName(id), Text(cds, "ProductBrand") + Text(cds, "ProductName"));
    EXPECT_EQ(ErrorOf([&] { dm->GetProductName(u"{00000000-0000-0000-0000-000000000000}"_s); }),
              u"没有找到增值服务"_s);
    EXPECT_EQ(ErrorOf([&] { dm->GetProductId(u"S9999"_s); }),
              u"没有找到增值服务，错误的增值服务编码：S9999"_s);

    struct Case {
        const char* price;
        QString message;
        // A null pointer marks a refused price; the row must then still be in edit.
        const char* stored;
    };
    // The upper limit itself is allowed, one cent more is not. Prices are rounded to two places:
    // 1.005 lies midway between 1.00 and 1.01 and goes to the even 1.00, shown as "1", while 1.015
    // goes to 1.02.
    const Case cases[] = {
        {"10000000", u"<no error>"_s, "10000000"},
        {"10000000.01", u"服务价格 数值太大"_s, nullptr},
        {"-0.01", u"服务价格 不能小于零"_s, nullptr},
        {"1.005", u"<no error>"_s, "1"},    // half to even
        {"1.015", u"<no error>"_s, "1.02"}, // half to even
        {"", u"<no error>"_s, "0"},         // null becomes 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        ASSERT_TRUE(cds->Locate(u"ProductId"_s, id));
        cds->Edit();
        // The empty text stands for a cleared field, so this case posts a null and not an empty
        // string.
        if (*c.price)
            cds->FieldByName(u"Price"_s)->setAsString(QString::fromUtf8(c.price));
        else
            cds->FieldByName(u"Price"_s)->Clear();
        EXPECT_EQ(ErrorOf([&] { cds->Post(); }), c.message);
        if (c.stored)
            EXPECT_EQ(cds->FieldByName(u"Price"_s)->AsCurrency().toPlainString(),
                      QString::fromUtf8(c.stored));
        else
            EXPECT_EQ(cds->State(), dsEdit);
        // Closes the edit left by a refused post. An accepted price is already posted and stays
        // pending until the save below.
        cds->Cancel();
    }
    ASSERT_TRUE(cds->Locate(u"ProductId"_s, id));
    cds->Edit();
    cds->FieldByName(u"Price"_s)->setAsString(u"88.8"_s);
    Set(cds, "ProductName", u"碎屏险三年期"_s);
    // The service already has its code, so the save has no new one to return.
    EXPECT_EQ(dm->SetVirtualProduct(false), QString());
    dm->Open();
    EXPECT_EQ(dm->GetShopProductName(id), Text(cds, "ProductBrand") + u"碎屏险三年期"_s);

    cds->Append();
    Set(cds, "ProductType", u"上门服务"_s);
    Set(cds, "ProductBrand", u"星笺"_s);
    Set(cds, "ProductName", u"上门安装"_s);
    const QString newCode = dm->SetVirtualProduct(false);
    // The number is padded to four digits: with 12 services loaded, the new one gets "S0013".
    EXPECT_EQ(newCode, u"S%1"_s.arg(dp::VirtualProductCount() + 1, 4, 10, QLatin1Char('0')));
    EXPECT_TRUE(Column(dm->CdsProductType(), "ProductType").contains(u"上门服务"_s));
}
