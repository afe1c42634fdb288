/*
 * Supplies the in/out report with channel figures, leaving the dates, the merging and the rows to
 * TDmIOReport. OpenPrior gives it two grouped sums, and OpenDetail the single movements of the
 * range. Both add the same further conditions, so that the two parts cover the same goods.
 */
#include "erp/analyses/DmChannelIO.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmChannelStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;
using namespace stock_fields;

TDmChannelIO::TDmChannelIO(QObject* Owner) : TDmIOReport(Owner, Text(u"PartnerName", u"往来单位", 60)) {}

void TDmChannelIO::OpenPrior(const QString& Rest) {
    const QString plusRest = AndRest(Rest);
    // The sums end the day before the range and the movements begin on its first day: for a start
    // on the 10th, up to the 9th and from the 10th, so no bill counts twice.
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
    // Both loads precede RestartDetail, so one that throws leaves the old rows standing.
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
    // The sign makes the column add up: 5 placed and 2 settled give 5 and -2, together 3.
    AppendMovements(stock.CdsChannelOut(),
                    {{u"NodeName", u"NodeName"},
                     {u"PartnerName", u"PartnerName"},
                     {u"BillType", u"OutBillType"},
                     {u"BillDate", u"OutBillDate"},
                     {u"SerialNo", u"OutSerialNo"},
                     {u"InSerialNo", u"InSerialNo"}},
                    u"OutQuantity"_s, -1);
}
