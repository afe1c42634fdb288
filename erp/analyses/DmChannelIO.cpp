#include "erp/analyses/DmChannelIO.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmChannelStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The product's descriptive fields, as the opening sums group them.
const QStringList Described = {u"NodeName"_s,       u"PartnerName"_s,  u"ProductCode"_s, u"ProductType"_s,
                               u"ProductSubType"_s, u"ProductBrand"_s, u"ProductName"_s, u"ShopProductName"_s,
                               u"ProductEquip"_s,   u"ProductUnit"_s,  u"State"_s};

} // namespace

TDmChannelIO::TDmChannelIO(QObject* Owner) : TDmReport(Owner) {
    SetRows(DeclareDataSet(this, u"CdsDetail"_s,
                           {Text(u"NodeName", u"门店", 60),
                            Text(u"PartnerName", u"往来单位", 60),
                            Text(u"BillType", u"单据类别", 30),
                            Date(u"BillDate", u"单据日期"),
                            Text(u"ProductType", u"商品类别", 30),
                            Text(u"ProductSubType", u"商品子类别", 30),
                            Text(u"ShopProductName", u"商品全称", 100),
                            Text(u"UniqueCode", u"唯一码", 30),
                            Text(u"AuxCode", u"附加码", 30),
                            Int(u"Quantity", u"数量"),
                            Amount(u"FirstInPrice", u"成本价"),
                            Amount(u"FirstInTotal", u"成本金额"),
                            Text(u"SerialNo", u"单据编号", 30),
                            Text(u"Handler", u"经手人", 30),
                            Text(u"ProductCode", u"商品编码", 30),
                            Text(u"ProductName", u"商品型号", 60, fsHidden),
                            Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
                            Text(u"ProductEquip", u"商品规格", 60, fsHidden),
                            Text(u"ProductUnit", u"单位", 10),
                            Text(u"InSerialNo", u"出库批次", 30),
                            Text(u"Note", u"备注", 300),
                            Text(u"Remark", u"明细摘要", 300),
                            Date(u"AppendTime", u"审核日期"),
                            Text(u"State", u"启用状态", 10, fsHidden)}));
    m_cdsPrior = DeclareDataSet(
        this, u"CdsPrior"_s,
        {Text(u"NodeName", u"门店", 60), Text(u"PartnerName", u"往来单位", 60),
         Text(u"ProductType", u"商品类别", 30), Text(u"ProductSubType", u"商品子类别", 30),
         Text(u"ShopProductName", u"商品全称", 100), Text(u"ProductCode", u"商品编码", 30),
         Text(u"ProductName", u"商品型号", 60, fsHidden), Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
         Text(u"ProductEquip", u"商品规格", 60, fsHidden), Text(u"ProductUnit", u"单位", 10),
         Int(u"Quantity", u"数量"), Amount(u"FirstInTotal", u"成本金额"),
         Text(u"State", u"启用状态", 10, fsHidden)});
}

void TDmChannelIO::Query(const QString& Filter) {
    // The other conditions keep their values as the user wrote them.
    const TDateRange range = DateRange(Filter, u"BillDate"_s);
    m_fromDate = range.From;
    m_toDate = range.To;
    const QString& rest = range.Rest;
    OpenDetail(rest);
    OpenPrior(rest);
}

void TDmChannelIO::OpenDetail(const QString& Rest) {
    const QString plusRest = Rest.isEmpty() ? QString() : u" And ("_s + Rest + u')';
    const QString from = ConditionDay(m_fromDate), to = ConditionDay(m_toDate);
    TDmChannelStock stock(this);
    stock.OpenChannelIn(u"(InBillDate >= '%1') and (InBillDate <= '%2')"_s.arg(from, to) + plusRest);
    stock.OpenChannelOut(u"(OutBillDate >= '%1') and (OutBillDate <= '%2')"_s.arg(from, to) + plusRest);

    TClientDataSet* detail = CdsDetail();
    if (detail->Active()) detail->Close();
    detail->CreateDataSet();
    detail->setLogChanges(false);
    const TQuietScope quiet(detail);
    const auto copy = [&](TClientDataSet* source,
                          std::initializer_list<std::pair<const char16_t*, const char16_t*>> map, int sign) {
        static const QStringList same = {
            u"NodeName"_s,    u"PartnerName"_s, u"ProductType"_s,  u"ProductSubType"_s, u"ProductBrand"_s,
            u"ProductName"_s, u"ProductCode"_s, u"ProductEquip"_s, u"ProductUnit"_s,    u"ShopProductName"_s,
            u"UniqueCode"_s,  u"AuxCode"_s,     u"Handler"_s,      u"Note"_s,           u"Remark"_s,
            u"State"_s,       u"FirstInPrice"_s};
        std::vector<std::pair<TField*, TField*>> fields;
        for (const QString& n : same)
            fields.emplace_back(detail->FieldByName(n), source->FieldByName(n));
        for (const auto& [to, fromName] : map)
            fields.emplace_back(detail->FieldByName(QString::fromUtf16(to)),
                                source->FieldByName(QString::fromUtf16(fromName)));
        TField* quantity = detail->FieldByName(u"Quantity"_s);
        TField* total = detail->FieldByName(u"FirstInTotal"_s);
        TField* appendTime = detail->FieldByName(u"AppendTime"_s);
        TField* sourceQuantity = source->FieldByName(sign < 0 ? u"OutQuantity"_s : u"InQuantity"_s);
        TField* sourceTotal = source->FieldByName(u"FirstInTotal"_s);
        TField* sourceAppend = source->FieldByName(u"AppendTime"_s);
        for (source->First(); !source->Eof(); source->Next()) {
            detail->Append();
            for (const auto& [t, f] : fields)
                if (!f->IsNull()) t->setValue(f->Value());
            quantity->setAsInteger(sign * sourceQuantity->AsInteger());
            if (!sourceTotal->IsNull())
                total->setAsCurrency(sign < 0 ? -sourceTotal->AsCurrency() : sourceTotal->AsCurrency());
            if (!sourceAppend->IsNull()) appendTime->setAsDate(sourceAppend->AsDateTime().date());
            detail->Post();
        }
    };
    copy(stock.CdsChannelIn(),
         {{u"BillType", u"InBillType"}, {u"BillDate", u"InBillDate"}, {u"SerialNo", u"InSerialNo"}}, 1);
    copy(stock.CdsChannelOut(),
         {{u"BillType", u"OutBillType"},
          {u"BillDate", u"OutBillDate"},
          {u"SerialNo", u"OutSerialNo"},
          {u"InSerialNo", u"InSerialNo"}},
         -1);
    detail->First();
}

