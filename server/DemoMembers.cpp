/*
 * Sets up and fills the member side of the demo company. The schema functions only return SQL
 * text, and they form a chain, because later steps drop indexes that earlier ones created. Seed
 * derives each member from a running number, together with the WeChat binding, addresses and
 * approved savings and bonus bills that belong to it, with dates set relative to today.
 * SeedSalesBonuses works on the retail bills already present and books rebates for sales first,
 * then for returns. Balances are sums of ledger rows, taken on reading or kept up to date in a
 * totals table by triggers.
 */
#include "server/DemoMembers.h"

#include "platform/base/Currency.h"
#include "server/BillEngine.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/ServerDb.h"
#include "server/TillRebates.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace kvo::server::demo_members {

namespace {

// A 16 × 16 JPEG portrait, the known member's WeChat head picture.
const unsigned char HeadJpeg[] = {
#include "server/DemoMemberHead.inc"
};

// nameOf indexes this list and the next modulo their sizes, so adding, removing or moving an entry
// changes the names of generated members.
const char* const Surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                "徐", "孙", "马", "朱", "胡", "郭", "何", "林", "罗", "高"};
// 27 given names and 20 surnames allow 540 pairs, fewer than the 3000 of MemberCount. Names
// therefore repeat, and a member is told apart by id or mobile.
const char* const GivenNames[] = {"丽", "伟", "芳", "娜",   "敏",   "静",   "强", "磊",   "军",
                                  "洋", "勇", "艳", "杰",   "娟",   "涛",   "明", "超",   "秀英",
                                  "霞", "平", "刚", "桂英", "晓东", "海燕", "鹏", "志强", "雪梅"};
// Province and city, picked with i % 7 for members that get a WeChat binding: member 1 takes index
// 1, 广东 and 广州.
const char* const Cities[][2] = {{"广东", "深圳"}, {"广东", "广州"}, {"广东", "东莞"}, {"湖南", "长沙"},
                                 {"湖北", "武汉"}, {"江西", "赣州"}, {"广西", "南宁"}};

// Pads the number with zeros to twelve decimal digits, the length of a GUID's last group: member
// 20 ends in 000000000020. Since the id follows from the number alone, Seed can name member 1 as
// the parent of member 2 without a query.
QString memberId(int i) {
    return u"{C1000000-0000-4000-8000-%1}"_s.arg(i, 12, 10, QLatin1Char('0'));
}

// Eight padded digits after 139, so member 42 gets 13900000042. Distinct numbers give distinct
// mobiles, which the unique index MemberMobile requires within a company.
QString mobileOf(int i) {
    return u"139%1"_s.arg(i, 8, 10, QLatin1Char('0'));
}

// The factor 7 shares no divisor with 20, so twenty members in a row get twenty different
// surnames; i / 20 then shifts the given names for the next twenty. Member 2 takes surname 14 and
// given name 26, which makes 胡雪梅.
QString nameOf(int i) {
    if (i == 1) return KnownName;
    const int s = (i * 7) % int(std::size(Surnames));
    const int g = (i * 13 + i / 20) % int(std::size(GivenNames));
    return QString::fromUtf8(Surnames[s]) + QString::fromUtf8(GivenNames[g]);
}

