/*
 * Collects opening stock and movements per depot from the stock services and leaves the merging to
 * the base class. OpenPrior sends grouped sums of in- and out-lines to FillPrior; OpenDetail loads
 * in-lines, out-lines and open transfers into a local stock module and appends them with
 * AppendMovements. The in and out conditions of both methods leave out bills of type 考核价调整单, so
 * opening and movements count by the same rule.
 */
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

TDmIO::TDmIO(QObject* Owner) : TDmIOReport(Owner, Text(u"DepotName", u"仓库", 30)) {}

void TDmIO::OpenPrior(const QString& Rest) {
    const QString plusRest = AndRest(Rest);
    const QString before = Day(FromDate().addDays(-1));
    IKvoErpWeb* erp = Global().RIOErpWeb();
    // Both sides sum FirstInTotal, so the subtraction takes cost from cost, not sales amounts.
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
    // The shop condition is turned toward the receiver: "(NodeId = 5)" becomes "(ToNodeId = 5)".
    // Only a NodeId right after an opening bracket is changed; for one at the very start of Rest,
    // the bracket that AndRest adds serves.
    static const QRegularExpression nodeId(u"\\(\\s*NodeId\\b"_s, QRegularExpression::CaseInsensitiveOption);
    transit.replace(nodeId, u"(ToNodeId"_s);
    // There is no lower date limit: with a range ending 2017-03-31, a transfer sent in February
    // and confirmed on 2017-04-02 still counts as under way.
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
    // Goods under way add to the receiving shop, hence the sign 1 and the sender as partner; no
    // depot is mapped because the last argument supplies it.
    AppendMovements(stock.CdsMove(),
                    {{u"NodeName", u"ToNodeName"},
                     {u"BillType", u"BillType"},
                     {u"BillDate", u"BillDate"},
                     {u"SerialNo", u"SerialNo"},
                     {u"PartnerName", u"FromNodeName"},
                     {u"InSerialNo", u"SerialNo"}},
                    u"Quantity"_s, 1, u"在途"_s);
}