void TDmChannelIO::OpenPrior(const QString& Rest) {
    const QString plusRest = Rest.isEmpty() ? QString() : u" And ("_s + Rest + u')';
    const QString before = ConditionDay(m_fromDate.addDays(-1));
    const QString select =
        u", NodeName, PartnerName, ProductCode, ProductType, ProductSubType, ProductBrand, "
        "ProductName, ShopProductName, ProductEquip, ProductUnit, State"_s;
    IKvoErpWeb* erp = Global().RIOErpWeb();
    TClientDataSet ins, outs;
    ins.setData(UnpackVariant(erp->GetChannelInStock(Global().LoginId(),
                                                     u"(InBillDate <= '%1')"_s.arg(before) + plusRest,
                                                     u"SUM(InQuantity), SUM(FirstInTotal)"_s + select))
                    .toByteArray());
    outs.setData(UnpackVariant(erp->GetChannelOutStock(Global().LoginId(),
                                                       u"(OutBillDate <= '%1')"_s.arg(before) + plusRest,
                                                       u"SUM(OutQuantity), SUM(FirstInTotal)"_s + select))
                     .toByteArray());

    TClientDataSet* prior = m_cdsPrior;
    if (prior->Active()) prior->Close();
    prior->CreateDataSet();
    prior->setLogChanges(false);
    prior->setIndexFieldNames(u"NodeName;PartnerName;ShopProductName"_s);
    const TQuietScope quiet(prior);
    QHash<QString, int> rowOf;
    struct TRow {
        QStringList names;
        qint64 quantity = 0;
        Currency total;
    };
    std::vector<TRow> rows;
    const auto add = [&](TClientDataSet& answer, const QString& quantityName, int sign) {
        std::vector<TField*> names;
        for (const QString& n : Described)
            names.push_back(answer.FieldByName(n));
        TField* quantity = answer.FieldByName(quantityName);
        TField* total = answer.FieldByName(u"FirstInTotal"_s);
        for (answer.First(); !answer.Eof(); answer.Next()) {
            const QString key = names[0]->AsString() + u'\x1f' + names[1]->AsString() + u'\x1f' +
                                answer.FieldByName(u"ShopProductName"_s)->AsString();
            auto it = rowOf.find(key);
            if (it == rowOf.end()) {
                it = rowOf.insert(key, int(rows.size()));
                TRow& r = rows.emplace_back();
                for (TField* f : names)
                    r.names << f->AsString();
            }
            TRow& r = rows[size_t(*it)];
            r.quantity += sign * qint64(quantity->AsInteger());
            if (!total->IsNull()) r.total += sign < 0 ? -total->AsCurrency() : total->AsCurrency();
        }
    };
    add(ins, u"InQuantity"_s, 1);
    add(outs, u"OutQuantity"_s, -1);
    std::vector<TField*> names;
    for (const QString& n : Described)
        names.push_back(prior->FieldByName(n));
    TField* quantity = prior->FieldByName(u"Quantity"_s);
    TField* total = prior->FieldByName(u"FirstInTotal"_s);
    for (const TRow& r : rows) {
        prior->Append();
        for (size_t i = 0; i < names.size(); ++i)
            if (!r.names[qsizetype(i)].isEmpty()) names[i]->setAsString(r.names[qsizetype(i)]);
        quantity->setAsInteger(int(r.quantity));
        total->setAsCurrency(r.total);
        prior->Post();
    }
    prior->First();
}
