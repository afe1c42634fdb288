/*
 * Shapes stock answers into the two data sets of an in/out report. A derived report puts
 * PriorColumns into its sum queries and gives both answers to FillPrior, which merges them into
 * one opening row per shop, place and product; it then calls RestartDetail once and
 * AppendMovements for each source of movements. The constructor fixes m_place, the field that says
 * where the goods are, and m_described, the list that drives both the columns asked for and the
 * texts copied into CdsPrior.
 */
#include "erp/reports/DmIOReport.h"

#include "core/Global.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QHash>

#include <vector>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmIOReport::TDmIOReport(QObject* Owner, const TFieldSpec& Place)
    : TDmHistoryReport(Owner), m_place(QString::fromUtf16(Place.Name)) {
    // The product's descriptive fields, as the opening sums group them.
    m_described = {u"NodeName"_s,       m_place,           u"ProductCode"_s, u"ProductType"_s,
                   u"ProductSubType"_s, u"ProductBrand"_s, u"ProductName"_s, u"ShopProductName"_s,
                   u"ProductEquip"_s,   u"ProductUnit"_s,  u"State"_s};
    // Every name in m_described needs a column here, since FillPrior looks each one up in CdsPrior
    // as well as in the answers.
    SetPrior(DeclareDataSet(
        this, u"CdsPrior"_s,
        {Text(u"NodeName", u"门店", 60), Place, Text(u"ProductType", u"商品类别", 30),
         Text(u"ProductSubType", u"商品子类别", 30), Text(u"ShopProductName", u"商品全称", 100),
         Text(u"ProductCode", u"商品编码", 30), Text(u"ProductName", u"商品型号", 60, fsHidden),
         Text(u"ProductBrand", u"商品品牌", 30, fsHidden), Text(u"ProductEquip", u"商品规格", 60, fsHidden),
         Text(u"ProductUnit", u"单位", 10), Int(u"Quantity", u"数量"), Amount(u"FirstInTotal", u"成本金额"),
         Text(u"State", u"启用状态", 10, fsHidden)}));
    // The movements: the place after the shop; the partner, unless he is the place, after the
    // handler.
    std::vector<TFieldSpec> detail = {Text(u"NodeName", u"门店", 60),
                                      Place,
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
                                      Text(u"Handler", u"经手人", 30)};
    // With PartnerName as the place the column is already there, and adding it again would declare
    // it twice.
    if (m_place != u"PartnerName") detail.push_back(Text(u"PartnerName", u"往来单位", 60));
    for (const TFieldSpec& f :
         {Text(u"ProductCode", u"商品编码", 30), Text(u"ProductName", u"商品型号", 60, fsHidden),
          Text(u"ProductBrand", u"商品品牌", 30, fsHidden), Text(u"ProductEquip", u"商品规格", 60, fsHidden),
          Text(u"ProductUnit", u"单位", 10), Text(u"InSerialNo", u"出库批次", 30),
          Text(u"Note", u"备注", 300), Text(u"Remark", u"明细摘要", 300), Date(u"AppendTime", u"审核日期"),
          Text(u"State", u"启用状态", 10, fsHidden)})
        detail.push_back(f);
    SetRows(DeclareDataSet(this, u"CdsDetail"_s, detail));
}

QString TDmIOReport::PriorColumns() const {
    // The list starts with a comma because it is joined straight onto the two SUM columns.
    return u", "_s + m_described.join(u", "_s);
}