// The demo's savings and bonus bills, written as a user's are once approved: the bill, its one
// line and the ledger row the approval books from them (the member bills' approval).
class DemoMemberBillWriter {
public:
    // Prepares the six inserts once, so that a seed of thousands of members only rebinds them. The
    // state 已完成 is fixed in both bill heads because the ledger rows are written in the same call,
    // as for a bill already approved.
    DemoMemberBillWriter(ServerDb& db, QString company, QString headOffice)
        : m_db(db), m_company(std::move(company)), m_headOffice(std::move(headOffice)),
          m_fundsHead(db,
                      u"INSERT INTO FundsAdjust (CompanyCode, SerialNo, NodeId, BillType, BillDate, Funds, "
                      "Handler, Note, State, ModifyUser, ModifyTime, ApproveUser, Approvetime) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '已完成', ?, ?, ?, ?)"_s),
          m_fundsLine(db,
                      u"INSERT INTO FundsAdjustDtl (CompanyCode, SerialNo, MemberId, PayType, Funds, Remark) "
                      "VALUES (?, ?, ?, '现金', ?, ?)"_s),
          m_fundsLedger(db, u"INSERT INTO MemberFunds (CompanyCode, MemberId, BillType, SerialNo, BillDate, "
                            "NodeId, Funds, Note, Remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s),
          m_bonuseHead(db, u"INSERT INTO BonuseAdjust (CompanyCode, SerialNo, NodeId, BillType, BillDate, "
                           "Bonuse, Handler, Note, State, ModifyUser, ModifyTime, ApproveUser, Approvetime) "
                           "VALUES (?, ?, ?, '奖励金调整单', ?, ?, ?, ?, '已完成', ?, ?, ?, ?)"_s),
          m_bonuseLine(db, u"INSERT INTO BonuseAdjustDtl (CompanyCode, SerialNo, MemberId, Bonuse, Remark) "
                           "VALUES (?, ?, ?, ?, '')"_s),
          m_bonuseLedger(db,
                         u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, "
                         "NodeId, Bonuse, Source, Note, Remark) "
                         "VALUES (?, ?, '奖励金调整单', ?, ?, ?, ?, '奖励金调整', ?, '')"_s) {}

    // A deposit (会员缴费单) or a refund (会员退款单) in cash, approved by the shop's own user.
    void funds(const QString& billType, const QString& member, const QString& node, const QString& handler,
               const QDate& day, const Currency& amount, const QString& note, const QString& remark) {
        // Only 会员退款单 counts as a refund, here for the number's prefix and again for the ledger's
        // sign; another bill type would be numbered and booked as a deposit.
        const QString no = NextSerialNo(m_db, m_company, u"FundsAdjust"_s,
                                        billType == u"会员退款单" ? u"HYTK"_s : u"HYJF"_s, node, day);
        // The bill date is the bare day at midnight, while 10:00 of that day serves as both the
        // modify and the approve time.
        const QDateTime date(day, QTime(0, 0)), stamp(day, QTime(10, 0));
        const qlonglong raw = amount.raw();
        // The values go to the placeholders by position, so their order must follow the column
        // list. The handler appears three times: as handler, modifying user and approving user.
        exec(m_fundsHead,
             {m_company, no, node, billType, date, raw, handler, note, handler, stamp, handler, stamp});
        exec(m_fundsLine, {m_company, no, member, raw, remark});
        // The head and the line keep the amount positive, and only the ledger carries the sign,
        // because a balance is the plain sum of its rows. A refund of 50 is stored as 50 on the
        // bill and as -50 here.
        exec(m_fundsLedger, {m_company, member, billType, no, date, node,
                             billType == u"会员退款单" ? -raw : raw, note, remark});
    }

    // A bonus adjustment of the member's shop, approved by the head office.
    void bonuse(const QString& member, const QString& node, const QString& handler, const QDate& day,
                const Currency& amount, const QString& note) {
        // Unlike funds, the amount is booked with the sign it is given, so a caller that wants to
        // take bonus away passes a negative one. The approving user is the head office user handed
        // to the constructor, not the shop's handler.
        const QString no = NextSerialNo(m_db, m_company, u"BonuseAdjust"_s, u"JLTZ"_s, node, day);
        const QDateTime date(day, QTime(0, 0)), stamp(day, QTime(10, 0));
        const qlonglong raw = amount.raw();
        exec(m_bonuseHead,
             {m_company, no, node, date, raw, handler, note, handler, stamp, m_headOffice, stamp});
        exec(m_bonuseLine, {m_company, no, member, raw});
        exec(m_bonuseLedger, {m_company, member, no, date, node, raw, note});
    }

private:
    // The statement is reset before binding, since SQLite refuses new values on a statement that
    // has been stepped and not reset.
    static void exec(Statement& st, const std::vector<QVariant>& values) {
        st.reset();
        st.bindAll(values);
        st.exec();
    }

    // Held by reference, so the database must outlive the writer.
    ServerDb& m_db;
    QString m_company, m_headOffice;
    Statement m_fundsHead, m_fundsLine, m_fundsLedger, m_bonuseHead, m_bonuseLine, m_bonuseLedger;
};

} // namespace

