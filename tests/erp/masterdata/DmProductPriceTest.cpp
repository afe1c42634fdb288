// The wholesale and retail price modules against the stand-in server: the price of one product,
// the floor rule, rows imported by code, rights, and the save both ways.

#include "MasterDataFixture.h"

#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/DmProductPrice.h"
#include "erp/masterdata/DmProductRetailPrice.h"
#include "erp/masterdata/DmProductTradePrice.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/DataSetText.h"

using namespace Qt::StringLiterals;
using kvo::test::Set;
using kvo::test::Text;
using namespace kvo::test;

namespace {

// The two modules told apart by their fields and texts.
struct PriceKind {
    const char* name;
    // Returns the base type, so every test runs the same code for both modules and tells them
    // apart only by the names below.
    std::function<std::unique_ptr<TDmProductPrice>(TDmGlobal*)> create;
    const char* price;
    const char* minPrice;
    const char* visible;
    // This text is both the module name in the rights table and the name shown in refusals.
    QString module;
    QString minMessage;
};

const PriceKind Kinds[] = {
    {"wholesale", [](TDmGlobal* g) { return std::make_unique<TDmProductTradePrice>(g); }, "TradePrice",
     "MinTradePrice", "B2BVisible", u"批发价"_s, u"最低批发价不能大于批发价"_s},
    {"retail", [](TDmGlobal* g) { return std::make_unique<TDmProductRetailPrice>(g); }, "RetailPrice",
     "MinRetailPrice", "O2OVisible", u"零售价"_s, u"最低零售价不能大于零售价"_s},
};

} // namespace

class DmProductPrice : public TMasterDataTest {
protected:
    // The user's rights on a module, in the order 查看 编辑 删除 打印 导出 审核 反审核.
    void SetRights(const QString& User, const QString& Module, const char* Flags) {
        // Flags must hold at least seven characters, as the loop reads that many. "1100000" gives
        // view and edit only. The three keys and seven flags fill the ten placeholders in order,
        // and an existing row with the same key is replaced.
        std::vector<QVariant> p{dc::CompanyCode, User, Module};
        for (int i = 0; i < 7; ++i)
            p.push_back(Flags[i] == '1');
        (*Server)->db().exec(
            u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, "
            "CanBrowse, CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
            "VALUES (?,?,?,?,?,?,?,?,?,?)"_s,
            p);
    }
};

TEST_F(DmProductPrice, APriceOfOneProductAndNoneForAProductWithoutOne) {
    for (const PriceKind& k : Kinds) {
        SCOPED_TRACE(k.name);
        auto dm = k.create(Global.get());
        dm->Open(u"(Product.State = '启用')"_s);
        TClientDataSet* cds = dm->PriceDataSet();
        ASSERT_GT(cds->RecordCount(), 100);
        EXPECT_EQ(cds->RecNo(), 1);
        // The product name is shown with the price but belongs to the product, so it must be kept
        // out of the update.
        EXPECT_FALSE(cds->FieldByName(u"ShopProductName"_s)->ProviderFlags().testFlag(pfInUpdate))
            << "not sent";
        const QString id = Text(cds, "ProductId");
        const Currency price = cds->FieldByName(QString::fromUtf8(k.price))->AsCurrency();
        EXPECT_GT(price, Currency());
        EXPECT_EQ(Text(cds, "ShopProductName"), Global->DmProduct()->GetShopProductName(id));

        // PriceOf works on a module that was never opened, and leaves just the one product's row
        // in its dataset.
        auto one = k.create(Global.get());
        EXPECT_EQ(one->PriceOf(id), price);
        EXPECT_EQ(one->PriceDataSet()->RecordCount(), 1);
        // Every seventh product of the demo has no price: it reads as 0.
        TClientDataSet* products = Global->DmProduct()->CdsProduct();
        QString without;
        // The list was opened for enabled products only, so a disabled product would be absent for
        // that reason and prove nothing. The state check leaves products that are missing because
        // they have no price. The loop ends at the first one found.
        for (products->First(); !products->Eof() && without.isEmpty(); products->Next())
            if (products->FieldByName(u"State"_s)->AsString() == u"启用" &&
                !cds->Locate(u"ProductId"_s, products->FieldByName(u"ProductId"_s)->AsString()))
                without = products->FieldByName(u"ProductId"_s)->AsString();
        ASSERT_FALSE(without.isEmpty());
        EXPECT_EQ(one->PriceOf(without), Currency());
        // Pasted into a condition as text, the quote would end the value and the rest would match
        // every row, giving some product's price. Zero shows that the whole text was compared as
        // one id.
        EXPECT_EQ(one->PriceOf(u"x') or (1 = 1"_s), Currency()) << "the id stays one value";
    }
}

