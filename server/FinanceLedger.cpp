/*
 * Keeps two books in the database: the open lines of what partners owe or are owed (IncBalance)
 * and the money entries of the bank accounts (BankBook). A stock bill passes through LedgerKindOf
 * and BookStockBill into BookOpenLines, which writes one row per product with its whole amount
 * still open. Settlements then move only IncRemainTotal, through SettleOpenLine, and a bill's
 * lines can be taken back only while that remainder equals IncTotal. Bank balances are stored
 * nowhere: the vBankTotal view sums the signed entries, so removing entries is enough to undo a
 * booking. The rest registers the queries over both books, holds the SQL that creates and later
 * changes their tables and views, and fills them from bills that already exist.
 */
#include "server/FinanceLedger.h"

#include "platform/base/Errors.h"
#include "server/BillSchema.h"
#include "server/ColumnRules.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// Reduces an amount to -1, 0 or 1, so that checkAmount can multiply two signs to compare sides of
// zero; the product of two raw amounts could overflow.
int signOf(qint64 v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// For messages only: the checks compare the amounts themselves, not this shortened text.
QString amountText(Currency c) {
    return c.toString(2);
}

} // namespace

// --- open lines ----------------------------------------------------------------------------

void BookOpenLines(BillContext& c, const BillRow& head, const QString& balanceType, const QString& partnerId,
                   const std::vector<OpenLine>& lines) {
    // One open line per product: a product on several lines (one per code) is added up.
    QMap<QString, OpenLine> byProduct;
    // QMap iterates by key, so this list keeps the order in which products first appear on the
    // bill, and the rows are inserted in that order.
    QStringList order;
    for (const OpenLine& l : lines) {
        // The ProductId column compares without case, so two spellings of one id must fall on one
        // key here; as separate rows they would collide in the unique index IncBalanceKey.
        const QString key = l.productId.toUpper();
        if (!byProduct.contains(key)) {
            // The first line of a product supplies the spelling of its id and the remark; remarks
            // of later lines of the same product are not kept.
            byProduct.insert(key, OpenLine{l.productId, 0, Currency(), l.remark});
            order << key;
        }
        // A new entry starts at zero, so the first line is added the same way as the later ones:
        // lines of 3 for 30 and 2 for 20 end as quantity 5 and total 50.
        OpenLine& sum = byProduct[key];
        sum.quantity += l.quantity;
        sum.total += l.total;
    }
    // A plain INSERT: booking the same serial number, product and partner twice fails on the
    // unique index instead of doubling the debt.
    Statement st(c.db(),
                 u"INSERT INTO IncBalance (CompanyCode, BalanceType, PartnerId, NodeId, IncBillType, "
                 "IncSerialNo, IncBillDate, ProductId, IncQuantity, IncTotal, IncRemainTotal, Handler, "
                 "Note, Remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    for (const QString& key : order) {
        const OpenLine& l = byProduct[key];
        // Only a product that nets to nothing in both respects is left out. An amount without
        // quantity is still a debt, and a quantity at price zero is still recorded.
        if (l.total.raw() == 0 && l.quantity == 0) continue;
        // The statement is prepared once for all products, so it must be reset before the next
        // row's values are bound.
        st.reset();
        // The total is bound twice, as IncTotal and as IncRemainTotal. TakeBackOpenLines relies on
        // this equality to tell that nothing has been settled yet.
        st.bindAll({c.company, balanceType, partnerId, head.text(c.family.nodeField),
                    head.text(u"BillType"_s), head.text(u"SerialNo"_s), head.value(u"BillDate"_s),
                    l.productId, l.quantity, qlonglong(l.total.raw()), qlonglong(l.total.raw()),
                    head.text(u"Handler"_s), head.value(u"Note"_s), l.remark});
        st.exec();
    }
}

// Deletes everything a bill opened, whichever partner or balance type it was booked for. A bill
// that opened no lines passes without effect.
void TakeBackOpenLines(BillContext& c, const QString& serialNo) {
    // One touched line blocks the whole bill: with 40 of 100 settled the remainder is 60, which
    // differs from the total. Once that settlement is taken back the remainder is 100 again and
    // the bill can be undone. The check must come before the DELETE, or the settlement would point
    // to a line that is gone.
    const QVariant settled = c.db().scalar(u"SELECT IncSerialNo FROM IncBalance WHERE CompanyCode = ? AND "
                                           "IncSerialNo = ? AND IncRemainTotal <> IncTotal LIMIT 1"_s,
                                           {c.company, serialNo});
    if (settled.isValid()) throw EKvoError(u"单据已经结算，不能反审核：%1"_s.arg(serialNo));
    c.db().exec(u"DELETE FROM IncBalance WHERE CompanyCode = ? AND IncSerialNo = ?"_s, {c.company, serialNo});
}

// Maps a bill type to the balance it moves and the direction. Returns stay in the balance of the
// bills they reverse, with sign -1, so they lower it instead of opening a debt the other way.
LedgerKind LedgerKindOf(const QString& billType) {
    // Goods placed with a customer stay ours until he settles them: only the settlement owes.
    static const QMap<QString, LedgerKind> kinds{{u"采购入库单"_s, {Payable, 1}},
                                                 {u"采购退货出库单"_s, {Payable, -1}},
                                                 {u"批发出库单"_s, {Receivable, 1}},
                                                 {u"批发退货入库单"_s, {Receivable, -1}},
                                                 {u"渠道结算单"_s, {Receivable, 1}}};
    // A type outside the map yields a default LedgerKind; callers recognise it by the empty
    // balanceType.
    return kinds.value(billType);
}

