/*
 * Stores the two commission plans and checks each change to them. A change set passes a check
 * function row by row, then the table write; for profit bands a last step over the whole company's
 * bands follows, because the end of one band depends on the start of the next. Money is held as
 * whole ten-thousandths, so 500.00 is 5000000. Registration ties the checks to the tables, and the
 * schema and demo rows given here must agree with the rules those checks keep.
 */
#include "server/CommissionPlans.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "server/ChangeRow.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace commission_plans {

// ToProfit may be null because a new band is inserted before closeBands works out its end. The
// index on FromProfit is not unique; equal starts are refused by the gap test in closeBands. The
// view joins Product with an inner join, so a plan row without its product does not appear in it.
const char* SchemaStep() {
    return R"SQL(
-- The amount a salesperson earns per unit of a product sold at the till (taken back per unit
-- returned).
CREATE TABLE CommissionProduct (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  Commission CURRENCY NOT NULL DEFAULT 0,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, ProductId));

CREATE VIEW vCommissionProduct AS
  SELECT x.CompanyCode, x.ProductId, p.ProductType, p.ProductBrand, p.ShopProductName, p.ProductCode,
         p.ProductUnit, p.ProductSubType, x.Commission, x.ModifyUser, x.ModifyTime, p.State
  FROM CommissionProduct x
  JOIN Product p ON p.CompanyCode = x.CompanyCode AND p.ProductId = x.ProductId;

-- The rate of a band of a retail bill's profit; ToProfit is derived by the server.
CREATE TABLE CommissionProfit (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  FromProfit CURRENCY NOT NULL DEFAULT 0,
  ToProfit CURRENCY,
  CommissionRate CURRENCY NOT NULL DEFAULT 0,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME);
CREATE INDEX CommissionProfitFrom ON CommissionProfit (CompanyCode, FromProfit);
)SQL";
}

// The presence of one band is the test for both plans: a company that has bands gets neither the
// demo bands nor the demo product amounts.
void SeedDemo(ServerDb& db, const QString& CompanyCode) {
    if (db.scalar(u"SELECT 1 FROM CommissionProfit WHERE CompanyCode = ?"_s, {CompanyCode}).isValid()) return;
    const QDateTime now = QDateTime::currentDateTime();
    // 3.0 % of a bill's profit below 500.00, 5.0 % from there.
    // The figures are ten-thousandths: the last band ends at 9999999.00, beyond a 32-bit integer.
    for (const auto& [from, to, rate] :
         {std::tuple<qint64, qint64, qint64>{0, 4999900, 30000}, {5000000, 99999990000, 50000}})
        db.exec(
            u"INSERT INTO CommissionProfit (CompanyCode, FromProfit, ToProfit, CommissionRate, ModifyUser, "
            "ModifyTime) VALUES (?, ?, ?, ?, 'admin', ?)"_s,
            {CompanyCode, from, to, rate, now});
    // 20.00 per unit of the first three phones.
    db.exec(u"INSERT INTO CommissionProduct (CompanyCode, ProductId, Commission, ModifyUser, ModifyTime) "
            "SELECT CompanyCode, ProductId, 200000, 'admin', ? FROM Product WHERE CompanyCode = ? AND "
            "HasUniqueCode = '有唯一码' AND State = '启用' ORDER BY ProductCode LIMIT 3"_s,
            {now, CompanyCode});
}

} // namespace commission_plans

