/*
 * Condenses opening stock and movements into one row per shop, partner and product. SetDmChannelIO
 * starts the build; SumMovements gathers the figures in memory, derives the closing stock and
 * writes the rows to the result dataset. HideEmptyColumns then looks at the finished result and
 * drops the movement columns that hold nothing. Cost amounts are added as raw integers, so no
 * rounding creeps in along the way.
 */
#include "erp/analyses/FrameChannelIOSum.h"

#include "erp/analyses/DmChannelIO.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "toolkit/Column.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QHash>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The first three names form the key of a summary row in SumMovements, so they must stay in front
// and in the source datasets. The others just describe the row.
const QStringList Described = {u"NodeName"_s,       u"PartnerName"_s,  u"ShopProductName"_s, u"ProductType"_s,
                               u"ProductSubType"_s, u"ProductBrand"_s, u"ProductName"_s,     u"ProductCode"_s,
                               u"ProductEquip"_s,   u"ProductUnit"_s};

// The values index the arrays of TRow and PartNames, so the order here and there must agree. Parts
// is the count, not a part.
enum TPart { Start, In, Rtn, Sale, End, Parts };
const char16_t* const PartNames[Parts] = {u"Start", u"In", u"Rtn", u"Sale", u"End"};

// One summary row while it is being gathered. The names stand in the order of Described, and the
// figures start at zero, so a part that did not occur needs no special handling.
struct TRow {
    QStringList names;
    std::array<int64_t, Parts> quantity{};
    std::array<int64_t, Parts> total{};
};

} // namespace

TFrameChannelIOSum::TFrameChannelIOSum(QWidget* Owner)
    : TFrameReportPage(Owner, {.Key = u"渠道收发存报表汇总"_s,
                               .ModuleName = u"渠道进销存报表"_s,
                               .GroupFields = u"NodeName;PartnerName"_s,
                               .SortFields = u"NodeName,PartnerName,ProductType,ShopProductName"_s,
                               .Commands = rcExport,
                               .UserQuery = true,
                               .CostFields = {u"StartTotal"_s, u"InTotal"_s, u"RtnTotal"_s, u"SaleTotal"_s,
                                              u"EndTotal"_s}}) {
    // The figure fields are named after PartNames with "Quantity" or "Total" added, such as
    // "RtnTotal". SumMovements builds these names at run time, so a renamed field fails there and
    // not at compile time.
    DeclareResult({Text(u"NodeName", u"门店", 60),
                   Text(u"PartnerName", u"往来单位", 60),
                   Text(u"ProductType", u"商品类别", 30),
                   Text(u"ProductSubType", u"商品子类别", 30),
                   Text(u"ShopProductName", u"商品全称", 100),
                   Text(u"ProductBrand", u"商品品牌", 30),
                   Text(u"ProductName", u"商品名称", 60),
                   Text(u"ProductCode", u"商品编码", 30, fsHidden),
                   Text(u"ProductEquip", u"商品规格", 60),
                   Text(u"ProductUnit", u"单位", 10),
                   Int(u"StartQuantity", u"期初|数量"),
                   Money(u"StartTotal", u"期初|成本金额"),
                   Int(u"InQuantity", u"入库|数量"),
                   Money(u"InTotal", u"入库|成本金额"),
                   Int(u"RtnQuantity", u"退货|数量"),
                   Money(u"RtnTotal", u"退货|成本金额"),
                   Int(u"SaleQuantity", u"结算|数量"),
                   Money(u"SaleTotal", u"结算|成本金额"),
                   Int(u"EndQuantity", u"期末|数量"),
                   Money(u"EndTotal", u"期末|成本金额")},
                  {u"NodeName",      u"PartnerName",  u"ProductType",  u"ProductBrand", u"ShopProductName",
                   u"StartQuantity", u"StartTotal",   u"InQuantity",   u"InTotal",      u"RtnQuantity",
                   u"RtnTotal",      u"SaleQuantity", u"SaleTotal",    u"EndQuantity",  u"EndTotal",
                   u"ProductCode",   u"ProductName",  u"ProductEquip", u"ProductUnit",  u"ProductSubType"});
    CdsResult()->FieldByName(u"ProductCode"_s)->setAlignment(taCenter);
}

void TFrameChannelIOSum::SetDmChannelIO(TDmChannelIO* Module) {
    m_dmChannelIO = Module;
    Build(Module);
    // Has to follow Build, as it judges the rows of the new result.
    HideEmptyColumns();
    // Each build starts without a keyword.
    FastFilter()->SetDefaultContent(QString());
}

void TFrameChannelIOSum::InnerBuildResult() {
    SumMovements(m_dmChannelIO, CdsResult());
}