void BookStockBill(BillContext& c, const Bill& bill) {
    const LedgerKind kind = LedgerKindOf(bill.head.text(u"BillType"_s));
    // Stock bills that move no balance end here without an error, so a caller need not sort them
    // out first.
    if (kind.balanceType.isEmpty()) return;
    std::vector<OpenLine> lines;
    for (const BillRow& line : bill.linesOf()) {
        // The sign goes into the quantity, and the amount follows from it: a return of 3 pieces at
        // 20 becomes quantity -3 and total -60. checkAmount later reads the direction of the
        // settlement from that quantity.
        const qint64 q = line.integer(u"Quantity"_s) * kind.sign;
        // Each bill line is rounded to four places before BookOpenLines adds up the lines of a
        // product, so the open total is a sum of rounded line amounts.
        lines.push_back({line.text(u"ProductId"_s), q,
                         (line.money(u"Price"_s) * Currency::fromInt(q)).rounded(4), line.text(u"Remark"_s)});
    }
    // The whole bill is handed over at once, because BookOpenLines can merge the lines of a
    // product only within one call.
    BookOpenLines(c, bill.head, kind.balanceType, bill.head.text(u"PartnerId"_s), lines);
}

void TakeBackStockBill(BillContext& c, const Bill& bill) {
    // The same test as in BookStockBill, so the two stay a pair: a type added to the map is both
    // booked and taken back.
    if (LedgerKindOf(bill.head.text(u"BillType"_s)).balanceType.isEmpty()) return;
    TakeBackOpenLines(c, bill.head.text(u"SerialNo"_s));
}

namespace {

// An open line as it stands in the table. The id lets the update hit exactly this row, and the
// original total is the bound up to which a settlement may be given back.
struct StoredOpenLine {
    qint64 id = 0;
    OpenLineFacts facts;
    Currency total;
};

// Finds the one open line that a settlement line names. Company, serial number, product and
// partner form the table's unique key, so at most one row matches; the balance type is an extra
// condition that keeps a receipt from settling a payable.
StoredOpenLine findOpenLine(BillContext& c, const QString& balanceType, const QString& partnerId,
                            const BillRow& line) {
    Statement st(c.db(), u"SELECT Id, IncBillType, IncBillDate, IncQuantity, IncRemainTotal, IncTotal "
                         "FROM IncBalance WHERE CompanyCode = ? AND IncSerialNo = ? AND ProductId = ? "
                         "COLLATE NOCASE AND PartnerId = ? COLLATE NOCASE AND BalanceType = ?"_s);
    st.bindAll({c.company, line.text(u"IncSerialNo"_s).trimmed(), line.text(u"ProductId"_s), partnerId,
                balanceType});
    // A serial number that exists but belongs to another partner or balance type is reported just
    // like one that does not exist. The text from the bill is cut to 40 characters for the
    // message.
    if (!st.next())
        throw EKvoError(
            u"没有找到该往来单位的结算单据：%1"_s.arg(line.text(u"IncSerialNo"_s).trimmed().left(40)));
    StoredOpenLine out;
    out.id = st.integer(0);
    // Amounts are stored as raw integers, so they are read as integers and rebuilt with fromRaw;
    // no floating point comes between.
    out.facts = {st.text(1), st.text(2), st.integer(3), Currency::fromRaw(st.integer(4))};
    out.total = Currency::fromRaw(st.integer(5));
    return out;
}

// The settlement rules by the sign of the open line's quantity.
void checkAmount(qint64 quantity, Currency remain, Currency dec) {
    // For a normal line the settled amount lies above zero and at most at the remainder: with 100
    // open, 100 passes and closes the line, while 0 and 101 are refused.
    if (quantity > 0) {
        if (dec <= Currency()) throw EKvoError(u"本次结算金额必须大于零"_s);
        if (dec > remain) throw EKvoError(u"本次结算金额必须小于未结算金额"_s);
    } else if (quantity < 0) {
        // The mirror image for returns, where the remainder is negative: with -60 open, -60 and
        // -10 pass, while 0, 10 and -61 are refused.
        if (dec >= Currency()) throw EKvoError(u"本次结算金额必须小于零"_s);
        if (dec < remain) throw EKvoError(u"本次结算金额必须大于或等于未结算金额"_s);
    } else if (signOf(dec.raw()) * signOf(remain.raw()) < 0 || dec.raw() == 0 ||
               (dec.raw() > 0 ? dec > remain : dec < remain)) {
        // A line without quantity: within what is left, on its side of zero.
        throw EKvoError(u"本次结算金额超出了未结算金额：%1"_s.arg(amountText(remain)));
    }
}

} // namespace

// Checks a settlement line without changing anything, and hands back the open line's type, date,
// quantity and remainder as stored, so that a caller can use these instead of what the bill line
// claims.
OpenLineFacts CheckSettlement(BillContext& c, const QString& balanceType, const QString& partnerId,
                              const BillRow& line) {
    const StoredOpenLine open = findOpenLine(c, balanceType, partnerId, line);
    // The bound is the remainder in the table at this moment, not the IncRemainTotal that the
    // settlement line may carry.
    checkAmount(open.facts.quantity, open.facts.remain, line.money(u"DecTotal"_s));
    return open.facts;
}

