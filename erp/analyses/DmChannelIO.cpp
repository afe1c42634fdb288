#include "erp/analyses/DmChannelIO.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmChannelStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmChannelIO::TDmChannelIO(QObject* Owner) : TDmIOReport(Owner, Text(u"PartnerName", u"往来单位", 60)) {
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
}

void TDmChannelIO::OpenPrior(const QString& Rest) {
    const QString plusRest = AndRest(Rest);
    const QString before = Day(FromDate().addDays(-1));
    IKvoErpWeb* erp = Global().RIOErpWeb();
    FillPrior(erp->GetChannelInStock(Global().LoginId(), u"(InBillDate <= '%1')"_s.arg(before) + plusRest,
                                     u"SUM(InQuantity), SUM(FirstInTotal)"_s + PriorColumns()),
              erp->GetChannelOutStock(Global().LoginId(), u"(OutBillDate <= '%1')"_s.arg(before) + plusRest,
                                      u"SUM(OutQuantity), SUM(FirstInTotal)"_s + PriorColumns()));
}

void TDmChannelIO::OpenDetail(const QString& Rest) {
    const QString plusRest = AndRest(Rest);
    const QString from = Day(FromDate()), to = Day(ToDate());
    TDmChannelStock stock(this);
    stock.OpenChannelIn(u"(InBillDate >= '%1') and (InBillDate <= '%2')"_s.arg(from, to) + plusRest);
    stock.OpenChannelOut(u"(OutBillDate >= '%1') and (OutBillDate <= '%2')"_s.arg(from, to) + plusRest);
    RestartDetail();
    AppendMovements(stock.CdsChannelIn(),
                    {{u"NodeName", u"NodeName"},
                     {u"PartnerName", u"PartnerName"},
                     {u"BillType", u"InBillType"},
                     {u"BillDate", u"InBillDate"},
                     {u"SerialNo", u"InSerialNo"}},
                    u"InQuantity"_s, 1);
    AppendMovements(stock.CdsChannelOut(),
                    {{u"NodeName", u"NodeName"},
                     {u"PartnerName", u"PartnerName"},
                     {u"BillType", u"OutBillType"},
                     {u"BillDate", u"OutBillDate"},
                     {u"SerialNo", u"OutSerialNo"},
                     {u"InSerialNo", u"InSerialNo"}},
                    u"OutQuantity"_s, -1);
}
