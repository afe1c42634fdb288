#include "erp/reports/DmIO.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QHash>
#include <QRegularExpression>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The product's descriptive fields, as the opening sums group them.
const QStringList Described = {u"NodeName"_s,       u"DepotName"_s,    u"ProductCode"_s, u"ProductType"_s,
                               u"ProductSubType"_s, u"ProductBrand"_s, u"ProductName"_s, u"ShopProductName"_s,
                               u"ProductEquip"_s,   u"ProductUnit"_s,  u"State"_s};

} // namespace

TDmIO::TDmIO(QObject* Owner) : TDmReport(Owner) {
    SetRows(DeclareDataSet(this, u"CdsDetail"_s,
                           {Text(u"NodeName", u"门店", 60),
                            Text(u"DepotName", u"仓库", 30),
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
                            Text(u"PartnerName", u"往来单位", 60),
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
        {Text(u"NodeName", u"门店", 60), Text(u"DepotName", u"仓库", 30),
         Text(u"ProductType", u"商品类别", 30), Text(u"ProductSubType", u"商品子类别", 30),
         Text(u"ShopProductName", u"商品全称", 100), Text(u"ProductCode", u"商品编码", 30),
         Text(u"ProductName", u"商品型号", 60, fsHidden), Text(u"ProductBrand", u"商品品牌", 30, fsHidden),
         Text(u"ProductEquip", u"商品规格", 60, fsHidden), Text(u"ProductUnit", u"单位", 10),
         Int(u"Quantity", u"数量"), Amount(u"FirstInTotal", u"成本金额"),
         Text(u"State", u"启用状态", 10, fsHidden)});
}

void TDmIO::Query(const QString& Filter) {
    // The other conditions keep their values as the user wrote them.
    const TDateRange range = DateRange(Filter, u"BillDate"_s);
    m_fromDate = range.From;
    m_toDate = range.To;
    const QString& rest = range.Rest;
    OpenDetail(rest);
    OpenPrior(rest);
}

void TDmIO::OpenPrior(const QString& Rest) {
    const QString plusRest = Rest.isEmpty() ? QString() : u" And ("_s + Rest + u')';
    const QString before = ConditionDay(m_fromDate.addDays(-1));
    const QString select = u", NodeName, DepotName, ProductCode, ProductType, ProductSubType, ProductBrand, "
                           "ProductName, ShopProductName, ProductEquip, ProductUnit, State"_s;
    IKvoErpWeb* erp = Global().RIOErpWeb();
    TClientDataSet ins, outs;
    ins.setData(
        UnpackVariant(erp->GetInStock(
                          Global().LoginId(),
                          u"(InBillType <> '考核价调整单') and (InBillDate <= '%1')"_s.arg(before) + plusRest,
                          u"SUM(InQuantity), SUM(FirstInTotal)"_s + select))
            .toByteArray());
    outs.setData(
        UnpackVariant(
            erp->GetOutStock(Global().LoginId(),
                             u"(OutBillType <> '考核价调整单') and (OutBillDate <= '%1')"_s.arg(before) +
                                 plusRest,
                             u"SUM(OutQuantity), SUM(FirstInTotal)"_s + select))
            .toByteArray());

    TClientDataSet* prior = m_cdsPrior;
    if (prior->Active()) prior->Close();
    prior->CreateDataSet();
    prior->setLogChanges(false);
    prior->setIndexFieldNames(u"NodeName;DepotName;ShopProductName"_s);
    const TQuietScope quiet(prior);
    // Rows by shop, depot and product; their sums kept apart and written once.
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
            const QString key = answer.FieldByName(u"NodeName"_s)->AsString() + u'\x1f' +
                                answer.FieldByName(u"DepotName"_s)->AsString() + u'\x1f' +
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

void TDmIO::OpenDetail(const QString& Rest) {
    const QString plusRest = Rest.isEmpty() ? QString() : u" And ("_s + Rest + u')';
    const QString from = ConditionDay(m_fromDate), to = ConditionDay(m_toDate);
    TDmStock stock(this);
    stock.OpenIn(
        u"(InBillType <> '考核价调整单') and (InBillDate >= '%1') and (InBillDate <= '%2')"_s.arg(from, to) +
        plusRest);
    stock.OpenOut(
        u"(OutBillType <> '考核价调整单') and (OutBillDate >= '%1') and (OutBillDate <= '%2')"_s.arg(from,
                                                                                                     to) +
        plusRest);
    // Sent and not yet confirmed at the end of the range; the shops' condition names the
    // receiving shop.
    QString transit =
        u"(BillState <> '未审核') and (BillDate <= '%1') and ((ConfirmDate Is Null) or (ConfirmDate > '%1'))"_s
            .arg(to) +
        plusRest;
    static const QRegularExpression nodeId(u"\\(\\s*NodeId\\b"_s, QRegularExpression::CaseInsensitiveOption);
    transit.replace(nodeId, u"(ToNodeId"_s);
    stock.OpenMove(transit);

    TClientDataSet* detail = CdsDetail();
    if (detail->Active()) detail->Close();
    detail->CreateDataSet();
    detail->setLogChanges(false);
    const TQuietScope quiet(detail);
    struct TMap {
        const char16_t* to;
        const char16_t* from; // null: left empty
    };
    const auto copy = [&](TClientDataSet* source, std::initializer_list<TMap> map, int sign, bool inTransit) {
        static const QStringList same = {u"ProductType"_s, u"ProductSubType"_s,  u"ProductBrand"_s,
                                         u"ProductName"_s, u"ProductCode"_s,     u"ProductEquip"_s,
                                         u"ProductUnit"_s, u"ShopProductName"_s, u"UniqueCode"_s,
                                         u"AuxCode"_s,     u"Handler"_s,         u"Note"_s,
                                         u"Remark"_s,      u"State"_s,           u"FirstInPrice"_s};
        std::vector<std::pair<TField*, TField*>> fields;
        for (const QString& n : same)
            fields.emplace_back(detail->FieldByName(n), source->FieldByName(n));
        for (const TMap& m : map)
            if (m.from)
                fields.emplace_back(detail->FieldByName(QString::fromUtf16(m.to)),
                                    source->FieldByName(QString::fromUtf16(m.from)));
        TField* quantity = detail->FieldByName(u"Quantity"_s);
        TField* total = detail->FieldByName(u"FirstInTotal"_s);
        TField* appendTime = detail->FieldByName(u"AppendTime"_s);
        TField* sourceQuantity = source->FieldByName(inTransit  ? u"Quantity"_s
                                                     : sign < 0 ? u"OutQuantity"_s
                                                                : u"InQuantity"_s);
        TField* sourceTotal = source->FieldByName(u"FirstInTotal"_s);
        TField* sourceAppend = source->FieldByName(u"AppendTime"_s);
        TField* depot = detail->FieldByName(u"DepotName"_s);
        for (source->First(); !source->Eof(); source->Next()) {
            detail->Append();
            for (const auto& [t, f] : fields)
                if (!f->IsNull()) t->setValue(f->Value());
            quantity->setAsInteger(sign * sourceQuantity->AsInteger());
            if (!sourceTotal->IsNull())
                total->setAsCurrency(sign < 0 ? -sourceTotal->AsCurrency() : sourceTotal->AsCurrency());
            if (!sourceAppend->IsNull()) appendTime->setAsDate(sourceAppend->AsDateTime().date());
            if (inTransit) depot->setAsString(u"在途"_s);
            detail->Post();
        }
    };
    copy(stock.CdsIn(),
         {{u"NodeName", u"NodeName"},
          {u"DepotName", u"DepotName"},
          {u"BillType", u"InBillType"},
          {u"BillDate", u"InBillDate"},
          {u"SerialNo", u"InSerialNo"},
          {u"PartnerName", u"PartnerName"}},
         1, false);
    copy(stock.CdsOut(),
         {{u"NodeName", u"NodeName"},
          {u"DepotName", u"DepotName"},
          {u"BillType", u"OutBillType"},
          {u"BillDate", u"OutBillDate"},
          {u"SerialNo", u"OutSerialNo"},
          {u"PartnerName", u"PartnerName"},
          {u"InSerialNo", u"InSerialNo"}},
         -1, false);
    copy(stock.CdsMove(),
         {{u"NodeName", u"ToNodeName"},
          {u"BillType", u"BillType"},
          {u"BillDate", u"BillDate"},
          {u"SerialNo", u"SerialNo"},
          {u"PartnerName", u"FromNodeName"},
          {u"InSerialNo", u"SerialNo"}},
         1, true);
    detail->First();
}
