/*
 * Works out what salespeople earn on retail sales and returns. Query fetches the lines, has
 * ReadPlans fetch the current per-product amounts and profit bands, and gives both to Compute,
 * which returns one entry per line in the same order. Query then copies each line with its entry
 * into the report rows. The pairing is by position alone, so the fetched lines must not be
 * reordered or filtered between computing and copying.
 */
#include "erp/analyses/DmRetailCommission.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"
#include "platform/data/QuietScope.h"

#include <algorithm>
#include <unordered_map>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Hashes text views, so the maps in Compute can look up names and bill numbers without copying
// strings.
struct TViewHash {
    size_t operator()(QStringView v) const noexcept { return qHash(v); }
};

void Unpack(TClientDataSet& Rows, const QVariant& Packed) {
    const QVariant data = UnpackVariant(Packed);
    // An absent answer stops the query here; it would otherwise pass for a company without sales
    // or plans.
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    Rows.setData(data.toByteArray());
}

} // namespace

TDmRetailCommission::TDmRetailCommission(QObject* Owner) : TDmReport(Owner) {
    setObjectName(u"DmRetailCommission"_s);
    const char16_t* rate = u"############0.0 %";
    SetRows(DeclareDataSet(this, u"CdsRetailCommission"_s,
                           {Text(u"NodeName", u"门店", 60),
                            Text(u"BillType", u"单据类别", 30),
                            Date(u"BillDate", u"单据日期"),
                            Text(u"ShopProductName", u"商品全称", 100),
                            Text(u"UniqueCode", u"唯一码", 30),
                            Text(u"AuxCode", u"附加码", 30),
                            Int(u"Quantity", u"数量"),
                            Amount(u"InPrice", u"考核单价"),
                            Amount(u"InTotal", u"考核金额"),
                            Amount(u"OutPrice", u"销售单价"),
                            Amount(u"OutTotal", u"销售金额"),
                            Amount(u"InProfitTotal", u"考核毛利金额"),
                            Text(u"SerialNo", u"单据编号", 30),
                            Text(u"Handler", u"经手人", 30),
                            Text(u"ProductType", u"商品类别", 30),
                            Text(u"Note", u"备注", 300),
                            Text(u"Remark", u"明细摘要", 300),
                            Text(u"Mobile", u"会员手机号", 20),
                            Text(u"MemberName", u"会员姓名", 60),
                            Amount(u"CommissionProduct", u"单品提成|提成方案"),
                            Amount(u"CommissionProductTotal", u"单品提成|提成金额"),
                            {u"CommissionProfit", u"毛利提成|提成方案", ftBCD, 0, 0, rate, rate},
                            Amount(u"CommissionProfitTotal", u"毛利提成|提成金额")}));
}

TDmRetailCommission::TPlans TDmRetailCommission::ReadPlans() {
    TPlans plans;
    {
        TClientDataSet products;
        Unpack(products, Global().RIOErpWeb()->GetCommissionProduct(Global().LoginId(), QString()));
        TField* name = products.FieldByName(u"ShopProductName"_s);
        TField* amount = products.FieldByName(u"Commission"_s);
        // An empty amount still makes the product a plan product, at 0, so its lines stay out of
        // the profit commission. If a name comes twice, the later row wins, because insert
        // replaces the value.
        for (products.First(); !products.Eof(); products.Next())
            plans.Products.insert(name->AsString(), amount->IsNull() ? Currency() : amount->AsCurrency());
    }
    TClientDataSet bands;
    Unpack(bands, Global().RIOErpWeb()->GetCommissionProfit(Global().LoginId()));
    TField* from = bands.FieldByName(u"FromProfit"_s);
    TField* to = bands.FieldByName(u"ToProfit"_s);
    TField* rate = bands.FieldByName(u"CommissionRate"_s);
    for (bands.First(); !bands.Eof(); bands.Next())
        plans.Bands.push_back({from->AsCurrency(), to->AsCurrency(), rate->AsCurrency()});
    // Compute finds a band by binary search, which needs this order.
    std::sort(plans.Bands.begin(), plans.Bands.end(),
              [](const TBand& a, const TBand& b) { return a.FromProfit < b.FromProfit; });
    return plans;
}

