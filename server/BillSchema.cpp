/*
 * Holds the SQL that builds the bill and stock tables of an SQLite database, with their indexes,
 * triggers and the views that read them. Templates name shared column lists, conditions and joins
 * in braces, and BillSql puts in the texts kept in Parts before a step function hands the result
 * out as a C string. SchemaStep comes first on a database, because later steps drop its view or
 * index, alter its table or put triggers on its stock tables. DeclareViewTypes works apart from
 * the SQL: it names the types of view columns for which SQLite reports none, and has to follow
 * those views' column names.
 */
#include "server/BillSchema.h"

#include "server/ColumnRules.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace kvo::server::bill_schema {

namespace {

// The lines of the stock bills with their heads, one select per family (the bill list's view).
const char* const StockBillSelects = R"SQL(
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName AS NodeName,
         b.DepotId, d.DepotName, b.PartnerId, p.AddressBookName AS PartnerName,
         CAST(NULL AS VARCHAR(30)) AS PartnerDepotName, b.Handler, b.ModifyUser, b.Note, b.State,
         b.IndentSerialNo, b.FreightCompanyName, b.FreightSerialNo, b.Total, l.Remark, l.ProductId,
         pr.ProductCode, pr.ShopProductName, pr.ProductType, l.UniqueCode, l.AuxCode, l.Quantity, l.Price
  FROM InOut b
  JOIN InOutDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, l.DepotId, d.DepotName,
         b.MemberId, b.CustomName, NULL, b.Handler, b.ModifyUser, b.Note, b.State, b.IndentSerialNo,
         b.FreightCompanyName, b.FreightSerialNo, b.Total, l.Remark, l.ProductId, pr.ProductCode,
         pr.ShopProductName, pr.ProductType, l.UniqueCode, '', l.Quantity, l.Price
  FROM Retail b
  JOIN RetailDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = l.CompanyCode AND d.DepotId = l.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.FromNodeId, n.AddressBookName, b.FromDepotId,
         d.DepotName, b.ToNodeId, p.AddressBookName, td.DepotName, b.Handler, b.FromModifyUser, b.Note, b.State,
         b.IndentSerialNo, NULL, NULL, 0, l.Remark, l.ProductId, pr.ProductCode, pr.ShopProductName,
         pr.ProductType, l.UniqueCode, l.AuxCode, l.Quantity, l.Price
  FROM Move b
  JOIN MoveDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.FromNodeId
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.FromDepotId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.ToNodeId
  LEFT JOIN Depot td ON td.CompanyCode = b.CompanyCode AND td.DepotId = b.ToDepotId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
)SQL";

// The stock-adjust bills' rows of the bill list.
const char* const StockAdjustSelect = R"SQL(
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, b.DepotId, d.DepotName,
         NULL, NULL, NULL, b.Handler, b.ModifyUser, b.Note, b.State, NULL, NULL, NULL, b.Total, l.Remark,
         l.ProductId, pr.ProductCode, pr.ShopProductName, pr.ProductType, l.UniqueCode, l.AuxCode, l.Quantity,
         l.Price
  FROM StockAdjust b
  JOIN StockAdjustDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId)SQL";

// The depot transfers' and unique-code adjustments' rows of the bill list.
const char* const TransferSelects = R"SQL(
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, b.FromDepotId,
         d.DepotName, NULL, NULL, td.DepotName, b.Handler, b.ModifyUser, b.Note, b.State, NULL, NULL, NULL, 0,
         l.Remark, l.ProductId, pr.ProductCode, pr.ShopProductName, pr.ProductType, l.UniqueCode, '', l.Quantity,
         0
  FROM Shift b
  JOIN ShiftDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.FromDepotId
  LEFT JOIN Depot td ON td.CompanyCode = b.CompanyCode AND td.DepotId = b.ToDepotId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId
  UNION ALL
  SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, b.DepotId, d.DepotName,
         NULL, NULL, NULL, b.Handler, b.ModifyUser, b.Note, b.State, NULL, NULL, NULL, 0, l.Remark, l.ProductId,
         pr.ProductCode, pr.ShopProductName, pr.ProductType, l.OldUniqueCode, '', 1, 0
  FROM AlterUniqueCode b
  JOIN AlterUniqueCodeDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId)SQL";

// A named fragment of SQL that BillSql can set into a template. Both members point at string
// literals, which live as long as the program, so a Part owns nothing; text built at run time
// would need an owner that outlives it.
struct Part {
    // Compared exactly, with case and without braces: {codes} does not find Codes and is refused.
    // Only names made of Latin letters alone get that refusal when misspelt. One with a digit,
    // such as B2BOrderLines, is copied through with its braces if mistyped and shows up only when
    // SQLite parses the text.
    std::string_view name;
    // Has no comma or semicolon at its end, so the template writes whatever must follow. The text
    // is not searched for braces again, so a part cannot name another part; StockLine therefore
    // spells out the two columns that Codes also holds. The CodeIn... conditions and OrCodeOnWay
    // ask for UniqueCode <> '' although the triggers test it already, because SQLite uses a
    // partial index only when the query's own WHERE implies the condition of the index.
    std::string_view text;
};

