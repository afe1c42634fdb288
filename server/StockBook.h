#pragma once

// The company's stock as approvals move it. Every unique code (serial or IMEI number) is one
// in-stock record of quantity 1 with its shop, depot, cost and receiving bill; a product without
// codes has one record per received line, issued oldest first. Every issue is a record tied to
// the in-stock record it took from, so an un-approval puts back exactly what was taken and a
// code's history can be traced from receipt to sale.
//
// A StockBook works inside the caller's transaction under the write lock; a refusal raises
// EKvoError and the caller's transaction undoes everything. Refusals that concern a unique code
// name it between "{" and "}", so the client can make its line current.

#include "platform/base/Currency.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kvo::server {

class ServerDb;
class Statement;

namespace stock_book {

// Which issue each returned quantity of goods without codes came back from (schema step).
const char* ReturnTakeStep();
// Returns approved before that was kept: each record of goods without codes counts against the
// issues of its scope made by then, newest first, as a return counts now.
void LinkStoredReturns(ServerDb& db);

} // namespace stock_book

// What a bill tells the stock book about itself.
struct StockDocument {
    QString billType;
    QString serialNo;
    QDateTime billDate;
    QString nodeId;
    QString partnerId; // supplier, wholesale customer or the other shop
    QString memberId;
    QString handler;
    QString note;
    QString indentSerialNo;
};

// One line's movement.
struct StockItem {
    QString depotId;
    QString productId;
    QString productCode; // for messages
    QString uniqueCode;  // normalised; empty for products without codes
    QString auxCode;
    qint64 quantity = 0;
    Currency price;
    QString remark;
    // Issued at the assessment price of the record it comes from (transfers, adjustments), not
    // at price.
    bool atInPrice = false;
};

// The first receipt into the company that goods go back to, carried along returns and transfers.
struct StockOrigin {
    Currency firstInPrice;
    Currency inPrice;
    QDateTime firstInBillDate;
    QString firstPartnerId;
    QString auxCode; // the record's additional code, which goes along with the goods
};

class StockBook {
public:
    StockBook(ServerDb& db, QString company, QDateTime now);
    ~StockBook();
    StockBook(const StockBook&) = delete;
    StockBook& operator=(const StockBook&) = delete;

    // Receives an item into its depot: one record per code, or one record of the item's
    // quantity. A code is in one place only: one already in a depot's stock, in a customer's
    // channel stock or in transit is refused (a transfer takes a code out of transit before its
    // receiving shop receives it). Without an origin the goods are new to the company: their
    // first receipt is this one, at the item's price.
    void receive(const StockDocument& doc, const StockItem& item,
                 const std::optional<StockOrigin>& origin = {});

    // Whether the company holds a code anywhere: in a depot's stock, in a customer's channel
    // stock or in transit (the places receive refuses a code in).
    bool holds(const QString& uniqueCode);

    // Receives a purchase line (采购入库单): its cost is the line's price, its assessment price
    // that price plus the product's assessment markup (考核价 加价) as the company's list holds it
    // now. Stock already received keeps the markup it came with.
    void receivePurchase(const StockDocument& doc, const StockItem& item);

    // Receives what a customer brings back, by the kind of return doc.billType is: a wholesale
    // return (批发退货入库单) takes back from the wholesale customer doc.partnerId what was
    // delivered to him, a till return (零售退货入库单) what was sold at retail, goods without
    // codes within what the shop doc.nodeId sold. A code comes back only when its last issue was
    // of that kind (to that customer), goods without codes no more than left that way less what
    // came back since; anything else is refused. The goods go back in at the cost they left with:
    // a code at its issue's; goods without codes from the issues of that kind, newest first, each
    // for no more than it sent out less what returns took back of it before, a record per cost
    // (which issue each unit came back from is kept, StockReturnTake).
    void receiveReturn(const StockDocument& doc, const StockItem& item);

    // Issues an item from its depot: the code's record, or the product's oldest records first.
    // A code not in that depot's stock, a code of another product, or a quantity above the
    // stock is refused. Returns what was taken, record by record.
    struct Taken {
        qint64 inId = 0;
        qint64 outId = 0;
        qint64 quantity = 0;
        StockOrigin origin;
    };
    std::vector<Taken> issue(const StockDocument& doc, const StockItem& item);