// Moves the remainder of one open line: a positive sign settles, any other takes a settlement
// back. The sign is also a factor in the update, so it must be 1 or -1.
void SettleOpenLine(BillContext& c, const QString& balanceType, const QString& partnerId, const BillRow& line,
                    int sign) {
    const StoredOpenLine open = findOpenLine(c, balanceType, partnerId, line);
    const Currency dec = line.money(u"DecTotal"_s);
    if (sign > 0) {
        // Checked again on the freshly read row, since other settlements may have lowered the
        // remainder after an earlier CheckSettlement.
        checkAmount(open.facts.quantity, open.facts.remain, dec);
    } else {
        // What was settled comes back, never beyond the line's amount.
        const Currency back = open.facts.remain + dec;
        // The restored remainder must stay between zero and the original total. With a total of
        // 100 and 30 open, giving back 70 yields 100 and passes, while 80 would yield 110 and is
        // refused. For a total of -60 the range is -60 to 0.
        if ((open.total.raw() >= 0 && (back > open.total || back < Currency())) ||
            (open.total.raw() < 0 && (back < open.total || back > Currency())))
            throw EKvoError(u"结算单据的未结算金额不正确：%1"_s.arg(line.text(u"IncSerialNo"_s).left(40)));
    }
    // The subtraction is done in SQL on the stored value. Settling 70 subtracts 70; taking it back
    // subtracts -70 and so adds it again.
    c.db().exec(u"UPDATE IncBalance SET IncRemainTotal = IncRemainTotal - ? WHERE Id = ?"_s,
                {qlonglong(dec.raw() * sign), open.id});
}

// --- bank ----------------------------------------------------------------------------------

void BookBank(BillContext& c, const BillRow& head, const QString& bankId, Currency total,
              const QString& category, const QString& handler, const QString& remark) {
    // The entry is filed under the shop that owns the account, not under the shop of the bill,
    // since the two can differ, as between the accounts of a transfer.
    const QString node =
        c.db()
            .scalar(u"SELECT NodeId FROM Bank WHERE CompanyCode = ? AND BankId = ? COLLATE NOCASE"_s,
                    {c.company, bankId})
            .toString();
    // Also reached when the account exists but has no shop, as BankBook requires a NodeId.
    if (node.isEmpty()) throw EKvoError(u"没有找到银行账户"_s);
    // An account closed since the bill was saved takes nothing more.
    RequireOpenBank(c, bankId, u"银行账户"_s);
    // The total is stored with the sign it is passed with, and vBankTotal simply adds: money
    // leaving an account has to arrive here as a negative amount. An empty handler or remark falls
    // back to the bill's own handler or note.
    c.db().exec(u"INSERT INTO BankBook (CompanyCode, BankId, NodeId, BillType, SerialNo, BillDate, Category, "
                "Handler, Total, Remark, AppendTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {c.company, bankId, node, head.text(u"BillType"_s), head.text(u"SerialNo"_s),
                 head.value(u"BillDate"_s), category, handler.isEmpty() ? head.text(u"Handler"_s) : handler,
                 qlonglong(total.raw()), remark.isEmpty() ? head.value(u"Note"_s) : QVariant(remark), c.now});
}

// Removes the entries of a serial number on all accounts at once, so a bill that booked two
// accounts needs one call. No balance has to be corrected, since balances are summed from the
// entries.
void TakeBackBank(BillContext& c, const QString& serialNo) {
    c.db().exec(u"DELETE FROM BankBook WHERE CompanyCode = ? AND SerialNo = ?"_s, {c.company, serialNo});
}

// The account must belong to the given shop and be open. An unknown account and one of another
// shop give the same message, in which the caller's word for the account stands.
void RequireShopBank(BillContext& c, const QString& bankId, const QString& nodeId, const QString& what) {
    if (!c.db()
             .scalar(u"SELECT 1 FROM Bank WHERE CompanyCode = ? AND BankId = ? COLLATE NOCASE "
                     "AND NodeId = ? COLLATE NOCASE"_s,
                     {c.company, bankId, nodeId})
             .isValid())
        throw EKvoError(u"%1必须是单据所属门店的账户"_s.arg(what));
    // Called second, so the message that includes the account's name is reached only for an
    // account of the right shop.
    RequireOpenBank(c, bankId, what);
}

void RequireOpenBank(BillContext& c, const QString& bankId, const QString& what) {
    Statement st(c.db(),
                 u"SELECT State, BankName FROM Bank WHERE CompanyCode = ? AND BankId = ? COLLATE NOCASE"_s);
    st.bind(c.company).bind(bankId);
    if (!st.next()) throw EKvoError(u"没有找到银行账户"_s);
    // Only the one state passes; an account with any other or an empty state counts as closed.
    if (st.text(0) != u"启用") throw EKvoError(u"%1已被禁用：%2"_s.arg(what, st.text(1)));
}

// The book is the address book type the partner must have, and serves both as the filter and as
// the word in the message. An id that exists under another type is refused like an unknown one.
void RequirePartner(BillContext& c, const QString& partnerId, const QString& book) {
    if (!c.db()
             .scalar(u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                     "AND AddressBookType = ?"_s,
                     {c.company, partnerId, book})
             .isValid())
        throw EKvoError(u"往来单位必须是%1"_s.arg(book));
}

