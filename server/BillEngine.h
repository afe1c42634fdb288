#pragma once

// The stand-in server's bill engine. A bill family (the in/out bills, the orders, …) is one
// declaration: its bill types, its head table and line tables with the views its packet is read
// from, its key fields, its states, its shop rule, its own checks and what approving it does.
// The engine then answers the family's methods the same way for every family:
//
//   Get<X>(LoginId, SerialNo)           the bill as one packet, lines nested in the head
//   Set<X>(LoginId, Delta)              one change set: a new bill, changes, or its deletion;
//                                       answers the serial number
//   Approve<X>, UnApprove<X>(LoginId, SerialNo)
//   Update<X>Note(LoginId, SerialNo, Note)
//   Terminate<X>(LoginId, SerialNo)     orders only
//
// and re-checks on its side whatever protects data: the caller's rights on the bill's shop, the
// state the bill is stored in (never the client's copy), every value typed and bounded, codes
// normalised and unique, products that exist, totals computed from the stored lines, numbers
// given by the server. A save or an approval runs in one transaction: nothing is half-applied.

#include "platform/base/Currency.h"
#include "server/CallContext.h"
#include "server/StockBook.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

class KvoServer;

// One stored row: column name → value as the table stores it (texts, integers, reals; money as
// ten-thousandths, dates as text). Names are looked up ignoring case; the rows of one read share
// their list of names.
class BillRow {
public:
    BillRow() = default;
    BillRow(std::shared_ptr<const QStringList> columns, std::vector<QVariant> values)
        : m_columns(std::move(columns)), m_values(std::move(values)) {}
    QVariant value(const QString& column) const;
    QString text(const QString& column) const { return value(column).toString(); }
    qint64 integer(const QString& column) const { return value(column).toLongLong(); }
    Currency money(const QString& column) const { return Currency::fromRaw(integer(column)); }
    QDateTime dateTime(const QString& column) const;
    void set(const QString& column, const QVariant& value);
    bool has(const QString& column) const { return indexOf(column) >= 0; }

private:
    qsizetype indexOf(QStringView column) const;
    std::shared_ptr<const QStringList> m_columns;
    std::vector<QVariant> m_values;
};

struct BillLines {
    QString field; // the nested field ("AdsInOutDtl")
    std::vector<BillRow> rows;
};

// A bill as stored: its head and its line sets in the family's order.
struct Bill {
    BillRow head;
    std::vector<BillLines> lines;
    const std::vector<BillRow>& linesOf(int set = 0) const { return lines[size_t(set)].rows; }
};

// Who may edit or delete an unapproved bill of a shop (besides the rights).
enum class BillShopRule {
    OwnShop,                 // only users of the bill's shop, the head office included
    OwnShopUnlessHeadOffice, // users of the bill's shop, and head-office users for every shop
    AnyShop,                 // any user with the right
};

struct BillLineSpec {
    QString field;              // nested field of the packet
    QString table;              // stored lines
    QString view;               // the packet's line fields
    QStringList keyFields;      // identify a line within its bill, besides SerialNo
    QStringList readOnlyFields; // names joined for display: no provider flags
    QStringList whereOnlyFields;
    QStringList hiddenColumns; // of the view, not in the packet
    // What no two lines of a bill share (those the table has); empty: product, code and depot.
    QStringList uniqueFields;
    QString orderBy = u"LineId"_s;
    // The table a line's ProductId names: products ("Product", the stored id and unit replace the
    // client's) or another list the family checks itself (value-added services).
    QString productTable = u"Product"_s;
    // The refusal of a repeated line where the words of stock lines do not fit (pay lines:
    // "支付方式不能重复"); lines without a product are compared by their keyFields.
    QString duplicateMessage;
};

// A product as stored in the company.
struct ProductFacts {
    QString productId; // as stored
    QString productCode;
    QString productUnit;
    QString hasUniqueCode; // "有唯一码" / "无唯一码"
    QString hasAuxCode;
    QString state;
};
struct BillContext;

// One approval step of a family approved in steps of its own (the shop transfer: the sending shop
// approves, the receiving shop confirms), or its withdrawal. Such a family answers its steps'
// methods instead of Approve<X> and UnApprove<X>.
struct BillStep {
    QString method;     // the whole method name ("ApproveMoveFrom")
    QStringList params; // read besides LoginId and SerialNo
    QString fromState;  // the only state the step starts from
    QString refusal;    // in any other state
    QString right;      // "CanApprove" or "CanUnApprove"
    // The shop whose user takes the step (raises for any other caller); the right is asked on it.
    std::function<QString(BillContext&, const BillRow&)> actingShop;
    // What the step does, the new state and its stamps included.
    std::function<void(BillContext&, const Bill&)> apply;
};