// The script can run only once per database: ALTER TABLE ADD COLUMN and the plain CREATE
// statements fail when the column or object exists. RegisterAt and State carry defaults because
// SQLite adds a NOT NULL column only with a non-null default, which existing members then receive.
// The unique index on Mobile fails if a company already has two members with the same number,
// though null mobiles do not collide.
const char* SchemaStep() {
    // The sales view and the overview recognise a return by its BillType and leave out bills in
    // state 未审核. A return of 2 pieces at 300 reads as Quantity -2 and OutTotal -600. Product and
    // shop come by LEFT JOIN, so a line without a match still shows, with nulls for the names. In
    // the overview COALESCE gives a member without rows 0, where SUM over nothing would give null.
    return R"SQL(
ALTER TABLE Member ADD COLUMN NodeId GUID COLLATE NOCASE;
ALTER TABLE Member ADD COLUMN BirthDay DATETIME;
ALTER TABLE Member ADD COLUMN Email VARCHAR(60);
ALTER TABLE Member ADD COLUMN Tel VARCHAR(60);
ALTER TABLE Member ADD COLUMN Note VARCHAR(300);
ALTER TABLE Member ADD COLUMN Handler VARCHAR(30);
ALTER TABLE Member ADD COLUMN RegisterAt VARCHAR(10) NOT NULL DEFAULT '门店';
ALTER TABLE Member ADD COLUMN State VARCHAR(10) NOT NULL DEFAULT '启用';
ALTER TABLE Member ADD COLUMN RegisterDate DATETIME;
ALTER TABLE Member ADD COLUMN ModifyUser VARCHAR(30);
ALTER TABLE Member ADD COLUMN ModifyTime DATETIME;
CREATE UNIQUE INDEX MemberMobile ON Member (CompanyCode, Mobile);
CREATE INDEX MemberByRegisterDate ON Member (CompanyCode, RegisterDate);
CREATE INDEX RetailByMember ON Retail (CompanyCode, MemberId);

-- A member's WeChat binding: the follower, the member who shared the code he followed
-- (ParentMemberId) and his head picture (JPEG).
CREATE TABLE WeiXinFans (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  OpenId VARCHAR(60) NOT NULL,
  MemberId GUID COLLATE NOCASE,
  ParentMemberId GUID COLLATE NOCASE,
  Nickname VARCHAR(60),
  Province VARCHAR(30),
  City VARCHAR(30),
  Sex VARCHAR(10),
  SubscribeTime DATETIME,
  LastActiveTime DATETIME,
  HeadImg BLOB,
  PRIMARY KEY (CompanyCode, OpenId));
CREATE INDEX WeiXinFansByMember ON WeiXinFans (CompanyCode, MemberId);
CREATE INDEX WeiXinFansByParent ON WeiXinFans (CompanyCode, ParentMemberId);

CREATE TABLE MemberAddr (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  AddrId GUID NOT NULL,
  MemberId GUID NOT NULL COLLATE NOCASE,
  Addr VARCHAR(200) NOT NULL,
  ReceiverName VARCHAR(30),
  Tel VARCHAR(30),
  IsDefault BOOLEAN NOT NULL DEFAULT 0,
  PRIMARY KEY (CompanyCode, AddrId));
CREATE INDEX MemberAddrByMember ON MemberAddr (CompanyCode, MemberId);

-- The bonus money and savings of members, one row per bill that changed them; a member's
-- balance is the sum of his rows.
CREATE TABLE MemberBonuse (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  MemberId GUID NOT NULL COLLATE NOCASE,
  BillType VARCHAR(30) NOT NULL,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  BillDate DATETIME NOT NULL,
  NodeId GUID COLLATE NOCASE,
  Bonuse BCD NOT NULL,
  Source VARCHAR(30),
  SubMemberId GUID COLLATE NOCASE,
  Note VARCHAR(300),
  Remark VARCHAR(300));
CREATE INDEX MemberBonuseByMember ON MemberBonuse (CompanyCode, MemberId);

CREATE TABLE MemberFunds (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  MemberId GUID NOT NULL COLLATE NOCASE,
  BillType VARCHAR(30) NOT NULL,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  BillDate DATETIME NOT NULL,
  NodeId GUID COLLATE NOCASE,
  Funds BCD NOT NULL,
  Note VARCHAR(300),
  Remark VARCHAR(300));
CREATE INDEX MemberFundsByMember ON MemberFunds (CompanyCode, MemberId);

CREATE VIEW vMember AS
  SELECT m.CompanyCode, m.NodeId, n.AddressBookName AS NodeName, m.MemberId, m.Mobile, m.MemberName,
         m.BirthDay, m.Email, m.Tel, m.Note, m.Handler, m.RegisterAt, m.State, m.ModifyUser,
         m.RegisterDate, m.ModifyTime
  FROM Member m
  LEFT JOIN AddressBook n ON n.CompanyCode = m.CompanyCode AND n.AddressBookId = m.NodeId;

CREATE VIEW vWeiXinFans AS
  SELECT f.CompanyCode, f.OpenId, f.MemberId, m.Mobile, m.MemberName, f.ParentMemberId,
         p.Mobile AS ParentMobile, p.MemberName AS ParentMemberName, f.Nickname, f.Province, f.City, f.Sex,
         f.SubscribeTime, f.LastActiveTime, f.HeadImg
  FROM WeiXinFans f
  LEFT JOIN Member m ON m.CompanyCode = f.CompanyCode AND m.MemberId = f.MemberId
  LEFT JOIN Member p ON p.CompanyCode = f.CompanyCode AND p.MemberId = f.ParentMemberId;

-- Retail sales lines; a return counts negative.
CREATE VIEW vSalesStock AS
  SELECT r.CompanyCode, r.BillDate, r.BillType, r.SerialNo, r.NodeId, n.AddressBookName AS NodeName,
         r.MemberId, r.Handler, r.Note, r.State, d.DepotId, d.ProductId, p.ProductCode, p.ProductType,
         p.ProductSubType, p.ProductBrand, p.ProductName, p.ShopProductName, p.ProductUnit, d.UniqueCode,
         CASE WHEN r.BillType = '零售退货入库单' THEN -d.Quantity ELSE d.Quantity END AS Quantity,
         d.Price AS OutPrice,
         CASE WHEN r.BillType = '零售退货入库单' THEN -d.Quantity ELSE d.Quantity END * d.Price AS OutTotal,
         d.Remark
  FROM Retail r
  JOIN RetailDtl d ON d.CompanyCode = r.CompanyCode AND d.SerialNo = r.SerialNo
  LEFT JOIN Product p ON p.CompanyCode = d.CompanyCode AND p.ProductId = d.ProductId
  LEFT JOIN AddressBook n ON n.CompanyCode = r.CompanyCode AND n.AddressBookId = r.NodeId
  WHERE r.State <> '未审核';

CREATE VIEW vBonuseHistory AS
  SELECT b.CompanyCode, b.Id, b.MemberId, m.Mobile, m.MemberName, b.BillType, b.SerialNo, b.BillDate, b.NodeId,
         n.AddressBookName AS NodeName, b.Bonuse, b.Source, b.SubMemberId, s.MemberName AS SubMemberName,
         s.Mobile AS SubMemberMobile, b.Note, b.Remark
  FROM MemberBonuse b
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId
  LEFT JOIN Member s ON s.CompanyCode = b.CompanyCode AND s.MemberId = b.SubMemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vFundsHistory AS
  SELECT f.CompanyCode, f.Id, f.MemberId, m.Mobile, m.MemberName, f.BillType, f.SerialNo, f.BillDate, f.NodeId,
         n.AddressBookName AS NodeName, f.Funds, f.Note, f.Remark
  FROM MemberFunds f
  LEFT JOIN Member m ON m.CompanyCode = f.CompanyCode AND m.MemberId = f.MemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = f.CompanyCode AND n.AddressBookId = f.NodeId;

-- One row per member with the figures the server keeps: the sales total, bonus and savings
-- balances, the WeChat binding. The class and the last call-back come with their tables.
CREATE VIEW vMemberOverView AS
  SELECT m.CompanyCode, m.MemberId, m.NodeId, n.AddressBookName AS NodeName, NULL AS MemberClassName,
         m.Mobile, m.MemberName, m.RegisterDate, f.SubscribeTime, NULL AS LastCommunicationDate, f.Sex,
         m.BirthDay, m.Email, m.Tel, m.Note, m.Handler, m.State, m.RegisterAt,
         COALESCE((SELECT SUM(CASE WHEN r.BillType = '零售退货入库单' THEN -r.Total ELSE r.Total END)
                   FROM Retail r WHERE r.CompanyCode = m.CompanyCode AND r.MemberId = m.MemberId
                   AND r.State <> '未审核'), 0) AS SalesTotal,
         COALESCE((SELECT SUM(b.Bonuse) FROM MemberBonuse b
                   WHERE b.CompanyCode = m.CompanyCode AND b.MemberId = m.MemberId), 0) AS Bonuse,
         COALESCE((SELECT SUM(x.Funds) FROM MemberFunds x
                   WHERE x.CompanyCode = m.CompanyCode AND x.MemberId = m.MemberId), 0) AS Funds,
         NULL AS Rank, f.City, f.Province, f.Nickname
  FROM Member m
  LEFT JOIN AddressBook n ON n.CompanyCode = m.CompanyCode AND n.AddressBookId = m.NodeId
  LEFT JOIN WeiXinFans f ON f.CompanyCode = m.CompanyCode AND f.MemberId = m.MemberId;
)SQL";
}