// Changing a part alters each template that names it, yet not what a database already holds. Codes
// are NOT NULL with '' for goods without one, because SQLite counts NULLs in a unique index as
// different and would let such a product stand on a bill twice. InStockReceivedFigures and
// MoveLineColumns read columns that SchemaStep's tables lack (ReceivedInPrice, a line's Total), so
// they work only where those were added. With 10 received at 5, re-priced to 4 and 6 left,
// InStockReceivedFigures gives InTotal 10 x 5 = 50 and InRemainTotal 6 x 4 = 24.
const Part Parts[] = {
    {"BillKey", R"SQL(CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE)SQL"},
    {"BillHead", R"SQL(CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL)SQL"},
    {"LineKey", R"SQL(LineId INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE)SQL"},
    {"Stamps", R"SQL(Handler VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  Approvetime DATETIME)SQL"},
    {"OrderStamps", R"SQL(Handler VARCHAR(30) NOT NULL,
  Note VARCHAR(1000),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  ApproveTime DATETIME)SQL"},
    {"Codes", R"SQL(UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  AuxCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE)SQL"},
    {"StockLine", R"SQL(ProductId GUID NOT NULL COLLATE NOCASE,
  ProductUnit VARCHAR(10),
  Quantity INTEGER NOT NULL,
  Price BCD NOT NULL,
  UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  AuxCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  Remark VARCHAR(300))SQL"},
    {"Received", R"SQL(InBillType VARCHAR(30) NOT NULL,
  InSerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  InBillDate DATETIME NOT NULL,
  FirstInBillDate DATETIME NOT NULL)SQL"},
    {"InQuantities", R"SQL(InQuantity INTEGER NOT NULL CHECK (InQuantity > 0),
  InRemainQuantity INTEGER NOT NULL CHECK (InRemainQuantity >= 0 AND InRemainQuantity <= InQuantity),
  FirstInPrice BCD NOT NULL,
  InPrice BCD NOT NULL)SQL"},
    {"Issued", R"SQL(OutBillType VARCHAR(30) NOT NULL,
  OutSerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  OutBillDate DATETIME NOT NULL)SQL"},
    {"RecordNotes", R"SQL(Note VARCHAR(300),
  Remark VARCHAR(300),
  AppendTime DATETIME NOT NULL)SQL"},
    {"InStockFigures",
     R"SQL(CAST(julianday(date('now', 'localtime')) - julianday(date(s.FirstInBillDate)) AS INTEGER) AS FirstInPeriod,
         s.InBillDate,
         CAST(julianday(date('now', 'localtime')) - julianday(date(s.InBillDate)) AS INTEGER) AS InPeriod,
         s.InSerialNo, pr.ProductType, pr.ProductSubType, pr.ShopProductName, pr.ProductCode, s.AuxCode,
         s.UniqueCode, s.InRemainQuantity, s.FirstInPrice, s.FirstInPrice * s.InQuantity AS FirstInTotal,
         s.FirstInPrice * s.InRemainQuantity AS FirstInRemainTotal, s.InPrice, s.InPrice * s.InQuantity AS InTotal,
         s.InPrice * s.InRemainQuantity AS InRemainTotal, pr.ProductUnit, s.Handler,
         p.AddressBookName AS PartnerName, fp.AddressBookName AS FirstPartnerName, s.InQuantity, s.ProductId)SQL"},
    // Since the re-priced batches step: what a record came in at (its Received… prices where a
    // price adjustment re-priced it since) for what it received, what it is worth now for what
    // is left.
    {"InStockReceivedFigures",
     R"SQL(CAST(julianday(date('now', 'localtime')) - julianday(date(s.FirstInBillDate)) AS INTEGER) AS FirstInPeriod,
         s.InBillDate,
         CAST(julianday(date('now', 'localtime')) - julianday(date(s.InBillDate)) AS INTEGER) AS InPeriod,
         s.InSerialNo, pr.ProductType, pr.ProductSubType, pr.ShopProductName, pr.ProductCode, s.AuxCode,
         s.UniqueCode, s.InRemainQuantity, s.FirstInPrice,
         COALESCE(s.ReceivedFirstInPrice, s.FirstInPrice) * s.InQuantity AS FirstInTotal,
         s.FirstInPrice * s.InRemainQuantity AS FirstInRemainTotal, s.InPrice,
         COALESCE(s.ReceivedInPrice, s.InPrice) * s.InQuantity AS InTotal,
         s.InPrice * s.InRemainQuantity AS InRemainTotal, pr.ProductUnit, s.Handler,
         p.AddressBookName AS PartnerName, fp.AddressBookName AS FirstPartnerName, s.InQuantity, s.ProductId)SQL"},
    {"InStockJoins", R"SQL(FROM StockIn s
  LEFT JOIN AddressBook n ON n.CompanyCode = s.CompanyCode AND n.AddressBookId = s.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = s.CompanyCode AND d.DepotId = s.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = s.CompanyCode AND pr.ProductId = s.ProductId
  LEFT JOIN AddressBook p ON p.CompanyCode = s.CompanyCode AND p.AddressBookId = s.PartnerId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = s.CompanyCode AND fp.AddressBookId = s.FirstPartnerId)SQL"},
    {"OnWayColumns", R"SQL(SELECT w.CompanyCode,
         CAST(julianday(date('now', 'localtime')) - julianday(date(w.OnWayBillDate)) AS INTEGER) AS OnWayPeriod,
         n.AddressBookName AS NodeName, w.OnWayBillType, w.OnWayBillDate, w.OnWaySerialNo, pr.ProductType,
         pr.ProductSubType, pr.ShopProductName, pr.ProductBrand, w.FirstInPrice * w.OnWayQuantity AS FirstInTotal,
         pr.ProductName, pr.ProductCode, w.AuxCode, w.UniqueCode, w.OnWayQuantity, w.FirstInPrice, w.OnWayPrice,
         w.OnWayPrice * w.OnWayQuantity AS OnwayTotal, pr.ProductUnit, pr.ProductEquip,
         p.AddressBookName AS PartnerName, w.NodeId, w.ProductId, w.PartnerId,
         p.AddressBookSubType AS PartnerSubType, w.Note, w.FirstInBillDate, w.Remark, w.AppendTime, pr.State)SQL"},
    {"OnWayJoins", R"SQL(FROM StockOnWay w
  LEFT JOIN AddressBook n ON n.CompanyCode = w.CompanyCode AND n.AddressBookId = w.NodeId
  LEFT JOIN AddressBook p ON p.CompanyCode = w.CompanyCode AND p.AddressBookId = w.PartnerId
  LEFT JOIN Product pr ON pr.CompanyCode = w.CompanyCode AND pr.ProductId = w.ProductId)SQL"},
    {"CodeInDepotStock", R"SQL(EXISTS (SELECT 1 FROM StockIn i WHERE i.CompanyCode = NEW.CompanyCode
            AND i.UniqueCode = NEW.UniqueCode AND i.InRemainQuantity > 0 AND i.UniqueCode <> ''))SQL"},
    {"CodeInChannelStock", R"SQL(EXISTS (SELECT 1 FROM ChannelStockIn c WHERE c.CompanyCode = NEW.CompanyCode
            AND c.UniqueCode = NEW.UniqueCode AND c.InRemainQuantity > 0 AND c.UniqueCode <> ''))SQL"},
    {"OrCodeOnWay", R"SQL(OR EXISTS (SELECT 1 FROM StockOnWay w WHERE w.CompanyCode = NEW.CompanyCode
               AND w.UniqueCode = NEW.UniqueCode AND w.UniqueCode <> ''))SQL"},
    {"MoveStockColumns",
     R"SQL(SELECT b.CompanyCode, b.SerialNo, b.BillDate, b.ConfirmDate, b.FromNodeId, b.FromDepotId, b.ToNodeId,
         b.ToDepotId, fn.AddressBookName AS FromNodeName, fd.DepotName AS FromDepotName,
         tn.AddressBookName AS ToNodeName, td.DepotName AS ToDepotName, l.AuxCode, l.UniqueCode, l.Quantity,
         l.Price, l.Price * l.Quantity AS Total, l.FirstInPrice, l.FirstInPrice * l.Quantity AS FirstInTotal,
         pr.ProductType, pr.ProductSubType, pr.ShopProductName, pr.ProductBrand, pr.ProductName, pr.ProductCode)SQL"},
    // Since the transit totals step: the totals that left, kept with the line.
    {"MoveLineColumns",
     R"SQL(SELECT b.CompanyCode, b.SerialNo, b.BillDate, b.ConfirmDate, b.FromNodeId, b.FromDepotId, b.ToNodeId,
         b.ToDepotId, fn.AddressBookName AS FromNodeName, fd.DepotName AS FromDepotName,
         tn.AddressBookName AS ToNodeName, td.DepotName AS ToDepotName, l.AuxCode, l.UniqueCode, l.Quantity,
         l.Price, COALESCE(l.Total, l.Price * l.Quantity) AS Total, l.FirstInPrice,
         COALESCE(l.FirstInTotal, l.FirstInPrice * l.Quantity) AS FirstInTotal,
         pr.ProductType, pr.ProductSubType, pr.ShopProductName, pr.ProductBrand, pr.ProductName, pr.ProductCode)SQL"},
    {"MoveStockJoins", R"SQL(FROM MoveDtl l
  JOIN Move b ON b.CompanyCode = l.CompanyCode AND b.SerialNo = l.SerialNo
  LEFT JOIN AddressBook fn ON fn.CompanyCode = b.CompanyCode AND fn.AddressBookId = b.FromNodeId
  LEFT JOIN Depot fd ON fd.CompanyCode = b.CompanyCode AND fd.DepotId = b.FromDepotId
  LEFT JOIN AddressBook tn ON tn.CompanyCode = b.CompanyCode AND tn.AddressBookId = b.ToNodeId
  LEFT JOIN Depot td ON td.CompanyCode = b.CompanyCode AND td.DepotId = b.ToDepotId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId)SQL"},
    {"B2BOrderLines",
     R"SQL(SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName AS NodeName,
         b.PartnerId, p.AddressBookName AS PartnerName, b.DepotId, d.DepotName, b.Handler, b.Note, b.State,
         b.Total, b.ModifyUser, l.ProductId, pr.ProductType, pr.ProductBrand, pr.ProductName, pr.ProductEquip,
         pr.ShopProductName, pr.ProductCode, pr.ProductUnit, l.Price, l.Quantity, l.ExecuteQuantity
  FROM B2BIndent b
  JOIN B2BIndentDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId)SQL"},
    {"GiftOrderLines",
     R"SQL(SELECT b.CompanyCode, b.BillDate, b.BillType, b.SerialNo, b.NodeId, n.AddressBookName, b.MemberId,
         m.MemberName, NULL, NULL, b.Handler, b.Note, b.State, b.Bonuse, b.ModifyUser, l.ProductId,
         pr.ProductType, pr.ProductBrand, pr.ProductName, pr.ProductEquip, pr.ShopProductName, pr.ProductCode,
         pr.ProductUnit, l.Bonuse, l.Quantity, l.ExecuteQuantity
  FROM GiftExchangeIndent b
  JOIN GiftExchangeIndentDtl l ON l.CompanyCode = b.CompanyCode AND l.SerialNo = b.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Member m ON m.CompanyCode = b.CompanyCode AND m.MemberId = b.MemberId
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId)SQL"},
};

} // namespace