TEST_F(DmProductPrice, TheFloorMayEqualThePriceAndNeverExceedIt) {
    for (const PriceKind& k : Kinds) {
        SCOPED_TRACE(k.name);
        auto dm = k.create(Global.get());
        dm->Open(QString());
        TClientDataSet* cds = dm->PriceDataSet();
        TField* price = cds->FieldByName(QString::fromUtf8(k.price));
        TField* minPrice = cds->FieldByName(QString::fromUtf8(k.minPrice));
        // A null stored value marks a case that must be refused and stay in edit.
        struct Case {
            const char* price;
            const char* min;
            QString message;
            const char* stored;
        };
        // Prices are rounded to cents, and a half goes to the even digit: 100.005 becomes 100
        // because 0 is even, 100.015 becomes 100.02 because 1 is odd. The upper limit is
        // 10,000,000, so one cent more fails.
        const Case cases[] = {
            {"100", "100", u"<no error>"_s, "100"},
            {"100", "100.01", k.minMessage, nullptr},
            {"100.005", "99", u"<no error>"_s, "100"}, // half to even
            {"100.015", "99", u"<no error>"_s, "100.02"},
            {"10000000.01", "1", price->DisplayLabel() + u" 数值太大"_s, nullptr},
            {"-1", "0", price->DisplayLabel() + u" 不能小于零"_s, nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.price);
            cds->First();
            cds->Edit();
            price->setAsString(QString::fromUtf8(c.price));
            minPrice->setAsString(QString::fromUtf8(c.min));
            EXPECT_EQ(ErrorOf([&] { cds->Post(); }), c.message);
            if (c.stored)
                EXPECT_EQ(price->AsCurrency().toPlainString(), QString::fromUtf8(c.stored));
            else
                EXPECT_EQ(cds->State(), dsEdit);
            // A refused row is still in edit and has to be cancelled first. CancelUpdates then
            // drops what an accepted case posted, so each case starts from the loaded price.
            if (cds->State() != dsBrowse) cds->Cancel();
            cds->CancelUpdates();
        }
        // A saved change is what the server holds afterwards.
        cds->First();
        const QString id = Text(cds, "ProductId");
        cds->Edit();
        price->setAsString(u"1234.5"_s);
        minPrice->setAsString(u"1200"_s);
        Set(cds, k.visible, u"不发布"_s);
        // The row is still in edit; Save posts it before sending.
        dm->Save(false);
        // A second module has no rows of its own yet, so what it reads is what the server stored.
        auto again = k.create(Global.get());
        EXPECT_EQ(again->PriceOf(id).toPlainString(), u"1234.5"_s);
        EXPECT_EQ(Text(again->PriceDataSet(), k.visible), u"不发布"_s);
    }
}

// Only the code and the price are set, as an import does. The post looks the code up in the
// product cache and fills in the id, type, brand, unit and name.
TEST_F(DmProductPrice, ARowImportedByCodeTakesItsProductFromTheProductCache) {
    TDmProduct* products = Global->DmProduct();
    for (const PriceKind& k : Kinds) {
        SCOPED_TRACE(k.name);
        auto dm = k.create(Global.get());
        dm->Open(QString());
        TClientDataSet* cds = dm->PriceDataSet();
        // A product without a price.
        QString id;
        TClientDataSet* all = products->CdsProduct();
        // Walks the product cache until a product turns up that the price list does not hold. A
        // product already listed would not do, as the test needs a new row for it.
        for (all->First(); !all->Eof() && id.isEmpty(); all->Next())
            if (!cds->Locate(u"ProductId"_s, all->FieldByName(u"ProductId"_s)->AsString()))
                id = all->FieldByName(u"ProductId"_s)->AsString();
        ASSERT_FALSE(id.isEmpty());
        cds->Append();
        EXPECT_EQ(Text(cds, k.visible), u"发布"_s);
        EXPECT_EQ(cds->FieldByName(QString::fromUtf8(k.price))->AsCurrency(), Currency());
        Set(cds, "ProductCode", products->GetProductCode(id));
        cds->FieldByName(QString::fromUtf8(k.price))->setAsString(u"88"_s);
        cds->Post();
        EXPECT_EQ(Text(cds, "ProductId"), id);
        EXPECT_EQ(Text(cds, "ProductType"), products->GetProductType(id));
        EXPECT_EQ(Text(cds, "ProductBrand"), products->GetProductBrand(id));
        EXPECT_EQ(Text(cds, "ProductUnit"), products->GetProductUnit(id));
        EXPECT_EQ(Text(cds, "ShopProductName"), products->GetShopProductName(id));
        EXPECT_EQ(Text(cds, "ProductSubType"), QString()) << "not filled";

        cds->Append();
        Set(cds, "ProductCode", u"NO-SUCH"_s);
        EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"没有找到商品，错误的商品编码：NO-SUCH"_s);
        // Dropping the row with the unknown code leaves the completed one as the only change for
        // Save.
        cds->Cancel();
        dm->Save(true);
        EXPECT_EQ(k.create(Global.get())->PriceOf(id).toPlainString(), u"88"_s);
    }
}