// --- queries -------------------------------------------------------------------------------

namespace {} // namespace

// Decides who may read the open lines before any row is read. The requested balance type is also
// the name of the right that guards it, so it is first held against the two known types; otherwise
// a request could choose which right is asked for.
void RestrictBalanceType(CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
    const QString type = c.text(u"BalanceType"_s).trimmed();
    if (type != Receivable && type != Payable)
        throw EKvoError(u"错误的往来账款类别：%1"_s.arg(type.left(30)));
    // Whoever may write the bill that settles this balance needs its open lines to choose from,
    // even without the right to browse the balance itself.
    const QString settling = type == Receivable ? u"收款单"_s : u"付款单"_s;
    // The assets and liabilities page sums the open lines with its own right.
    if (!HasErpRight(c.db(), c.session(), type, u"CanBrowse"_s) &&
        !HasErpRight(c.db(), c.session(), settling, u"CanModify"_s) &&
        !HasErpRight(c.db(), c.session(), AssetsAndLiabilities, u"CanBrowse"_s))
        throw EKvoError(u"没有%1的查看权限"_s.arg(type));
    // Reached only once one of the rights holds; the shop conditions then come on top, so a right
    // never widens the shops.
    ownShops(c, conditions, params);
}

void RegisterFinanceLedger(KvoServer& server) {
    // SQLite reports no declared type for a view column that is an expression. These two are
    // computed in the view, so their types are stated here.
    DeclareViewColumnTypes(u"vIncBalance"_s,
                           {{u"PayDays"_s, u"INTEGER"_s}, {u"OverdueDays"_s, u"INTEGER"_s}});
    // The balance is a subquery sum in its view and needs its type stated for the same reason.
    DeclareViewColumnTypes(u"vBankTotal"_s, {{u"Total"_s, u"BCD"_s}});

    // The open lines of a balance type: for whoever may see that balance, or write the bills
    // that settle it. A partner's history is read through the ledger's partner index.
    AddQueryMethod(server, soap::ErpWebService, u"GetIncBalance"_s,
                   {.source = u"vIncBalance"_s,
                    .paramColumns = {u"BalanceType"_s},
                    .orderBy = u"IncBillDate,IncSerialNo,Id"_s,
                    .restrict = RestrictBalanceType,
                    .namedRows = {{.name = u"PartnerName"_s,
                                   .id = u"PartnerId"_s,
                                   .table = u"AddressBook"_s,
                                   .tableId = u"AddressBookId"_s,
                                   .tableName = u"AddressBookName"_s}}});
    // Either the balance right or the report right is enough. The lambda is shared by the balances
    // and the history, so a change here affects both.
    const auto bankRight = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        if (!HasErpRight(c.db(), c.session(), u"银行余额"_s, u"CanBrowse"_s) &&
            !HasErpRight(c.db(), c.session(), u"银行报表"_s, u"CanBrowse"_s))
            throw EKvoError(u"没有银行余额的查看权限"_s);
        ownShops(c, conditions, params);
    };
    // The balances, also for the assets and liabilities page, which sums them with its own right.
    AddQueryMethod(
        server, soap::ErpWebService, u"GetBankTotal"_s,
        {.source = u"vBankTotal"_s,
         .orderBy = u"NodeName,BankName"_s,
         .restrict = [bankRight](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
             // This right is asked first because bankRight throws for a user who has neither bank
             // right. The shop conditions are added on both paths, once each.
             if (HasErpRight(c.db(), c.session(), AssetsAndLiabilities, u"CanBrowse"_s))
                 ownShops(c, conditions, params);
             else
                 bankRight(c, conditions, params);
         }});
    // Uses bankRight alone: the assets and liabilities right opens the balances but not the single
    // entries behind them.
    AddQueryMethod(server, soap::ErpWebService, u"GetBankHistory"_s,
                   {.source = u"vBankHistory"_s, .orderBy = u"BillDate,SerialNo"_s, .restrict = bankRight});
}

namespace finance_ledger {

// The finance bills' rows of the bill list, one select per family.
const char* const FinanceBillSelects = R"SQL(
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName AS NodeName,
         k.BankName, p.AddressBookName AS PartnerName, b.Total, l.Remark, b.Note, b.State,
         pr.ShopProductName, pr.ProductCode, l.IncBillType AS ReferBillType, l.IncSerialNo AS ReferSerialNo
  FROM Payment b
  JOIN PaymentDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Bank k ON k.CompanyCode = b.CompanyCode AND k.BankId = b.BankId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, k.BankName,
         p.AddressBookName, b.Total, l.Remark, b.Note, b.State, NULL, NULL, NULL, NULL
  FROM BalanceAdjust b
  JOIN BalanceAdjustDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN AddressBook p ON p.CompanyCode = l.CompanyCode AND p.AddressBookId = l.PartnerId
  LEFT JOIN Bank k ON k.CompanyCode = b.CompanyCode AND k.BankId = b.BankId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, k.BankName, NULL,
         b.Total, l.Remark, b.Note, b.State, NULL, NULL, NULL, NULL
  FROM BankAdjust b
  JOIN BankAdjustDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Bank k ON k.CompanyCode = l.CompanyCode AND k.BankId = l.BankId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.FromNodeId, n.AddressBookName,
         fb.BankName, t.AddressBookName, b.Total, NULL, b.Note, b.State, NULL, NULL, NULL,
         NULL
  FROM BankTransfer b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.FromNodeId
  LEFT JOIN AddressBook t ON t.CompanyCode = b.CompanyCode AND t.AddressBookId = b.ToNodeId
  LEFT JOIN Bank fb ON fb.CompanyCode = b.CompanyCode AND fb.BankId = b.FromBankId
  LEFT JOIN Bank tb ON tb.CompanyCode = b.CompanyCode AND tb.BankId = b.ToBankId)SQL";