// Copies the template from left to right and swaps each {Name} found in Parts for its text, so "x
// {BillKey}, y" becomes "x ", the two key columns and ", y". Braces around something else, such as
// {} or {0}, pass through unchanged, and so does a "{" that is never closed. A name of letters
// only that Parts does not have throws std::invalid_argument. SQL quoting means nothing here: a
// {Codes} inside an SQL string or comment would be replaced as well.
std::string BillSql(std::string_view sql) {
    std::string out;
    // Parts are longer than their placeholders, so room for twice the template saves some
    // regrowing. A wrong guess costs only time, because append enlarges the string as needed.
    out.reserve(sql.size() * 2);
    // What lies before this position has been written to out already, and what lies from it on is
    // still to be read. The loop keeps that true, so whichever way it ends, exactly the tail is
    // left to append.
    size_t at = 0;
    while (at < sql.size()) {
        // Takes the first "{" and the nearest "}" behind it, with no nesting. In "{ {Codes}" the
        // name read is " {Codes", which is no part and not letters only, so the whole stretch is
        // copied and the Codes columns are not put in. A stray "{" ahead of a placeholder
        // therefore spoils that placeholder.
        const size_t open = sql.find('{', at);
        // Without a "{" the npos is carried over into close, so the single test below ends the
        // loop both when no placeholder is left and when a brace is never closed.
        const size_t close = open == std::string_view::npos ? open : sql.find('}', open);
        if (close == std::string_view::npos) break;
        // A view into sql, not a copy, and used only within this round. For "{}" the length is
        // close - open - 1 = 0, which gives an empty name; that is neither a part nor a word and
        // is copied as it stands.
        const std::string_view name = sql.substr(open + 1, close - open - 1);
        const Part* part = nullptr;
        // The scan has no early stop, so of two parts with the same name the later one would win
        // without a warning. The names are distinct now, and a new part has to keep them so.
        for (const Part& p : Parts)
            if (p.name == name) part = &p;
        // A name of letters only is meant as a part: a misspelt one fails here, not as an SQL error.
        const bool word = !name.empty() && std::all_of(name.begin(), name.end(), [](char ch) {
            // Plain ranges do not depend on the locale as isalpha does, and they take any char
            // value: the bytes of a Chinese character, which can be negative as char, simply count
            // as no letter.
            return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        });
        // The step functions call BillSql while they set up a static string, so a throw leaves
        // that static unset: the call fails, and the next one builds again and fails the same way
        // instead of handing out half a text. A misspelt placeholder thus shows at the first use
        // of its step, before any of its statements reach the database.
        if (!part && word) throw std::invalid_argument("no bill table part {" + std::string(name) + "}");
        out.append(sql.substr(at, open - at));
        // The copying branch is reached only by names that are not plain words. It takes close -
        // open + 1 characters so that both braces stay: for {0} standing at position 5, open is 5,
        // close is 7 and three characters are copied.
        if (part)
            out.append(part->text);
        else
            out.append(sql.substr(open, close - open + 1));
        // Reading goes on behind the "}" of the template and not inside the inserted text, which
        // is what keeps part texts from being expanded again. Each round moves forward by at least
        // the two braces, so the loop comes to an end.
        at = close + 1;
    }
    // This is the whole template when it has no braces, and otherwise what follows the last
    // placeholder. When a placeholder ends the template, at equals sql.size(), for which substr
    // gives an empty view; it would throw only beyond that.
    out.append(sql.substr(at));
    return out;
}

