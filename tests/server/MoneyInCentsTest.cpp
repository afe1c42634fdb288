// Money a client writes into a settings list or a bill is kept in cents, rounded half to even
// before the list's or bill's rules judge it, whatever a raw SOAP caller sends: a credit limit of
// 0.004 is no limit, a floor and a price that round alike are equal, a line's price of 12.345 is
// 12.34 and the bill's total is counted from the cents.

#include "core/Global.h"
#include "platform/data/ClientDataSet.h"
#include "server/DemoProducts.h"
#include "tests/server/BillClient.h"
#include "tests/server/DemoServerFixture.h"
#include "tests/server/ServerClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;
using namespace kvo;
namespace dc = kvo::server::demo_company;
namespace dp = kvo::server::demo_products;

namespace {

using test::BillClient;
using test::faultText;

// Money fields of a row: field → value as sent, or as stored with four decimals.
using MoneyFields = std::map<QString, QString>;

// One row of a settings list written as a raw caller writes it.
struct ListRow {
    // Shown by SCOPED_TRACE, so that a failure inside the shared loop tells which row it belongs
    // to.
    const char* name;
    // Used twice: in the filter that finds the row, and to fill in the key when the row has to be
    // added.
    QString keyField;
    std::function<QString(BillClient&)> key;
    // The list's rows under a filter, and its save.
    std::function<QVariant(BillClient&, const QString& filter)> read;
    // Takes the packed changes of the client data set, not whole rows, just as a client sends
    // them.
    std::function<void(BillClient&, const QVariant& delta)> save;
    // Texts, such as the visibility of a price, in spite of the map's type name. They are written
    // before the money.
    MoneyFields words;  // the list's own fields a new row needs
    // Its field names also decide which columns are read back and compared, before and after the
    // save.
    MoneyFields sent;   // the money sent
    // Written with four decimals, the form storedMoney returns, so the texts compare exactly.
    MoneyFields stored; // what the list holds after the save (empty: refused)
    // Empty when the save must succeed; the loop then expects the text faultText gives for a call
    // without a fault.
    QString fault;      // the refusal
};

// Takes just the field names from the second argument and ignores its values. Four decimals are
// printed so that a leftover fraction would show: an unrounded 12.345 would read 12.3450 and not
// match 12.3400.
MoneyFields storedMoney(TClientDataSet& row, const MoneyFields& fields) {
    MoneyFields out;
    for (const auto& [field, value] : fields)
        out[field] = row.FieldByName(field)->AsCurrency().toString(4);
    return out;
}

} // namespace