TEST_F(DmProductPrice, RightsAreAskedOnThePriceList) {
    // A clerk who views the price lists and maintains neither.
    for (const PriceKind& k : Kinds)
        SetRights(dc::ShopAssistant, k.module, "1000000");
    // The rights are written before this login is made, so it works with them from the start.
    auto shop = SignIn(dc::ShopAssistant, ShopPassword);
    for (const PriceKind& k : Kinds) {
        SCOPED_TRACE(k.name);
        auto dm = k.create(shop.get());
        dm->Open(QString());
        TClientDataSet* cds = dm->PriceDataSet();
        const std::pair<std::function<void()>, QString> cases[] = {{[&] { cds->Append(); }, u"编辑"_s},
                                                                   {[&] { cds->Edit(); }, u"编辑"_s},
                                                                   {[&] { cds->Delete(); }, u"删除"_s}};
        for (const auto& [action, operation] : cases) {
            // The refusal names the module and the operation, such as 没有批发价的编辑权限 for the wholesale
            // list. Only the part up to the comma is compared.
            EXPECT_TRUE(ErrorOf(action).startsWith(u"没有"_s + k.module + u"的"_s + operation + u"权限，"_s))
                << ErrorOf(action).toStdString();
            EXPECT_EQ(cds->State(), dsBrowse);
        }
        EXPECT_EQ(cds->ChangeCount(), 0);
    }
}

// A clerk who writes the bills that take a list's default price, without the list's view right,
// still gets the price a line takes (the floor hidden), but not the list.
TEST_F(DmProductPrice, ABillsLineTakesItsPriceWithoutThePriceListsRight) {
    // 李明 writes retail bills; he is given wholesale out-bills too.
    SetRights(dc::ShopAssistant, u"批发出库单"_s, "1100000");
    auto clerk = SignIn(dc::ShopAssistant, ShopPassword);
    for (const PriceKind& k : Kinds) {
        SCOPED_TRACE(k.name);
        // The fixture's own login reads the list to supply the expected prices, which the clerk
        // may not do.
        auto list = k.create(Global.get());
        list->Open(u"(Product.State = '启用')"_s);
        TClientDataSet* rows = list->PriceDataSet();
        int checked = 0;
        // Three products are enough. The count is checked after the loop, because an empty list
        // would otherwise pass without comparing anything.
        for (rows->First(); !rows->Eof() && checked < 3; rows->Next(), ++checked) {
            const QString id = Text(rows, "ProductId");
            // A new module for each product, so that no price can come from rows loaded for the
            // one before.
            auto own = k.create(clerk.get());
            EXPECT_EQ(own->PriceOf(id), rows->FieldByName(QString::fromUtf8(k.price))->AsCurrency());
            // The floor arrives as null and not as 0, so a hidden floor differs from one that is
            // set to nothing.
            EXPECT_TRUE(own->PriceDataSet()->FieldByName(QString::fromUtf8(k.minPrice))->IsNull());
        }
        EXPECT_EQ(checked, 3);
        auto own = k.create(clerk.get());
        // Opening the list asks for the view right. Its refusal names the module alone, without an
        // operation, unlike the refusals for editing and deleting.
        EXPECT_EQ(ErrorOf([&] { own->Open(QString()); }), u"没有"_s + k.module + u"的权限"_s);
    }
}