// The step that creates the ledgers and the finance bills' tables and views. BillSql fills in the
// braced parts, such as {BillHead} and {Stamps}, which the bill tables share. It drops
// vFinanceBill before creating it anew, so a view of that name has to exist when the step runs.
// The string is static because the returned pointer must outlive the call.
const char* SchemaStep() {
    static const std::string step = bill_schema::BillSql(std::string(R"SQL(
CREATE TABLE IncBalance (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  BalanceType VARCHAR(30) NOT NULL,
  PartnerId GUID NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  IncBillType VARCHAR(30) NOT NULL,
  IncSerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  IncBillDate DATETIME NOT NULL,
  ProductId GUID NOT NULL COLLATE NOCASE,
  IncQuantity INTEGER NOT NULL,
  IncTotal BCD NOT NULL,
  IncRemainTotal BCD NOT NULL,
  Handler VARCHAR(30),
  Note VARCHAR(300),
  Remark VARCHAR(300));
CREATE UNIQUE INDEX IncBalanceKey ON IncBalance (CompanyCode, IncSerialNo, ProductId, PartnerId);
CREATE INDEX IncBalanceByPartner ON IncBalance (CompanyCode, BalanceType, PartnerId, IncBillDate);

CREATE VIEW vIncBalance AS
  SELECT i.CompanyCode, p.AddressBookName AS PartnerName, p.AddressBookSubType AS PartnerSubType, p.Area,
         i.IncBillType, i.IncBillDate, pr.ProductType, pr.ProductSubType,
         COALESCE(pr.ShopProductName, i.Remark, i.IncBillType) AS ShopProductName, i.IncQuantity, i.IncTotal,
         i.IncRemainTotal, COALESCE(d.PayDays, 0) AS PayDays,
         MAX(0, CAST(julianday('now', 'localtime') - julianday(i.IncBillDate) AS INTEGER) - COALESCE(d.PayDays, 0))
           AS OverdueDays,
         i.IncSerialNo, pr.ProductCode, pr.ProductName, pr.ProductBrand, pr.ProductEquip, pr.ProductUnit,
         i.BalanceType, i.ProductId, i.PartnerId, i.Id, i.Handler, i.Note, i.Remark, i.NodeId,
         n.AddressBookName AS NodeName
  FROM IncBalance i
  LEFT JOIN AddressBook p ON p.CompanyCode = i.CompanyCode AND p.AddressBookId = i.PartnerId
  LEFT JOIN AddressBook n ON n.CompanyCode = i.CompanyCode AND n.AddressBookId = i.NodeId
  LEFT JOIN Product pr ON pr.CompanyCode = i.CompanyCode AND pr.ProductId = i.ProductId
  LEFT JOIN PartnerPayDays d ON d.CompanyCode = i.CompanyCode AND d.PartnerId = i.PartnerId;

CREATE TABLE BankBook (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  BankId GUID NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  BillType VARCHAR(30) NOT NULL,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  BillDate DATETIME NOT NULL,
  Category VARCHAR(30),
  Handler VARCHAR(30),
  Total BCD NOT NULL,
  Remark VARCHAR(300),
  AppendTime DATETIME);
CREATE INDEX BankBookByBank ON BankBook (CompanyCode, BankId, BillDate);
CREATE INDEX BankBookBySerial ON BankBook (CompanyCode, SerialNo);

CREATE VIEW vBankHistory AS
  SELECT k.CompanyCode, k.Id, k.NodeId, n.AddressBookName AS NodeName, k.BankId, b.BankName, k.BillType,
         k.SerialNo, k.BillDate, k.Category, k.Handler, k.Total, k.Remark
  FROM BankBook k
  LEFT JOIN Bank b ON b.CompanyCode = k.CompanyCode AND b.BankId = k.BankId
  LEFT JOIN AddressBook n ON n.CompanyCode = k.CompanyCode AND n.AddressBookId = k.NodeId;

CREATE VIEW vBankTotal AS
  SELECT b.CompanyCode, b.NodeId, n.AddressBookName AS NodeName, b.BankId, b.BankName,
         (SELECT COALESCE(SUM(k.Total), 0) FROM BankBook k WHERE k.CompanyCode = b.CompanyCode
            AND k.BankId = b.BankId) AS Total,
         b.Note, b.State
  FROM Bank b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE TABLE Payment (
  {BillHead},
  PartnerId GUID NOT NULL COLLATE NOCASE,
  BankId GUID NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX PaymentByDate ON Payment (CompanyCode, BillDate);

CREATE TABLE PaymentDtl (
  {LineKey},
  IncBillType VARCHAR(30),
  IncSerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  IncBillDate DATETIME,
  ProductId GUID NOT NULL COLLATE NOCASE,
  IncQuantity INTEGER,
  IncRemainTotal BCD,
  DecTotal BCD NOT NULL,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX PaymentDtlKey ON PaymentDtl (CompanyCode, SerialNo, IncSerialNo, ProductId);

CREATE VIEW vPayment AS
  SELECT b.CompanyCode, b.SerialNo, b.BillType, b.PartnerId, b.BillDate, b.Total, b.Note, b.State, b.ModifyUser,
         b.ModifyTime, b.ApproveUser, b.Approvetime, p.AddressBookName AS PartnerName, k.BankName, b.Handler,
         b.NodeId, n.AddressBookName AS NodeName, b.BankId
  FROM Payment b
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Bank k ON k.CompanyCode = b.CompanyCode AND k.BankId = b.BankId;

CREATE VIEW vPaymentDtl AS
  SELECT l.CompanyCode, l.LineId, l.IncBillType, l.IncSerialNo, l.IncBillDate,
         COALESCE(pr.ShopProductName, l.IncBillType) AS ShopProductName, pr.ProductUnit, l.IncQuantity,
         l.IncRemainTotal, l.DecTotal, l.SerialNo, l.ProductId, l.Remark
  FROM PaymentDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

CREATE TABLE BalanceAdjust (
  {BillHead},
  BankId GUID COLLATE NOCASE,
  Total BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX BalanceAdjustByDate ON BalanceAdjust (CompanyCode, BillDate);

CREATE TABLE BalanceAdjustDtl (
  {LineKey},
  PartnerId GUID NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX BalanceAdjustDtlKey ON BalanceAdjustDtl (CompanyCode, SerialNo, PartnerId);

CREATE VIEW vBalanceAdjust AS
  SELECT b.CompanyCode, b.NodeId, n.AddressBookName AS NodeName, b.Note, b.SerialNo, b.BillType, b.BillDate,
         k.BankName, b.BankId, b.Total, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime,
         b.Handler
  FROM BalanceAdjust b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Bank k ON k.CompanyCode = b.CompanyCode AND k.BankId = b.BankId;

CREATE VIEW vBalanceAdjustDtl AS
  SELECT l.CompanyCode, l.LineId, l.Total, l.SerialNo, l.PartnerId, l.Remark, p.AddressBookName AS PartnerName
  FROM BalanceAdjustDtl l
  LEFT JOIN AddressBook p ON p.CompanyCode = l.CompanyCode AND p.AddressBookId = l.PartnerId;

CREATE TABLE BankAdjust (
  {BillHead},
  Total BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX BankAdjustByDate ON BankAdjust (CompanyCode, BillDate);

CREATE TABLE BankAdjustDtl (
  {LineKey},
  BankId GUID NOT NULL COLLATE NOCASE,
  Category VARCHAR(30) NOT NULL,
  Handler VARCHAR(30) NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX BankAdjustDtlKey ON BankAdjustDtl (CompanyCode, SerialNo, BankId, Category COLLATE NOCASE, Handler);

CREATE VIEW vBankAdjust AS
  SELECT b.CompanyCode, b.Handler, b.NodeId, n.AddressBookName AS NodeName, b.Note, b.SerialNo, b.BillType,
         b.BillDate, b.Total, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime
  FROM BankAdjust b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vBankAdjustDtl AS
  SELECT l.CompanyCode, l.LineId, l.Total, l.SerialNo, l.BankId, l.Category, l.Remark, k.BankName, l.Handler
  FROM BankAdjustDtl l
  LEFT JOIN Bank k ON k.CompanyCode = l.CompanyCode AND k.BankId = l.BankId;

CREATE TABLE BankTransfer (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  FromNodeId GUID NOT NULL COLLATE NOCASE,
  ToNodeId GUID NOT NULL COLLATE NOCASE,
  FromBankId GUID NOT NULL COLLATE NOCASE,
  ToBankId GUID NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX BankTransferByDate ON BankTransfer (CompanyCode, BillDate);

CREATE VIEW vBankTransfer AS
  SELECT b.CompanyCode, b.BillType, b.SerialNo, b.BillDate, b.FromNodeId, f.AddressBookName AS FromNodeName,
         b.ToNodeId, t.AddressBookName AS ToNodeName, b.FromBankId, fb.BankName AS FromBankName, b.ToBankId,
         tb.BankName AS ToBankName, b.Note, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime,
         b.Handler, b.Total
  FROM BankTransfer b
  LEFT JOIN AddressBook f ON f.CompanyCode = b.CompanyCode AND f.AddressBookId = b.FromNodeId
  LEFT JOIN AddressBook t ON t.CompanyCode = b.CompanyCode AND t.AddressBookId = b.ToNodeId
  LEFT JOIN Bank fb ON fb.CompanyCode = b.CompanyCode AND fb.BankId = b.FromBankId
  LEFT JOIN Bank tb ON tb.CompanyCode = b.CompanyCode AND tb.BankId = b.ToBankId;

DROP VIEW vFinanceBill;
CREATE VIEW vFinanceBill AS)SQL") + FinanceBillSelects + R"SQL(;
)SQL");
    return step.c_str();
}

// Hands out the selects behind vFinanceBill for reuse. UNION ALL matches columns by position and
// takes their names from the first select, so a new column must be added to all four at the same
// place, with NULL where a family has none. Payments and adjustments give one row per detail line,
// each repeating the bill's Total, so adding up that column counts a bill of three lines three
// times.
std::string FinanceBillListSelects() {
    return FinanceBillSelects;
}

// A bill's day is the first of its payment terms: with terms of 3 days the debt of a bill of the
// 1st is due on the 3rd and overdue by 2 days on the 5th. A partner without terms owes on the bill's
// day, as with terms of one day. Counted in whole days of the calendar, whatever time a date holds.
const char* OverdueDaysStep() {
    // Replaces the view made by SchemaStep and keeps its column names, so it must run later. With
    // terms of 10 days, a bill of the 1st is 11 days old on the 12th, less 9 gives 2 days overdue.
    // The inner MAX makes terms of 0 and 1 both subtract nothing; the outer one keeps a bill that
    // is not yet due at 0 instead of a negative number.
    return R"SQL(
DROP VIEW vIncBalance;
CREATE VIEW vIncBalance AS
  SELECT i.CompanyCode, p.AddressBookName AS PartnerName, p.AddressBookSubType AS PartnerSubType, p.Area,
         i.IncBillType, i.IncBillDate, pr.ProductType, pr.ProductSubType,
         COALESCE(pr.ShopProductName, i.Remark, i.IncBillType) AS ShopProductName, i.IncQuantity, i.IncTotal,
         i.IncRemainTotal, COALESCE(d.PayDays, 0) AS PayDays,
         MAX(0, CAST(julianday(date('now', 'localtime')) - julianday(date(i.IncBillDate)) AS INTEGER)
                - MAX(COALESCE(d.PayDays, 0) - 1, 0))
           AS OverdueDays,
         i.IncSerialNo, pr.ProductCode, pr.ProductName, pr.ProductBrand, pr.ProductEquip, pr.ProductUnit,
         i.BalanceType, i.ProductId, i.PartnerId, i.Id, i.Handler, i.Note, i.Remark, i.NodeId,
         n.AddressBookName AS NodeName
  FROM IncBalance i
  LEFT JOIN AddressBook p ON p.CompanyCode = i.CompanyCode AND p.AddressBookId = i.PartnerId
  LEFT JOIN AddressBook n ON n.CompanyCode = i.CompanyCode AND n.AddressBookId = i.NodeId
  LEFT JOIN Product pr ON pr.CompanyCode = i.CompanyCode AND pr.ProductId = i.ProductId
  LEFT JOIN PartnerPayDays d ON d.CompanyCode = i.CompanyCode AND d.PartnerId = i.PartnerId;
)SQL";
}

// SQLite uses an index column for a comparison only if both have the same collation. BalanceType
// is declared without NOCASE, so the index gets it here to serve comparisons that ignore case. The
// index is dropped first because its name is reused.
const char* PartnerIndexStep() {
    return R"SQL(
DROP INDEX IncBalanceByPartner;
CREATE INDEX IncBalanceByPartner ON IncBalance (CompanyCode, BalanceType COLLATE NOCASE, PartnerId, IncBillDate);
)SQL";
}

// Fills the ledgers of a company from its finished bills and then writes sample settlements on
// top. The order matters: the payments pick from the open lines that the two inserts above them
// create.
void SeedHistory(ServerDb& db, const QString& companyCode, const QString& modifyUser, const QDateTime& now) {
    // The payments are written under this node, and the bank account they use must belong to it.
    const QString root = u"{88888888-8888-8888-8888-888888888888}"_s;
    // Every approved purchase, delivery, return and channel settlement as its approval would have
    // booked it.
    db.exec(
        u"INSERT OR IGNORE INTO IncBalance (CompanyCode, BalanceType, PartnerId, NodeId, IncBillType, "
        "IncSerialNo, IncBillDate, ProductId, IncQuantity, IncTotal, IncRemainTotal, Handler, Note) "
        "SELECT b.CompanyCode, CASE WHEN b.BillType IN ('采购入库单', '采购退货出库单') THEN '应付账款' "
        "ELSE '应收账款' END, b.PartnerId, b.NodeId, b.BillType, b.SerialNo, b.BillDate, l.ProductId, "
        "SUM(l.Quantity) * s.Sign, SUM(l.Quantity * l.Price) * s.Sign, SUM(l.Quantity * l.Price) * s.Sign, "
        "b.Handler, b.Note "
        "FROM InOut b JOIN InOutDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo "
        "JOIN (SELECT '采购入库单' AS T, 1 AS Sign UNION ALL SELECT '批发出库单', 1 UNION ALL "
        "SELECT '采购退货出库单', -1 UNION ALL SELECT '批发退货入库单', -1) s ON s.T = b.BillType "
        "WHERE b.CompanyCode = ? AND b.State = '已完成' AND b.PartnerId IS NOT NULL "
        "GROUP BY b.SerialNo, l.ProductId"_s,
        {companyCode});
    // Channel settlements have tables of their own and a single direction, so no sign is needed.
    // As above, the lines of a product are added up per bill, and OR IGNORE leaves a row that is
    // already in the ledger as it stands, with its remainder.
    db.exec(u"INSERT OR IGNORE INTO IncBalance (CompanyCode, BalanceType, PartnerId, NodeId, IncBillType, "
            "IncSerialNo, IncBillDate, ProductId, IncQuantity, IncTotal, IncRemainTotal, Handler, Note) "
            "SELECT b.CompanyCode, '应收账款', b.PartnerId, b.NodeId, b.BillType, b.SerialNo, b.BillDate, "
            "l.ProductId, SUM(l.Quantity), SUM(l.Quantity * l.Price), SUM(l.Quantity * l.Price), b.Handler, "
            "b.Note FROM ChannelSettlement b "
            "JOIN ChannelSettlementDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo "
            "WHERE b.CompanyCode = ? AND b.State = '已完成' GROUP BY b.SerialNo, l.ProductId"_s,
            {companyCode});
    // Sorting by name makes the choice repeatable when several accounts are open.
    const QString bank =
        db.scalar(u"SELECT BankId FROM Bank WHERE CompanyCode = ? AND NodeId = ? AND State = '启用' "
                  "ORDER BY BankName LIMIT 1"_s,
                  {companyCode, root})
            .toString();
    // Without an open account no payment can be booked; the open lines written so far stay.
    if (bank.isEmpty()) return;
    // Per partner one approved receipt or payment: its two oldest lines whole, the third in half.
    struct Pick {
        qint64 id;
        QString billType, serial, date, productId;
        // Amounts are kept as the raw integers of the table, so they go back into SQL without
        // conversion.
        qint64 quantity, remain;
    };
    // Grouping by both columns treats a partner who both buys and sells as two entries, one for
    // each balance, each with its own payment.
    Statement partners(db, u"SELECT BalanceType, PartnerId FROM IncBalance WHERE CompanyCode = ? "
                           "GROUP BY BalanceType, PartnerId ORDER BY BalanceType, PartnerId"_s);
    partners.bind(companyCode);
    std::vector<std::pair<QString, QString>> list;
    // The list is read to its end before the loop, because the loop updates the same table this
    // query reads.
    while (partners.next())
        list.emplace_back(partners.text(0), partners.text(1));
    for (const auto& [type, partner] : list) {
        // Returns have a negative quantity and are left out, so every picked line is settled with
        // a positive amount.
        Statement open(db, u"SELECT Id, IncBillType, IncSerialNo, IncBillDate, ProductId, IncQuantity, "
                           "IncRemainTotal FROM IncBalance WHERE CompanyCode = ? AND BalanceType = ? AND "
                           "PartnerId = ? AND IncQuantity > 0 ORDER BY IncBillDate, IncSerialNo LIMIT 3"_s);
        open.bindAll({companyCode, type, partner});
        std::vector<Pick> picks;
        while (open.next())
            picks.push_back({open.integer(0), open.text(1), open.text(2), open.text(3), open.text(4),
                             open.integer(5), open.integer(6)});
        // A partner with fewer than three such lines gets no payment, and all his lines stay open.
        if (picks.size() < 3) continue;
        const QString billType = type == Receivable ? u"收款单"_s : u"付款单"_s;
        // The picks are sorted by date, so the last is the newest. The day after it ensures that
        // the payment is not dated before a bill it settles.
        const QDate day = dbParseDateTime(picks.back().date).date().addDays(1);
        const QString serial =
            NextSerialNo(db, companyCode, u"Payment"_s, type == Receivable ? u"SKD"_s : u"FKD"_s, root, day);
        qint64 total = 0;
        for (size_t k = 0; k < picks.size(); ++k) {
            const Pick& p = picks[k];
            // The third line is halved in whole numbers and cut down to a multiple of 100 raw
            // units: 12345 gives 6172, then 61, then 6100. The rest stays open, so the line ends
            // up partly settled.
            const qint64 dec = k < 2 ? p.remain : (p.remain / 2 / 100) * 100;
            total += dec;
            // The line records the remainder as it was before this payment, so it has to use the
            // picked value and not the one the next statement leaves.
            db.exec(
                u"INSERT INTO PaymentDtl (CompanyCode, SerialNo, IncBillType, IncSerialNo, IncBillDate, "
                "ProductId, IncQuantity, IncRemainTotal, DecTotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {companyCode, serial, p.billType, p.serial, p.date, p.productId, p.quantity, p.remain, dec});
            // Written directly, without checkAmount: the amount is at most the remainder just
            // read, so a positive remainder cannot fall below zero.
            db.exec(u"UPDATE IncBalance SET IncRemainTotal = IncRemainTotal - ? WHERE Id = ?"_s, {dec, p.id});
        }
        const QDateTime at(day, QTime(0, 0));
        // The head comes after its lines because its total is known only when all three are added
        // up. The shared serial number ties them together.
        db.exec(u"INSERT INTO Payment (CompanyCode, SerialNo, NodeId, BillType, BillDate, PartnerId, BankId, "
                u"Total, "
                "Handler, Note, State, ModifyUser, ModifyTime, ApproveUser, Approvetime) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', '已完成', ?, ?, ?, ?)"_s,
                {companyCode, serial, root, billType, at, partner, bank, total, modifyUser, modifyUser, now,
                 modifyUser, now});
        // Receipts raise the account and payments lower it, hence the sign; the head above keeps
        // the amount positive in both cases.
        db.exec(u"INSERT INTO BankBook (CompanyCode, BankId, NodeId, BillType, SerialNo, BillDate, Handler, "
                u"Total, "
                "AppendTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                {companyCode, bank, root, billType, serial, at, modifyUser,
                 type == Receivable ? total : -total, now});
    }
}

} // namespace finance_ledger

} // namespace kvo::server