// Code indexes are whole (not partial), so a bound "UniqueCode = ?" uses them.
// Ids that stock and bills are searched by are NOCASE, so a filter's "= ... COLLATE NOCASE"
// finds them through an index; joins compare with the joined table's own column first, so its
// key serves them. Money is BCD (ten-thousandths in an integer), dates DATETIME text.
const char* SchemaStep() {
    // The std::string around the first literal is needed, since two C strings cannot be joined
    // with +. A LineId is only the row's number: what keeps a product and code to one line of a
    // bill is the unique ...Key index of its detail table. RetailDtlKey counts the depot too, so
    // one bill may sell a product from two depots. No foreign key ties lines to heads or issues to
    // receipts, so writers must keep SerialNo and InId right. A code may have many used-up StockIn
    // records with InRemainQuantity 0, but only one with stock left.
    static const std::string step = BillSql(std::string(R"SQL(
CREATE TABLE BillSerial (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Prefix VARCHAR(30) NOT NULL,
  LastNo INTEGER NOT NULL,
  PRIMARY KEY (CompanyCode, Prefix));

CREATE TABLE InOut (
  {BillHead},
  PartnerId GUID NOT NULL COLLATE NOCASE,
  DepotId GUID NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL DEFAULT 0,
  {Stamps},
  IndentSerialNo VARCHAR(30) COLLATE NOCASE,
  FreightCompanyName VARCHAR(30),
  FreightSerialNo VARCHAR(30),
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX InOutByDate ON InOut (CompanyCode, BillDate);

CREATE TABLE InOutDtl (
  {LineKey},
  {StockLine});
CREATE UNIQUE INDEX InOutDtlKey ON InOutDtl (CompanyCode, SerialNo, ProductId, UniqueCode);
CREATE INDEX InOutDtlByCode ON InOutDtl (CompanyCode, UniqueCode);

CREATE TABLE B2BIndent (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  DepotId GUID NOT NULL COLLATE NOCASE,
  PartnerId GUID NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL DEFAULT 0,
  {OrderStamps},
  PRIMARY KEY (CompanyCode, SerialNo));

CREATE TABLE B2BIndentDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  ProductUnit VARCHAR(10),
  Quantity INTEGER NOT NULL,
  ExecuteQuantity INTEGER NOT NULL DEFAULT 0 CHECK (ExecuteQuantity >= 0),
  Price BCD NOT NULL);
CREATE UNIQUE INDEX B2BIndentDtlKey ON B2BIndentDtl (CompanyCode, SerialNo, ProductId);

CREATE TABLE Retail (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  CustomName VARCHAR(60),
  Debt BCD NOT NULL DEFAULT 0,
  Total BCD NOT NULL DEFAULT 0,
  Handler VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyTime DATETIME,
  ModifyUser VARCHAR(30),
  ApproveTime DATETIME,
  ApproveUser VARCHAR(30),
  FreightCompanyName VARCHAR(30),
  FreightSerialNo VARCHAR(30),
  MemberId GUID COLLATE NOCASE,
  IndentSerialNo VARCHAR(30) COLLATE NOCASE,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX RetailByDate ON Retail (CompanyCode, BillDate);

CREATE TABLE RetailDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  DepotId GUID NOT NULL COLLATE NOCASE,
  Quantity INTEGER NOT NULL,
  Price BCD NOT NULL,
  UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX RetailDtlKey ON RetailDtl (CompanyCode, SerialNo, DepotId, ProductId, UniqueCode);

CREATE TABLE RetailPay (
  {BillKey},
  PayType VARCHAR(30) NOT NULL,
  PayTotal BCD NOT NULL,
  PRIMARY KEY (CompanyCode, SerialNo, PayType));

CREATE TABLE Move (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  BillDate DATETIME NOT NULL,
  State VARCHAR(10) NOT NULL,
  FromNodeId GUID NOT NULL COLLATE NOCASE,
  FromDepotId GUID NOT NULL COLLATE NOCASE,
  Note VARCHAR(300),
  ToNodeId GUID NOT NULL COLLATE NOCASE,
  ToDepotId GUID COLLATE NOCASE,
  ConfirmDate DATETIME,
  FromModifyUser VARCHAR(30),
  FromModifyTime DATETIME,
  FromApproveUser VARCHAR(30),
  FromApproveTime DATETIME,
  ToModifyUser VARCHAR(30),
  ToModifyTime DATETIME,
  ToApproveUser VARCHAR(30),
  ToApproveTime DATETIME,
  IndentSerialNo VARCHAR(30) COLLATE NOCASE,
  Handler VARCHAR(30) NOT NULL,
  PRIMARY KEY (CompanyCode, SerialNo));

-- Price and FirstInPrice: what the goods cost when they left (the server writes them).
CREATE TABLE MoveDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  Quantity INTEGER NOT NULL,
  {Codes},
  Remark VARCHAR(300),
  Price BCD NOT NULL DEFAULT 0,
  FirstInPrice BCD NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX MoveDtlKey ON MoveDtl (CompanyCode, SerialNo, ProductId, UniqueCode);

-- Stock: one record per unique code, or per received line of a product without codes.
CREATE TABLE StockIn (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  DepotId GUID NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  {Codes},
  {Received},
  PartnerId GUID COLLATE NOCASE,
  FirstPartnerId GUID COLLATE NOCASE,
  Handler VARCHAR(30),
  {InQuantities},
  {RecordNotes});
CREATE INDEX StockInByProduct ON StockIn (CompanyCode, ProductId, NodeId, DepotId);
CREATE INDEX StockInByDepot ON StockIn (CompanyCode, NodeId, DepotId, ProductId);
CREATE INDEX StockInByBill ON StockIn (CompanyCode, InSerialNo);
CREATE INDEX StockInByCode ON StockIn (CompanyCode, UniqueCode);
-- A code is in stock at most once in a company, whatever a writer does.
CREATE UNIQUE INDEX StockInCodeOnce ON StockIn (CompanyCode, UniqueCode)
  WHERE UniqueCode <> '' AND InRemainQuantity > 0;

CREATE TABLE StockOut (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  InId INTEGER NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  DepotId GUID NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  {Codes},
  {Issued},
  PartnerId GUID COLLATE NOCASE,
  MemberId GUID COLLATE NOCASE,
  Handler VARCHAR(30),
  IndentSerialNo VARCHAR(30) COLLATE NOCASE,
  OutQuantity INTEGER NOT NULL CHECK (OutQuantity > 0),
  OutPrice BCD NOT NULL,
  {RecordNotes});
CREATE INDEX StockOutByBill ON StockOut (CompanyCode, OutSerialNo);
CREATE INDEX StockOutByIn ON StockOut (InId);
CREATE INDEX StockOutByProduct ON StockOut (CompanyCode, ProductId, NodeId);
CREATE INDEX StockOutByDate ON StockOut (CompanyCode, OutBillDate);
CREATE INDEX StockOutByCode ON StockOut (CompanyCode, UniqueCode);
CREATE INDEX StockOutByIndent ON StockOut (CompanyCode, IndentSerialNo);

-- Goods a shop sent that the receiving shop (NodeId) has not confirmed yet; PartnerId is the
-- sending shop. OutId: the issue the transfer made.
CREATE TABLE StockOnWay (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  OutId INTEGER NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  PartnerId GUID NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  {Codes},
  OnWayBillType VARCHAR(30) NOT NULL,
  OnWaySerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  OnWayBillDate DATETIME NOT NULL,
  OnWayQuantity INTEGER NOT NULL CHECK (OnWayQuantity > 0),
  OnWayPrice BCD NOT NULL,
  FirstInPrice BCD NOT NULL,
  FirstInBillDate DATETIME NOT NULL,
  {RecordNotes});
CREATE INDEX StockOnWayByNode ON StockOnWay (CompanyCode, NodeId, ProductId);
CREATE INDEX StockOnWayByBill ON StockOnWay (CompanyCode, OnWaySerialNo);

-- Goods placed with a wholesale customer (PartnerId) by a shop (NodeId).
CREATE TABLE ChannelStockIn (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  PartnerId GUID NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  {Codes},
  {Received},
  FirstPartnerId GUID COLLATE NOCASE,
  Handler VARCHAR(30),
  {InQuantities},
  {RecordNotes});
CREATE INDEX ChannelStockInByProduct ON ChannelStockIn (CompanyCode, ProductId, NodeId, PartnerId);
CREATE INDEX ChannelStockInByPartner ON ChannelStockIn (CompanyCode, NodeId, PartnerId);

CREATE TABLE ChannelStockOut (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  InId INTEGER NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  PartnerId GUID NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  {Codes},
  {Issued},
  Handler VARCHAR(30),
  OutQuantity INTEGER NOT NULL CHECK (OutQuantity > 0),
  OutPrice BCD NOT NULL,
  {RecordNotes});
CREATE INDEX ChannelStockOutByProduct ON ChannelStockOut (CompanyCode, ProductId, NodeId);
CREATE INDEX ChannelStockOutByBill ON ChannelStockOut (CompanyCode, OutSerialNo);

-- The in/out bill as its packet carries it: the head with the names of its shop, depot and
-- partner, and its lines with the product's names.
CREATE VIEW vInOut AS
  SELECT b.CompanyCode, b.SerialNo, b.NodeId, b.BillType, b.BillDate, b.PartnerId, b.DepotId, b.Total,
         b.Handler, b.Note, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime,
         d.DepotName, p.AddressBookName AS PartnerName, n.AddressBookName AS NodeName,
         p.Tel AS PartnerTel, p.Fax AS PartnerFax, p.Addr AS PartnerAddr, p.LinkMan, p.Mobile,
         b.IndentSerialNo, b.FreightCompanyName, b.FreightSerialNo
  FROM InOut b
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vInOutDtl AS
  SELECT l.CompanyCode, l.LineId, pr.ProductType, pr.ShopProductName, pr.ProductCode, l.ProductUnit,
         l.Quantity, l.Price, l.UniqueCode, l.AuxCode, l.ProductId, l.SerialNo, l.Remark
  FROM InOutDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

CREATE VIEW vB2BIndent AS
  SELECT b.CompanyCode, b.DepotId, d.DepotName, b.NodeId, b.BillDate, b.SerialNo, n.AddressBookName AS NodeName,
         p.AddressBookName AS PartnerName, p.Tel AS PartnerTel, p.Addr AS PartnerAddr, p.LinkMan, p.Mobile,
         b.Total, b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.ApproveTime, b.PartnerId, b.Note,
         b.BillType, b.Handler
  FROM B2BIndent b
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN AddressBook p ON p.CompanyCode = b.CompanyCode AND p.AddressBookId = b.PartnerId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vB2BIndentDtl AS
  SELECT l.CompanyCode, l.LineId, l.SerialNo, l.ProductId, l.Quantity, l.ExecuteQuantity, pr.ProductType,
         pr.ShopProductName, pr.ProductCode, l.ProductUnit, l.Price
  FROM B2BIndentDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

CREATE VIEW vInStock AS
  SELECT s.CompanyCode, n.AddressBookName AS NodeName, d.DepotName, s.InBillType, s.FirstInBillDate,
         {InStockFigures},
         0 AS HighPeriod, s.DepotId, s.NodeId, s.PartnerId, pr.ProductName, pr.ProductBrand, pr.ProductEquip,
         s.Note, s.FirstPartnerId, p.AddressBookSubType AS PartnerSubType, s.Id, s.Remark, s.AppendTime,
         pr.State
  {InStockJoins};

CREATE VIEW vOutStock AS
  SELECT o.CompanyCode, n.AddressBookName AS NodeName, d.DepotName, o.OutBillType, o.OutBillDate,
         i.FirstInBillDate, i.InBillDate, o.OutSerialNo, pr.ProductType, pr.ProductSubType, pr.ShopProductName,
         pr.ProductCode, o.AuxCode, o.UniqueCode, i.FirstInPrice * o.OutQuantity AS FirstInTotal, i.InPrice,
         o.OutPrice, o.OutQuantity, i.InPrice * o.OutQuantity AS InTotal, o.OutPrice * o.OutQuantity AS OutTotal,
         pr.ProductUnit, o.Handler, p.AddressBookName AS PartnerName, fp.AddressBookName AS FirstPartnerName,
         p.Area AS PartnerArea, o.ProductId, o.DepotId, o.NodeId, o.PartnerId, pr.ProductName, pr.ProductBrand,
         i.FirstInPrice, pr.ProductEquip, o.Note, i.InSerialNo, p.AddressBookSubType AS PartnerSubType,
         o.IndentSerialNo, o.Remark, o.AppendTime, m.Mobile AS MemberId, m.MemberName, pr.State
  FROM StockOut o
  LEFT JOIN StockIn i ON i.Id = o.InId
  LEFT JOIN AddressBook n ON n.CompanyCode = o.CompanyCode AND n.AddressBookId = o.NodeId
  LEFT JOIN Depot d ON d.CompanyCode = o.CompanyCode AND d.DepotId = o.DepotId
  LEFT JOIN Product pr ON pr.CompanyCode = o.CompanyCode AND pr.ProductId = o.ProductId
  LEFT JOIN AddressBook p ON p.CompanyCode = o.CompanyCode AND p.AddressBookId = o.PartnerId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = o.CompanyCode AND fp.AddressBookId = i.FirstPartnerId
  LEFT JOIN Member m ON m.CompanyCode = o.CompanyCode AND m.MemberId = o.MemberId;

CREATE VIEW vOnWayStock AS
  {OnWayColumns}
  {OnWayJoins};

CREATE VIEW vMoveStock AS
  {MoveStockColumns},
         pr.ProductEquip, pr.ProductUnit, b.Handler, l.ProductId, b.Note, l.Remark, b.State, b.BillType,
         b.FromApproveTime AS AppendTime, b.FromNodeId AS NodeId
  {MoveStockJoins};

CREATE VIEW vChannelInStock AS
  SELECT s.CompanyCode, n.AddressBookName AS NodeName, s.InBillType, s.FirstInBillDate,
         {InStockFigures},
         0 AS HighPeriod, s.NodeId, s.PartnerId, pr.ProductName, pr.ProductBrand, pr.ProductEquip, s.Note,
         s.FirstPartnerId, p.AddressBookSubType AS PartnerSubType, s.Id, s.Remark, s.AppendTime, pr.State
  FROM ChannelStockIn s
  LEFT JOIN AddressBook n ON n.CompanyCode = s.CompanyCode AND n.AddressBookId = s.NodeId
  LEFT JOIN Product pr ON pr.CompanyCode = s.CompanyCode AND pr.ProductId = s.ProductId
  LEFT JOIN AddressBook p ON p.CompanyCode = s.CompanyCode AND p.AddressBookId = s.PartnerId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = s.CompanyCode AND fp.AddressBookId = s.FirstPartnerId;

CREATE VIEW vChannelOutStock AS
  SELECT o.CompanyCode, n.AddressBookName AS NodeName, o.OutBillType, o.OutBillDate, i.FirstInBillDate,
         i.InBillDate, o.OutSerialNo, pr.ProductType, pr.ProductSubType, pr.ShopProductName, pr.ProductCode,
         o.AuxCode, o.UniqueCode, i.FirstInPrice * o.OutQuantity AS FirstInTotal, i.InPrice, o.OutPrice,
         o.OutQuantity, i.InPrice * o.OutQuantity AS InTotal, o.OutPrice * o.OutQuantity AS OutTotal,
         pr.ProductUnit, o.Handler, p.AddressBookName AS PartnerName, fp.AddressBookName AS FirstPartnerName,
         p.Area AS PartnerArea, o.ProductId, o.NodeId, o.PartnerId, pr.ProductName, pr.ProductBrand,
         i.FirstInPrice, pr.ProductEquip, o.Note, i.InSerialNo, p.AddressBookSubType AS PartnerSubType, o.Remark,
         o.AppendTime, pr.State
  FROM ChannelStockOut o
  LEFT JOIN ChannelStockIn i ON i.Id = o.InId
  LEFT JOIN AddressBook n ON n.CompanyCode = o.CompanyCode AND n.AddressBookId = o.NodeId
  LEFT JOIN Product pr ON pr.CompanyCode = o.CompanyCode AND pr.ProductId = o.ProductId
  LEFT JOIN AddressBook p ON p.CompanyCode = o.CompanyCode AND p.AddressBookId = o.PartnerId
  LEFT JOIN AddressBook fp ON fp.CompanyCode = o.CompanyCode AND fp.AddressBookId = i.FirstPartnerId;

-- One row per line of every stock bill, with its head; the bill lists fold them per bill.
CREATE VIEW vStockBill AS)SQL") + StockBillSelects +
                                            R"SQL(;

-- One row per order line; the open-order picker reads the approved lines not yet executed.
CREATE VIEW vIndentBill AS
  {B2BOrderLines};
)SQL");
    // The pointer stays good until the program ends, because the static string is built once,
    // under C++'s own lock, and not changed afterwards; a caller must not free it. The views in
    // the text read AddressBook, Depot, Product and Member, which this step does not create.
    // SQLite looks up a view's tables when the view is read, so they have to exist by then and not
    // already when the step runs.
    return step.c_str();
}

// Triggers refuse a code that is somewhere already, in the server's own words (a refusal of a
// trigger is answered as its text); the stock book checks first and names the place.
const char* CodeInOnePlaceStep() {
    // Unique indexes guard StockIn and ChannelStockIn each against itself, and the triggers guard
    // the stock tables against one another. This sets the order for writers: a transfer must bring
    // the StockIn record down to 0 before it inserts the StockOnWay row, and on receipt that row
    // must be gone before the code enters StockIn, or ABORT undoes the statement. The parentheses
    // around the EXISTS tests are needed because AND binds tighter than OR: without them a record
    // with nothing left would also be refused while its code is on the way.
    static const std::string step = BillSql(R"SQL(
CREATE UNIQUE INDEX ChannelStockInCodeOnce ON ChannelStockIn (CompanyCode, UniqueCode)
  WHERE UniqueCode <> '' AND InRemainQuantity > 0;
CREATE INDEX StockOnWayByCode ON StockOnWay (CompanyCode, UniqueCode) WHERE UniqueCode <> '';

CREATE TRIGGER StockInCodeInOnePlace BEFORE INSERT ON StockIn
  WHEN NEW.UniqueCode <> '' AND NEW.InRemainQuantity > 0 AND (
    {CodeInChannelStock}
    {OrCodeOnWay})
BEGIN SELECT RAISE(ABORT, '唯一码已经在渠道库存或调拨途中，不能入库'); END;
CREATE TRIGGER StockInCodeBackInOnePlace BEFORE UPDATE OF InRemainQuantity ON StockIn
  WHEN NEW.UniqueCode <> '' AND OLD.InRemainQuantity = 0 AND NEW.InRemainQuantity > 0 AND (
    {CodeInChannelStock}
    {OrCodeOnWay})
BEGIN SELECT RAISE(ABORT, '唯一码已经在渠道库存或调拨途中，不能入库'); END;

CREATE TRIGGER ChannelStockInCodeInOnePlace BEFORE INSERT ON ChannelStockIn
  WHEN NEW.UniqueCode <> '' AND NEW.InRemainQuantity > 0 AND (
    {CodeInDepotStock}
    {OrCodeOnWay})
BEGIN SELECT RAISE(ABORT, '唯一码已经在仓库库存或调拨途中，不能放入渠道库存'); END;
CREATE TRIGGER ChannelStockInCodeBackInOnePlace BEFORE UPDATE OF InRemainQuantity ON ChannelStockIn
  WHEN NEW.UniqueCode <> '' AND OLD.InRemainQuantity = 0 AND NEW.InRemainQuantity > 0 AND (
    {CodeInDepotStock}
    {OrCodeOnWay})
BEGIN SELECT RAISE(ABORT, '唯一码已经在仓库库存或调拨途中，不能放入渠道库存'); END;

CREATE TRIGGER StockOnWayCodeInOnePlace BEFORE INSERT ON StockOnWay
  WHEN NEW.UniqueCode <> '' AND (
    {CodeInDepotStock}
    OR EXISTS (SELECT 1 FROM ChannelStockIn c WHERE c.CompanyCode = NEW.CompanyCode
               AND c.UniqueCode = NEW.UniqueCode AND c.InRemainQuantity > 0 AND c.UniqueCode <> '')
    {OrCodeOnWay})
BEGIN SELECT RAISE(ABORT, '唯一码已经在库存或调拨途中，不能重复调拨'); END;
)SQL");
    // The update triggers in this text act only when the remaining quantity rises from 0: a return
    // that takes a record from 0 to 1 is checked, a sale that takes it from 1 to 0 is not.
    // StockOnWay has no unique index on its codes, so its insert trigger also looks in StockOnWay
    // itself. Creating ChannelStockInCodeOnce fails if the table already holds one code twice with
    // stock left, so such rows have to be settled before the step runs.
    return step.c_str();
}

// The stock-adjust bills (库存初始化单, 库存盘盈单, 库存盘亏单): one shop and one depot per bill.
const char* StockAdjustStep() {
    // Heads and lines are built like those of InOut, without the partner, order and freight
    // columns. {Stamps} declares Approvetime with a small t while {OrderStamps} has ApproveTime;
    // SQLite finds a column in either spelling, but code that compares names by exact case must
    // tell the two apart. The left joins keep a bill whose depot or shop is not found, with NULL
    // for the name. These tables do not show in vStockBill until StockBillAdjustStep or
    // TransferStep has rebuilt that view.
    static const std::string step = BillSql(R"SQL(
CREATE TABLE StockAdjust (
  {BillHead},
  DepotId GUID NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX StockAdjustByDate ON StockAdjust (CompanyCode, BillDate);

CREATE TABLE StockAdjustDtl (
  {LineKey},
  {StockLine});
CREATE UNIQUE INDEX StockAdjustDtlKey ON StockAdjustDtl (CompanyCode, SerialNo, ProductId, UniqueCode);
CREATE INDEX StockAdjustDtlByCode ON StockAdjustDtl (CompanyCode, UniqueCode);

CREATE VIEW vStockAdjust AS
  SELECT b.CompanyCode, b.SerialNo, b.NodeId, b.BillType, b.BillDate, b.DepotId, b.Total, b.Handler, b.Note,
         b.State, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime, d.DepotName,
         n.AddressBookName AS NodeName
  FROM StockAdjust b
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vStockAdjustDtl AS
  SELECT l.CompanyCode, l.LineId, pr.ProductType, pr.ShopProductName, pr.ProductCode, l.ProductUnit,
         l.Quantity, l.Price, l.UniqueCode, l.AuxCode, l.SerialNo, l.ProductId, l.Remark
  FROM StockAdjustDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;
)SQL");
    return step.c_str();
}

// Rebuilds the bill list's view so that it covers the stock-adjust bills too. SQLite can neither
// alter a view nor replace it in place, so the old one is dropped first, and the step fails where
// SchemaStep has not made it. It belongs before TransferStep: run afterwards, it would put back a
// view without the transfers and unique-code adjustments.
const char* StockBillAdjustStep() {
    // BillSql is not called, since no piece of this text holds a placeholder; adding one means
    // adding the call. StockBillSelects must lead, because a UNION ALL takes its column names from
    // the first select and fills the others in by position. Each select gives 28 values in one
    // order: StockAdjust has no partner, so it puts NULL in places 9 to 11 to keep Handler in
    // place 12. A missing value makes SQLite refuse the query, while two swapped ones would land
    // in the wrong columns without an error.
    static const std::string step = std::string(R"SQL(
DROP VIEW vStockBill;
CREATE VIEW vStockBill AS)SQL") + StockBillSelects +
                                    StockAdjustSelect + ";";
    return step.c_str();
}

// Adds bills that move goods between two depots under one NodeId, bills that give a unique code a
// new name, and views for the heads and lines of Move. It also indexes MoveDtl by code and
// rebuilds vStockBill, so SchemaStep's table and view have to be there. It can follow
// StockBillAdjustStep directly, since it drops whichever form of the view it finds and writes the
// full one.
const char* TransferStep() {
    // Shift and AlterUniqueCode store no prices, so their rows in vStockBill give 0 for Total and
    // Price, and a renamed code counts as a quantity of 1. A transfer's DepotId is the depot the
    // goods left; the receiving one appears only by name, so a filter on DepotId does not find a
    // transfer by its destination. A line that renames code A to B is listed under A. B is not in
    // the view and has to be looked up in AlterUniqueCodeDtl, where AlterUniqueCodeDtlByNew serves
    // the search.
    static const std::string step = BillSql(std::string(R"SQL(
CREATE TABLE Shift (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  BillDate DATETIME NOT NULL,
  ToDepotId GUID NOT NULL COLLATE NOCASE,
  FromDepotId GUID NOT NULL COLLATE NOCASE,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  Approvetime DATETIME,
  Handler VARCHAR(30) NOT NULL,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX ShiftByDate ON Shift (CompanyCode, BillDate);

CREATE TABLE ShiftDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  Quantity INTEGER NOT NULL,
  UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX ShiftDtlKey ON ShiftDtl (CompanyCode, SerialNo, ProductId, UniqueCode);
CREATE INDEX ShiftDtlByCode ON ShiftDtl (CompanyCode, UniqueCode);

-- A code's new name: the old code leaves the depot's stock under the bill's number and the new
-- one comes in at the cost the old one had.
CREATE TABLE AlterUniqueCode (
  {BillKey},
  BillType VARCHAR(30) NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  BillDate DATETIME NOT NULL,
  DepotId GUID NOT NULL COLLATE NOCASE,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  Approvetime DATETIME,
  Handler VARCHAR(30) NOT NULL,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX AlterUniqueCodeByDate ON AlterUniqueCode (CompanyCode, BillDate);

CREATE TABLE AlterUniqueCodeDtl (
  {LineKey},
  ProductId GUID NOT NULL COLLATE NOCASE,
  OldUniqueCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  NewUniqueCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX AlterUniqueCodeDtlKey ON AlterUniqueCodeDtl (CompanyCode, SerialNo, ProductId, OldUniqueCode);
CREATE INDEX AlterUniqueCodeDtlByOld ON AlterUniqueCodeDtl (CompanyCode, OldUniqueCode);
CREATE INDEX AlterUniqueCodeDtlByNew ON AlterUniqueCodeDtl (CompanyCode, NewUniqueCode);
CREATE INDEX MoveDtlByCode ON MoveDtl (CompanyCode, UniqueCode);

CREATE VIEW vShift AS
  SELECT b.CompanyCode, b.BillType, b.SerialNo, b.NodeId, b.BillDate, b.ToDepotId, b.FromDepotId, b.Note, b.State,
         b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime, td.DepotName AS ToDepotName,
         fd.DepotName AS FromDepotName, n.AddressBookName AS NodeName, b.Handler
  FROM Shift b
  LEFT JOIN Depot td ON td.CompanyCode = b.CompanyCode AND td.DepotId = b.ToDepotId
  LEFT JOIN Depot fd ON fd.CompanyCode = b.CompanyCode AND fd.DepotId = b.FromDepotId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vShiftDtl AS
  SELECT l.CompanyCode, l.LineId, pr.ProductType, pr.ShopProductName, pr.ProductCode, pr.ProductUnit, l.Quantity,
         l.UniqueCode, l.SerialNo, l.ProductId, l.Remark
  FROM ShiftDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

-- The receiving shop's address, telephone and contact are printed on the bill.
CREATE VIEW vMove AS
  SELECT b.CompanyCode, b.BillType, b.SerialNo, b.BillDate, b.State, b.FromNodeId, b.FromDepotId, b.Note,
         b.ToNodeId, b.ToDepotId, b.ConfirmDate, b.FromModifyUser, b.FromModifyTime, b.FromApproveUser,
         b.FromApproveTime, b.ToModifyUser, b.ToModifyTime, b.ToApproveUser, b.ToApproveTime,
         fn.AddressBookName AS FromNodeName, fd.DepotName AS FromDepotName, tn.AddressBookName AS ToNodeName,
         td.DepotName AS ToDepotName, tn.Addr AS ToNodeAddr, tn.Fax AS ToNodeFax, tn.Tel AS ToNodeTel,
         tn.LinkMan, tn.Mobile, b.IndentSerialNo, b.Handler
  FROM Move b
  LEFT JOIN AddressBook fn ON fn.CompanyCode = b.CompanyCode AND fn.AddressBookId = b.FromNodeId
  LEFT JOIN Depot fd ON fd.CompanyCode = b.CompanyCode AND fd.DepotId = b.FromDepotId
  LEFT JOIN AddressBook tn ON tn.CompanyCode = b.CompanyCode AND tn.AddressBookId = b.ToNodeId
  LEFT JOIN Depot td ON td.CompanyCode = b.CompanyCode AND td.DepotId = b.ToDepotId;

CREATE VIEW vMoveDtl AS
  SELECT l.CompanyCode, l.LineId, pr.ProductType, pr.ShopProductName, pr.ProductCode, pr.ProductUnit, l.Quantity,
         l.UniqueCode, l.SerialNo, l.ProductId, l.Remark
  FROM MoveDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

CREATE VIEW vAlterUniqueCode AS
  SELECT b.CompanyCode, b.BillType, b.SerialNo, b.NodeId, b.BillDate, b.DepotId, b.Note, b.State, b.ModifyUser,
         b.ModifyTime, b.ApproveUser, b.Approvetime, d.DepotName, n.AddressBookName AS NodeName, b.Handler
  FROM AlterUniqueCode b
  LEFT JOIN Depot d ON d.CompanyCode = b.CompanyCode AND d.DepotId = b.DepotId
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;

CREATE VIEW vAlterUniqueCodeDtl AS
  SELECT l.CompanyCode, l.LineId, pr.ProductType, pr.ShopProductName, pr.ProductCode, pr.ProductUnit,
         l.OldUniqueCode, l.NewUniqueCode, l.SerialNo, l.ProductId, l.Remark
  FROM AlterUniqueCodeDtl l
  LEFT JOIN Product pr ON pr.CompanyCode = l.CompanyCode AND pr.ProductId = l.ProductId;

-- The bill lists also find depot transfers (the receiving depot as PartnerDepotName), stock
-- adjustments and unique-code adjustments (a line by its old code).
DROP VIEW vStockBill;
CREATE VIEW vStockBill AS)SQL") + StockBillSelects +
                                            StockAdjustSelect + TransferSelects + ";");
    return step.c_str();
}

// The till asks "this code, in stock, in my shop". Without statistics SQLite prefers the index
// with the most terms the filter names, so the code's index names the shop and the remaining
// quantity too; otherwise (CompanyCode, NodeId, InRemainQuantity) wins and reads the whole shop.
const char* CodeLookupStep() {
    // The literal has no placeholder and lives as long as the program, so it needs neither BillSql
    // nor a static string. The drop must come first, because the new index takes the old one's
    // name. CompanyCode and UniqueCode still lead, so a search by code alone is served as before.
    // InRemainQuantity stands last because it is asked as a range, such as > 0, and columns behind
    // a range cannot narrow an index search further.
    return R"SQL(
DROP INDEX StockInByCode;
CREATE INDEX StockInByCode ON StockIn (CompanyCode, UniqueCode, NodeId, InRemainQuantity);
)SQL";
}

// SQLite adds a NOT NULL column to an existing table only with a default that is not NULL; orders
// already stored then read as 0. The step needs SchemaStep's B2BIndent and works once per
// database, as a second run fails on the duplicate column name.
const char* TerminatedOrderStep() {
    // The views vB2BIndent and vIndentBill list their columns one by one, so Terminated does not
    // show up in them: a query has to read B2BIndent itself or a view made anew. SQLite has no
    // boolean type of its own and would store other values here too, so keeping to 0 and 1 is up
    // to the writers.
    return R"SQL(
ALTER TABLE B2BIndent ADD COLUMN Terminated BOOLEAN NOT NULL DEFAULT 0;
)SQL";
}

// Gives the body of vStockBill as TransferStep leaves it, six selects in one UNION ALL, with
// neither the CREATE VIEW in front nor the semicolon behind. A select added to it must start with
// UNION ALL and give the same 28 values in the same order. The constants used here also feed the
// views of SchemaStep, StockBillAdjustStep and TransferStep, so an edit to them changes what those
// steps create on a new database, while one already past them keeps its old view.
std::string StockBillListSelects() {
    // Heads and lines meet in an inner join, so a bill without lines has no row, and head values
    // repeat on each line: a bill with Total 100 and three lines gives three rows of 100, which
    // add up to 300 unless they are folded per bill first. Names come through left joins, so a
    // line whose product is not found stays, with NULLs. Retail takes the depot from the line, so
    // one sale can appear under several depots. UNION ALL keeps rows that look alike, where UNION
    // would merge them.
    return std::string(StockBillSelects) + StockAdjustSelect + TransferSelects;
}

// SQLite reports a declared type for a view column that is a plain table column, but none for a
// computed one such as a price times a quantity. The types are therefore named here. A price of
// 12.5 is stored as 125000, and three pieces come to 375000, which reads as 37.5 only where the
// column is known to be BCD. A computed column added to one of these views, or renamed in it,
// needs its entry here as well.
void DeclareViewTypes() {
    static std::once_flag once;
    // Callers that arrive while the first one is still at work wait for it, so none goes on before
    // the views are declared. If the work throws, the flag stays unset and the next call starts
    // again from the top, repeating declarations already made.
    std::call_once(once, [] {
        // One map serves both views, since both take these columns from InStockFigures and add a
        // constant HighPeriod of 0. InStockReceivedFigures computes the same names, so the map
        // fits a view built from that part too. The periods are whole days: date() cuts off the
        // time before the subtraction, so goods received at 23:50 are 1 day old at 00:10 the next
        // morning, and a bill dated tomorrow gives -1.
        const QMap<QString, QString> in{
            {u"FirstInPeriod"_s, u"INTEGER"_s}, {u"InPeriod"_s, u"INTEGER"_s},
            {u"FirstInTotal"_s, u"BCD"_s},      {u"FirstInRemainTotal"_s, u"BCD"_s},
            {u"InTotal"_s, u"BCD"_s},           {u"InRemainTotal"_s, u"BCD"_s},
            {u"HighPeriod"_s, u"INTEGER"_s}};
        // The view has no WHERE, and so lists used-up records too; whoever wants the stock on hand
        // must ask for InRemainQuantity > 0. The totals differ in the same way: with 10 received
        // at 5 and 4 left, InTotal is 50 and InRemainTotal is 20.
        DeclareViewColumnTypes(u"vInStock"_s, in);
        DeclareViewColumnTypes(u"vChannelInStock"_s, in);
        // Both views take costs from the receipt that an issue names by InId, at the receipt's
        // present price. Three pieces sold at 8 from a record at 5 give InTotal 15 and OutTotal
        // 24; if that record's InPrice is later set to 4, the same sale shows InTotal 12. An issue
        // whose receipt is not found stays listed with NULL in InTotal and FirstInTotal, while
        // OutTotal needs only the issue itself.
        const QMap<QString, QString> out{
            {u"FirstInTotal"_s, u"BCD"_s}, {u"InTotal"_s, u"BCD"_s}, {u"OutTotal"_s, u"BCD"_s}};
        // MemberId in this view is the member's mobile number, since the view gives m.Mobile that
        // name, and not the GUID kept in StockOut. Being a plain column, it keeps its own declared
        // type and has no entry in the map.
        DeclareViewColumnTypes(u"vOutStock"_s, out);
        DeclareViewColumnTypes(u"vChannelOutStock"_s, out);
        // OnwayTotal has a small w here because OnWayColumns spells it so, and the two names have
        // to stay alike. It is the transfer price times the quantity, while FirstInTotal uses the
        // first purchase price: two pieces sent at 6 and first bought at 5 give 12 and 10.
        DeclareViewColumnTypes(
            u"vOnWayStock"_s,
            {{u"OnWayPeriod"_s, u"INTEGER"_s}, {u"FirstInTotal"_s, u"BCD"_s}, {u"OnwayTotal"_s, u"BCD"_s}});
        // Both columns are expressions in MoveStockColumns, where they are products, and in
        // MoveLineColumns, where COALESCE prefers the total stored with the line. The same two
        // entries therefore fit whichever part the view is built from.
        DeclareViewColumnTypes(u"vMoveStock"_s, {{u"Total"_s, u"BCD"_s}, {u"FirstInTotal"_s, u"BCD"_s}});
        // A union's columns keep no declared type at all: the bill list names them all.
        DeclareViewColumnTypes(u"vStockBill"_s, {{u"BillDate"_s, u"DATETIME"_s},
                                                 {u"BillType"_s, u"VARCHAR(30)"_s},
                                                 {u"SerialNo"_s, u"VARCHAR(30)"_s},
                                                 {u"NodeId"_s, u"GUID"_s},
                                                 {u"NodeName"_s, u"VARCHAR(60)"_s},
                                                 {u"DepotId"_s, u"GUID"_s},
                                                 {u"DepotName"_s, u"VARCHAR(30)"_s},
                                                 {u"PartnerId"_s, u"GUID"_s},
                                                 {u"PartnerName"_s, u"VARCHAR(60)"_s},
                                                 {u"PartnerDepotName"_s, u"VARCHAR(30)"_s},
                                                 {u"Handler"_s, u"VARCHAR(30)"_s},
                                                 {u"ModifyUser"_s, u"VARCHAR(30)"_s},
                                                 {u"Note"_s, u"VARCHAR(300)"_s},
                                                 {u"State"_s, u"VARCHAR(10)"_s},
                                                 {u"IndentSerialNo"_s, u"VARCHAR(30)"_s},
                                                 {u"FreightCompanyName"_s, u"VARCHAR(30)"_s},
                                                 {u"FreightSerialNo"_s, u"VARCHAR(30)"_s},
                                                 {u"Total"_s, u"BCD"_s},
                                                 {u"Remark"_s, u"VARCHAR(300)"_s},
                                                 {u"ProductId"_s, u"GUID"_s},
                                                 {u"ProductCode"_s, u"VARCHAR(30)"_s},
                                                 {u"ShopProductName"_s, u"VARCHAR(100)"_s},
                                                 {u"ProductType"_s, u"VARCHAR(30)"_s},
                                                 {u"UniqueCode"_s, u"VARCHAR(30)"_s},
                                                 {u"AuxCode"_s, u"VARCHAR(30)"_s},
                                                 {u"Quantity"_s, u"INTEGER"_s},
                                                 {u"Price"_s, u"BCD"_s}});
    });
}

} // namespace kvo::server::bill_schema