struct BillFamily {
    QString name; // the methods' stem: Get<name>, Set<name>, …
    // Bill type → the letters its serial numbers begin with.
    QMap<QString, QString> billTypes;
    QString headTable;
    QString headView;
    QStringList headKeyFields{u"SerialNo"_s, u"State"_s};
    QStringList headReadOnlyFields; // joined names
    std::vector<BillLineSpec> lines;
    QString nodeField = u"NodeId"_s;
    QString approveUserField = u"ApproveUser"_s;
    QString approveTimeField = u"ApproveTime"_s;
    // The modifier's stamps (the shop transfer: the sending shop's FromModifyUser/FromModifyTime).
    QString modifyUserField = u"ModifyUser"_s;
    QString modifyTimeField = u"ModifyTime"_s;
    // States: new bills, after approval (orders: open until executed), and completed.
    QString newState = u"未审核"_s;
    QString approvedState = u"已完成"_s;
    QString openState; // "未执行" for orders: approval leads here, Terminate<X> to approvedState
    BillShopRule shopRule = BillShopRule::OwnShop;
    // Who may add a note to an approved bill: users of the bill's shop, and head-office users
    // for every shop (orders: anyone with the right).
    BillShopRule noteShopRule = BillShopRule::OwnShopUnlessHeadOffice;
    // Who may approve and un-approve (besides the rights on the bill's shop): only the bill's own
    // shop unless the family says otherwise, so a family that declares nothing never lets one shop
    // book another's stock or money.
    BillShopRule approveShopRule = BillShopRule::OwnShop;
    BillShopRule unapproveShopRule = BillShopRule::OwnShop;
    // Two-shop families: the shop a caller reads and annotates a stored bill for (default: the
    // bill's nodeField).
    std::function<QString(BillContext&, const BillRow&)> callerShop;
    // Families approved in steps of their own (see BillStep).
    std::vector<BillStep> steps;
    // Who may delete an unapproved bill, when another rule than shopRule (receipts: users of the
    // bill's shop only, though the head office edits every shop's).
    std::optional<BillShopRule> deleteShopRule;
    // Only head-office users approve, un-approve and annotate (stock adjustments).
    bool headOfficeApproves = false;
    // A family approved by the head office whose notes follow noteShopRule alone (bank bills: the
    // bill's own shop annotates it).
    bool shopsAnnotate = false;
    // Only head-office users save or delete bills of the family (receipts and payments).
    bool headOfficeSaves = false;
    // The shop whose rights a bill asks (empty: nodeField); a bank transfer is written by the
    // sending shop and asks the rights of the receiving one.
    QString rightNodeField;
    // The shop whose rights a bill asks when it depends on the caller (a transfer order: the
    // receiving shop for shop users, the sending shop for head-office users); before
    // rightNodeField.
    std::function<QString(BillContext&, const BillRow&)> rightShop;
    // Another shop's bill is saved or deleted only by administrators and by users given that
    // shop among their further shops, besides the shop rule (stock adjustments).
    bool otherShopsByGrant = false;
    // Who names a bill's shops. Without it a bill's shop (nodeField) is the one it was first saved
    // with ("单据的门店不能修改"); with it a saved, unapproved bill may move to another shop, the shop
    // rule, the grant and the rights asked again on the shop it moves to, and this rule is told
    // the stored head (empty for a new bill) and the head as the save leaves it (raise to refuse).
    std::function<void(BillContext&, const BillRow& stored, const BillRow& head)> chooseShops;
    // Orders: the head column that marks a completion forced by Terminate<X>, so that taking
    // back what an executing bill delivered never reopens it.
    QString terminatedField;
    // The head's total: the sum of Quantity × Price over the first line set (empty: none).
    QString totalField = u"Total"_s;
    // The total of a family whose lines carry amounts of their own (settled amounts, signed
    // adjustments), in place of Quantity × Price; at most 10000000 either way.
    std::function<Currency(const Bill&)> total;
    // Columns of the head and the lines only the server writes (besides the stamps, approval
    // columns, SerialNo, State and the total): never taken from the client, nor compared.
    QStringList serverColumns;
    // Records of a bill of another family, keyed by its number (the repair and pick-up records of
    // a work order): a new record takes the number the client names, which must name a bill in
    // this table, and that bill's shop; the family's one bill type is its type, stored by default.
    QString ownerTable;
    // A bill may be saved without lines (a repair without parts, a pick-up without payment).
    bool linesOptional = false;
    // The head's date and its name in refusals: kept within the bill dates' window
    // (CheckBillDate) on every save.
    QString dateField = u"BillDate"_s;
    QString dateLabel = u"单据日期"_s;
    // Without "编辑" on 单据日期 a new bill is dated the server's today and a saved one keeps its
    // date (or takes today), whatever day the client sends (BillDateByRight); false where every
    // user picks the day (the daily takings: the day whose takings the bill holds).
    bool dateByRight = true;