    // Places an item with a wholesale customer on consignment (a channel out-bill): issued from
    // its depot, then held as the customer's channel stock (doc.partnerId), one record per issue
    // with the first receipt it came from.
    void placeWithCustomer(const StockDocument& doc, const StockItem& item);
    // Takes an item out of a customer's channel stock (settled or handed back): the code's
    // record, or the product's oldest records first (latestFirst: the newest, as a return takes
    // them); more than the customer holds is refused. Returns what was taken, record by record
    // (outId: the channel out-record).
    std::vector<Taken> takeFromCustomer(const StockDocument& doc, const StockItem& item,
                                        bool latestFirst = false);
    // Takes back what a customer hands back (a channel return bill): out of his channel stock,
    // newest records first, and into the item's depot at the first receipt each record came from.
    void returnFromCustomer(const StockDocument& doc, const StockItem& item);

    // Undoes a bill's placements with customers (its channel in-records, then its issues);
    // refused when any of it was settled or handed back since.
    void reversePlacements(const QString& serialNo);
    // Puts back into the customers' channel stock what a bill took out of it; refused when a
    // code of it has been received or placed anywhere since.
    void reverseCustomerTakes(const QString& serialNo);

    // Sends an item to another shop (doc.partnerId): issued from its depot at its assessment
    // price, then in transit to that shop, in neither shop's stock, until it arrives.
    std::vector<Taken> send(const StockDocument& doc, const StockItem& item);
    // Everything the bill doc.serialNo has in transit arrives in the receiving shop's depot
    // (doc.nodeId, dated doc.billDate): taken out of transit first, then received at the first
    // receipt it left with.
    void arrive(const StockDocument& doc, const QString& depotId);
    // Undoes an arrival: the receipts go (refused when any of it was issued since) and the goods
    // are in transit again, as the bill sent them.
    void reverseArrival(const QString& serialNo);
    // Undoes a sending: the goods leave transit and go back into the records they came from.
    void reverseSending(const QString& serialNo);

    // Re-prices what is left of the stock record inId (a price adjustment, doc) where it is: the
    // batch keeps its record, its in-date and the bill it came with, so it goes out in its turn
    // and ages as before; a record partly issued is split first, the part issued keeping the
    // prices its issues left at. The batch remembers the price it came in at (Received…), at
    // which its receipt keeps counting. The change of value is the bill's own movement: a record
    // of the bill's (RepricedId: the batch) takes the quantity in at the new price and issues it
    // at the old one, on the bill's day and without quantity left. Later issues leave at the new
    // price. Refused unless the record holds exactly that quantity.
    enum class Price { Cost, Assessment };
    void reprice(const StockDocument& doc, qint64 inId, qint64 quantity, Price which, Currency newPrice);
    // Undoes reprice of the record inId by the bill serialNo at oldPrice: refused once the batch
    // was re-priced again or any of it issued since; the batch takes its price back and a part
    // split off returns into its record. reverseRepriced then removes the bill's movements.
    void unreprice(const QString& serialNo, qint64 inId, Price which, Currency oldPrice);
    void reverseRepriced(const QString& serialNo);
    // Whether the bill re-priced batches where they are (approved since these are kept so).
    bool repricedInPlace(const QString& serialNo);

    // Undoes the receipts of a bill; refused when any of it was issued since.
    void reverseReceipts(const QString& serialNo);
    // Undoes the issues of a bill: each quantity goes back into the record it came from. Refused
    // once anything it issued has moved on: a code received anywhere since (returned, found,
    // bought back: and then perhaps sold, swapped, transferred or placed again), or goods
    // without codes that a return has taken back beyond what is still issued that way. Goods a
    // return took back from one of its issues then count against another issue of the same kind
    // that left at the same cost and first receipt; where none has room, it is refused too.
    void reverseIssues(const QString& serialNo);

private:
    // The issues of a kind of return's scope (index into the kinds) that goods without codes of
    // the item come back from, newest first, each for what is still out of it; as much of the
    // item's quantity as they hold (inId: the record each issue came from).
    std::vector<Taken> issuesBack(int kind, const QString& scopeValue, const StockItem& item);
    // Takes quantity out of the record inId and writes the issue, at the item's price (or the
    // record's assessment price) with the record's additional code unless the item names one.
    Taken take(const StockDocument& doc, const StockItem& item, qint64 inId, qint64 quantity,
               const StockOrigin& origin);
    Statement& prepared(int which, const char16_t* sql);
    Statement& prepared(int which, const QString& sql);
    QString dateText(const QDateTime& dt);

    ServerDb& m_db;
    QString m_company;
    QDateTime m_now;
    std::vector<std::unique_ptr<Statement>> m_statements;
    std::vector<std::pair<QDateTime, QString>> m_dateTexts;
};

} // namespace kvo::server