// Works from its two arguments alone and uses no member. It makes two passes, opening stock and
// then movements, and writes the result after both. Rows therefore come out in the order their
// keys were first met: those with opening stock first, then those that have movements only.
void TFrameChannelIOSum::SumMovements(TDmChannelIO* Module, TClientDataSet* Result) {
    QHash<QString, int> rowOf;
    std::vector<TRow> rows;
    // Finds the row for the source's current record or adds it. The hash holds indexes rather than
    // pointers because the vector may move its rows when it grows. For the same reason the
    // returned reference is good only until the next call.
    const auto rowFor = [&](TClientDataSet& source, const std::vector<TField*>& names) -> TRow& {
        const QString key =
            names[0]->AsString() + u'\x1f' + names[1]->AsString() + u'\x1f' + names[2]->AsString();
        auto it = rowOf.constFind(key);
        if (it == rowOf.constEnd()) {
            it = rowOf.insert(key, int(rows.size()));
            TRow& r = rows.emplace_back();
            // The first record with a key supplies the descriptions; later ones do not change
            // them. A describing field the source lacks becomes an empty text.
            for (TField* f : names)
                r.names << (f ? f->AsString() : QString());
        }
        (void)source;
        return rows[size_t(*it)];
    };
    const auto namesOf = [](TClientDataSet& ds) {
        std::vector<TField*> names;
        for (const QString& n : Described)
            names.push_back(ds.FindField(n));
        return names;
    };
    {
        TClientDataSet prior;
        // Walking a clone leaves the cursor of the module's dataset, which other pages may be
        // showing, where it is.
        prior.CloneCursor(Module->CdsPrior(), true);
        const auto names = namesOf(prior);
        TField* quantity = prior.FieldByName(u"Quantity"_s);
        TField* total = prior.FieldByName(u"FirstInTotal"_s);
        for (prior.First(); !prior.Eof(); prior.Next()) {
            TRow& r = rowFor(prior, names);
            r.quantity[Start] = quantity->AsInteger();
            r.total[Start] = total->AsCurrency().raw();
        }
    }
    {
        TClientDataSet detail;
        detail.CloneCursor(Module->CdsDetail(), true);
        const auto names = namesOf(detail);
        TField* type = detail.FieldByName(u"BillType"_s);
        TField* quantity = detail.FieldByName(u"Quantity"_s);
        TField* total = detail.FieldByName(u"FirstInTotal"_s);
        for (detail.First(); !detail.Eof(); detail.Next()) {
            TRow& r = rowFor(detail, names);
            const QString kind = type->AsString();
            // The bill type decides the column. The texts must match exactly, and any other type
            // gives -1.
            const int part = kind == u"渠道出库单"       ? In
                             : kind == u"渠道退货入库单" ? Rtn
                             : kind == u"渠道结算单"     ? Sale
                                                         : -1;
            if (part < 0) continue; // another kind adds nothing, the row stays
            const int64_t q = quantity->AsInteger(), t = total->AsCurrency().raw();
            // Returns and settlements arrive negative but are shown as positive amounts: a return
            // of -2 adds 2 to the returned quantity. Placements keep their sign, so a negative one
            // lowers the sum.
            r.quantity[size_t(part)] += part == In ? q : std::abs(q);
            r.total[size_t(part)] += part == In ? t : std::abs(t);
        }
    }

    // The result is emptied by closing and creating it again. Filter and index are cleared first,
    // since a leftover filter could hide rows as they are appended and a leftover index would
    // reorder them.
    if (Result->Active()) Result->Close();
    Result->setFilter(QString());
    Result->setFiltered(false);
    Result->setIndexFieldNames(QString());
    Result->CreateDataSet();
    // The rows are computed, not edited, so there is no use in keeping a change log for them.
    Result->setLogChanges(false);
    std::vector<TField*> named;
    for (const QString& n : Described)
        named.push_back(Result->FieldByName(n));
    std::array<TField*, Parts> quantities, totals;
    for (int p = 0; p < Parts; ++p) {
        quantities[size_t(p)] = Result->FieldByName(QString::fromUtf16(PartNames[p]) + u"Quantity"_s);
        totals[size_t(p)] = Result->FieldByName(QString::fromUtf16(PartNames[p]) + u"Total"_s);
    }
    // In force until the method returns, so it covers the appends and also the final First.
    const TQuietScope quiet(Result);
    for (TRow& r : rows) {
        // Returned and settled figures are positive by now and have to be subtracted. With 10 at
        // the start, 5 placed, 2 returned and 4 settled, 9 remain.
        r.quantity[End] = r.quantity[Start] + r.quantity[In] - r.quantity[Rtn] - r.quantity[Sale];
        r.total[End] = r.total[Start] + r.total[In] - r.total[Rtn] - r.total[Sale];
        Result->Append();
        for (size_t i = 0; i < named.size(); ++i)
            if (!r.names[qsizetype(i)].isEmpty()) named[i]->setAsString(r.names[qsizetype(i)]);
        for (size_t p = 0; p < size_t(Parts); ++p) {
            quantities[p]->setAsInteger(int(r.quantity[p]));
            totals[p]->setAsCurrency(Currency::fromRaw(r.total[p]));
        }
        Result->Post();
    }
    Result->First();
}

// Quantity and amount are judged separately: placements of 3 pieces at zero cost keep InQuantity
// and hide InTotal. An empty result hides all six columns.
void TFrameChannelIOSum::HideEmptyColumns() {
    // The movements that did not occur leave their columns out; start and end always show.
    TClientDataSet rows;
    rows.CloneCursor(CdsResult(), true);
    for (const char16_t* name :
         {u"InQuantity", u"InTotal", u"RtnQuantity", u"RtnTotal", u"SaleQuantity", u"SaleTotal"}) {
        const QString field = QString::fromUtf16(name);
        TColumn* column = Grid()->FindColumnByName(field);
        // A name missing from the grid's columns is a programming error, so it is reported instead
        // of passed over.
        if (!column) throw EKvoError(u"列不存在："_s + field);
        TField* f = rows.FieldByName(field);
        bool any = false;
        // Stops at the first value other than zero. Values are tested one by one and not summed,
        // so +5 and -5 still keep the column.
        for (rows.First(); !rows.Eof() && !any; rows.Next())
            any = !f->IsNull() && f->AsCurrency().raw() != 0;
        // Set both ways, so a column hidden by one build comes back when a later one has figures
        // for it.
        column->setVisible(any);
    }
}
