/*
 * Copies the stock movements behind one order into a flat list for display. The target set is
 * rebuilt empty, the movements are read through a temporary stock module, and each row is copied
 * with the caller's prefix on its movement fields. Issues are found directly by the order number,
 * while receipts first need a query for the bills that name the order. The sort order is set last,
 * once the rows are in.
 */
#include "erp/workspace/DeliveryRecords.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/DmStock.h"
#include "platform/base/Currency.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"

#include <QWidget>

using namespace Qt::StringLiterals;

void FillDeliveryRecords(TDmGlobal& Global, QWidget* Owner, TClientDataSet* Records,
                         const QString& OrderSerialNo, TDeliveryRecords Kind, const QString& Prefix) {
    if (Records->Active()) Records->Close();
    Records->setIndexFieldNames(QString());
    Records->CreateDataSet();
    Records->setLogChanges(false);
    if (!OrderSerialNo.isEmpty()) {
        const bool in = Kind == TDeliveryRecords::Receipts;
        const QString side = in ? u"In"_s : u"Out"_s;
        TDmStock stock(Owner);
        if (in) {
            // Receipts keep no order number: those of the bills that executed the order.
            TClientDataSet bills;
            bills.setData(UnpackVariant(Global.RIOErpWeb()->GetStockBill(
                                            Global.LoginId(),
                                            FilterEquals(u"IndentSerialNo"_s, OrderSerialNo), QString()))
                              .toByteArray());
            QStringList serials;
            for (bills.First(); !bills.Eof(); bills.Next()) {
                const QString serial = bills.FieldByName(u"SerialNo"_s)->AsString();
                // The query answers with bill lines, so a number can come several times; it enters
                // the filter once.
                if (!serials.contains(serial)) serials << serial;
            }
            // With no number at all the joined filter below would be empty and would no longer tie
            // the receipts to this order.
            if (serials.isEmpty()) serials << OrderSerialNo; // matches no receipt
            QStringList any;
            for (const QString& serial : serials)
                any << FilterEquals(u"InSerialNo"_s, serial);
            stock.OpenIn(any.join(u" or "_s));
        } else {
            stock.OpenOut(FilterEquals(u"IndentSerialNo"_s, OrderSerialNo));
        }
        TClientDataSet* rows = in ? stock.CdsIn() : stock.CdsOut();
        TQuietScope quiet(Records, qsControlsOnly);
        for (rows->First(); !rows->Eof(); rows->Next()) {
            Records->Append();
            // The source names carry In or Out by direction, the target names the caller's prefix:
            // a receipt's InSerialNo goes to Prefix + SerialNo.
            for (const QString& f : {u"BillType"_s, u"SerialNo"_s, u"BillDate"_s})
                Records->FieldByName(Prefix + f)->setValue(rows->FieldByName(side + f)->Value());
            for (const QString& f : {u"ProductType"_s, u"ShopProductName"_s, u"UniqueCode"_s})
                Records->FieldByName(f)->setValue(rows->FieldByName(f)->Value());
            const qint64 quantity = rows->FieldByName(side + u"Quantity"_s)->AsLargeInt();
            const Currency price = FieldMoney(rows->FieldByName(side + u"Price"_s));
            Records->FieldByName(Prefix + u"Quantity"_s)->setAsLargeInt(quantity);
            SetFieldMoney(Records->FieldByName(Prefix + u"Price"_s), price);
            // Worked out from the two values just read: 3 pieces at 12.50 give 37.50.
            SetFieldMoney(Records->FieldByName(Prefix + u"Total"_s), price * Currency::fromInt(quantity));
            Records->Post();
        }
    }
    // With the prefix Out the index is OutSerialNo;ProductType;ShopProductName.
    Records->setIndexFieldNames(u"%1SerialNo;ProductType;ShopProductName"_s.arg(Prefix));
    Records->First();
}