TEST(MoneyInCents, SettingsListsKeepMoneyInCentsBeforeTheirRulesJudgeIt) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    // The refused limits share customer A; B and C each take one accepted limit, so no row starts
    // from what another one stored.
    const QString customerA = admin.AddPartner(u"下游批发商"_s, u"分位客户甲"_s);
    const QString customerB = admin.AddPartner(u"下游批发商"_s, u"分位客户乙"_s);
    const QString customerC = admin.AddPartner(u"下游批发商"_s, u"分位客户丙"_s);
    const QString accessory = admin.AccessoryId();
    const QString phone = admin.PhoneId();
    // Rows of the same list must work on different products, or one would edit what an earlier one
    // saved.
    ASSERT_NE(accessory, phone);
    ASSERT_NE(phone, dp::KnownPhoneId);

    // Each pair of lambdas ties one list's read and save calls to a common form, so the loop below
    // can treat the four lists alike. The caller's login goes first in each.
    const auto limits = [](BillClient& b, const QString& f) { return b.c.erp.GetBalanceLimit(b.id, f); };
    const auto saveLimits = [](BillClient& b, const QVariant& d) { b.c.erp.SetBalanceLimit(b.id, d); };
    const auto markups = [](BillClient& b, const QString& f) { return b.c.erp.GetProductInPrice(b.id, f); };
    const auto saveMarkups = [](BillClient& b, const QVariant& d) { b.c.erp.SetProductInPrice(b.id, d); };
    const auto trade = [](BillClient& b, const QString& f) {
        return b.c.erp.GetProductTradePrice(b.id, f, QString());
    };
    const auto saveTrade = [](BillClient& b, const QVariant& d) { b.c.erp.SetProductTradePrice(b.id, d); };
    const auto retail = [](BillClient& b, const QString& f) {
        return b.c.erp.GetProductRetailPrice(b.id, f, QString());
    };
    const auto saveRetail = [](BillClient& b, const QVariant& d) { b.c.erp.SetProductRetailPrice(b.id, d); };
    // Wraps a fixed id as the key function a row expects; the text is captured by value, so the
    // lambda does not depend on the argument's lifetime.
    const auto id = [](const QString& v) { return [v](BillClient&) { return v; }; };

    // A half goes to the even cent: 12.345 becomes 12.34, 12.355 becomes 12.36, 0.015 becomes 0.02
    // and 0.005 becomes 0.00. The rules see the rounded values: 100.004 and 100.005 both become
    // 100.00, so the floor is not above the price, while 100.006 becomes 100.01 and is refused. At
    // the upper bound 10000000.004 falls back onto it and 10000000.006 ends a cent above.
    const ListRow rows[] = {
        {"a credit limit of less than half a cent is none",
         u"PartnerId"_s,
         id(customerA),
         limits,
         saveLimits,
         {},
         {{u"MaxBalance"_s, u"0.004"_s}},
         {},
         u"信用额度必须大于零"_s},
        {"half a cent rounds to the even 0.00",
         u"PartnerId"_s,
         id(customerA),
         limits,
         saveLimits,
         {},
         {{u"MaxBalance"_s, u"0.005"_s}},
         {},
         u"信用额度必须大于零"_s},
        {"a credit limit rounds half to even",
         u"PartnerId"_s,
         id(customerB),
         limits,
         saveLimits,
         {},
         {{u"MaxBalance"_s, u"12.345"_s}},
         {{u"MaxBalance"_s, u"12.3400"_s}},
         {}},
        {"and up from an odd cent",
         u"PartnerId"_s,
         id(customerC),
         limits,
         saveLimits,
         {},
         {{u"MaxBalance"_s, u"12.355"_s}},
         {{u"MaxBalance"_s, u"12.3600"_s}},
         {}},
        {"a markup of 0.015 is two cents",
         u"ProductId"_s,
         id(accessory),
         markups,
         saveMarkups,
         {},
         {{u"DiffPrice"_s, u"0.015"_s}},
         {{u"DiffPrice"_s, u"0.0200"_s}},
         {}},
        {"a markup of 0.0049 is none",
         u"ProductId"_s,
         id(phone),
         markups,
         saveMarkups,
         {},
         {{u"DiffPrice"_s, u"0.0049"_s}},
         {},
         u"加价必须大于零"_s},
        {"a floor and a price that round alike are equal",
         u"ProductId"_s,
         id(dp::KnownPhoneId),
         trade,
         saveTrade,
         {{u"B2BVisible"_s, u"发布"_s}},
         {{u"TradePrice"_s, u"100.004"_s}, {u"MinTradePrice"_s, u"100.005"_s}},
         {{u"TradePrice"_s, u"100.0000"_s}, {u"MinTradePrice"_s, u"100.0000"_s}},
         {}},
        {"a floor a cent above the price is refused",
         u"ProductId"_s,
         id(accessory),
         trade,
         saveTrade,
         {{u"B2BVisible"_s, u"发布"_s}},
         {{u"TradePrice"_s, u"100.004"_s}, {u"MinTradePrice"_s, u"100.006"_s}},
         {},
         u"最低批发价不能大于批发价"_s},
        {"a retail price at the bound once rounded",
         u"ProductId"_s,
         id(phone),
         retail,
         saveRetail,
         {{u"O2OVisible"_s, u"发布"_s}},
         {{u"RetailPrice"_s, u"10000000.004"_s}, {u"MinRetailPrice"_s, u"2999.995"_s}},
         {{u"RetailPrice"_s, u"10000000.0000"_s}, {u"MinRetailPrice"_s, u"3000.0000"_s}},
         {}},
        {"and above it",
         u"ProductId"_s,
         id(accessory),
         retail,
         saveRetail,
         {{u"O2OVisible"_s, u"发布"_s}},
         {{u"RetailPrice"_s, u"10000000.006"_s}, {u"MinRetailPrice"_s, u"1"_s}},
         {},
         u"零售报价 数值太大"_s},
    };
    for (const ListRow& r : rows) {
        SCOPED_TRACE(r.name);
        const QString key = r.key(admin);
        const QString filter = u"(%1 = '%2')"_s.arg(r.keyField, key);
        auto row = test::openPacket(r.read(admin, filter));
        // Remembers what the server held before the save, for the comparison after a refusal; an
        // empty map means that there was no row.
        const MoneyFields before = row->IsEmpty() ? MoneyFields() : storedMoney(*row, r.sent);
        // The list may or may not hold the key already, so the save is tried as an insert in one
        // case and as an update in the other.
        if (row->IsEmpty()) {
            row->Append();
            row->FieldByName(r.keyField)->setAsString(key);
        } else {
            row->Edit();
        }
        for (const auto& [field, value] : r.words)
            row->FieldByName(field)->setAsString(value);
        // Set as text, so the row's digits reach the field as they are written in the table, with
        // no binary floating point in between.
        for (const auto& [field, value] : r.sent)
            row->FieldByName(field)->setAsString(value);
        // Ends the edit in the local data set, which puts the change into Delta; the server learns
        // of it with the save below.
        row->Post();
        EXPECT_EQ(faultText([&] { r.save(admin, PackVariant(row->Delta())); }),
                  r.fault.isEmpty() ? u"<no fault>"_s : r.fault);
        // Read anew from the server, since the local row still holds the values as sent.
        auto after = test::openPacket(r.read(admin, filter));
        if (r.stored.empty()) {
            // Refused: the row is as it was.
            EXPECT_EQ(after->IsEmpty() ? MoneyFields() : storedMoney(*after, r.sent), before);
        } else {
            // Exactly one row for the key: the save has not added a second beside it.
            ASSERT_EQ(after->RecordCount(), 1);
            EXPECT_EQ(storedMoney(*after, r.sent), r.stored);
        }
    }
}

