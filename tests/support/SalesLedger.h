#pragma once

// The sales lines as the stand-in server's stock ledger holds them, read straight from its tables
// (not through the views the methods answer from): an issue of a sale at its price against the
// stock record it took, or a return brought back at the price it was sold for (negative). Tests
// check the figures of pages against them.

#include "platform/base/Currency.h"
#include "server/ServerDb.h"

#include <QDate>
#include <QString>

#include <vector>

namespace kvo::test {

struct TSaleLine {
    QDate day;
    QString node, handler, billType;
    Currency total;      // the selling amount
    Currency profit;     // its margin over the assessment price
    Currency costProfit; // its margin over the first cost
};

inline std::vector<TSaleLine> SaleLines(kvo::server::ServerDb& Db, const QString& Company) {
    std::vector<TSaleLine> lines;
    const auto read = [&](const QString& Sql, int Sign) {
        kvo::server::Statement st(Db, Sql);
        st.bind(Company);
        while (st.next()) {
            const Currency quantity = Currency::fromInt(st.integer(4) * Sign);
            const Currency price = Currency::fromRaw(st.integer(5)),
                           assessed = Currency::fromRaw(st.integer(6)),
                           cost = Currency::fromRaw(st.integer(7));
            lines.push_back({QDate::fromString(st.text(0).left(10), Qt::ISODate), st.text(1), st.text(2),
                             st.text(3), price * quantity, (price - assessed) * quantity,
                             (price - cost) * quantity});
        }
    };
    read(
        QStringLiteral("SELECT o.OutBillDate, o.NodeId, o.Handler, o.OutBillType, o.OutQuantity, o.OutPrice, "
                       "i.InPrice, i.FirstInPrice FROM StockOut o JOIN StockIn i ON i.Id = o.InId "
                       "WHERE o.CompanyCode = ? AND o.OutBillType IN ('批发出库单', '零售出库单')"),
        1);
    read(QStringLiteral(
             "SELECT i.InBillDate, i.NodeId, i.Handler, i.InBillType, i.InQuantity, "
             "COALESCE(l.Price, r.Price), i.InPrice, i.FirstInPrice FROM StockIn i "
             "LEFT JOIN InOutDtl l ON l.CompanyCode = i.CompanyCode AND l.SerialNo = i.InSerialNo "
             "AND l.ProductId = i.ProductId AND l.UniqueCode = i.UniqueCode "
             "LEFT JOIN RetailDtl r ON r.CompanyCode = i.CompanyCode AND r.SerialNo = i.InSerialNo "
             "AND r.DepotId = i.DepotId AND r.ProductId = i.ProductId AND r.UniqueCode = i.UniqueCode "
             "WHERE i.CompanyCode = ? AND i.InBillType IN ('批发退货入库单', '零售退货入库单')"),
         -1);
    return lines;
}

} // namespace kvo::test
