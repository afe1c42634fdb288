// Products and services on the stand-in server, asked by a client that keeps none of the
// client's rules: the server re-checks rights, required fields, the state and code words, the
// codes, composes the full name itself and stamps the modifier.

#include "tests/server/DemoServerFixture.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoProducts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace kvo;
using kvo::soap::ESoapFault;
namespace dc = kvo::server::demo_company;
namespace dp = kvo::server::demo_products;

namespace {

// Runs the call and hands back the message of the ESoapFault it throws. A call that goes through
// gives "<no fault>", so a test expecting a refusal fails on the comparison instead of passing
// silently. Other exceptions are not caught here.
QString faultOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ESoapFault& e) {
        return e.message();
    }
    return u"<no fault>"_s;
}

// One signed-in user. The constructor's Login fills loginId, and Products() and Save() pass it on,
// so each request is made under that user's rights.
struct ProductSession {
    ProductSession(server::KvoServer& s, const QString& user, const QString& password)
        : system(s.serverIp()), erp(s.serverIp()) {
        QDateTime at;
        system.Login(dc::CompanyCode, user, password, u"5.7.0.0"_s, u"WINDOWS"_s, loginId, at);
    }
    // The company's products in a data set without any of the client's handlers.
    std::unique_ptr<TClientDataSet> Products() {
        auto cds = std::make_unique<TClientDataSet>();
        cds->setData(UnpackVariant(erp.GetProduct(loginId, QString(), QString())).toByteArray());
        return cds;
    }
    // Sends only the changes posted in the data set, so an edit must be posted before it is saved.
    // The returned string is what the numbering test takes as the new row's code.
    QString Save(TClientDataSet& cds) { return erp.SetProduct(loginId, PackVariant(cds.Delta())); }
    IKvoSystemWeb system;
    IKvoErpWeb erp;
    QString loginId;
};

// Callers put the data set into edit or insert state with Edit() or Append() first.
void Set(TClientDataSet& cds, const char* field, const QString& value) {
    cds.FieldByName(QString::fromUtf8(field))->setAsString(value);
}

} // namespace

TEST(ProductMethods, TheServerRefusesWhatTheClientsRulesWouldHaveRefused) {
    test::DemoServer server;
    ProductSession admin(*server, dc::Admin, test::AdminPassword);
    struct Case {
        const char* name;
        std::function<void(TClientDataSet&)> change;
        QString fault;
    };
    // Each case breaks one rule on the same saved product and expects the exact text of the fault.
    const Case cases[] = {
        {"state word", [](TClientDataSet& c) { Set(c, "State", u"停用"_s); },
         u"状态的值只能是 启用 或者 禁用"_s},
        {"blank model", [](TClientDataSet& c) { Set(c, "ProductName", u"  "_s); }, u"商品型号 不能空白"_s},
        {"aux without unique code",
         [](TClientDataSet& c) {
             // Both words are valid on their own; only the pair is refused, so the case sets the
             // two together.
             Set(c, "HasUniqueCode", u"无唯一码"_s);
             Set(c, "HasAuxCode", u"有附加码"_s);
         },
         u"只有启用了 有唯一码，才能启用 有附加码"_s},
        {"saved row loses its code", [](TClientDataSet& c) { Set(c, "ProductCode", QString()); },
         u"商品编码不能空白"_s},
        {"code of another product", [](TClientDataSet& c) { Set(c, "ProductCode", u"100001"_s); },
         u"商品编码不能重复: 100001"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh read for each case keeps the change refused in the previous one out of this
        // delta.
        auto cds = admin.Products();
        ASSERT_TRUE(cds->Locate(u"ProductId"_s, dp::KnownPhoneId));
        cds->Edit();
        c.change(*cds);
        cds->Post();
        EXPECT_EQ(faultOf([&] { admin.Save(*cds); }), c.fault);
    }

    // A shop assistant with the right to browse only may not write, whatever his client does.
    ProductSession shop(*server, dc::ShopAssistant, test::ShopPassword);
    // Reading succeeds with the browse right, so the fault below comes from the save.
    auto cds = shop.Products();
    cds->First();
    cds->Delete();
    EXPECT_EQ(faultOf([&] { shop.Save(*cds); }), u"没有商品的权限"_s);
}

TEST(ProductMethods, TheServerComposesTheNameStampsTheModifierAndNumbersNewRows) {
    test::DemoServer server;
    ProductSession zhang(*server, dc::Assistant, test::AssistantPassword);
    auto cds = zhang.Products();
    ASSERT_TRUE(cds->Locate(u"ProductId"_s, dp::KnownPhoneId));
    cds->Edit();
    // This name and the modifier below are false on purpose: the server must replace both, the
    // modifier with the user who is signed in.
    Set(*cds, "ShopProductName", u"随便写的名字"_s);
    Set(*cds, "ModifyUser", u"admin"_s);
    // The blanks around the colour must be gone from the composed name, which holds 金 directly
    // after the model.
    Set(*cds, "ProductColor", u" 金 "_s);
    cds->Post();
    // The new row is given no ProductCode; the server has to number it.
    cds->Append();
    Set(*cds, "ProductId", u"{D9000000-0000-4000-8000-000000000001}"_s);
    Set(*cds, "ProductType", u"配件"_s);
    Set(*cds, "ProductSubType", u"充电器"_s);
    Set(*cds, "ProductBrand", u"倍思"_s);
    Set(*cds, "ProductName", u"20W快充头"_s);
    Set(*cds, "HasUniqueCode", u"无唯一码"_s);
    Set(*cds, "HasAuxCode", u"无附加码"_s);
    Set(*cds, "State", u"启用"_s);
    cds->Post();
    // One save carries both the edited phone and the appended charger.
    const QString code = zhang.Save(*cds);
    EXPECT_EQ(code.size(), 6);

    // Read again from the server, since cds still holds the values the client typed.
    auto again = zhang.Products();
    ASSERT_TRUE(again->Locate(u"ProductId"_s, dp::KnownPhoneId));
    EXPECT_EQ(again->FieldByName(u"ShopProductName"_s)->AsString(), u"华为Mate 60 Pro金(12G+512G)"_s);
    EXPECT_EQ(again->FieldByName(u"ModifyUser"_s)->AsString(), dc::Assistant);
    // Finding the row by the returned code shows that the code was stored; the name then proves it
    // is the charger: 倍思 + 20W快充头, with nothing added for the colour left unset.
    ASSERT_TRUE(again->Locate(u"ProductCode"_s, code));
    EXPECT_EQ(again->FieldByName(u"ShopProductName"_s)->AsString(), u"倍思20W快充头"_s);
}

TEST(ProductMethods, TheCloudCatalogueNeedsNoLogin) {
    test::DemoServer server;
    IKvoSystemWeb system(server->serverIp());
    TClientDataSet cds;
    // No Login comes before this call, and no login id is passed.
    cds.setData(UnpackVariant(system.GetCloudProductType(QString())).toByteArray());
    ASSERT_GT(cds.RecordCount(), 10);
    cds.First();
    EXPECT_EQ(cds.FieldByName(u"ProductType"_s)->AsString(), u"手机"_s);
    EXPECT_EQ(cds.FieldByName(u"ProductSubType"_s)->AsString(), u"智能机"_s);
}