// A bill's lines keep their prices in cents before the bill's rules judge them, and its total
// is counted from the cents; the approval books what was kept.
TEST(MoneyInCents, ABillsPricesAreCentsAndItsTotalIsCountedFromThem) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    const QString vendor = admin.AddPartner(u"上游供货商"_s, u"分位供货商"_s);
    const QString accessory = admin.AccessoryId();
    // Must differ from the first accessory, because the prices are gathered by product id and two
    // lines of one product would share an entry.
    const QString other =
        admin.Product(u"(HasUniqueCode = '无唯一码') and (ProductId <> '%1')"_s.arg(accessory));
    const QString phone = admin.PhoneId();
    // A second phone for the first bill, so the two bills have no product in common.
    const QString phone2 = admin.Product(
        u"(HasUniqueCode = '有唯一码') and (HasAuxCode = '无附加码') and (ProductId <> '%1')"_s.arg(phone));
    // An empty id means that the demo goods lack a fitting product; stopping here is clearer than
    // a refused bill later.
    ASSERT_FALSE(other.isEmpty());
    ASSERT_FALSE(phone2.isEmpty());

    // A price above the bound by less than half a cent is the bound itself.
    const QString top = admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId, vendor,
                                    {{phone2, u"CENT-0001"_s, 1, u"10000000.004"_s}}, false);
    auto atBound = admin.OpenInOut(top);
    EXPECT_EQ(BillClient::Lines(*atBound)->FieldByName(u"Price"_s)->AsCurrency().toString(4),
              u"10000000.0000"_s);
    // One piece at the bound, so the total equals the kept price; counted from the sent price it
    // would end in .0040.
    EXPECT_EQ(atBound->FieldByName(u"Total"_s)->AsCurrency().toString(4), u"10000000.0000"_s);

    // Each line is product, unique code, quantity and price. Goods without a unique code take a
    // quantity above 1; the phone has its code and a quantity of 1.
    const QString small = admin.InOut(u"采购入库单"_s, dc::RootNodeId, test::MainDepotId, vendor,
                                      {{accessory, QString(), 3, u"12.345"_s},
                                       {other, QString(), 2, u"0.015"_s},
                                       {phone, u"CENT-0002"_s, 1, u"1999.995"_s}});
    std::map<QString, QString> prices;
    auto bill = admin.OpenInOut(small);
    // A plain pointer obtained from the bill, which is therefore kept in scope while the loop
    // walks its lines.
    TClientDataSet* lines = BillClient::Lines(*bill);
    // Ids are turned to upper case on both sides, so a different spelling of the same id cannot
    // upset the comparison.
    for (lines->First(); !lines->Eof(); lines->Next())
        prices[lines->FieldByName(u"ProductId"_s)->AsString().toUpper()] =
            lines->FieldByName(u"Price"_s)->AsCurrency().toString(4);
    // 1999.995 lies halfway between two cents and goes up to the even 2000.00. The same map is
    // expected of the bill's lines and of the stock's cost prices.
    const std::map<QString, QString> kept{{accessory.toUpper(), u"12.3400"_s},
                                          {other.toUpper(), u"0.0200"_s},
                                          {phone.toUpper(), u"2000.0000"_s}};
    EXPECT_EQ(prices, kept);
    // 3 × 12.34 + 2 × 0.02 + 2000.00
    EXPECT_EQ(bill->FieldByName(u"Total"_s)->AsCurrency().toString(4), u"2037.0600"_s);
    // The stock took the goods at the kept prices.
    auto stock = admin.InStock(u"(InSerialNo = '%1')"_s.arg(small));
    std::map<QString, QString> costs;
    for (stock->First(); !stock->Eof(); stock->Next())
        costs[stock->FieldByName(u"ProductId"_s)->AsString().toUpper()] =
            stock->FieldByName(u"FirstInPrice"_s)->AsCurrency().toString(4);
    // Comparing whole maps also catches a product that is missing from the stock or was added to
    // it.
    EXPECT_EQ(costs, kept);
}