// Needs the tables of SchemaStep, and MemberClass too, which it indexes. Triggers see only later
// writes, so the INSERT first adds up what the database already holds. It groups ignoring case
// because the primary key does: ids differing only in case would otherwise make two rows and break
// the key. In the new overview a member's class is the highest band starting at or below his
// total: with bands from 0, 1000 and 5000, a total of 1200 falls in the second.
const char* TotalsSchemaStep() {
    // The update trigger removes the old share and then adds the new one, each only if that
    // version of the bill counts. Approving a sale of 300 adds 300, changing it to 250 does -300
    // and +250, and a new MemberId moves the amount between members. A column that starts to
    // affect the share must join the UPDATE OF list, or changes to it pass unseen. The WHERE
    // before ON CONFLICT also keeps SQLite from reading ON as a join condition.
    return R"SQL(
-- A member's figures without summing his bills and ledgers on every read: one row per member id
-- that any of them names, moved by the triggers below. A return counts negative; an unapproved
-- sale counts nothing.
CREATE TABLE MemberTotal (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  MemberId GUID NOT NULL COLLATE NOCASE,
  SalesTotal BCD NOT NULL DEFAULT 0,
  Bonuse BCD NOT NULL DEFAULT 0,
  Funds BCD NOT NULL DEFAULT 0,
  PRIMARY KEY (CompanyCode, MemberId)) WITHOUT ROWID;

INSERT INTO MemberTotal (CompanyCode, MemberId, SalesTotal, Bonuse, Funds)
  SELECT CompanyCode, MemberId, SUM(SalesTotal), SUM(Bonuse), SUM(Funds)
  FROM (SELECT CompanyCode, MemberId,
               CASE WHEN BillType = '零售退货入库单' THEN -Total ELSE Total END AS SalesTotal,
               0 AS Bonuse, 0 AS Funds
        FROM Retail WHERE MemberId IS NOT NULL AND State <> '未审核'
        UNION ALL
        SELECT CompanyCode, MemberId, 0, Bonuse, 0 FROM MemberBonuse
        UNION ALL
        SELECT CompanyCode, MemberId, 0, 0, Funds FROM MemberFunds)
  GROUP BY CompanyCode COLLATE NOCASE, MemberId COLLATE NOCASE;

CREATE TRIGGER RetailMemberTotalInsert AFTER INSERT ON Retail
WHEN NEW.MemberId IS NOT NULL AND NEW.State <> '未审核'
BEGIN
  INSERT INTO MemberTotal (CompanyCode, MemberId, SalesTotal)
    VALUES (NEW.CompanyCode, NEW.MemberId,
            CASE WHEN NEW.BillType = '零售退货入库单' THEN -NEW.Total ELSE NEW.Total END)
    ON CONFLICT (CompanyCode, MemberId) DO UPDATE SET SalesTotal = SalesTotal + excluded.SalesTotal;
END;

CREATE TRIGGER RetailMemberTotalDelete AFTER DELETE ON Retail
WHEN OLD.MemberId IS NOT NULL AND OLD.State <> '未审核'
BEGIN
  UPDATE MemberTotal
    SET SalesTotal = SalesTotal - CASE WHEN OLD.BillType = '零售退货入库单' THEN -OLD.Total ELSE OLD.Total END
    WHERE CompanyCode = OLD.CompanyCode AND MemberId = OLD.MemberId;
END;

-- Approving, unapproving or changing a bill takes its old share off and puts its new one on.
CREATE TRIGGER RetailMemberTotalUpdate AFTER UPDATE OF CompanyCode, MemberId, BillType, Total, State ON Retail
WHEN (OLD.MemberId IS NOT NULL AND OLD.State <> '未审核') OR (NEW.MemberId IS NOT NULL AND NEW.State <> '未审核')
BEGIN
  UPDATE MemberTotal
    SET SalesTotal = SalesTotal - CASE WHEN OLD.BillType = '零售退货入库单' THEN -OLD.Total ELSE OLD.Total END
    WHERE OLD.MemberId IS NOT NULL AND OLD.State <> '未审核'
      AND CompanyCode = OLD.CompanyCode AND MemberId = OLD.MemberId;
  INSERT INTO MemberTotal (CompanyCode, MemberId, SalesTotal)
    SELECT NEW.CompanyCode, NEW.MemberId,
           CASE WHEN NEW.BillType = '零售退货入库单' THEN -NEW.Total ELSE NEW.Total END
    WHERE NEW.MemberId IS NOT NULL AND NEW.State <> '未审核'
    ON CONFLICT (CompanyCode, MemberId) DO UPDATE SET SalesTotal = SalesTotal + excluded.SalesTotal;
END;

CREATE TRIGGER MemberBonuseTotalInsert AFTER INSERT ON MemberBonuse
BEGIN
  INSERT INTO MemberTotal (CompanyCode, MemberId, Bonuse) VALUES (NEW.CompanyCode, NEW.MemberId, NEW.Bonuse)
    ON CONFLICT (CompanyCode, MemberId) DO UPDATE SET Bonuse = Bonuse + excluded.Bonuse;
END;
CREATE TRIGGER MemberBonuseTotalDelete AFTER DELETE ON MemberBonuse
BEGIN
  UPDATE MemberTotal SET Bonuse = Bonuse - OLD.Bonuse
    WHERE CompanyCode = OLD.CompanyCode AND MemberId = OLD.MemberId;
END;
CREATE TRIGGER MemberBonuseTotalUpdate AFTER UPDATE OF CompanyCode, MemberId, Bonuse ON MemberBonuse
BEGIN
  UPDATE MemberTotal SET Bonuse = Bonuse - OLD.Bonuse
    WHERE CompanyCode = OLD.CompanyCode AND MemberId = OLD.MemberId;
  INSERT INTO MemberTotal (CompanyCode, MemberId, Bonuse) VALUES (NEW.CompanyCode, NEW.MemberId, NEW.Bonuse)
    ON CONFLICT (CompanyCode, MemberId) DO UPDATE SET Bonuse = Bonuse + excluded.Bonuse;
END;

CREATE TRIGGER MemberFundsTotalInsert AFTER INSERT ON MemberFunds
BEGIN
  INSERT INTO MemberTotal (CompanyCode, MemberId, Funds) VALUES (NEW.CompanyCode, NEW.MemberId, NEW.Funds)
    ON CONFLICT (CompanyCode, MemberId) DO UPDATE SET Funds = Funds + excluded.Funds;
END;
CREATE TRIGGER MemberFundsTotalDelete AFTER DELETE ON MemberFunds
BEGIN
  UPDATE MemberTotal SET Funds = Funds - OLD.Funds
    WHERE CompanyCode = OLD.CompanyCode AND MemberId = OLD.MemberId;
END;
CREATE TRIGGER MemberFundsTotalUpdate AFTER UPDATE OF CompanyCode, MemberId, Funds ON MemberFunds
BEGIN
  UPDATE MemberTotal SET Funds = Funds - OLD.Funds
    WHERE CompanyCode = OLD.CompanyCode AND MemberId = OLD.MemberId;
  INSERT INTO MemberTotal (CompanyCode, MemberId, Funds) VALUES (NEW.CompanyCode, NEW.MemberId, NEW.Funds)
    ON CONFLICT (CompanyCode, MemberId) DO UPDATE SET Funds = Funds + excluded.Funds;
END;

-- Filters compare texts ignoring case, dates included: these serve the month's registrations
-- and a member looked up by his mobile. The class is the band holding the sales total.
CREATE INDEX MemberByRegisterDay ON Member (CompanyCode, RegisterDate COLLATE NOCASE);
CREATE INDEX MemberByMobileText ON Member (CompanyCode, Mobile COLLATE NOCASE);
CREATE INDEX MemberClassByStart ON MemberClass (CompanyCode, FromSalesTotal);

DROP VIEW IF EXISTS vMemberOverView;
CREATE VIEW vMemberOverView AS
  SELECT m.CompanyCode, m.MemberId, m.NodeId, n.AddressBookName AS NodeName,
         (SELECT c.MemberClassName FROM MemberClass c
          WHERE c.CompanyCode = m.CompanyCode AND c.FromSalesTotal <= COALESCE(t.SalesTotal, 0)
          ORDER BY c.FromSalesTotal DESC LIMIT 1) AS MemberClassName,
         m.Mobile, m.MemberName, m.RegisterDate, f.SubscribeTime,
         (SELECT MAX(x.CommunicationDate) FROM MemberCommunication x
          WHERE x.CompanyCode = m.CompanyCode AND x.MemberId = m.MemberId) AS LastCommunicationDate,
         f.Sex, m.BirthDay, m.Email, m.Tel, m.Note, m.Handler, m.State, m.RegisterAt,
         COALESCE(t.SalesTotal, 0) AS SalesTotal, COALESCE(t.Bonuse, 0) AS Bonuse,
         COALESCE(t.Funds, 0) AS Funds, NULL AS Rank, f.City, f.Province, f.Nickname
  FROM Member m
  LEFT JOIN MemberTotal t ON t.CompanyCode = m.CompanyCode AND t.MemberId = m.MemberId
  LEFT JOIN AddressBook n ON n.CompanyCode = m.CompanyCode AND n.AddressBookId = m.NodeId
  LEFT JOIN WeiXinFans f ON f.CompanyCode = m.CompanyCode AND f.MemberId = m.MemberId;
)SQL";
}

