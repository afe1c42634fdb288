/*
 * Prepares stock for tests through the same data modules and server interface the program uses.
 * SetUp walks the cached product list for one sample product of each kind, then stores a vendor on
 * the server under a fresh id. Receive builds a purchase bill around that vendor, so it depends on
 * SetUp having run, and returns the serial number by which a test can refer to the bill.
 */
#pragma once

// What the stock tests share: the demo company signed in as its administrator, one product with
// unique codes and one without, a vendor of their own, and purchases received into a depot.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/workspace/DmInOut.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/DataSetText.h"

#include <QUuid>

#include <vector>

namespace kvo::test {

inline const QString MainDepotId = u"{A1000000-0000-4000-8000-000000000001}"_s;   // 总部 总仓
inline const QString FaultyDepotId = u"{A1000000-0000-4000-8000-000000000002}"_s; // 总部 保修坏品仓

class TStockTest : public TMasterDataTest {
protected:
    void SetUp() override {
        TMasterDataTest::SetUp();
        TClientDataSet* products = Global->DmProduct()->CdsProduct();
        for (products->First(); !products->Eof(); products->Next()) {
            if (Text(products, u"State"_s) != u"启用") continue;
            // The first match is kept, because the isEmpty() test shuts out later rows. If no
            // product qualifies the loop ends quietly and the code and id stay empty.
            if (Phone.isEmpty() && Text(products, u"HasUniqueCode"_s) == u"有唯一码" &&
                Text(products, u"HasAuxCode"_s) == u"无附加码") {
                Phone = Text(products, u"ProductCode"_s);
                PhoneId = Text(products, u"ProductId"_s);
            }
            if (Part.isEmpty() && Text(products, u"HasUniqueCode"_s) == u"无唯一码") {
                Part = Text(products, u"ProductCode"_s);
                PartId = Text(products, u"ProductId"_s);
            }
        }
        Vendor = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        TClientDataSet book;
        // The condition 1 = 0 matches no row, so the dataset arrives with its fields but no
        // vendors, and the delta sent below holds just the appended one.
        book.setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"上游供货商"_s,
                                                                       u"1 = 0"_s, QString()))
                         .toByteArray());
        book.Append();
        book.FieldByName(u"AddressBookId"_s)->setAsString(Vendor);
        book.FieldByName(u"AddressBookName"_s)->setAsString(u"拣选测试供货商"_s);
        book.FieldByName(u"State"_s)->setAsString(u"启用"_s);
        book.Post();
        Global->RIOErpWeb()->SetAddressBook(Global->LoginId(), u"上游供货商"_s, PackVariant(book.Delta()));
    }

    // An aggregate whose later members may be left out: {Part, QString(), 3} is three pieces
    // without a code, {Phone, u"P1"_s} is one piece with the code P1.
    struct TLine {
        QString product; // its code
        QString code;
        int quantity = 1;
        QString remark;
    };
    // A purchase into the depot, saved and (unless said otherwise) approved; its number.
    QString Receive(const QString& depot, const QString& depotName, const std::vector<TLine>& lines,
                    bool approve = true, const QString& indent = QString()) {
        // A new data module for each call, so no head or line of an earlier bill is carried over.
        TDmInOut dm(Global.get());
        dm.Open(u"采购入库单"_s, QString());
        TClientDataSet* head = dm.CdsInOut();
        head->Append();
        head->FieldByName(u"PartnerId"_s)->setAsString(Vendor);
        head->FieldByName(u"PartnerName"_s)->setAsString(u"拣选测试供货商"_s);
        head->FieldByName(u"DepotId"_s)->setAsString(depot);
        head->FieldByName(u"DepotName"_s)->setAsString(depotName);
        head->FieldByName(u"IndentSerialNo"_s)->setAsString(indent);
        for (const TLine& l : lines) {
            TClientDataSet* dtl = dm.CdsInOutDtl();
            dtl->Append();
            dtl->FieldByName(u"ProductCode"_s)->setAsString(l.product);
            dtl->FieldByName(u"UniqueCode"_s)->setAsString(l.code);
            dtl->FieldByName(u"Quantity"_s)->setAsInteger(l.quantity);
            dtl->FieldByName(u"Price"_s)->setAsString(u"10"_s);
            dtl->FieldByName(u"Remark"_s)->setAsString(l.remark);
            dtl->Post();
        }
        const QString serial = dm.SetInOut(false);
        // Approval takes no number and acts on the bill dm holds, so it has to follow SetInOut.
        if (approve) dm.ApproveInOut();
        return serial;
    }

    QString Phone, PhoneId, Part, PartId, Vendor;
};

} // namespace kvo::test