// A rate held in a money column is rounded once, to its own one decimal, never first to cents:
// a band's 12.349 % is 12.3 %, not 12.35 % and then 12.4 %.
TEST(MoneyInCents, ARateIsRoundedOnceToItsOwnDecimal) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    // Halves go to the even tenth: 12.35 becomes 12.4 and 12.25 becomes 12.2. 7.0499 lies below
    // the half and becomes 7.0.
    const std::pair<QString, QString> cases[] = {{u"12.349"_s, u"12.3000"_s},
                                                 {u"12.35"_s, u"12.4000"_s},
                                                 {u"12.25"_s, u"12.2000"_s},
                                                 {u"7.0499"_s, u"7.0000"_s}};
    for (const auto& [sent, kept] : cases) {
        SCOPED_TRACE(sent.toStdString());
        auto bands = test::openPacket(admin.c.erp.GetCommissionProfit(admin.id));
        // The test edits a band that the demo company already has, so there must be one.
        ASSERT_FALSE(bands->IsEmpty());
        bands->First();
        // Kept to find the same band again after the save, whatever place it then has in the list.
        const QString id = bands->FieldByName(u"Id"_s)->AsString();
        bands->Edit();
        bands->FieldByName(u"CommissionRate"_s)->setAsString(sent);
        bands->Post();
        admin.c.erp.SetCommissionProfit(admin.id, PackVariant(bands->Delta()));
        auto after = test::openPacket(admin.c.erp.GetCommissionProfit(admin.id));
        // Also moves to the band, so the rate read next is that of the edited row.
        ASSERT_TRUE(after->Locate(u"Id"_s, id));
        EXPECT_EQ(after->FieldByName(u"CommissionRate"_s)->AsCurrency().toString(4), kept);
    }
}

// The new-member bonus amounts are money of a setting: kept in cents, rounded half to even before
// their bounds judge them.
TEST(MoneyInCents, TheNewMemberBonusAmountsAreCents) {
    test::DemoServer server;
    BillClient admin(*server, dc::Admin, test::AdminPassword);
    // The kept amounts stay empty for refused rows. Zero is allowed here, so 0.005 is accepted as
    // 0.00. 5000.004 becomes 5000.00 and passes, 5000.006 becomes 5000.01 and is too large, and
    // -0.006 becomes -0.01 and falls below zero.
    const struct {
        QString self, parent;
        QString keptSelf, keptParent, fault;
    } cases[] = {
        {u"0.005"_s, u"2.125"_s, u"0.0000"_s, u"2.1200"_s, {}},
        {u"0.015"_s, u"4999.996"_s, u"0.0200"_s, u"5000.0000"_s, {}},
        {u"5000.004"_s, u"1"_s, u"5000.0000"_s, u"1.0000"_s, {}},
        {u"5000.006"_s, u"1"_s, {}, {}, u"发展新会员奖励金中，本人奖励金数值必须介于0和5000之间"_s},
        {u"1"_s, u"-0.006"_s, {}, {}, u"发展新会员奖励金中，上级奖励金数值必须介于0和5000之间"_s},
    };
    // Carried from round to round, since all the rows write the same setting: after a refusal it
    // must still hold the last accepted pair, here 5000.00 and 1.00.
    QString keptSelf = u"0.0000"_s, keptParent = u"0.0000"_s;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.self.toStdString() + " " + k.parent.toStdString());
        EXPECT_EQ(faultText([&] {
                      // The parsed amounts are dereferenced without a check, so each text in the
                      // table has to be a valid number.
                      admin.c.erp.SetWeiXinSubscribeBonuse(admin.id, *Currency::fromString(k.self),
                                                           *Currency::fromString(k.parent));
                  }),
                  k.fault.isEmpty() ? u"<no fault>"_s : k.fault);
        if (k.fault.isEmpty()) {
            keptSelf = k.keptSelf;
            keptParent = k.keptParent;
        }
        Currency self, parent;
        // Fills both amounts through its reference arguments; they are read back in each round,
        // refused or not.
        admin.c.erp.GetWeiXinSubscribeBonuse(admin.id, self, parent);
        // The pair is kept or refused as a whole: in the last row the first amount, 1, is valid by
        // itself, yet 5000.00 must remain.
        EXPECT_EQ(self.toString(4), keptSelf);
        EXPECT_EQ(parent.toString(4), keptParent);
    }
}