std::vector<TDmRetailCommission::TLineCommission> TDmRetailCommission::Compute(const TClientDataSet* Lines,
                                                                               const TPlans& Plans) {
    const TColumnValues names = Lines->ReadColumn(Lines->FindField(u"ShopProductName"_s));
    const TColumnValues quantities = Lines->ReadColumn(Lines->FindField(u"Quantity"_s));
    const TColumnValues profits = Lines->ReadColumn(Lines->FindField(u"InProfitTotal"_s));
    const TColumnValues bills = Lines->ReadColumn(Lines->FindField(u"SerialNo"_s));
    const size_t n = names.size();
    std::unordered_map<QStringView, int64_t, TViewHash> plan;
    plan.reserve(size_t(Plans.Products.size()));
    for (auto it = Plans.Products.cbegin(); it != Plans.Products.cend(); ++it)
        plan.emplace(QStringView(it.key()), it.value().raw());

    // Each line's plan amount (or none), then each bill's profit over its other lines.
    std::vector<const int64_t*> planOf(n, nullptr);
    // A bill's profit must be complete before any of its lines can be rated, hence two passes over
    // the lines. Bills are told apart by SerialNo, and a line whose profit is empty adds nothing.
    std::unordered_map<QStringView, int64_t, TViewHash> billProfit;
    for (size_t i = 0; i < n; ++i) {
        const auto p = names.isNull(i) ? plan.end() : plan.find(names.texts[i]);
        if (p != plan.end()) {
            // The pointer stays valid because the map is not changed once filled. A null pointer
            // means no plan, which keeps it apart from a plan of 0.
            planOf[i] = &p->second;
            continue;
        }
        if (!profits.isNull(i)) billProfit[bills.texts[i]] += profits.integers[i];
    }
    std::vector<TLineCommission> out(n);
    for (size_t i = 0; i < n; ++i) {
        TLineCommission& c = out[i];
        if (planOf[i]) {
            const int64_t amount = *planOf[i];
            c.CommissionProduct = Currency::fromRaw(amount);
            // A raw amount times a whole quantity is still a raw amount: 2.00 per unit and a
            // quantity of -3 give -6.00.
            c.CommissionProductTotal =
                Currency::fromRaw(amount * (quantities.isNull(i) ? 0 : quantities.integers[i]));
            continue;
        }
        if (profits.isNull(i)) continue;
        // This line added its own profit in the first pass, so its bill is in the map. Dropping
        // the sign rates a return bill of -250.00 in the same band as a sale of 250.00.
        const int64_t p = billProfit[bills.texts[i]];
        const Currency size = Currency::fromRaw(p < 0 ? -p : p);
        // The band starting at or below the bill's profit, if the profit is not past its end.
        const auto band =
            std::upper_bound(Plans.Bands.begin(), Plans.Bands.end(), size,
                             [](const Currency& v, const TBand& b) { return v < b.FromProfit; });
        // With bands starting at 0 and 1000, a size of 1000.00 belongs to the second, because
        // upper_bound steps past an equal start. If no band fits, both profit values stay empty.
        if (band == Plans.Bands.begin() || size > std::prev(band)->ToProfit) continue;
        const int64_t rate = std::prev(band)->CommissionRate.raw();
        c.CommissionProfit = Currency::fromRaw(rate);
        // rate % of the line's profit, to the cent, half to even.
        c.CommissionProfitTotal = PercentOf(Currency::fromRaw(profits.integers[i]), Currency::fromRaw(rate));
    }
    return out;
}

void TDmRetailCommission::Query(const QString& Filter) {
    // The filter is applied before the bills' profits are summed, so a bill's band depends on the
    // fetched lines only; lines without a Handler do not count towards it.
    QString condition = u"((BillType = '零售出库单') or (BillType = '零售退货入库单')) and (Handler <> '')"_s;
    if (!Filter.trimmed().isEmpty()) condition += u" and ("_s + Filter + u')';
    TClientDataSet lines;
    Unpack(lines, Global().RIOErpWeb()->GetSalesStock(Global().LoginId(), condition, QString()));
    const std::vector<TLineCommission> commissions = Compute(&lines, ReadPlans());

    TClientDataSet* rows = Rows();
    if (rows->Active()) rows->Close();
    // The sort order is taken off while rows are appended and set again at the end, when the rows
    // are complete.
    rows->setIndexFieldNames(QString());
    rows->CreateDataSet();
    rows->setLogChanges(false);
    // Fields are paired by name once, before the loop; a report column that the answer lacks gets
    // no pair.
    std::vector<std::pair<TField*, const TField*>> copied;
    for (TField* f : *rows->Fields())
        if (const TField* from = lines.FindField(f->FieldName())) copied.emplace_back(f, from);
    TField* product = rows->FieldByName(u"CommissionProduct"_s);
    TField* productTotal = rows->FieldByName(u"CommissionProductTotal"_s);
    TField* profit = rows->FieldByName(u"CommissionProfit"_s);
    TField* profitTotal = rows->FieldByName(u"CommissionProfitTotal"_s);
    {
        const TQuietScope quiet(rows);
        size_t i = 0;
        for (lines.First(); !lines.Eof(); lines.Next(), ++i) {
            rows->Append();
            for (const auto& [to, from] : copied)
                if (!from->IsNull()) to->setValue(from->Value());
            // An empty value is left unset, so a line without a plan can be told from one that
            // earns 0.
            const TLineCommission& c = commissions[i];
            for (const auto& [to, value] : {std::pair{product, &c.CommissionProduct},
                                            {productTotal, &c.CommissionProductTotal},
                                            {profit, &c.CommissionProfit},
                                            {profitTotal, &c.CommissionProfitTotal}})
                if (*value) to->setAsCurrency(**value);
            rows->Post();
        }
    }
    rows->setIndexFieldNames(u"NodeName;BillDate;SerialNo"_s);
    rows->First();
}