    // Rules of the family, run on the stored bill after a save has applied its changes (raise to
    // refuse; the whole save is undone).
    std::function<void(BillContext&, Bill&)> checkBill;
    // Rules of the family on a stored bill about to be deleted (raise to refuse).
    std::function<void(BillContext&, const BillRow& head)> checkDelete;
    // What a caller holds besides the type's own right to touch a stored bill of the type at all:
    // asked before it is read, deleted, annotated, approved or un-approved (a price adjustment:
    // 查看 on the price it adjusts); a save asks it in the family's checkBill.
    std::function<void(BillContext&, const QString& billType)> requireToOpen;
    // What approving and un-approving do (stock, orders); run before the state changes.
    std::function<void(BillContext&, const Bill&)> approve;
    std::function<void(BillContext&, const Bill&)> unapprove;

    // The sample sheet of the lines' import ("<bill type>.xls", published when the server starts):
    // the first line set's columns a user types, titled as the client labels them, over one example
    // line of goods, or for the bill types in Marked a row of marks the client fills in (an opening
    // bill's products, partners or accounts). Titles gives a family's own labels ("服务编码"), or
    // an empty one for a column its import refuses (the gift bills' bonus).
    struct Sample {
        QMap<QString, QString> titles;
        QStringList marked;
    };
    std::optional<Sample> sample;
};

// The families registered so far (their sample sheets are published from these).
std::vector<std::shared_ptr<const BillFamily>> RegisteredBillFamilies();
// The titles of a family's sample sheet in order, with their columns: what the first line set's
// view shows that a user types (not ids, numbers or what the server counts; a depot only where
// each line keeps its own).
std::vector<std::pair<QString, QString>> SampleColumns(ServerDb& db, const BillFamily& family);

// What a family's rules are told.
struct BillContext {
    CallContext& call;
    const BillFamily& family;
    QString company;
    QString employee;
    QDateTime now;
    QHash<QString, ProductFacts> products; // read once per call
    ServerDb& db() { return call.db(); }
};

// Registers the family's methods on the ERP service.
void AddBillFamily(KvoServer& server, BillFamily family);

// --- the parts most families declare alike ---

// A family whose head is kept in headTable (empty: the family's name) and read from v<headTable>.
BillFamily BillFamilyOf(const QString& name, const QString& headTable = {});

// The rules of a family its own shop approves: only its users edit and approve; head-office users
// may also un-approve, and annotate (the note rule's default).
void ApprovedByOwnShop(BillFamily& family);

// The rules of a family the head office approves: only head-office users approve, un-approve and
// annotate, every shop's bills.
void ApprovedByHeadOffice(BillFamily& family);

// The shop of a family whose head-office users pick it (the shop picker is theirs alone): a new
// bill of another shop than the caller's, or a saved one moved to another shop, only from a
// head-office user ("只有总部的用户才能选择单据的门店").
void HeadOfficeChoosesShop(BillFamily& family);

// A line set kept in table, read from v<table> and nested as Ads<table>, identified by keyFields,
// its LineId hidden.
BillLineSpec BillLinesOf(const QString& table, const QStringList& keyFields);

// Product lines (stock bills, orders): the product's type, name and code joined for display and
// its unit for filters only, or joined for display too where the view takes it from the product.
enum class UnitColumn { WhereOnly, ReadOnly };
BillLineSpec ProductLinesOf(const QString& table, const QStringList& keyFields,
                            UnitColumn unit = UnitColumn::WhereOnly);

// The sum of a money column over a bill's first line set, and a family's total that is that sum
// (BillFamily::total of a family whose lines carry amounts of their own).
Currency SumOfLines(const Bill& bill, const QString& column);
std::function<Currency(const Bill&)> LinesTotal(const QString& column);

// Pay lines: one per pay type ("支付方式不能重复").
BillLineSpec PayLinesOf(const QString& table);

// What every order kind shares: open ("未执行") once approved, completed by its bills or by hand
// (Terminated), any shop's users with the right, its product lines (<name>Dtl) with executed
// quantities the server's.
BillFamily OrderFamilyOf(const QString& name);

// --- shared rules the families use ---

// The days a bill may be dated: from 2000-01-01 up to a week after the server's today. Any other
// day (or none) is refused as "<label>必须在2000-01-01至<last day>之间".
QDate LatestBillDate(const QDate& today);
void CheckBillDate(const QDate& day, const QString& label, const QDate& today);
// The day a bill takes from the caller: the day he gives with "编辑" on 单据日期, or when it is the
// server's today or the day the bill was saved with (saved: empty for a new bill); without the
// right any other day gives way to today (a sale begun before midnight and saved after it).
QDate BillDateByRight(CallContext& c, const QDate& day, const std::optional<QDate>& saved,
                      const QDate& today);