namespace {

// Inserting and modifying both ask for CanModify; a deletion asks for CanDelete.
void requireRight(CallContext& c, const QString& Module, const DeltaChange& Change) {
    c.requireErpRight(Module, Change.kind == DeltaChange::Delete ? u"CanDelete"_s : u"CanModify"_s);
}

// A product's plan: a product of the company, one plan per product, an amount within 0..10000000.
void checkProductPlan(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    // The right is asked before anything is read. A deletion then needs no further check, as it
    // brings no values to store.
    requireRight(c, u"单品提成方案"_s, change);
    ChangeRow row(d, change);
    if (row.isDelete()) return;
    // A modification reads the stored row by its key before the product and the amount are taken
    // from the row.
    if (!row.isInsert()) row.readStored(c, u"CommissionProduct"_s, {u"ProductId"});
    const QString id = row.text(u"ProductId");
    if (!exists(c, u"SELECT 1 FROM Product WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s, {id}))
        throw EKvoError(u"没有找到商品"_s);
    // Asked for inserts alone, since a modification would find its own row. The primary key would
    // refuse the duplicate too, but with a database error instead of a message that tells the user
    // to reopen the plan.
    if (row.isInsert() &&
        exists(c, u"SELECT 1 FROM CommissionProduct WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s,
               {id}))
        throw EKvoError(u"单品提成方案已存在，请重新打开后再保存"_s);
    RequireMoneyRange(row, u"Commission", u"提成金额"_s);
}

// A band: where it starts (0..10000000) and its rate (0..100, one decimal); the server numbers
// a new band and derives every band's end after the write.
void checkBand(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    requireRight(c, u"毛利提成方案"_s, change);
    ChangeRow row(d, change);
    if (row.isDelete()) return;
    // The client's number for a new band is dropped, so AUTOINCREMENT assigns the Id.
    if (row.isInsert()) row.set(u"Id", QVariant());
    RequireMoneyRange(row, u"FromProfit", u"起始毛利"_s);
    // A missing or null rate counts as 0 and passes.
    const Currency rate = MoneyOf(row.value(u"CommissionRate")).value_or(Currency());
    if (rate < Currency()) throw EKvoError(u"提成比例 不能小于零"_s);
    if (rate > Currency::fromInt(100)) throw EKvoError(u"提成比例必须小于或等于100"_s);
    // Rounding comes after the range tests, so 100.04 is refused rather than rounded down to
    // 100.0, while 3.04 is stored as 3.0. The row is touched only when rounding changes the value.
    if (rate.rounded(1) != rate) row.set(u"CommissionRate", QVariant::fromValue(rate.rounded(1)));
}

// The stored bands as a whole: the first starts at 0.00, each at least 10.00 above the one
// before; each ends 0.01 below the next, the last at 9999999.00.
void closeBands(CallContext& c) {
    // Both figures are plain integers, the start in ten-thousandths, so differences and ends are
    // exact.
    struct TBand {
        qint64 id, from;
    };
    std::vector<TBand> bands;
    // Id settles the order of bands with equal starts; their difference of 0 is then refused
    // below.
    Statement read(
        c.db(),
        u"SELECT Id, FromProfit FROM CommissionProfit WHERE CompanyCode = ? ORDER BY FromProfit, Id"_s);
    read.bind(c.company());
    // The bands are all read into memory first, because each end needs the following band's start.
    while (read.next())
        bands.push_back({read.integer(0), read.integer(1)});
    // A company may have no bands at all, so deleting the last one is accepted.
    if (bands.empty()) return;
    // The list is sorted, so the front is the lowest start. Deleting the band at 0.00 while others
    // remain is refused here.
    if (bands.front().from != 0) throw EKvoError(u"第一条数据的起始毛利必须为0"_s);
    constexpr qint64 Step = 100000; // 10.00 in ten-thousandths
    // A gap of exactly 100000 passes; starts at 0 and 99900 (9.99) are refused.
    for (size_t i = 1; i < bands.size(); ++i)
        if (bands[i].from - bands[i - 1].from < Step)
            throw EKvoError(u"前后数据之间的起始毛利差距必须大于10"_s);
    // Id is the table's primary key across companies, and the ids come from the company's own
    // bands, so the update needs no company condition.
    Statement write(c.db(), u"UPDATE CommissionProfit SET ToProfit = ? WHERE Id = ?"_s);
    // Bands starting at 0 and 5000000 get the ends 4999900 (499.99) and 99999990000. Every end is
    // rewritten, as one inserted, moved or deleted band changes its neighbour's.
    for (size_t i = 0; i < bands.size(); ++i) {
        // The one prepared statement is reset before it takes the next band's values.
        write.reset();
        write.bindAll(
            {i + 1 < bands.size() ? bands[i + 1].from - 100 : qint64(9999999) * 10000, bands[i].id});
        write.exec();
    }
}

} // namespace

void RegisterCommissionMethods(KvoServer& server) {
    // Every signed-in user of the company reads the plans: the commission report needs them.
    AddQueryMethod(server, Erp, u"GetCommissionProduct"_s,
                   {.source = u"vCommissionProduct"_s,
                    .keyFields = {u"ProductId"_s},
                    .readOnlyFields = u"ProductType,ProductBrand,ShopProductName,ProductCode,ProductUnit,"
                                      "ProductSubType,State"_s.split(u','),
                    .selectParam = QString(),
                    .orderBy = u"ProductCode"_s});
    // The key is the product alone here; checkProductPlan adds the test that the product belongs
    // to the company.
    AddApplyMethod(server, Erp, u"SetCommissionProduct"_s,
                   {.table = u"CommissionProduct"_s,
                    .keyFields = {u"ProductId"_s},
                    .module = [](CallContext&) { return u"单品提成方案"_s; },
                    .check = checkProductPlan});
    AddQueryMethod(server, Erp, u"GetCommissionProfit"_s,
                   {.source = u"CommissionProfit"_s,
                    .keyFields = {u"Id"_s},
                    .filterParam = QString(),
                    .selectParam = QString(),
                    .orderBy = u"FromProfit"_s});
    // ToProfit is named as a server column because closeBands derives it after the write.
    AddApplyMethod(server, Erp, u"SetCommissionProfit"_s,
                   {.table = u"CommissionProfit"_s,
                    .keyFields = {u"Id"_s},
                    .serverColumns = {u"ToProfit"_s},
                    .rates = {u"CommissionRate"_s},
                    .module = [](CallContext&) { return u"毛利提成方案"_s; },
                    .check = checkBand,
                    .afterWrite = closeBands});
}

} // namespace kvo::server
