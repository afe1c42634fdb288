#include "erp/reports/DmIO.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmIO::TDmIO(QObject* Owner) : TDmIOReport(Owner, Text(u"DepotName", u"仓库", 30)) {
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
}

void TDmIO::OpenPrior(const QString& Rest) {
    const QString plusRest = AndRest(Rest);
    const QString before = Day(FromDate().addDays(-1));
    IKvoErpWeb* erp = Global().RIOErpWeb();
    FillPrior(
        erp->GetInStock(Global().LoginId(),
                        u"(InBillType <> '考核价调整单') and (InBillDate <= '%1')"_s.arg(before) + plusRest,
                        u"SUM(InQuantity), SUM(FirstInTotal)"_s + PriorColumns()),
        erp->GetOutStock(Global().LoginId(),
                         u"(OutBillType <> '考核价调整单') and (OutBillDate <= '%1')"_s.arg(before) +
                             plusRest,
                         u"SUM(OutQuantity), SUM(FirstInTotal)"_s + PriorColumns()));
}

void TDmIO::OpenDetail(const QString& Rest) {
    const QString plusRest = AndRest(Rest);
    const QString from = Day(FromDate()), to = Day(ToDate());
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

    RestartDetail();
    AppendMovements(stock.CdsIn(),
                    {{u"NodeName", u"NodeName"},
                     {u"DepotName", u"DepotName"},
                     {u"BillType", u"InBillType"},
                     {u"BillDate", u"InBillDate"},
                     {u"SerialNo", u"InSerialNo"},
                     {u"PartnerName", u"PartnerName"}},
                    u"InQuantity"_s, 1);
    AppendMovements(stock.CdsOut(),
                    {{u"NodeName", u"NodeName"},
                     {u"DepotName", u"DepotName"},
                     {u"BillType", u"OutBillType"},
                     {u"BillDate", u"OutBillDate"},
                     {u"SerialNo", u"OutSerialNo"},
                     {u"PartnerName", u"PartnerName"},
                     {u"InSerialNo", u"InSerialNo"}},
                    u"OutQuantity"_s, -1);
    AppendMovements(stock.CdsMove(),
                    {{u"NodeName", u"ToNodeName"},
                     {u"BillType", u"BillType"},
                     {u"BillDate", u"BillDate"},
                     {u"SerialNo", u"SerialNo"},
                     {u"PartnerName", u"FromNodeName"},
                     {u"InSerialNo", u"SerialNo"}},
                    u"Quantity"_s, 1, u"在途"_s);
}