// Runs after TotalsSchemaStep, whose index it drops without IF EXISTS. With name and mobile in the
// index, a search for a keyword within a span of registration days can test both without fetching
// the member rows.
const char* KeywordIndexStep() {
    return R"SQL(
DROP INDEX MemberByRegisterDay;
CREATE INDEX MemberByRegisterDayKeys ON Member (CompanyCode, RegisterDate COLLATE NOCASE, MemberName, Mobile);
)SQL";
}

// Follows KeywordIndexStep and also drops indexes of the two steps before it. SQLite uses an index
// for a comparison only if the collations agree, so the new one serves queries that compare
// RegisterDate in the column's own binary order, not those with COLLATE NOCASE. Exact lookups by
// mobile still have the unique index MemberMobile.
const char* BinaryDateIndexStep() {
    return R"SQL(
DROP INDEX MemberByRegisterDayKeys;
DROP INDEX MemberByMobileText;
DROP INDEX MemberByRegisterDate;
CREATE INDEX MemberByRegisterDayAndKeys ON Member (CompanyCode, RegisterDate, MemberName, Mobile);
)SQL";
}

// Follows BinaryDateIndexStep. The new index holds every Member column that vMemberOverView reads,
// so a month's members can be listed from the index alone. A Member column added to that view has
// to be added here as well, or each row costs a table lookup again. The class index gains the name
// for the same reason.
const char* CoveringMonthIndexStep() {
    return R"SQL(
DROP INDEX MemberByRegisterDayAndKeys;
CREATE INDEX MemberByRegisterDayCovering ON Member (CompanyCode, RegisterDate, MemberName, Mobile, MemberId,
  NodeId, BirthDay, Email, Tel, Note, Handler, State, RegisterAt);
DROP INDEX MemberClassByStart;
CREATE INDEX MemberClassByStartNamed ON MemberClass (CompanyCode, FromSalesTotal, MemberClassName);
)SQL";
}

