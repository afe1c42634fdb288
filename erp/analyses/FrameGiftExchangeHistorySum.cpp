/*
 * Adds up quantity and bonus amount for each shop and gift from the same detail lines that the 明细
 * tab lists. The setter stores the module and starts the build; InnerBuildResult first gathers all
 * groups in memory while walking a clone of the lines, and only then writes them to the result.
 */
#include "erp/analyses/FrameGiftExchangeHistorySum.h"

#include "erp/analyses/DmGiftExchangeHistory.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TFrameGiftExchangeHistorySum::TFrameGiftExchangeHistorySum(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"礼品兑换报表汇总"_s,
                               .ModuleName = u"礼品兑换报表"_s,
                               .GroupFields = u"NodeName"_s,
                               .SortFields = u"NodeName,ProductType,ShopProductName"_s,
                               .SearchField = u"ShopProductName"_s,
                               .Commands = rcExport,
                               .KeepFieldsOrder = false}) {
    DeclareResult({Text(u"NodeName", u"门店", 60), Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductBrand", u"商品品牌", 30), Text(u"ShopProductName", u"商品全称", 100),
                   Int(u"Quantity", u"合计数量"), Money(u"TotalBonuse", u"合计抵扣奖励金")},
                  {});
}

void TFrameGiftExchangeHistorySum::SetDmGiftExchangeHistory(TDmGiftExchangeHistory* Module) {
    m_dmGiftExchangeHistory = Module;
    Build(Module);
}

void TFrameGiftExchangeHistorySum::InnerBuildResult() {
    RestartResult();
    TClientDataSet lines;
    lines.CloneCursor(m_dmGiftExchangeHistory->CdsDetail(), true);
    TField* node = lines.FieldByName(u"NodeName"_s);
    TField* type = lines.FieldByName(u"ProductType"_s);
    TField* brand = lines.FieldByName(u"ProductBrand"_s);
    TField* product = lines.FieldByName(u"ShopProductName"_s);
    TField* quantity = lines.FieldByName(u"Quantity"_s);
    TField* bonuse = lines.FieldByName(u"TotalBonuse"_s);
    // One row per shop and gift, in order of first appearance; an empty figure counts as 0.
    struct TRow {
        QString node, type, brand, product;
        int64_t quantity = 0;
        Currency bonuse;
    };
    QHash<QString, size_t> rowOf;
    std::vector<TRow> rows;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        // The separator stops two different pairs of names from joining into the same key. Type
        // and brand are not part of it, so a row shows those of the first line found for that shop
        // and gift.
        const QString key = node->AsString() + u'\x1f' + product->AsString();
        auto it = rowOf.find(key);
        if (it == rowOf.end()) {
            // The current size is the index the new row is about to get, so it must be read before
            // push_back.
            it = rowOf.insert(key, rows.size());
            rows.push_back({node->AsString(), type->AsString(), brand->AsString(), product->AsString()});
        }
        TRow& r = rows[*it];
        // Nulls are skipped: quantities of 2, null and 3 give 5, and a group with nothing but
        // nulls ends at 0.
        if (!quantity->IsNull()) r.quantity += quantity->AsInteger();
        if (!bonuse->IsNull()) r.bonuse += bonuse->AsCurrency();
    }
    TClientDataSet* result = CdsResult();
    const TQuietScope quiet(result);
    TField* toNode = result->FieldByName(u"NodeName"_s);
    TField* toType = result->FieldByName(u"ProductType"_s);
    TField* toBrand = result->FieldByName(u"ProductBrand"_s);
    TField* toProduct = result->FieldByName(u"ShopProductName"_s);
    TField* toQuantity = result->FieldByName(u"Quantity"_s);
    TField* toBonuse = result->FieldByName(u"TotalBonuse"_s);
    for (const TRow& r : rows) {
        result->Append();
        // Pointers to the texts spare a copy of each string. An empty text is not written, while
        // the two totals below are written even when they are 0.
        for (auto [to, text] : {std::pair{toNode, &r.node}, std::pair{toType, &r.type},
                                std::pair{toBrand, &r.brand}, std::pair{toProduct, &r.product}})
            if (!text->isEmpty()) to->setAsString(*text);
        // The sum is kept in 64 bits but the field is set from an int, so a total has to stay
        // within the range of int.
        toQuantity->setAsInteger(int(r.quantity));
        toBonuse->setAsCurrency(r.bonuse);
        result->Post();
    }
    result->First();
}
