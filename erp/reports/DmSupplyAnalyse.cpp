/*
 * Merges three grouped service answers (stock in depots, stock in transit, sales) into one list
 * keyed by shop and product name, then works out from it how far the stock lasts. Query collects
 * everything in memory first and rebuilds the detail rows only after all three answers are read,
 * so a failing query leaves the old rows in place. The sales period and the wanted cover are
 * members that must be set before Query runs. Products that need neither more nor less stock get
 * no row.
 */
#include "erp/reports/DmSupplyAnalyse.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// Ends with a semicolon so that each query can append its Sum(...) directly. It has to list the
// same fields as Described, because each of those is looked up in every answer.
const QString Grouped =
    u"NodeId;NodeName;ShopProductName;ProductType;ProductSubType;ProductBrand;ProductCode;ProductUnit;"_s;
// The order matters: positions 1 and 2, shop name and product name, form the merge key in Query.
const QStringList Described = {u"NodeId"_s,      u"NodeName"_s,       u"ShopProductName"_s,
                               u"ProductType"_s, u"ProductSubType"_s, u"ProductBrand"_s,
                               u"ProductCode"_s, u"ProductUnit"_s};

// Holds one shop and product while the answers are merged, with its names in the order of
// Described. The 64-bit quantities leave room for the scaling by 10 and 100 below.
struct TRow {
    QStringList names;
    int64_t stock = 0, onWay = 0, sold = 0;
};

} // namespace

TDmSupplyAnalyse::TDmSupplyAnalyse(QObject* Owner) : TDmReport(Owner) {
    SetRows(DeclareDataSet(this, u"CdsDetail"_s,
                           {Text(u"NodeName", u"门店", 60),
                            Text(u"ShopProductName", u"商品全称", 100),
                            Int(u"InStockQuantity", u"库内数量"),
                            Int(u"OnWayQuantity", u"在途数量"),
                            Int(u"SumSaleQuantity", u"销售总量"),
                            {u"AvgSaleQuantity", u"日均销量", ftFloat},
                            {u"ValidSaleDays", u"可销售天数", ftFloat},
                            {u"IncDays", u"缺货天数", ftFloat},
                            Int(u"IncQuantity", u"缺货数量"),
                            {u"DecDays", u"积压天数", ftFloat},
                            Int(u"DecQuantity", u"积压数量"),
                            Text(u"ProductBrand", u"商品品牌", 30),
                            Text(u"ProductSubType", u"商品子类别", 30),
                            Text(u"ProductType", u"商品类别", 30),
                            Id(u"NodeId"),
                            Text(u"ProductCode", u"商品编码", 30, fsHidden),
                            Text(u"ProductUnit", u"单位", 10)}));
}

// Both numbers are stored before the base Open because Query reads them from the members. Reload
// passes only the filter, so it repeats the last period and cover.
void TDmSupplyAnalyse::Open(int SalePeriod, int ExpectDays, const QString& Filter) {
    m_salePeriod = SalePeriod;
    m_expectDays = ExpectDays;
    TDmReport::Open(Filter);
}

