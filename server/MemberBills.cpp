// The member bills on the bill engine: savings deposits and refunds (会员缴费单, 会员退款单),
// bonus adjustments (奖励金调整单) and mobile changes (会员手机变更单).
//
// Approving a savings or bonus bill writes one ledger row per line into MemberFunds or
// MemberBonuse (MemberTotal follows by its triggers); un-approving deletes exactly those rows.
// A refund never takes more than the member holds, nor an adjustment more bonus than he has.
// A mobile change gives the member his new number on approval (the number is the member's key
// wherever a member is looked up; his bills and ledgers name him by id) and takes it back on
// un-approval, each time only while the numbers are still as the bill found them.

#include "server/MemberBills.h"

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/BillSchema.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/IncomeBills.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace member_bills {

const char* SchemaStep() {
    static const std::string step = bill_schema::BillSql(R"SQL(
CREATE TABLE FundsAdjust (
  {BillHead},
  Funds BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX FundsAdjustByDate ON FundsAdjust (CompanyCode, BillDate);
CREATE TABLE FundsAdjustDtl (
  {LineKey},
  MemberId GUID NOT NULL COLLATE NOCASE,
  PayType VARCHAR(30) NOT NULL,
  Funds BCD NOT NULL,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX FundsAdjustDtlKey ON FundsAdjustDtl (CompanyCode, SerialNo, MemberId);
CREATE VIEW vFundsAdjust AS
  SELECT b.CompanyCode, b.Note, b.SerialNo, b.Handler, b.BillDate, b.State, b.ModifyUser, b.ModifyTime,
         b.ApproveUser, b.Approvetime, b.BillType, b.Funds, b.NodeId, n.AddressBookName AS NodeName
  FROM FundsAdjust b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;
CREATE VIEW vFundsAdjustDtl AS
  SELECT l.CompanyCode, l.LineId, l.PayType, l.Funds, l.SerialNo, l.MemberId, m.Mobile, l.Remark, m.MemberName
  FROM FundsAdjustDtl l
  LEFT JOIN Member m ON m.CompanyCode = l.CompanyCode AND m.MemberId = l.MemberId;

CREATE TABLE BonuseAdjust (
  {BillHead},
  Bonuse BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX BonuseAdjustByDate ON BonuseAdjust (CompanyCode, BillDate);
CREATE TABLE BonuseAdjustDtl (
  {LineKey},
  MemberId GUID NOT NULL COLLATE NOCASE,
  Bonuse BCD NOT NULL,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX BonuseAdjustDtlKey ON BonuseAdjustDtl (CompanyCode, SerialNo, MemberId);
CREATE VIEW vBonuseAdjust AS
  SELECT b.CompanyCode, b.Note, b.SerialNo, b.BillDate, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser,
         b.Approvetime, b.BillType, b.Handler, b.NodeId, n.AddressBookName AS NodeName, b.Bonuse
  FROM BonuseAdjust b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;
CREATE VIEW vBonuseAdjustDtl AS
  SELECT l.CompanyCode, l.LineId, l.Bonuse, l.SerialNo, l.MemberId, m.Mobile, l.Remark, m.MemberName
  FROM BonuseAdjustDtl l
  LEFT JOIN Member m ON m.CompanyCode = l.CompanyCode AND m.MemberId = l.MemberId;

CREATE TABLE AlterMemberMobile (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  MemberId GUID NOT NULL COLLATE NOCASE,
  OldMobile VARCHAR(20),
  NewMobile VARCHAR(20) NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  Approvetime DATETIME,
  Handler VARCHAR(30) NOT NULL,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX AlterMemberMobileByDate ON AlterMemberMobile (CompanyCode, BillDate);
CREATE VIEW vAlterMemberMobile AS
  SELECT b.CompanyCode, b.BillType, b.SerialNo, b.BillDate, b.NodeId, n.AddressBookName AS NodeName, b.MemberId,
         m.MemberName, b.OldMobile, b.NewMobile, b.Note, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser,
         b.Approvetime, b.Handler
  FROM AlterMemberMobile b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId;

-- The member bills' list: one row per line of the savings and bonus bills, one per mobile change.
DROP VIEW IF EXISTS vMemberBill;
CREATE VIEW vMemberBill AS
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName AS NodeName, l.MemberId,
         m.Mobile, m.MemberName, l.Funds AS Bonuse, l.Remark, b.Note, b.State
  FROM FundsAdjust b
  JOIN FundsAdjustDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN Member m ON m.CompanyCode = l.CompanyCode AND m.MemberId = l.MemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, l.MemberId, m.Mobile,
         m.MemberName, l.Bonuse, l.Remark, b.Note, b.State
  FROM BonuseAdjust b
  JOIN BonuseAdjustDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN Member m ON m.CompanyCode = l.CompanyCode AND m.MemberId = l.MemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, b.MemberId, m.Mobile,
         m.MemberName, 0, b.OldMobile || '->' || b.NewMobile, b.Note, b.State
  FROM AlterMemberMobile b
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;
)SQL");
    return step.c_str();
}

// The member bills' list as every bill list answers: a row per line (a member and his remark, so
// a bill is found by any member it names), each with the bill's amount.
const char* BillAmountStep() {
    return R"SQL(
DROP VIEW vMemberBill;
CREATE VIEW vMemberBill AS
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName AS NodeName, l.MemberId,
         m.Mobile, m.MemberName, b.Funds AS Bonuse, l.Remark, b.Note, b.State
  FROM FundsAdjust b
  JOIN FundsAdjustDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN Member m ON m.CompanyCode = l.CompanyCode AND m.MemberId = l.MemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, l.MemberId, m.Mobile,
         m.MemberName, b.Bonuse, l.Remark, b.Note, b.State
  FROM BonuseAdjust b
  JOIN BonuseAdjustDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN Member m ON m.CompanyCode = l.CompanyCode AND m.MemberId = l.MemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, b.MemberId, m.Mobile,
         m.MemberName, 0, b.OldMobile || '->' || b.NewMobile, b.Note, b.State
  FROM AlterMemberMobile b
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;
)SQL";
}

} // namespace member_bills

namespace {

const QString Deposit = u"会员缴费单"_s;
const QString Refund = u"会员退款单"_s;
const QString SavingsPay = u"会员储蓄金"_s;

bool headOfficeCaller(BillContext& c) {
    return SessionEmployee(c.db(), c.call.session())
               .nodeId.compare(demo_company::RootNodeId, Qt::CaseInsensitive) == 0;
}

void requireHeadOffice(BillContext& c) {
    if (!headOfficeCaller(c)) throw EKvoError(u"只有总部的用户才能审核、反审核此类单据"_s);
}

// The member a line names: he exists in the company and is enabled.
void requireMember(BillContext& c, const QString& memberId) {
    CheckBillMember(c, memberId, MemberNamed::Required);
}

QString mobileOf(BillContext& c, const QString& memberId) {
    return c.db()
        .scalar(u"SELECT Mobile FROM Member WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
                {c.company, memberId})
        .toString();
}

// --- savings ------------------------------------------------------------------------------------

void checkFunds(BillContext& c, Bill& bill) {
    checkHandler(bill.head);
    for (const BillRow& line : bill.linesOf()) {
        requireMember(c, line.text(u"MemberId"_s));
        const QString type = line.text(u"PayType"_s).trimmed();
        if (type.isEmpty()) throw EKvoError(u"支付方式 不能空白"_s);
        // Savings are never paid in or out through the savings (nor the bonus) themselves.
        if (type == SavingsPay || type == BonusPay) throw EKvoError(u"支付方式不能是%1"_s.arg(type));
        if (!c.db()
                 .scalar(u"SELECT 1 FROM PayType WHERE CompanyCode = ? AND PayType = ?"_s, {c.company, type})
                 .isValid())
            throw EKvoError(u"没有找到支付方式：%1"_s.arg(type.left(30)));
        const Currency funds = line.money(u"Funds"_s);
        if (funds <= Currency()) throw EKvoError(u"金额必须大于零"_s);
        if (funds > MaxAmount) throw EKvoError(u"金额 数值太大"_s);
    }
}

void bookFunds(BillContext& c, const BillRow& h, const QString& memberId, Currency funds,
               const QString& remark) {
    c.db().exec(
        u"INSERT INTO MemberFunds (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, Funds, "
        "Note, Remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {c.company, memberId, h.text(u"BillType"_s), h.text(u"SerialNo"_s), h.text(u"BillDate"_s),
         h.text(u"NodeId"_s), qlonglong(funds.raw()), h.text(u"Note"_s), remark});
}

// The money a deposit takes in and a refund pays out is the shop's takings.
income_bills::TakingsSpec fundsTakings() {
    return {.lineSet = 0, .amountField = u"Funds"_s, .paidBack = {Refund}};
}

// A deposit adds to the savings, a refund takes from them: never more than the member holds now
// (under the write lock, so two refunds never pay out the same savings).
void approveFunds(BillContext& c, const Bill& bill) {
    const bool refund = bill.head.text(u"BillType"_s) == Refund;
    for (const BillRow& line : bill.linesOf()) {
        const QString member = line.text(u"MemberId"_s);
        requireMember(c, member);
        const Currency funds = line.money(u"Funds"_s);
        if (refund) {
            const Currency held = memberFigure(c, member, u"Funds");
            if (held < funds)
                throw EKvoError(u"会员储蓄金不足：%1 可用 %2，需要 %3"_s.arg(
                    mobileOf(c, member), held.toString(2), funds.toString(2)));
        }
        bookFunds(c, bill.head, member, refund ? -funds : funds, line.text(u"Remark"_s));
    }
    income_bills::JoinClosedDay(c, bill, fundsTakings());
}

// --- bonus --------------------------------------------------------------------------------------

void checkBonuse(BillContext& c, Bill& bill) {
    checkHandler(bill.head);
    for (const BillRow& line : bill.linesOf()) {
        requireMember(c, line.text(u"MemberId"_s));
        const Currency bonus = line.money(u"Bonuse"_s);
        if (bonus.raw() == 0) throw EKvoError(u"奖励金不能等于零"_s);
        if (bonus > MaxAmount || bonus < -MaxAmount) throw EKvoError(u"奖励金 数值太大"_s);
    }
}

// Positive lines add bonus, negative ones take it away: never below what the member has.
void approveBonuse(BillContext& c, const Bill& bill) {
    requireHeadOffice(c);
    const BillRow& h = bill.head;
    for (const BillRow& line : bill.linesOf()) {
        const QString member = line.text(u"MemberId"_s);
        requireMember(c, member);
        const Currency bonus = line.money(u"Bonuse"_s);
        if (bonus < Currency()) {
            const Currency held = memberFigure(c, member, u"Bonuse");
            if (held < -bonus)
                throw EKvoError(u"会员奖励金不足：%1 可用 %2，需要 %3"_s.arg(
                    mobileOf(c, member), held.toString(2), (-bonus).toString(2)));
        }
        c.db().exec(
            u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, Bonuse, "
            "Source, Note, Remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {c.company, member, h.text(u"BillType"_s), h.text(u"SerialNo"_s), h.text(u"BillDate"_s),
             h.text(u"NodeId"_s), qlonglong(bonus.raw()), u"奖励金调整"_s, h.text(u"Note"_s),
             line.text(u"Remark"_s)});
    }
}

void unapproveBonuse(BillContext& c, const Bill& bill) {
    requireHeadOffice(c);
    TakeBackMemberLedger(c, bill.head, u"MemberBonuse"_s);
}

// --- mobile change ------------------------------------------------------------------------------

// Another member of the company holds the number.
bool mobileTaken(BillContext& c, const QString& mobile, const QString& memberId) {
    return c.db()
        .scalar(
            u"SELECT 1 FROM Member WHERE CompanyCode = ? AND Mobile = ? AND MemberId <> ? COLLATE NOCASE"_s,
            {c.company, mobile, memberId})
        .isValid();
}

// The old number is the member's number now (the server's, never the client's).
void checkAlterMobile(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    checkHandler(h);
    const QString member = h.text(u"MemberId"_s);
    requireMember(c, member);
    const QString newMobile = h.text(u"NewMobile"_s).trimmed();
    if (!isMobile(newMobile)) throw EKvoError(u"新手机号格式不正确"_s);
    const QString old = mobileOf(c, member);
    if (old == newMobile) throw EKvoError(u"原手机号和新手机号不能相同"_s);
    if (mobileTaken(c, newMobile, member)) throw EKvoError(u"新手机号已被其他会员使用：%1"_s.arg(newMobile));
    c.db().exec(
        u"UPDATE AlterMemberMobile SET OldMobile = ?, NewMobile = ? WHERE CompanyCode = ? AND SerialNo = ?"_s,
        {old, newMobile, c.company, h.text(u"SerialNo"_s)});
}

// Moves the member from one number to the other, only while he still has the first and nobody
// else has the second; the ledgers and bills name him by id and stay his.
void moveMobile(BillContext& c, const BillRow& h, const QString& from, const QString& to,
                const QString& refusal) {
    const QString member = h.text(u"MemberId"_s);
    requireMember(c, member);
    if (mobileOf(c, member) != from) throw EKvoError(refusal);
    if (mobileTaken(c, to, member)) throw EKvoError(u"手机号已被其他会员使用：%1"_s.arg(to));
    c.db().exec(u"UPDATE Member SET Mobile = ? WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
                {to, c.company, member});
}

void approveAlterMobile(BillContext& c, const Bill& bill) {
    requireHeadOffice(c);
    const BillRow& h = bill.head;
    moveMobile(c, h, h.text(u"OldMobile"_s), h.text(u"NewMobile"_s),
               u"会员的手机号已经变更，请重新填写单据"_s);
}

void unapproveAlterMobile(BillContext& c, const Bill& bill) {
    requireHeadOffice(c);
    const BillRow& h = bill.head;
    moveMobile(c, h, h.text(u"NewMobile"_s), h.text(u"OldMobile"_s),
               u"会员的手机号已经再次变更，不能反审核"_s);
}

BillLineSpec memberLines(const QString& table) {
    BillLineSpec lines = BillLinesOf(table, {u"MemberId"_s});
    lines.readOnlyFields = {u"Mobile"_s};
    lines.whereOnlyFields = {u"MemberName"_s};
    lines.uniqueFields = {u"MemberId"_s};
    lines.duplicateMessage = u"明细数据中会员手机号不能重复"_s;
    return lines;
}

} // namespace

// What a bill added to a member (its rows of the ledger summed) must still be his: taking it
// back never leaves him with less than nothing.
void TakeBackMemberLedger(BillContext& c, const BillRow& head, const QString& table) {
    const bool bonus = table == u"MemberBonuse";
    const QString column = bonus ? u"Bonuse"_s : u"Funds"_s;
    const QString serial = head.text(u"SerialNo"_s), billType = head.text(u"BillType"_s);
    Statement st(c.db(), u"SELECT MemberId, SUM(%1) FROM %2 WHERE CompanyCode = ? AND SerialNo = ? AND "
                         "BillType = ? GROUP BY MemberId HAVING SUM(%1) > 0"_s.arg(column, table));
    st.bindAll({c.company, serial, billType});
    while (st.next()) {
        const QString member = st.text(0);
        if (memberFigure(c, member, bonus ? u"Bonuse" : u"Funds") < Currency::fromRaw(st.integer(1)))
            throw EKvoError(u"%1已经使用，不能反审核：%2"_s.arg(bonus ? u"会员奖励金"_s : u"会员储蓄金"_s,
                                                                mobileOf(c, member)));
    }
    c.db().exec(u"DELETE FROM %1 WHERE CompanyCode = ? AND SerialNo = ? AND BillType = ?"_s.arg(table),
                {c.company, serial, billType});
}

void RegisterMemberBills(KvoServer& server) {
    {
        BillFamily f = BillFamilyOf(u"FundsAdjust"_s);
        f.billTypes = {{Deposit, u"HYJF"_s}, {Refund, u"HYTK"_s}};
        f.headReadOnlyFields = {u"NodeName"_s};
        f.approveTimeField = u"Approvetime"_s;
        f.lines = {memberLines(u"FundsAdjustDtl"_s)};
        ApprovedByOwnShop(f);
        f.totalField = u"Funds"_s;
        f.total = LinesTotal(u"Funds"_s);
        f.checkBill = checkFunds;
        f.approve = approveFunds;
        f.unapprove = [](BillContext& c, const Bill& bill) {
            income_bills::RequireDayOpen(c, bill, fundsTakings());
            TakeBackMemberLedger(c, bill.head, u"MemberFunds"_s);
        };
        f.sample = BillFamily::Sample{};
        AddBillFamily(server, std::move(f));
    }
    {
        BillFamily f = BillFamilyOf(u"BonuseAdjust"_s);
        f.billTypes = {{u"奖励金调整单"_s, u"JLTZ"_s}};
        f.headReadOnlyFields = {u"NodeName"_s};
        f.approveTimeField = u"Approvetime"_s;
        f.lines = {memberLines(u"BonuseAdjustDtl"_s)};
        f.shopRule = BillShopRule::OwnShop;
        f.headOfficeSaves = true;
        // Approved by the head office (approveBonuse), which writes them for its own shop only.
        f.approveShopRule = BillShopRule::OwnShopUnlessHeadOffice;
        f.unapproveShopRule = BillShopRule::OwnShopUnlessHeadOffice;
        f.totalField = u"Bonuse"_s;
        f.total = LinesTotal(u"Bonuse"_s);
        f.checkBill = checkBonuse;
        f.approve = approveBonuse;
        f.unapprove = unapproveBonuse;
        f.sample = BillFamily::Sample{};
        AddBillFamily(server, std::move(f));
    }
    {
        BillFamily f = BillFamilyOf(u"AlterMemberMobile"_s);
        f.billTypes = {{u"会员手机变更单"_s, u"SJBG"_s}};
        f.headReadOnlyFields = {u"NodeName"_s, u"MemberName"_s};
        f.approveTimeField = u"Approvetime"_s;
        f.shopRule = BillShopRule::OwnShop;
        // Approved by the head office (approveAlterMobile), whichever shop wrote it.
        f.approveShopRule = BillShopRule::OwnShopUnlessHeadOffice;
        f.unapproveShopRule = BillShopRule::OwnShopUnlessHeadOffice;
        f.totalField.clear();
        f.serverColumns = {u"OldMobile"_s};
        f.checkBill = checkAlterMobile;
        f.approve = approveAlterMobile;
        f.unapprove = unapproveAlterMobile;
        AddBillFamily(server, std::move(f));
    }
}

} // namespace kvo::server
