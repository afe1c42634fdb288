#pragma once

// The money the stand-in server keeps: the receivable and payable ledger (IncBalance: one open
// line per source bill, partner and product, with what is left unsettled) and the bank book
// (BankBook: one booking per bill and account line). Approving a bill writes its rows in the
// approval's transaction; un-approving takes exactly those rows back, so a partner's open
// balance and an account's balance are always the sums of their ledgers.
//
// Who writes what:
//   in/out bills,       BookStockBill / TakeBackStockBill (LedgerKindOf names the types)
//   channel settlements
//   receipts, payments  SettleOpenLine per line, BookBank for the bill's account
//   balance adjustments BookOpenLines (no product), BookBank for advances
//   bank adjustments,   BookBank per line / per side
//   bank transfers

#include "platform/base/Currency.h"
#include "server/BillEngine.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

class KvoServer;
class CallContext;

inline const QString Receivable = u"应收账款"_s;
inline const QString Payable = u"应付账款"_s;
// The assets and liabilities page: its right reads the sums of balances, open lines and takings.
inline const QString AssetsAndLiabilities = u"资产及负债"_s;
// The product of an open line that has none (opening balances, corrections, advances).
inline const QString NoProduct = u"{00000000-0000-0000-0000-000000000000}"_s;

// One open line to book: a product's quantity (negative for returns and for what is owed back)
// and amount.
struct OpenLine {
    QString productId = NoProduct;
    qint64 quantity = 0;
    Currency total;
    QString remark;
};

// Books a bill's open lines for one partner under a balance type; lines of one product are
// added into one.
void BookOpenLines(BillContext& c, const BillRow& head, const QString& balanceType, const QString& partnerId,
                   const std::vector<OpenLine>& lines);
// Takes back the open lines a bill booked; refused while any of them is settled, in part or whole.
void TakeBackOpenLines(BillContext& c, const QString& serialNo);

// The balance type and sign of the open lines a stock bill type books (empty type: none).
struct LedgerKind {
    QString balanceType;
    int sign = 0;
};
LedgerKind LedgerKindOf(const QString& billType);
// The open lines of an approved stock bill with a partner: quantity × price per product.
void BookStockBill(BillContext& c, const Bill& bill);
void TakeBackStockBill(BillContext& c, const Bill& bill);

// Settles (sign 1) or gives back (sign -1) a settlement line's DecTotal on the open line it names
// (IncSerialNo, ProductId) of the partner under the balance type, re-checking the amount
// against what the line has left now: the sign of its quantity, never beyond its remainder.
void SettleOpenLine(BillContext& c, const QString& balanceType, const QString& partnerId, const BillRow& line,
                    int sign);
// Checks a settlement line against its open line as it is now and answers the open line's
// type, date, quantity and remainder (a save stores them; the client's copy is never kept).
struct OpenLineFacts {
    QString billType;
    QString billDate;
    qint64 quantity = 0;
    Currency remain;
};
OpenLineFacts CheckSettlement(BillContext& c, const QString& balanceType, const QString& partnerId,
                              const BillRow& line);

// A booking on a bank account of the bill (signed amount); a closed account takes none
// (RequireOpenBank).
void BookBank(BillContext& c, const BillRow& head, const QString& bankId, Currency total,
              const QString& category = QString(), const QString& handler = QString(),
              const QString& remark = QString());
// Takes back the bookings a bill made.
void TakeBackBank(BillContext& c, const QString& serialNo);
// The account must be one of the shop's ("<what>必须是单据所属门店的账户") and in use
// (RequireOpenBank).
void RequireShopBank(BillContext& c, const QString& bankId, const QString& nodeId, const QString& what);
// Money moves only through accounts in use: a closed (disabled) one is refused ("<what>已被禁用：<name>").
void RequireOpenBank(BillContext& c, const QString& bankId, const QString& what);
// The partner must be of the book ("往来单位必须是下游批发商").
void RequirePartner(BillContext& c, const QString& partnerId, const QString& book);

// The rows of a balance type (the parameter BalanceType) for whoever may see that balance or
// write the bills that settle it, over the shops he reads.
void RestrictBalanceType(CallContext& c, QStringList& conditions, std::vector<QVariant>& params);

// GetIncBalance (open lines), GetBankTotal and GetBankHistory.
void RegisterFinanceLedger(KvoServer& server);

namespace finance_ledger {
// The ledgers and the tables of the finance bills (receipts and payments, balance and bank
// adjustments, bank transfers) with their views.
const char* SchemaStep();
// The partner index of the open lines with the balance type compared ignoring case, as every
// query parameter is.
const char* PartnerIndexStep();
// The open lines' overdue days counted with the bill's day as the first day of the payment terms.
const char* OverdueDaysStep();
// The selects of the finance bill list's view as it stands since SchemaStep (a later step
// re-creates the view with more).
std::string FinanceBillListSelects();
// The demo history's ledger: every approved in/out bill's open lines, and receipts and payments
// settling some of them (a part of a line, whole lines), the accounts' opening balances.
void SeedHistory(ServerDb& db, const QString& companyCode, const QString& modifyUser,
                 const QDateTime& now = QDateTime::currentDateTime());
} // namespace finance_ledger

} // namespace kvo::server