void TDmIOReport::FillPrior(const QVariant& InSums, const QVariant& OutSums) {
    TClientDataSet ins, outs;
    ins.setData(UnpackVariant(InSums).toByteArray());
    outs.setData(UnpackVariant(OutSums).toByteArray());

    TClientDataSet* prior = CdsPrior();
    if (prior->Active()) prior->Close();
    prior->CreateDataSet();
    prior->setLogChanges(false);
    prior->setIndexFieldNames(u"NodeName;"_s + m_place + u";ShopProductName"_s);
    const TQuietScope quiet(prior);
    // Rows by shop, place and product; their sums kept apart and written once.
    QHash<QString, int> rowOf;
    // Quantities add up in 64 bits and are narrowed to int only when the row is written.
    struct TRow {
        QStringList names;
        qint64 quantity = 0;
        Currency total;
    };
    std::vector<TRow> rows;
    // Works on either answer: the sign turns out-sums into deductions. With 10 pieces in for 1000
    // and 4 out for 400, the row ends at 6 and 600; a product found only among the out-sums ends
    // at -4 and -400.
    const auto add = [&](TClientDataSet& answer, const QString& quantityName, int sign) {
        std::vector<TField*> names;
        for (const QString& n : m_described)
            names.push_back(answer.FieldByName(n));
        TField* node = answer.FieldByName(u"NodeName"_s);
        TField* place = answer.FieldByName(m_place);
        TField* product = answer.FieldByName(u"ShopProductName"_s);
        TField* quantity = answer.FieldByName(quantityName);
        TField* total = answer.FieldByName(u"FirstInTotal"_s);
        for (answer.First(); !answer.Eof(); answer.Next()) {
            // The separator keeps neighbouring names apart: without it, shop "AB" with place "C"
            // and shop "A" with place "BC" would share a key.
            const QString key =
                node->AsString() + u'\x1f' + place->AsString() + u'\x1f' + product->AsString();
            auto it = rowOf.find(key);
            // The first row of a key supplies the descriptive texts; later ones, even with another
            // State, add only to the sums. The map holds positions rather than pointers, since the
            // vector may move its rows as it grows.
            if (it == rowOf.end()) {
                it = rowOf.insert(key, int(rows.size()));
                TRow& r = rows.emplace_back();
                for (TField* f : names)
                    r.names << f->AsString();
            }
            TRow& r = rows[size_t(*it)];
            r.quantity += sign * qint64(quantity->AsInteger());
            // A null cost adds nothing, while the quantity of the row still counts.
            if (!total->IsNull()) r.total += sign < 0 ? -total->AsCurrency() : total->AsCurrency();
        }
    };
    add(ins, u"InQuantity"_s, 1);
    add(outs, u"OutQuantity"_s, -1);
    std::vector<TField*> names;
    for (const QString& n : m_described)
        names.push_back(prior->FieldByName(n));
    TField* quantity = prior->FieldByName(u"Quantity"_s);
    TField* total = prior->FieldByName(u"FirstInTotal"_s);
    for (const TRow& r : rows) {
        prior->Append();
        // Empty texts are skipped, so the field stays as Append left it.
        for (size_t i = 0; i < names.size(); ++i)
            if (!r.names[qsizetype(i)].isEmpty()) names[i]->setAsString(r.names[qsizetype(i)]);
        quantity->setAsInteger(int(r.quantity));
        total->setAsCurrency(r.total);
        prior->Post();
    }
    prior->First();
}

// Belongs before the first AppendMovements; a call between two of them would drop the rows already
// added.
void TDmIOReport::RestartDetail() {
    TClientDataSet* detail = CdsDetail();
    if (detail->Active()) detail->Close();
    detail->CreateDataSet();
    detail->setLogChanges(false);
}

// Adds to CdsDetail without clearing it, so several sources can follow one another.
void TDmIOReport::AppendMovements(TClientDataSet* Source, TFieldMap Map, const QString& QuantityField,
                                  int Sign, const QString& Place) {
    TClientDataSet* detail = CdsDetail();
    const TQuietScope quiet(detail);
    static const QStringList same = {
        u"ProductType"_s,  u"ProductSubType"_s, u"ProductBrand"_s,    u"ProductName"_s, u"ProductCode"_s,
        u"ProductEquip"_s, u"ProductUnit"_s,    u"ShopProductName"_s, u"UniqueCode"_s,  u"AuxCode"_s,
        u"Handler"_s,      u"Note"_s,           u"Remark"_s,          u"State"_s,       u"FirstInPrice"_s};
    // Pairs of target and source fields are looked up once, not per row. Source needs each name in
    // the list above and in Map, besides its quantity, FirstInTotal and AppendTime.
    std::vector<std::pair<TField*, TField*>> fields;
    for (const QString& n : same)
        fields.emplace_back(detail->FieldByName(n), Source->FieldByName(n));
    for (const auto& [to, from] : Map)
        fields.emplace_back(detail->FieldByName(QString::fromUtf16(to)),
                            Source->FieldByName(QString::fromUtf16(from)));
    TField* quantity = detail->FieldByName(u"Quantity"_s);
    TField* total = detail->FieldByName(u"FirstInTotal"_s);
    TField* appendTime = detail->FieldByName(u"AppendTime"_s);
    TField* place = detail->FieldByName(m_place);
    TField* sourceQuantity = Source->FieldByName(QuantityField);
    TField* sourceTotal = Source->FieldByName(u"FirstInTotal"_s);
    TField* sourceAppend = Source->FieldByName(u"AppendTime"_s);
    for (Source->First(); !Source->Eof(); Source->Next()) {
        detail->Append();
        for (const auto& [t, f] : fields)
            if (!f->IsNull()) t->setValue(f->Value());
        // Sign applies to quantity and cost but not to the unit price: 3 pieces out at 100 give -3
        // and -300 with FirstInPrice still 100.
        quantity->setAsInteger(Sign * sourceQuantity->AsInteger());
        if (!sourceTotal->IsNull())
            total->setAsCurrency(Sign < 0 ? -sourceTotal->AsCurrency() : sourceTotal->AsCurrency());
        if (!sourceAppend->IsNull()) appendTime->setAsDate(sourceAppend->AsDateTime().date());
        // Comes after the mapped fields so that it wins over a place taken from Source.
        if (!Place.isEmpty()) place->setAsString(Place);
        detail->Post();
    }
}