// The limit makes ANALYZE sample about 400 rows per index instead of reading them whole. It is a
// setting of the connection, so it goes back to 0, meaning no limit, for later ANALYZE runs.
void RefreshStatistics(ServerDb& db) {
    db.execScript(u"PRAGMA analysis_limit = 400; ANALYZE Member; PRAGMA analysis_limit = 0;"_s);
}

// Seed takes its count as a parameter and does not read this number. With 3000 members, 1000
// belong to the walking-street shop and 150 register in the current month.
int MemberCount() {
    return 3000;
}

// Does nothing for an unknown company or for one that has even a single member, so it never mixes
// with a user's own data. It opens no transaction itself; since members left by a partial run
// would make the next one return early, the caller should wrap the call in one.
void Seed(ServerDb& db, const QString& companyCode, const QString& modifyUser, int count) {
    if (!db.scalar(u"SELECT 1 FROM Company WHERE CompanyCode = ?"_s, {companyCode}).isValid()) return;
    if (db.scalar(u"SELECT 1 FROM Member WHERE CompanyCode = ? LIMIT 1"_s, {companyCode}).isValid()) return;
    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTime();
    const QDate monthStart(today.year(), today.month(), 1);
    Statement member(db,
                     u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName, NodeId, BirthDay, "
                     "Email, Tel, Note, Handler, RegisterAt, State, RegisterDate, ModifyUser, ModifyTime) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    Statement fans(db, u"INSERT INTO WeiXinFans (CompanyCode, OpenId, MemberId, ParentMemberId, Nickname, "
                       "Province, City, Sex, SubscribeTime, LastActiveTime, HeadImg) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    Statement addr(db, u"INSERT INTO MemberAddr (CompanyCode, AddrId, MemberId, Addr, ReceiverName, Tel, "
                       "IsDefault) VALUES (?, ?, ?, ?, ?, ?, ?)"_s);
    DemoMemberBillWriter bills(db, companyCode, modifyUser);
    auto run = [](Statement& st, const std::vector<QVariant>& values) {
        st.reset();
        st.bindAll(values);
        st.exec();
    };
    // Everything about a member follows from i and today's date. Member 20 registers (20 / 20) %
    // today.day() days after the first of the month, an offset that cannot pass today. Member 1
    // registers 30 + 37 = 67 days ago. Days of birth stop at 28, so they exist in every month.
    for (int i = 1; i <= count; ++i) {
        const QString id = memberId(i);
        // Every third member belongs to the walking-street shop and is handled by its assistant,
        // the others to the head office and modifyUser. The bills further down reuse this node and
        // handler, so they match the member's shop.
        const bool walk = i % 3 == 0;
        const QString node = walk ? demo_company::WalkNodeId : demo_company::RootNodeId;
        const QString handler = walk ? demo_company::ShopAssistant : modifyUser;
        // One in twenty registered this month, the others over three years.
        const QDate registered =
            i % 20 == 0 ? monthStart.addDays((i / 20) % today.day()) : today.addDays(-(30 + (i * 37) % 1100));
        // Member 6 was born on a 29 February.
        const QDate birthDay =
            i == 6 ? QDate(1992, 2, 29) : QDate(1965 + i % 40, 1 + i % 12, 1 + (i * 11) % 28);
        // Member 4 gives even a small seed a disabled member; the multiples of 97 spread some
        // thirty more over a full one.
        const bool disabled = i == 4 || i % 97 == 0;
        const QString mobile = mobileOf(i);
        run(member,
            {companyCode, id, mobile, nameOf(i), node, QDateTime(birthDay, QTime(0, 0)),
             i % 5 == 1 ? u"m%1@example.com"_s.arg(i) : QString(), QString(),
             i % 11 == 0 ? u"老顾客介绍"_s : QString(), handler, i % 5 == 0 ? u"微信商城"_s : u"门店"_s,
             disabled ? u"禁用"_s : u"启用"_s, QDateTime(registered, QTime(0, 0)), modifyUser, now});

        // Gives members 1, 2, 5, 9, 13 and so on a binding. Member 2 is added to the pattern
        // because he is the one with a parent, member 1.
        if (i % 4 == 1 || i == 2) {
            const auto& c = Cities[i % int(std::size(Cities))];
            // Followed after registering and last seen since, both by now: one registered lately
            // has had fewer days to come back.
            const QDateTime subscribed =
                std::min(QDateTime(registered.addDays(i % 9), QTime(10 + i % 8, i % 60)), now);
            // The modulo keeps the offset between 0 and the days since following, and the + 1
            // avoids dividing by zero for someone who followed today. Member 773 registered 31
            // days ago and followed 8 days later, 23 days ago; 173 % 24 = 5 puts his last visit 18
            // days ago. The outer min matters when the offset lands on today at an hour still to
            // come.
            const QDateTime lastActive =
                std::min(subscribed.addDays((i % 200) % (subscribed.daysTo(now) + 1)), now);
            // Only member 2 gets a ParentMemberId and only member 1 a picture; the rest bind null
            // there. SeedSalesBonuses later reads the parent from this table to decide who shares
            // in a rebate.
            run(fans,
                {companyCode, u"oDemo%1"_s.arg(i, 8, 10, QLatin1Char('0')), id,
                 i == 2 ? QVariant(memberId(1)) : QVariant(), u"微信用户%1"_s.arg(i), QString::fromUtf8(c[0]),
                 QString::fromUtf8(c[1]), i % 2 ? u"女"_s : u"男"_s, subscribed, lastActive,
                 i == 1 ? QVariant(QByteArray(reinterpret_cast<const char*>(HeadJpeg), sizeof HeadJpeg))
                        : QVariant()});
        }
        // Two addresses for the known member, of which exactly one is the default. Their ids are
        // fixed, which works for several companies because the key includes CompanyCode.
        if (i == 1) {
            run(addr, {companyCode, u"{C2000000-0000-4000-8000-000000000001}"_s, id,
                       u"深圳市福田区华强北路1号"_s, KnownName, mobile, true});
            run(addr, {companyCode, u"{C2000000-0000-4000-8000-000000000002}"_s, id,
                       u"深圳市南山区科技园南区2栋"_s, u"王先生"_s, u"13900000099"_s, false});
        }
        // Savings: deposits and a refund now and then; bonus given on opening the card. Each is
        // an approved bill of the member's shop dated before today (a user's bills of today are
        // his own), never before the member registered.
        const QDate lastDay = today.addDays(-1);
        // Members 1, 4, 7 and so on save money. None of them is a multiple of three, so these
        // bills all belong to the head office.
        if (i % 3 == 1) {
            const QDate day = std::min(registered.addDays(3), lastDay);
            if (day >= registered) {
                // Deposits run from 100 to 2000 in steps of 100; member 7 pays in 800.
                bills.funds(u"会员缴费单"_s, id, node, handler, day, Currency::fromInt(100 * (1 + i % 20)),
                            QString(), u"预存储蓄金"_s);
                // Never earlier than the deposit, because lastDay is at least day inside this
                // branch. Member 7 deposits 286 days ago and gets 50 back 246 days ago, which
                // leaves 750. As the smallest deposit is 100, no refund makes a balance negative.
                const QDate refunded = std::min(day.addDays(40), lastDay);
                if (i % 7 == 0)
                    bills.funds(u"会员退款单"_s, id, node, handler, refunded, Currency::fromInt(50),
                                u"退还余额"_s, QString());
            }
        }
        // For someone who registered today, yesterday wins the min and lies before the
        // registration, so the check below skips the bonus. Member 1 gets 10 + 1 = 11, dated 62
        // days ago.
        const QDate adjusted = std::min(registered.addDays(5), lastDay);
        if ((i % 4 == 2 || i == 1) && adjusted >= registered)
            bills.bonuse(id, node, handler, adjusted, Currency::fromInt(10 + i % 50), u"开卡赠送"_s);
    }
}

// Runs once per company, guarded by a server setting. Without a sale to a member it returns before
// setting the mark, so a later call can still do the work once such sales exist.
void SeedSalesBonuses(ServerDb& db, const QString& companyCode) {
    const QString key = u"DemoMemberBonuse."_s + companyCode;
    if (!ServerSetting(db, key).isEmpty()) return;
    if (!db.scalar(u"SELECT 1 FROM Retail WHERE CompanyCode = ? AND MemberId IS NOT NULL LIMIT 1"_s,
                   {companyCode})
             .isValid())
        return;
    // The rule, the ledger rows and the mark are committed together at the end, so the mark cannot
    // be stored without the bookings it stands for.
    ServerDb::Transaction tx(db);
    // The company's rebates, unless it has its own: one per cent of a sale to the member, half of
    // that to the member who introduced him.
    db.exec(u"INSERT OR IGNORE INTO MemberBonusRule (CompanyCode, SelfRebate, ParentRebate, ModifyTime) "
            "VALUES (?, ?, ?, ?)"_s,
            {companyCode, qlonglong(Currency::fromString(u"0.01"_s)->raw()),
             qlonglong(Currency::fromString(u"0.005"_s)->raw()), QDateTime::currentDateTime()});
    // Read back rather than taken from the defaults above, because INSERT OR IGNORE leaves a
    // company's own rule untouched and its rates must then apply.
    Statement rule(db, u"SELECT SelfRebate, ParentRebate FROM MemberBonusRule WHERE CompanyCode = ?"_s);
    rule.bind(companyCode);
    if (!rule.next()) return;
    const Currency self = Currency::fromRaw(rule.integer(0)),
                   parentShare = Currency::fromRaw(rule.integer(1));
    // What the till's approval books: the rule's shares of each approved sale's assessed gross
    // profit (what it sold for less the assessment price of the stock it took; nothing at a
    // loss), kept per line; a return takes back what its sale paid for the goods it brings back.
    struct TillBill {
        // The bill date stays the text that was read, so the ledger rows get it back unchanged.
        QString billType, serialNo, billDate, nodeId, note, memberId, parentId;
    };
    // Collects the bills before the caller starts writing, so no query on Retail stays open during
    // the bookings. Date and serial number fix the order. A missing member becomes an empty
    // string, which the sales loop tests for.
    const auto bills = [&](const QString& billType) {
        std::vector<TillBill> out;
        Statement st(db, u"SELECT r.SerialNo, r.BillDate, r.NodeId, r.Note, COALESCE(r.MemberId, ''), "
                         "(SELECT f.ParentMemberId FROM WeiXinFans f WHERE f.CompanyCode = r.CompanyCode "
                         "AND f.MemberId = r.MemberId AND f.ParentMemberId IS NOT NULL LIMIT 1) "
                         "FROM Retail r WHERE r.CompanyCode = ? AND r.BillType = ? AND r.State <> '未审核' "
                         "ORDER BY r.BillDate, r.SerialNo"_s);
        st.bindAll({companyCode, billType});
        while (st.next())
            out.push_back({billType, st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)});
        return out;
    };
    Statement book(db,
                   u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, "
                   "Bonuse, Source, SubMemberId, Note, Remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')"_s);
    auto rebate = [&](const TillBill& b, const QString& member, const QString& source, const Currency& amount,
                      const QString& subMember) {
        // A zero share leaves no ledger row, so the member's history shows only bills that changed
        // his balance.
        if (amount == Currency()) return;
        book.reset();
        book.bindAll({companyCode, member, b.billType, b.serialNo, b.billDate, b.nodeId,
                      qlonglong(amount.raw()), source, subMember.isEmpty() ? QVariant() : QVariant(subMember),
                      b.note});
        book.exec();
    };
    // All sales come before any return, as a return can take back only what has been recorded for
    // its sale.
    for (const TillBill& b : bills(u"零售出库单"_s)) {
        if (b.memberId.isEmpty()) continue;
        // Yields up to two rows. If own is 2 and shared is 1, the buyer gets 2 without a
        // SubMemberId, and his parent gets 1 with the buyer named there.
        const till_rebates::SaleRebate paid =
            till_rebates::RecordSale(db, companyCode, b.serialNo, b.memberId, b.parentId, self, parentShare);
        rebate(b, b.memberId, u"消费奖励"_s, paid.own, QString());
        if (!b.parentId.isEmpty()) rebate(b, b.parentId, u"下级会员消费"_s, paid.shared, b.memberId);
    }
    // Returns without a member are not skipped here: the shares handed back name the members to
    // book on, not the return bill.
    for (const TillBill& b : bills(u"零售退货入库单"_s)) {
        const till_rebates::TakenBack back = till_rebates::RecordReturn(db, companyCode, b.serialNo);
        till_rebates::BookSalesBack(db, companyCode, b.serialNo, back);
        // Negated but booked under the same source as the sale, so sums per source balance out: a
        // share of 2 taken back becomes a row of -2 under the return's own number.
        for (const till_rebates::Share& s : back.own)
            rebate(b, s.memberId, u"消费奖励"_s, -s.amount, QString());
        for (const till_rebates::Share& s : back.shared)
            rebate(b, s.memberId, u"下级会员消费"_s, -s.amount, s.subMemberId);
    }
    SetServerSetting(db, key, u"1"_s);
    tx.commit();
}

} // namespace kvo::server::demo_members