// The product of a line as stored in the company (id compared ignoring case), or raises
// "没有找到商品" naming the id.
ProductFacts FindProduct(BillContext& c, const QString& productId);

// The line rules every stock bill shares, on the stored lines of one set: a product that
// exists, codes normalised, "有唯一码" one code per line with quantity 1 and no code twice in
// the bill, "无唯一码" no code and the product once, additional codes only where auxCodes, and
// quantities of at least 1. Refusals name the code between "{" and "}" so the client can show
// the line.
void CheckStockLines(BillContext& c, const std::vector<BillRow>& lines, bool auxCodes);

// The stock document of a bill's head: its type, number, date, shop, handler and note, and its
// partner and order where the family's head has them.
StockDocument StockDocumentOf(const Bill& bill);
// The movement of one line: the head's depot unless the line names its own, the line's product
// (its code for messages), codes, quantity, price and remark.
StockItem StockItemOf(BillContext& c, const BillRow& head, const BillRow& line);

// The order a bill executes (its head's IndentSerialNo), kept in an order family's tables: a
// head with BillType, State and Terminated, lines with ProductId, Quantity and ExecuteQuantity.
struct OrderTables {
    QString head = u"B2BIndent"_s;
    QString lines = u"B2BIndentDtl"_s;
};
// What ties a bill to the order it executes: the kind of order, where it is kept, and the head
// fields the bill and the order must both name (the shop, the partner or member, the two shops of
// a transfer).
struct OrderLink {
    QString orderType; // empty: the bill executes no order
    OrderTables tables;
    // A head field of the bill and the order's column that must hold the same.
    std::vector<std::pair<QString, QString>> same{{u"NodeId"_s, u"NodeId"_s},
                                                  {u"PartnerId"_s, u"PartnerId"_s}};
    // The refusal when no such order is open, %1 its number; empty: "没有找到该往来单位的<kind>：%1".
    QString notFound;
};
// A bill's order link: an open order ("未执行") of the link's kind naming what the bill names;
// raises otherwise.
void CheckOrderLink(BillContext& c, const BillRow& head, const OrderLink& link);
// Counts what an approved bill delivers into the order it executes (sign -1 takes it back): the
// link is checked again first, as it stands now (an order may have been taken back, changed and
// approved again since the bill was saved); no line beyond what the order asks; an order whose
// every line is delivered is completed, one that is no longer is open again, one completed by
// hand stays completed.
void ExecuteOrder(BillContext& c, const Bill& bill, int sign, const OrderLink& link);

// The next serial number of a bill type in a shop on a day: the type's letters, the shop's code,
// the day and a running number (CGRK0002-240501-0007); never one the head table holds already.
// Past MaxSerialsPerDay numbers of a kind a day the bill is refused in words.
inline constexpr int MaxSerialsPerDay = 9999;
QString NextSerialNo(ServerDb& db, const QString& company, const QString& headTable, const QString& letters,
                     const QString& node, const QDate& day);

// The shops a user may read the bills and stock of: every shop (empty list) for administrators
// and head-office users, else his own shop and the further shops he was given.
QStringList VisibleShops(CallContext& c);
// The condition of a query that keeps to those shops: "(column IN (?, …))" with the shops bound,
// nothing for a caller who reads every shop.
void RestrictToVisibleShops(CallContext& c, QStringList& conditions, std::vector<QVariant>& params,
                            const QString& column = u"NodeId"_s);

// The largest amount a bill may carry.
inline const Currency MaxAmount = Currency::fromInt(10000000);
// Refuses a bill without a handler ("经手人 不能空白").
void checkHandler(const BillRow& h);

// The pay types the server itself settles.
inline const QString Weixin = u"对公微信"_s;
inline const QString BonusPay = u"会员奖励金"_s;
// What the company's WeChat account has collected for a bill.
Currency paidWeixin(BillContext& c, const QString& serial);
// What a collection still open for a bill may yet bring in (its line comes with the provider's
// notice, whatever the bill holds by then).
Currency openWeixin(BillContext& c, const QString& serial);
// The signed-in employee's shop.
QString callerNode(BillContext& c);
// The member a bill names (its head's or a line's MemberId), checked on every save and again on
// approval in every family that takes one: a member of the company ("没有找到会员：…") who is not
// disabled ("该会员已被禁用"); none passes where the member is optional, else "会员手机号 不能空白".
enum class MemberNamed { Optional, Required };
void CheckBillMember(BillContext& c, const QString& memberId, MemberNamed named);
// A member's running figure (a column of MemberTotal).
Currency memberFigure(BillContext& c, const QString& memberId, const char16_t* column);
// RestrictToVisibleShops on NodeId, in the shape a query's restrict hook takes.
void ownShops(CallContext& c, QStringList& conditions, std::vector<QVariant>& params);

} // namespace kvo::server
