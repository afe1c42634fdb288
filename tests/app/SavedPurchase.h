/*
 * Picks a supplier, a depot and a product from the shared demo database, then inserts a bill
 * header and its one line under the same new serial number, which it returns for the caller to
 * find the bill by.
 */
#pragma once

// A saved, unapproved 采购入库单 of the demo company at the head office: one line of a product
// without unique codes, written straight into the server's tables as a saved bill is stored.

#include "server/ServerDb.h"
#include "tests/support/WorkspaceFixture.h"

#include <QDateTime>

namespace kvo::test {

inline QString SavedPurchase() {
    namespace demo = kvo::server::demo_company;
    auto& db = SharedDemoServer().db();
    // The millisecond clock keeps serials apart between runs and calls, as long as two calls do
    // not share a millisecond.
    const QString serial = u"CGRK-T%1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    const QString vendor = db.scalar(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? AND "
                                     "AddressBookType = '上游供货商' ORDER BY AddressBookId LIMIT 1"_s,
                                     {demo::CompanyCode})
                               .toString();
    const QString depot = db.scalar(u"SELECT DepotId FROM Depot WHERE CompanyCode = ? AND NodeId = ? "
                                    "ORDER BY DepotName LIMIT 1"_s,
                                    {demo::CompanyCode, demo::RootNodeId})
                              .toString();
    const QString product =
        db.scalar(u"SELECT ProductId FROM Product WHERE CompanyCode = ? AND State = '启用' "
                  "AND HasUniqueCode = '无唯一码' ORDER BY ProductCode LIMIT 1"_s,
                  {demo::CompanyCode})
            .toString();
    // Read once, so that BillDate (this day at midnight) and ModifyTime cannot fall on different
    // days.
    const QDateTime now = QDateTime::currentDateTime();
    // Total must agree with the line below: quantity 2 × price 10000000 = 20000000, both carrying
    // the same factor of 10000.
    db.exec(
        u"INSERT INTO InOut (CompanyCode, SerialNo, NodeId, BillType, BillDate, PartnerId, DepotId, Total, "
        "Handler, Note, State, ModifyUser, ModifyTime) VALUES (?, ?, ?, '采购入库单', ?, ?, ?, ?, ?, '', "
        "'未审核', ?, ?)"_s,
        {demo::CompanyCode, serial, demo::RootNodeId, QDateTime(now.date(), QTime(0, 0)), vendor, depot,
         qlonglong(2 * 1000 * 10000), demo::Admin, demo::Admin, now});
    // Selecting from Product copies the product's own unit into the line; a product id that
    // matches no row would insert no line.
    db.exec(
        u"INSERT INTO InOutDtl (CompanyCode, SerialNo, ProductId, ProductUnit, Quantity, Price, UniqueCode, "
        "AuxCode, Remark) SELECT ?, ?, ProductId, ProductUnit, 2, ?, '', '', '' FROM Product "
        "WHERE CompanyCode = ? AND ProductId = ?"_s,
        {demo::CompanyCode, serial, qlonglong(1000 * 10000), demo::CompanyCode, product});
    return serial;
}

} // namespace kvo::test