void TDmSupplyAnalyse::Query(const QString& Filter) {
    const int period = m_salePeriod, expect = m_expectDays;
    // The window always ends yesterday: today's sales never count.
    const QDate yesterday = Global().RapidServerTime().date().addDays(-1);
    const QString filter = Filter.trimmed();
    const QString andFilter = filter.isEmpty() ? QString() : u" and "_s + filter;
    IKvoErpWeb* erp = Global().RIOErpWeb();
    const QString id = Global().LoginId();

    // Maps a key to an index into rows and not to a pointer, since the vector may move its
    // elements as it grows.
    QHash<QString, int> rowOf;
    std::vector<TRow> rows;
    // Adds one answer to the merged rows. The member pointer selects which of the three quantities
    // to add to, so a product missing from an answer keeps 0 there. The descriptive texts come
    // from the first answer that mentions the key.
    const auto read = [&](const QVariant& packed, const QString& quantityName, int64_t TRow::*into) {
        TClientDataSet answer;
        answer.setData(UnpackVariant(packed).toByteArray());
        std::vector<TField*> names;
        for (const QString& n : Described)
            names.push_back(answer.FieldByName(n));
        TField* quantity = answer.FieldByName(quantityName);
        for (answer.First(); !answer.Eof(); answer.Next()) {
            // The separator character keeps the two names apart, so "A" with "BC" and "AB" with
            // "C" give different keys.
            const QString key = names[1]->AsString() + u'\x1f' + names[2]->AsString();
            auto it = rowOf.find(key);
            if (it == rowOf.end()) {
                it = rowOf.insert(key, int(rows.size()));
                TRow& r = rows.emplace_back();
                for (TField* f : names)
                    r.names << f->AsString();
            }
            // Two products of one full name are one row: their quantities add up.
            rows[size_t(*it)].*into += quantity->AsInteger();
        }
    };
    read(erp->GetInStock(id, u"(InRemainQuantity > 0)"_s + andFilter, Grouped + u"Sum(InRemainQuantity)"_s),
         u"InRemainQuantity"_s, &TRow::stock);
    // Goods in transit are in no depot: a depot condition does not hold them back.
    read(erp->GetOnWayStock(id, WithoutFilterCondition(filter, u"DepotName"_s),
                            Grouped + u"Sum(OnWayQuantity)"_s),
         u"OnWayQuantity"_s, &TRow::onWay);
    // The dates are filled in before the user's conditions are appended, so a percent sign in
    // those conditions is not taken for a placeholder.
    read(erp->GetSalesStock(
             id,
             u"(BillDate >= '%1') and (BillDate <= '%2')"_s.arg(
                 yesterday.addDays(-period).toString(u"yyyy-MM-dd"_s), yesterday.toString(u"yyyy-MM-dd"_s)) +
                 andFilter,
             Grouped + u"Sum(Quantity)"_s),
         u"Quantity"_s, &TRow::sold);
    // Set only after all three queries have succeeded, so that after a failed one it still belongs
    // to the rows on show.
    m_yesterday = yesterday;

    TClientDataSet* detail = CdsDetail();
    if (detail->Active()) detail->Close();
    detail->CreateDataSet();
    detail->setLogChanges(false);
    const TQuietScope quiet(detail);
    // Built in the order of Described, like TRow::names, so one index addresses the same field in
    // both.
    std::vector<TField*> names;
    for (const QString& n : Described)
        names.push_back(detail->FieldByName(n));
    const auto set = [detail](const char16_t* field, double value) {
        detail->FieldByName(QString::fromUtf16(field))->setAsFloat(value);
    };
    const auto setCount = [detail](const char16_t* field, int64_t value) {
        if (value != 0) detail->FieldByName(QString::fromUtf16(field))->setAsInteger(int(value));
    };
    // In tenths, halves to even: the average, the days of cover.
    for (const TRow& r : rows) {
        // 45 units sold over 15 days give 450 / 15 = 30, which is 3.0 a day.
        const int64_t average = DivRoundHalfEven(r.sold * 10, period);
        std::optional<int64_t> valid;
        // The average is already in tenths, so units times 100 give days in tenths: 6 units at 30
        // make 600 / 30 = 20, or 2.0 days. Without a positive average there is no cover to compute
        // and valid stays empty.
        if (average > 0) valid = DivRoundHalfEven((r.stock + r.onWay) * 100, average);
        const int64_t days = valid.value_or(0), wanted = int64_t(expect) * 10;
        int64_t inc = 0, dec = 0;
        // Tenths of days times tenths of units are hundredths of units, and adding 50 rounds to
        // the nearest unit. With 3 days wanted, a cover of 20 and an average of 30, the shortage
        // is (10 * 30 + 50) / 100 = 3 units. With 20 units in stock the cover is 67 and the excess
        // (37 * 30 + 50) / 100 = 11.
        if (days < wanted) inc = ((wanted - days) * average + 50) / 100;
        if (days > wanted) dec = ((days - wanted) * average + 50) / 100;
        // This also drops products whose average rounds to 0, however much stock they have,
        // because both counts are multiples of the average.
        if (inc == 0 && dec == 0) continue; // nothing to suggest
        detail->Append();
        for (size_t i = 0; i < names.size(); ++i)
            if (!r.names[qsizetype(i)].isEmpty()) names[i]->setAsString(r.names[qsizetype(i)]);
        detail->FieldByName(u"InStockQuantity"_s)->setAsInteger(int(r.stock));
        detail->FieldByName(u"OnWayQuantity"_s)->setAsInteger(int(r.onWay));
        detail->FieldByName(u"SumSaleQuantity"_s)->setAsInteger(int(r.sold));
        set(u"AvgSaleQuantity", double(average) / 10.0);
        if (valid) set(u"ValidSaleDays", double(*valid) / 10.0);
        // The cover cannot be both short and in excess, so a row carries either the Inc pair or
        // the Dec pair and the other stays null.
        if (days < wanted) {
            set(u"IncDays", double(wanted - days) / 10.0);
            setCount(u"IncQuantity", inc);
        }
        if (days > wanted) {
            set(u"DecDays", double(days - wanted) / 10.0);
            setCount(u"DecQuantity", dec);
        }
        detail->Post();
    }
    // Sorted once all rows are posted, since the merge leaves them in order of first appearance.
    detail->setIndexFieldNames(u"NodeName;ShopProductName"_s);
    detail->First();
}
