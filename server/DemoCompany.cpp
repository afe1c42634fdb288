#include "server/DemoCompany.h"

#include "platform/base/Errors.h"
#include "server/AccountData.h"
#include "server/AfterSalesBills.h"
#include "server/AlterCostBills.h"
#include "server/Attendance.h"
#include "server/BalanceReports.h"
#include "server/BillSchema.h"
#include "server/BriefViews.h"
#include "server/ChannelBills.h"
#include "server/CommissionPlans.h"
#include "server/CrmStore.h"
#include "server/DemoMasterData.h"
#include "server/DemoMembers.h"
#include "server/DemoProducts.h"
#include "server/DurableFile.h"
#include "server/FinanceLedger.h"
#include "server/GiftBills.h"
#include "server/HelpDocs.h"
#include "server/IncomeBills.h"
#include "server/IndentBills.h"
#include "server/KvoServer.h"
#include "server/MemberBills.h"
#include "server/MemberSettings.h"
#include "server/MessageMethods.h"
#include "server/OnlineShop.h"
#include "server/ReportViews.h"
#include "server/RetailBills.h"
#include "server/ServerDb.h"
#include "server/SettingsLists.h"
#include "server/SmsData.h"
#include "server/StockBook.h"
#include "server/TillRebates.h"

#include <QDir>

#include <utility>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace demo_company {

namespace {

// Changes of the schema after its first version, in order: step i turns version i + 1 into
// i + 2. A later table or column is a new step here; steps already present never change, so an
// existing database file is brought up to date on start.
const std::vector<const char*>& upgrades() {
    static const std::vector<const char*> steps = {
        // 2: help documents of the platform, in the order of Sequence.
        R"SQL(
CREATE TABLE HelpDoc (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  Sequence INTEGER NOT NULL DEFAULT 0,
  Category VARCHAR(60) NOT NULL,
  Title VARCHAR(100) NOT NULL UNIQUE COLLATE NOCASE,
  Visible BOOLEAN NOT NULL DEFAULT 1,
  AppendTime DATETIME,
  Blob BLOB);
)SQL",
        // 3: personal page settings, per user, application name and key.
        R"SQL(
CREATE TABLE Personal (
  CompanyCode VARCHAR(30) NOT NULL,
  EmployeeName VARCHAR(30) NOT NULL,
  ApplicationName VARCHAR(60) NOT NULL,
  KeyName VARCHAR(200) NOT NULL,
  KeyValue TEXT,
  PRIMARY KEY (CompanyCode, EmployeeName, ApplicationName, KeyName));
)SQL",
        // 4: products, value-added services and the platform's product types.
        demo_products::SchemaStep(),
        // 5: the event log, verification codes, the SMS outbox and credit, payment orders and
        // feedback.
        accounts::SchemaStep(),
        // 6: bank accounts, pay types, finance categories and prices.
        demo_masterdata::SchemaStep(),
        // 7: the companies' print templates, the catalogue's categories (defaults are "打印样式")
        // and the mask of the template library (deleting is for administrators).
        R"SQL(
CREATE TABLE PrintStyle (
  CompanyCode VARCHAR(30) NOT NULL,
  FileName VARCHAR(100) NOT NULL COLLATE NOCASE,
  AppendTime DATETIME,
  ModifyUser VARCHAR(30),
  Doc BLOB,
  PRIMARY KEY (CompanyCode, FileName));
ALTER TABLE DownloadFile ADD COLUMN Category VARCHAR(30);
INSERT INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, CanDelete, CanPrint, CanExport,
                               CanApprove, CanUnApprove)
  SELECT c.CompanyCode, '单据打印样式', 'Custom', 'Custom', 'Sa', 'Custom', 'Custom', 'Unused', 'Unused'
  FROM Company c
  WHERE NOT EXISTS (SELECT 1 FROM ErpPermissionMask m
                    WHERE m.CompanyCode = c.CompanyCode AND m.ModuleName = '单据打印样式');
)SQL",
        // 8: bills, serial numbers, stock records and the views of stock and bill lists.
        bill_schema::SchemaStep(),
        // 9: members, their WeChat bindings, addresses, bonus and savings ledgers.
        demo_members::SchemaStep(),
        // 10: member classes, call-backs, gifts and the bonus rules.
        member_settings::SchemaStep(),
        // 11: credit limits, payment terms, markups, stock-age ceilings, safety stock, picture
        // links and the platform's picture catalogue.
        settings_lists::SchemaStep(),
        // 12: message attachments and alerts.
        messages::SchemaStep(),
        // 13: who submitted each SMS and when (the history), the SMS signature, automatic SMS.
        sms::SchemaStep(),
        // 14: the members' sales, bonus and savings totals kept by triggers; the member filters'
        // indexes.
        demo_members::TotalsSchemaStep(),
        // 15: the month's registrations with the name and mobile in their index (keywords).
        demo_members::KeywordIndexStep(),
        // 16: the same indexes in the columns' own collation, as filters compare dates now.
        demo_members::BinaryDateIndexStep(),
        // 17: a unique code in one place only: a depot, a customer's channel stock or in transit.
        bill_schema::CodeInOnePlaceStep(),
        // 18: an order completed by hand, kept apart from one its bills completed.
        bill_schema::TerminatedOrderStep(),
        // 19: the demo company's online-shop customer service, so member chats can be answered.
        R"SQL(
UPDATE Company SET O2OAssistant = '李明' WHERE CompanyCode = '10000' AND COALESCE(O2OAssistant, '') = '';
)SQL",
        // 20: the sales lines with their costs, the till's pay lines, the state of a code and the
        // indexes the reports read through.
        report_views::SchemaStep(),
        // 21: the stock views with age ceilings and the first supplier of goods in transit, and
        // the indexes of the stock reports.
        report_views::StockStep(),
        // 22: the after-sales work orders' list, empty until their family comes.
        report_views::CSBillStep(),
        // 23: the shops' sales targets.
        brief_views::SchemaStep(),
        // 24: the stock-adjust bills (库存初始化单, 库存盘盈单, 库存盘亏单).
        bill_schema::StockAdjustStep(),
        // 25: the gift exchange lines.
        report_views::GiftExchangeStep(),
        // 26: the stock-adjust bills in the bill list's view.
        bill_schema::StockBillAdjustStep(),
        // 27: the till's pay lines with line ids, the value-added service sales and the WeChat
        // payment codes collected against bills.
        retail_bills::SchemaStep(),
        // 28: transfers within a shop, unique-code adjustments, the shop transfers' packets and
        // the bill lines of them all.
        bill_schema::TransferStep(),
        // 29: the sales commission plans (per product, per band of a bill's profit).
        commission_plans::SchemaStep(),
        // 30: a scanned code's stock found by its index in any shop's filter.
        bill_schema::CodeLookupStep(),
        // 31: the receivable and payable ledger, the bank book, and the finance bills (receipts and
        // payments, balance and bank adjustments, bank transfers).
        finance_ledger::SchemaStep(),
        // 32: the channel bills (渠道出库单, 渠道退货入库单, 渠道结算单).
        channel_bills::SchemaStep(),
        // 33: the gift exchanges and gift orders (礼品兑换出库单, 礼品兑换订单), and the gift
        // orders among the open orders.
        gift_bills::SchemaStep(),
        // 34: the price adjustments of stock batches (成本价调整单, 考核价调整单).
        alter_cost_bills::SchemaStep(),
        // 35: the open lines of a partner found through their index whatever the case of the
        // balance type asked.
        finance_ledger::PartnerIndexStep(),
        // 36: the after-sales work orders with their repair and pick-up records, the manufacturer's
        // send and return bills, and the work orders' joint list read from them.
        after_sales::SchemaStep(),
        // 37: the member bills (savings deposits and refunds, bonus adjustments, mobile changes)
        // and their list.
        member_bills::SchemaStep(),
        // 38: the daily takings and their arrival in the bank, the takings in transit and the pay
        // lines of every bill that takes payment.
        income_bills::SchemaStep(),
        // 39: work attendance: shifts, monthly rosters, attendance requests, the shops' clock-in
        // hosts and the clock-ins they report.
        attendance::SchemaStep(),
        // 40: the transfer orders and retail orders, and every order kind among the open orders.
        indent_bills::SchemaStep(),
        // 41: a product found by its id whatever the id's case, through an index rather than a
        // walk over the company's products (a bill's every line asks).
        R"SQL(
CREATE INDEX ProductIdNoCase ON Product (CompanyCode, ProductId COLLATE NOCASE);
)SQL",
        // 42: the catalogue of module templates companies publish for each other, with the
        // platform's own templates (a pay sheet, a customer list and a report over the pay sheet).
        R"SQL(
CREATE TABLE CloudModule (
  Id GUID PRIMARY KEY,
  CatalogName VARCHAR(50),
  ModuleName VARCHAR(50) NOT NULL,
  Discribe VARCHAR(200),
  AppendTime DATETIME,
  DownloadCount INTEGER NOT NULL DEFAULT 0,
  CompanyName VARCHAR(60),
  CompanyCode VARCHAR(10) NOT NULL COLLATE NOCASE,
  Sequence INTEGER);
CREATE TABLE CloudModuleField (
  ModuleId GUID NOT NULL,
  FieldName VARCHAR(50) NOT NULL,
  Sequence INTEGER,
  DisplayLabel VARCHAR(50),
  DataType VARCHAR(50),
  DataLength INTEGER,
  "Decimal" INTEGER,
  ColWidth INTEGER,
  RowHeight INTEGER,
  ControlType VARCHAR(50),
  SplitType VARCHAR(50),
  SplitCaption VARCHAR(300),
  IsSum BOOLEAN,
  IsUnique BOOLEAN,
  IsRequired BOOLEAN,
  DefaultValue VARCHAR(2000),
  PRIMARY KEY (ModuleId, FieldName));
INSERT INTO CloudModule (Id, CatalogName, ModuleName, Discribe, AppendTime, DownloadCount, CompanyName,
  CompanyCode, Sequence) VALUES
  ('{C10D0000-0000-4000-8000-000000000001}', '人事管理', '员工工资', '每月的员工工资，实发工资自动计算。', '2017-01-01 00:00:00.000', 0, '人力资源', '100001', 1),
  ('{C10D0000-0000-4000-8000-000000000002}', '客户管理', '客户资料', '客户的名称、电话和地址。', '2017-01-01 00:00:00.000', 0, '人力资源', '100001', 2),
  ('{C10D0000-0000-4000-8000-000000000003}', '人事管理', '工资汇总', '按姓名汇总员工工资。', '2017-01-01 00:00:00.000', 0, '人力资源', '100001', 3);
INSERT INTO CloudModuleField (ModuleId, FieldName, Sequence, DisplayLabel, DataType, DataLength, "Decimal", ColWidth, RowHeight, ControlType, SplitType, SplitCaption, IsSum, IsUnique, IsRequired, DefaultValue) VALUES
  ('{C10D0000-0000-4000-8000-000000000001}', 'F001', 1, '姓名', '字符串类型', 30, 0, 1, 1, '单行文本框', '分页', '', 0, 0, 1, ''),
  ('{C10D0000-0000-4000-8000-000000000001}', 'F002', 2, '月份', '字符串类型', 10, 0, 1, 1, '单行文本框', '', '', 0, 0, 0, ''),
  ('{C10D0000-0000-4000-8000-000000000001}', 'F003', 3, '基本工资', '实数类型', 0, 2, 1, 1, '单行文本框', '', '', 1, 0, 0, ''),
  ('{C10D0000-0000-4000-8000-000000000001}', 'F004', 4, '提成', '实数类型', 0, 2, 1, 1, '单行文本框', '', '', 1, 0, 0, ''),
  ('{C10D0000-0000-4000-8000-000000000001}', 'F005', 5, '实发工资', '实数类型', 0, 2, 1, 1, '单行文本框', '', '', 1, 0, 0, '=基本工资+提成'),
  ('{C10D0000-0000-4000-8000-000000000002}', 'F001', 1, '客户名称', '字符串类型', 40, 0, 1, 1, '单行文本框', '分页', '', 0, 1, 1, ''),
  ('{C10D0000-0000-4000-8000-000000000002}', 'F002', 2, '电话', '字符串类型', 30, 0, 1, 1, '单行文本框', '', '', 0, 0, 0, ''),
  ('{C10D0000-0000-4000-8000-000000000002}', 'F003', 3, '地址', '字符串类型', 200, 0, 3, 1, '单行文本框', '', '', 0, 0, 0, ''),
  ('{C10D0000-0000-4000-8000-000000000003}', 'ModuleA', 1, '模板A', '字符串类型', 40, 0, 1, 1, '单行文本框', '', '', 0, 0, 0, '员工工资'),
  ('{C10D0000-0000-4000-8000-000000000003}', 'ModuleB', 2, '模板B', '字符串类型', 40, 0, 1, 1, '单行文本框', '', '', 0, 0, 0, ''),
  ('{C10D0000-0000-4000-8000-000000000003}', 'Filter', 3, '数据集的过滤条件', '字符串类型', 40, 0, 1, 1, '单行文本框', '', '', 0, 0, 0, ''),
  ('{C10D0000-0000-4000-8000-000000000003}', 'FieldsA', 4, '模板A中的列', '字符串类型', 40, 0, 1, 1, '单行文本框', '', '', 0, 0, 0, '姓名 | 实发工资,sum'),
  ('{C10D0000-0000-4000-8000-000000000003}', 'FieldsB', 5, '模板B中的列', '字符串类型', 40, 0, 1, 1, '单行文本框', '', '', 0, 0, 0, ''),
  ('{C10D0000-0000-4000-8000-000000000003}', 'Relation', 6, 'A和B的关联关系', '字符串类型', 40, 0, 1, 1, '单行文本框', '', '', 0, 0, 0, '');
)SQL",
        // 43: the online shops: their settings, bulletins, wholesale accounts, sign-ins and the
        // retail shops' locations.
        online_shop::SchemaStep(),
        // 44: stock and open receivables as movements, for the states at a day the age trends read;
        // the service lines with their quantity and price.
        report_views::AnalysesStep(),
        // 45: the purchase lines, the settlements of open lines, the approved adjustment lines and
        // the WeChat payment orders as their reports read them.
        balance_reports::SchemaStep(),
        // 46: the company's mask found by a module's name in any case, as every right is asked,
        // rather than read through all of the company's modules.
        R"SQL(
CREATE INDEX ErpPermissionMaskByName ON ErpPermissionMask (CompanyCode, ModuleName COLLATE NOCASE);
)SQL",
        // 47: the companies that installed each catalogue template, so that a company's install
        // counts once.
        R"SQL(
CREATE TABLE CloudModuleInstall (
  ModuleId GUID NOT NULL,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  PRIMARY KEY (ModuleId, CompanyCode));
)SQL",
        // 48: the bill lists with the channel bills, gift exchanges, price adjustments, daily
        // takings and their arrivals.
        report_views::BillListStep(),
        // 49: the members' bonus movements with the goods they came from, and found by date.
        report_views::BonuseLinesStep(),
        // 50: a shop writes its own bank opening balances (the head office approves them), where
        // a company kept the mask it was given.
        R"SQL(
UPDATE ErpPermissionMask SET CanBrowse = 'OwnerOrRoot', CanModify = 'Owner', CanDelete = 'Owner',
  CanApprove = 'Owner', CanUnApprove = 'Owner'
  WHERE ModuleName = '银行初始化单' AND CanBrowse = 'Root' AND CanModify = 'Root' AND CanDelete = 'Root'
    AND CanApprove = 'Root' AND CanUnApprove = 'Root';
)SQL",
        // 51: the month's registrations and the member class of a total read from their indexes
        // alone.
        demo_members::CoveringMonthIndexStep(),
        // 52: a settlement booked to the shop of the line it settles; the savings movements with
        // the goods they came from.
        report_views::LedgerShopsStep(),
        // 53: the credit limits' open receivable as the receivable ledger holds it.
        settings_lists::BalanceLimitStep(),
        // 54: a shop sends a bank transfer to any shop and the head office approves it; a gift
        // order is approved by any shop with the rights (where a company kept the mask it was
        // given).
        R"SQL(
UPDATE ErpPermissionMask SET CanModify = 'Custom', CanDelete = 'Custom', CanApprove = 'OwnerOrRoot',
  CanUnApprove = 'OwnerOrRoot'
  WHERE ModuleName = '银行转账单' AND CanModify = 'Owner' AND CanDelete = 'Owner' AND CanApprove = 'Owner'
    AND CanUnApprove = 'Owner';
UPDATE ErpPermissionMask SET CanModify = 'Custom', CanDelete = 'Custom', CanApprove = 'Custom',
  CanUnApprove = 'Custom'
  WHERE ModuleName = '礼品兑换订单' AND CanModify = 'Owner' AND CanDelete = 'Owner' AND CanApprove = 'Owner'
    AND CanUnApprove = 'Owner';
)SQL",
        // 55: a bill that pays money back counts negative in the receipts' totals and debts too.
        income_bills::PaySignStep(),
        // 56: the rebates each till sale line paid and what returns took back of them (the bills
        // approved before are recorded from the bonus ledger, RebateVersion).
        till_rebates::SchemaStep(),
        // 57: a bill's bonus and savings shared out over its lines in whole cents.
        report_views::MemberLinesInCentsStep(),
        // 58: a member found by his id whatever the id's case, through an index rather than a walk
        // over the company's members (every bill that names a member asks on save and approval).
        R"SQL(
CREATE INDEX MemberIdNoCase ON Member (CompanyCode, MemberId COLLATE NOCASE);
)SQL",
        // 59: which issue each returned quantity of goods without codes came back from (the returns
        // approved before are matched as a return is now, ReturnTakeVersion).
        stock_book::ReturnTakeStep(),
        // 60: a till return takes its goods off the sales totals of the members who bought them.
        till_rebates::SalesBackStep(),
        // 61: a company registered before registration made them has what every company has.
        accounts::CompanyBasicsStep(),
        // 62: the automatic messages sent, so that none goes twice.
        sms::AutomaticStep(),
        // 63: the channel stock with the products' age ceilings.
        report_views::ChannelStockCeilingStep(),
        // 64: overdue days counted with the bill's day as the first day of the payment terms.
        finance_ledger::OverdueDaysStep(),
        // 65: the pay lines beside the goods of their bills, for the receipts' goods conditions.
        report_views::PayGoodsStep(),
        // 66: the demo shop's clerk closes his shop's day (the daily takings bill), as a new demo
        // company's does.
        R"SQL(
INSERT OR IGNORE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, CanModify, CanDelete,
                                     CanPrint, CanExport, CanApprove, CanUnApprove)
  SELECT CompanyCode, EmployeeName, '营业款日结单', 1, 1, 1, 1, 1, 1, 0 FROM Employee
  WHERE CompanyCode = '10000' AND EmployeeName = '李明' AND NodeId = '{2C0B5E2A-7D4F-4A61-9B1E-5F3A8C6D1E01}';
)SQL",
        // 67: the member bills' list with the bill's amount on each of its rows.
        member_bills::BillAmountStep(),
        // 68: the bills' mask words as each kind gives its steps to the head office (its users act
        // where it may, not only its administrators), where a company kept the words it was given.
        BillMaskStep(),
        // 69: the retail price list's averages rounded half to even.
        settings_lists::RetailAveragesStep(),
        // 70: a transfer line's totals as they left, exact.
        report_views::TransitTotalsStep(),
        // 71: a re-priced batch keeps its record, in-date and source.
        report_views::RepricedBatchesStep(),
        // 72: a bill's bonus and savings shared out over its lines with halves of a cent to the even
        // cent.
        report_views::MemberLinesHalfEvenStep(),
    };
    return steps;
}

// The versions whose steps created the help documents, the products and the other master data;
// each is seeded right after its step.
constexpr int HelpDocVersion = 2;
constexpr int ProductVersion = 4;
constexpr int AccountVersion = 5;
constexpr int MasterDataVersion = 6;
constexpr int MemberVersion = 9;
// The version whose step began recording the till's rebates per sale line.
constexpr int RebateVersion = 56;
// The version whose step began keeping which issues returns of goods without codes took back.
constexpr int ReturnTakeVersion = 59;

int currentVersion() {
    return 1 + int(upgrades().size());
}

// Declared types name the packet field types: VARCHAR(n) text of n characters, GUID a GUID
// text in braces, BOOLEAN 0/1, CURRENCY ten-thousandths, DATETIME "yyyy-MM-dd HH:mm:ss.zzz".
const char* const Schema = R"SQL(
CREATE TABLE ServerSetting (Key VARCHAR(60) PRIMARY KEY, Value VARCHAR(2000));

CREATE TABLE Company (
  CompanyCode VARCHAR(30) NOT NULL PRIMARY KEY COLLATE NOCASE,
  CompanyName VARCHAR(60) NOT NULL,
  IsB2BEnabled BOOLEAN NOT NULL DEFAULT 0,
  IsO2OEnabled BOOLEAN NOT NULL DEFAULT 0,
  O2OAssistant VARCHAR(30),
  RegisterTime DATETIME);

CREATE TABLE WorkWifi (
  CompanyCode VARCHAR(30) NOT NULL PRIMARY KEY COLLATE NOCASE,
  MacAddr VARCHAR(30),
  HostName VARCHAR(60),
  WanIp VARCHAR(60),
  ModifyTime DATETIME);

CREATE TABLE AddressBook (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  AddressBookId GUID NOT NULL,
  AddressBookType VARCHAR(30) NOT NULL,
  AddressBookName VARCHAR(60) NOT NULL,
  AddressBookSubType VARCHAR(30),
  Area VARCHAR(30),
  AddressBookCode VARCHAR(30),
  LinkMan VARCHAR(30),
  Mobile VARCHAR(30),
  Tel VARCHAR(30),
  Fax VARCHAR(30),
  Addr VARCHAR(60),
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyTime DATETIME,
  ModifyUser VARCHAR(30),
  PRIMARY KEY (CompanyCode, AddressBookId));

CREATE TABLE Depot (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  DepotId GUID NOT NULL,
  NodeId GUID NOT NULL,
  DepotName VARCHAR(30) NOT NULL,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, DepotId));

CREATE TABLE Employee (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  EmployeeName VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL,
  Department VARCHAR(30),
  Mobile VARCHAR(30),
  QQ VARCHAR(30),
  IsSa BOOLEAN NOT NULL DEFAULT 0,
  IsAssistant BOOLEAN NOT NULL DEFAULT 0,
  Disabled BOOLEAN NOT NULL DEFAULT 0,
  Hidden BOOLEAN NOT NULL DEFAULT 0,
  MoreNodeId VARCHAR(2000),
  PasswordHash VARCHAR(200),
  PRIMARY KEY (CompanyCode, EmployeeName));

CREATE TABLE ErpPermission (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  EmployeeName VARCHAR(50) NOT NULL COLLATE NOCASE,
  ModuleName VARCHAR(50) NOT NULL,
  CanBrowse BOOLEAN NOT NULL DEFAULT 0,
  CanModify BOOLEAN NOT NULL DEFAULT 0,
  CanDelete BOOLEAN NOT NULL DEFAULT 0,
  CanPrint BOOLEAN NOT NULL DEFAULT 0,
  CanExport BOOLEAN NOT NULL DEFAULT 0,
  CanApprove BOOLEAN NOT NULL DEFAULT 0,
  CanUnApprove BOOLEAN NOT NULL DEFAULT 0,
  PRIMARY KEY (CompanyCode, EmployeeName, ModuleName));

CREATE TABLE ErpPermissionMask (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ModuleName VARCHAR(50) NOT NULL,
  CanBrowse VARCHAR(20) NOT NULL,
  CanModify VARCHAR(20) NOT NULL,
  CanDelete VARCHAR(20) NOT NULL,
  CanPrint VARCHAR(20) NOT NULL,
  CanExport VARCHAR(20) NOT NULL,
  CanApprove VARCHAR(20) NOT NULL,
  CanUnApprove VARCHAR(20) NOT NULL,
  PRIMARY KEY (CompanyCode, ModuleName));

CREATE TABLE CrmModule (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ModuleName VARCHAR(50) NOT NULL,
  TableName VARCHAR(50) NOT NULL,
  GroupName VARCHAR(50),
  Sequence INTEGER NOT NULL DEFAULT 0,
  Discribe VARCHAR(2000),
  PRIMARY KEY (CompanyCode, ModuleName));

CREATE TABLE CrmModulePermission (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  UserName VARCHAR(30) NOT NULL COLLATE NOCASE,
  TableName VARCHAR(50) NOT NULL,
  CanBrowse BOOLEAN NOT NULL DEFAULT 0,
  CanModify BOOLEAN NOT NULL DEFAULT 0,
  CanDelete BOOLEAN NOT NULL DEFAULT 0,
  CanExport BOOLEAN NOT NULL DEFAULT 0,
  BrowseFilter VARCHAR(2000),
  ModifyFilter VARCHAR(2000),
  DeleteFilter VARCHAR(2000),
  PRIMARY KEY (CompanyCode, UserName, TableName));

CREATE TABLE CrmFlow (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  FlowName VARCHAR(50) NOT NULL,
  ModuleName VARCHAR(50),
  LevelCount INTEGER NOT NULL DEFAULT 1,
  L1 VARCHAR(30), L2 VARCHAR(30), L3 VARCHAR(30), L4 VARCHAR(30),
  L5 VARCHAR(30), L6 VARCHAR(30), L7 VARCHAR(30), L8 VARCHAR(30),
  PRIMARY KEY (CompanyCode, FlowName));

CREATE TABLE Message (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  OwnerName VARCHAR(30) NOT NULL COLLATE NOCASE,
  TalkToName VARCHAR(30) NOT NULL COLLATE NOCASE,
  Direction VARCHAR(10) NOT NULL,
  Msg VARCHAR(2000),
  AppName VARCHAR(30),
  ModuleName VARCHAR(50),
  PositionId VARCHAR(60),
  FileName VARCHAR(200),
  Readed BOOLEAN NOT NULL DEFAULT 0,
  AppendTime DATETIME);

CREATE TABLE Member (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  MemberId GUID NOT NULL,
  Mobile VARCHAR(30) NOT NULL,
  MemberName VARCHAR(30),
  PRIMARY KEY (CompanyCode, MemberId));

CREATE TABLE O2OChat (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  MemberId GUID NOT NULL,
  Msg VARCHAR(2000),
  IsCSReply BOOLEAN NOT NULL DEFAULT 0,
  Readed BOOLEAN NOT NULL DEFAULT 0,
  AppendTime DATETIME);

CREATE TABLE DownloadFile (
  FileName VARCHAR(100) NOT NULL PRIMARY KEY,
  FileType VARCHAR(30),
  Discribe VARCHAR(300),
  ModifyTime DATETIME);

CREATE VIEW vEmployee AS
  SELECT e.CompanyCode, e.NodeId, e.EmployeeName, e.Department, e.Mobile, e.QQ, e.IsSa, e.IsAssistant,
         e.Disabled, n.AddressBookName AS NodeName
  FROM Employee e
  LEFT JOIN AddressBook n ON n.CompanyCode = e.CompanyCode AND n.AddressBookId = e.NodeId
  WHERE e.Hidden = 0;

CREATE VIEW vO2OChat AS
  SELECT c.CompanyCode, c.Id, c.MemberId, m.Mobile, m.MemberName, c.Msg, c.IsCSReply, c.Readed, c.AppendTime
  FROM O2OChat c
  LEFT JOIN Member m ON m.CompanyCode = c.CompanyCode AND m.MemberId = c.MemberId;

CREATE VIEW vDepot AS
  SELECT d.CompanyCode, d.DepotId, d.NodeId, n.AddressBookName AS NodeName, d.DepotName, d.Note, d.State,
         d.ModifyUser, d.ModifyTime
  FROM Depot d
  LEFT JOIN AddressBook n ON n.CompanyCode = d.CompanyCode AND n.AddressBookId = d.NodeId;
)SQL";

const QStringList& moduleNames() {
    static const QStringList names =
        u"商品、增值服务、上游供货商、下游批发商、下属门店、仓库、支付方式、银行账户、科目、零"
        "售价、批发价、考核价、"
        "滞销库龄、安全库存、信用额度、账期、单品提成方案、毛利提成方案、门店绩效考核、库存初"
        "始化单、应收初始化单、"
        "应付初始化单、银行初始化单、采购订单、批发订单、调拨订单、零售订单、礼品兑换订单、采"
        "购入库单、采购退货出库单、"
        "批发出库单、批发退货入库单、渠道出库单、渠道退货入库单、渠道结算单、零售出库单、零售"
        "退货入库单、增值服务销售单、增值服务退货单、内部转仓单、"
        "外部调拨单、唯一码调整单、库存盘盈单、库存盘亏单、收款单、付款单、预收单、预付单、应"
        "收调账单、应付调账单、"
        "营业款日结单、营业款入账单、银行记账单、银行转账单、成本价调整单、考核价调整单、会员"
        "级别、会员、会员缴费单、"
        "会员退款单、奖励金调整单、礼品、礼品兑换出库单、会员手机变更单、会员回访、零售短信群"
        "发、批发短信群发、短信签名、"
        "短信明细、单据查询、唯一码查询、实时库存、渠道库存、补货及清仓计划、盘库分析、应收账"
        "款、应付账款、在途营业款、"
        "银行余额、对公微信支付、资产及负债、销售报表、增值服务报表、渠道销售报表、提成报表、"
        "进销存报表、渠道进销存报表、"
        "营业收款报表、采购报表、采购价异动报表、应收报表、应付报表、银行报表、调价报表、订单"
        "报表、唯一码调整报表、"
        "会员储蓄金报表、会员奖励金报表、礼品兑换报表、销售趋势、渠道销售趋势、采购趋势、库龄"
        "趋势、账龄趋势、周转率趋势、"
        "会员趋势、零售门店、批发商城账号、批发公告、售后返厂单、售后返回单、保修坏品返厂单、"
        "售后报表、班次、排班计划、"
        "考勤申请单、考勤报表、用户权限、事件提醒、成本价、售后工单"_s.split(u'、');
    return names;
}

// Mask words in the order CanBrowse, CanModify, CanDelete, CanPrint, CanExport, CanApprove,
// CanUnApprove.
QStringList maskFor(const QString& module) {
    auto words = [](const char* text) { return QString::fromLatin1(text).split(u' '); };
    static const QStringList adminOnly = u"下属门店、仓库、支付方式、银行账户、科目、用户权限"_s.split(u'、');
    static const QStringList masterData =
        u"商品、增值服务、上游供货商、下游批发商、零售价、批发价、考核价、滞销库龄、安全库存、"
        "信用额度、账期、"
        "单品提成方案、毛利提成方案、门店绩效考核、会员级别、会员、礼品、会员回访、零售门店、"
        "批发商城账号、"
        "批发公告、班次、排班计划、短信签名、零售短信群发、批发短信群发、零售商城、零售商城客服、零售公告、"
        "批发商城"_s.split(u'、');
    if (module == u"事件提醒") return words("Pass Pass Pass Pass Pass Unused Unused");
    if (module == u"考勤区域") return words("Custom Custom Unused Unused Unused Unused Unused");
    if (module == u"最低价") return words("Unused Unused Unused Unused Unused Custom Unused");
    if (module == u"单据日期") return words("Unused Custom Unused Unused Unused Unused Unused");
    if (module == u"奖励金规则") return words("Custom Custom Unused Custom Custom Unused Unused");
    // The template library: deleting is for administrators.
    if (module == u"单据打印样式") return words("Custom Custom Sa Custom Custom Unused Unused");
    if (adminOnly.contains(module)) return words("Pass Sa Sa Sa Sa Unused Unused");
    if (masterData.contains(module)) return words("Custom Custom Custom Custom Custom Unused Unused");
    // Bills: 审核 also governs a note and an order's completion, 编辑 also the choice of a bill's
    // shop. Each word lets through the users the kind gives the step ("OwnerOrRoot" where the head
    // office acts on every shop's bills, "Root" where it alone acts); the family's own rules on the
    // server decide the rest (the head office un-approves a shop's sale but never approves it).
    static const std::pair<const char*, QStringList> bills[] = {
        // Receipts and payments: the head office writes every shop's, deletes its own and alone
        // approves and annotates them (a shop's user opens a new one but saves nothing).
        {"OwnerOrRoot OwnerOrRoot Root Custom Custom Root Root", u"收款单、付款单"_s.split(u'、')},
        // Balance adjustments: as receipts, but a shop annotates its own.
        {"OwnerOrRoot OwnerOrRoot Root Custom Custom OwnerOrRoot Root",
         u"应收初始化单、应付初始化单、应收调账单、应付调账单、预收单、预付单"_s.split(u'、')},
        // The head office's own bills, which it alone saves, deletes, approves and annotates.
        {"OwnerOrRoot Owner Root Custom Custom Root Root",
         u"营业款入账单、成本价调整单、考核价调整单"_s.split(u'、')},
        // Bonus adjustments: the head office's own, and a shop annotates its own.
        {"OwnerOrRoot Owner Root Custom Custom OwnerOrRoot Root", {u"奖励金调整单"_s}},
        // A shop writes its own, the head office every shop's and alone approves them.
        {"OwnerOrRoot OwnerOrRoot OwnerOrRoot Custom Custom Root Root",
         u"库存初始化单、库存盘盈单、库存盘亏单"_s.split(u'、')},
        // Bank entries: as stock adjustments, but deleted and annotated by their own shop only.
        {"OwnerOrRoot OwnerOrRoot Owner Custom Custom OwnerOrRoot Root",
         u"银行初始化单、银行记账单"_s.split(u'、')},
        // A shop enters a mobile change, the head office approves it.
        {"OwnerOrRoot Owner Owner Custom Custom OwnerOrRoot Root", {u"会员手机变更单"_s}},
        // A bank transfer asks the rights of the receiving shop, which may be any shop: the sending
        // shop writes and annotates it, the head office approves it.
        {"OwnerOrRoot Custom Custom Custom Custom Custom Root", {u"银行转账单"_s}},
        // Orders: each shop's own, and every shop's for the head office.
        {"OwnerOrRoot OwnerOrRoot OwnerOrRoot Custom Custom OwnerOrRoot OwnerOrRoot",
         u"采购订单、批发订单、零售订单、调拨订单"_s.split(u'、')},
        // A gift order is no shop's own: a user of any shop with the rights edits and approves it.
        {"OwnerOrRoot Custom Custom Custom Custom Custom Custom", {u"礼品兑换订单"_s}},
    };
    for (const auto& [mask, modules] : bills)
        if (modules.contains(module)) return words(mask);
    // Every other bill is its own shop's; the head office also un-approves and annotates it.
    if (module.endsWith(u"单")) return words("OwnerOrRoot Owner Owner Custom Custom OwnerOrRoot OwnerOrRoot");
    return words("Custom Unused Unused Custom Custom Unused Unused"); // queries and reports
}

void createSchema(ServerDb& db) {
    db.execScript(QString::fromUtf8(Schema));
    db.exec(u"INSERT INTO ServerSetting (Key, Value) VALUES ('SchemaVersion', '1')"_s);
}

void upgrade(ServerDb& db) {
    const int stored = db.scalar(u"SELECT Value FROM ServerSetting WHERE Key = 'SchemaVersion'"_s).toInt();
    if (stored > currentVersion())
        throw EDatabaseError(u"数据库的版本（%1）比服务程序新（%2）"_s.arg(stored).arg(currentVersion()));
    for (int v = stored; v < currentVersion(); ++v) {
        db.execScript(QString::fromUtf8(upgrades()[size_t(v - 1)]));
        db.exec(u"UPDATE ServerSetting SET Value = ? WHERE Key = 'SchemaVersion'"_s,
                {QString::number(v + 1)});
    }
    if (stored < HelpDocVersion) SeedHelpDocs(db);
    if (stored < ProductVersion) demo_products::Seed(db, CompanyCode, Admin);
    if (stored < AccountVersion) accounts::Seed(db);
    if (stored < MasterDataVersion) demo_masterdata::Seed(db, CompanyCode, Admin);
    if (stored < MemberVersion) demo_members::Seed(db, CompanyCode, Admin);
    if (stored < RebateVersion) till_rebates::RecordStoredBills(db);
    if (stored < ReturnTakeVersion) stock_book::LinkStoredReturns(db);
    settings_lists::Seed(db);
    // The lists of targets and commission plans are not empty in a new demo company.
    brief_views::SeedTargets(db, CompanyCode);
    commission_plans::SeedDemo(db, CompanyCode);
    attendance::SeedDemo(db, CompanyCode);
    online_shop::SeedCloud(db, CompanyCode);
}

void addNode(ServerDb& db, const QString& id, const QString& name, const QString& code, const QString& state,
             const QDateTime& now) {
    db.exec(u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, "
            "AddressBookSubType, Area, AddressBookCode, State, ModifyTime, ModifyUser) "
            "VALUES (?, ?, '下属门店', ?, '无', '无', ?, ?, ?, ?)"_s,
            {CompanyCode, id, name, code, state, now, Admin});
}

void addDepot(ServerDb& db, const QString& id, const QString& nodeId, const QString& name,
              const QDateTime& now) {
    db.exec(u"INSERT INTO Depot (CompanyCode, DepotId, NodeId, DepotName, State, ModifyUser, ModifyTime) "
            "VALUES (?, ?, ?, ?, '启用', ?, ?)"_s,
            {CompanyCode, id, nodeId, name, Admin, now});
}

void addEmployee(ServerDb& db, const QString& name, const QString& nodeId, const QString& department,
                 const QString& mobile, bool isSa, bool isAssistant, const QString& passwordHash) {
    db.exec(u"INSERT INTO Employee (CompanyCode, EmployeeName, NodeId, Department, Mobile, QQ, IsSa, "
            "IsAssistant, Disabled, Hidden, MoreNodeId, PasswordHash) "
            "VALUES (?, ?, ?, ?, ?, '', ?, ?, 0, 0, '', ?)"_s,
            {CompanyCode, name, nodeId, department, mobile, isSa, isAssistant, passwordHash});
}

// Rights as seven flags in the order of the mask.
void addRight(ServerDb& db, const QString& user, const QString& module, const char* flags) {
    std::vector<QVariant> p{CompanyCode, user, module};
    for (int i = 0; i < 7; ++i)
        p.push_back(flags[i] == '1');
    db.exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, CanModify, "
            "CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) VALUES (?,?,?,?,?,?,?,?,?,?)"_s,
            p);
}

QMap<QString, QString> seed(ServerDb& db, const ServerOptions& options) {
    const QDateTime now = QDateTime::currentDateTime();
    QMap<QString, QString> generated;
    auto passwordOf = [&](const QString& user) {
        QString pw = options.seedPasswords.value(user);
        if (pw.isEmpty()) {
            pw = RandomPassword();
            generated.insert(user, pw);
        }
        return pw;
    };

    db.exec(u"INSERT INTO Company (CompanyCode, CompanyName, IsB2BEnabled, IsO2OEnabled, RegisterTime) "
            "VALUES (?, ?, 1, 1, ?)"_s,
            {CompanyCode, CompanyName, now});
    addNode(db, RootNodeId, RootNodeName, u"0001"_s, u"启用"_s, now);
    addNode(db, WalkNodeId, WalkNodeName, u"0002"_s, u"启用"_s, now);
    addNode(db, SegNodeId, SegNodeName, u"0003"_s, u"禁用"_s, now);

    addDepot(db, u"{A1000000-0000-4000-8000-000000000001}"_s, RootNodeId, u"总仓"_s, now);
    addDepot(db, u"{A1000000-0000-4000-8000-000000000002}"_s, RootNodeId, u"保修坏品仓"_s, now);
    addDepot(db, u"{A1000000-0000-4000-8000-000000000003}"_s, RootNodeId, u"非保坏品仓"_s, now);
    addDepot(db, u"{A1000000-0000-4000-8000-000000000004}"_s, WalkNodeId, u"步行街店仓"_s, now);
    addDepot(db, u"{A1000000-0000-4000-8000-000000000005}"_s, SegNodeId, u"赛格店仓"_s, now);

    const int it = options.passwordIterations;
    addEmployee(db, Admin, RootNodeId, u"总经办"_s, u"13800000001"_s, true, false,
                HashPassword(passwordOf(Admin), it));
    addEmployee(db, Assistant, RootNodeId, u"财务部"_s, u"13800000002"_s, false, true,
                HashPassword(passwordOf(Assistant), it));
    const QString demoPassword = passwordOf(ShopAssistant);
    addEmployee(db, ShopAssistant, WalkNodeId, u"销售部"_s, u"13800000003"_s, false, false,
                HashPassword(demoPassword, it));
    addEmployee(db, SegAssistant, SegNodeId, u"销售部"_s, u"13800000004"_s, false, false,
                HashPassword(passwordOf(SegAssistant), it));
    // The demo account is handed out to anyone who asks, so its password is kept readable.
    db.exec(u"INSERT INTO ServerSetting (Key, Value) VALUES ('DemoAccount', ?)"_s,
            {CompanyCode + u'\n' + ShopAssistant + u'\n' + demoPassword});

    for (const QString& module : moduleNames()) {
        const QStringList m = maskFor(module);
        std::vector<QVariant> p{CompanyCode, module};
        for (const QString& w : m)
            p.push_back(w);
        db.exec(u"INSERT INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, CanDelete, "
                "CanPrint, CanExport, CanApprove, CanUnApprove) VALUES (?,?,?,?,?,?,?,?,?)"_s,
                p);
    }
    // The shop sells at its till and closes its own day; the head office books the takings.
    for (const char* module :
         {"零售出库单", "零售退货入库单", "营业款日结单", "会员", "会员缴费单", "礼品兑换订单"})
        addRight(db, ShopAssistant, QString::fromUtf8(module), "1111110");
    // A shop sends money to another shop's account; the head office approves it.
    addRight(db, ShopAssistant, u"银行转账单"_s, "1111100");
    for (const char* module : {"商品", "实时库存", "单据查询", "销售报表", "下属门店"})
        addRight(db, ShopAssistant, QString::fromUtf8(module), "1001100");
    addRight(db, SegAssistant, u"零售出库单"_s, "1000000");
    return generated;
}

// The generated passwords, on disk before the company they open is committed: a company whose
// administrator's password is lost is locked for good. A failure leaves nothing created.
void writeGenerated(const QString& dataDir, const QMap<QString, QString>& generated) {
    if (dataDir.isEmpty() || generated.isEmpty()) return;
    QByteArray text =
        "# Company " + CompanyCode.toUtf8() + ": user=password, chosen when the database was created\n";
    for (auto it = generated.begin(); it != generated.end(); ++it)
        text += it.key().toUtf8() + '=' + it.value().toUtf8() + '\n';
    try {
        WriteFileDurably(QDir(dataDir).filePath(u"demo-accounts.txt"_s), text);
    } catch (const EKvoError& e) {
        throw EKvoError(e.message() + u"。初始密码没有保存，企业没有创建；请腾出空间后重新启动服务器"_s);
    }
}

} // namespace

// The bills' mask words of schema step 68 (MaskWords has them for a new company), given to a
// company whose words for a module's changed operations are still those it was given before.
const char* BillMaskStep() {
    return R"SQL(
UPDATE ErpPermissionMask SET CanApprove = 'OwnerOrRoot', CanUnApprove = 'OwnerOrRoot'
  WHERE ModuleName IN ('采购入库单', '采购退货出库单', '批发出库单', '批发退货入库单', '保修坏品返厂单',
                       '零售出库单', '零售退货入库单', '增值服务销售单', '增值服务退货单', '内部转仓单',
                       '外部调拨单', '唯一码调整单', '营业款日结单', '会员缴费单', '会员退款单',
                       '礼品兑换出库单', '渠道出库单', '渠道退货入库单', '渠道结算单', '售后工单',
                       '售后返厂单', '售后返回单', '考勤申请单')
    AND CanApprove = 'Owner' AND CanUnApprove = 'Owner';
UPDATE ErpPermissionMask SET CanModify = 'OwnerOrRoot', CanDelete = 'Root', CanApprove = 'Root',
  CanUnApprove = 'Root'
  WHERE ModuleName IN ('收款单', '付款单')
    AND CanModify = 'Owner' AND CanDelete = 'Owner' AND CanApprove = 'Owner' AND CanUnApprove = 'Owner';
UPDATE ErpPermissionMask SET CanModify = 'OwnerOrRoot', CanDelete = 'Root', CanApprove = 'OwnerOrRoot',
  CanUnApprove = 'Root'
  WHERE ModuleName IN ('应收调账单', '应付调账单', '预收单', '预付单')
    AND CanModify = 'Owner' AND CanDelete = 'Owner' AND CanApprove = 'Owner' AND CanUnApprove = 'Owner';
UPDATE ErpPermissionMask SET CanBrowse = 'OwnerOrRoot', CanModify = 'OwnerOrRoot', CanApprove = 'OwnerOrRoot'
  WHERE ModuleName IN ('应收初始化单', '应付初始化单')
    AND CanBrowse = 'Root' AND CanModify = 'Root' AND CanDelete = 'Root' AND CanApprove = 'Root'
    AND CanUnApprove = 'Root';
UPDATE ErpPermissionMask SET CanDelete = 'Root', CanApprove = 'Root', CanUnApprove = 'Root'
  WHERE ModuleName IN ('营业款入账单', '成本价调整单', '考核价调整单')
    AND CanDelete = 'Owner' AND CanApprove = 'Owner' AND CanUnApprove = 'Owner';
UPDATE ErpPermissionMask SET CanDelete = 'Root', CanApprove = 'OwnerOrRoot', CanUnApprove = 'Root'
  WHERE ModuleName = '奖励金调整单' AND CanDelete = 'Owner' AND CanApprove = 'Owner' AND CanUnApprove = 'Owner';
UPDATE ErpPermissionMask SET CanModify = 'OwnerOrRoot', CanDelete = 'OwnerOrRoot', CanApprove = 'Root',
  CanUnApprove = 'Root'
  WHERE ModuleName IN ('库存盘盈单', '库存盘亏单')
    AND CanModify = 'Owner' AND CanDelete = 'Owner' AND CanApprove = 'Owner' AND CanUnApprove = 'Owner';
UPDATE ErpPermissionMask SET CanBrowse = 'OwnerOrRoot', CanModify = 'OwnerOrRoot', CanDelete = 'OwnerOrRoot'
  WHERE ModuleName = '库存初始化单'
    AND CanBrowse = 'Root' AND CanModify = 'Root' AND CanDelete = 'Root' AND CanApprove = 'Root'
    AND CanUnApprove = 'Root';
UPDATE ErpPermissionMask SET CanModify = 'OwnerOrRoot', CanApprove = 'OwnerOrRoot', CanUnApprove = 'Root'
  WHERE ModuleName IN ('银行初始化单', '银行记账单')
    AND CanModify = 'Owner' AND CanApprove = 'Owner' AND CanUnApprove = 'Owner';
UPDATE ErpPermissionMask SET CanApprove = 'OwnerOrRoot', CanUnApprove = 'Root'
  WHERE ModuleName = '会员手机变更单' AND CanApprove = 'Owner' AND CanUnApprove = 'Owner';
UPDATE ErpPermissionMask SET CanApprove = 'Custom', CanUnApprove = 'Root'
  WHERE ModuleName = '银行转账单' AND CanApprove = 'OwnerOrRoot' AND CanUnApprove = 'OwnerOrRoot';
UPDATE ErpPermissionMask SET CanModify = 'OwnerOrRoot', CanDelete = 'OwnerOrRoot', CanApprove = 'OwnerOrRoot',
  CanUnApprove = 'OwnerOrRoot'
  WHERE ModuleName IN ('采购订单', '批发订单', '零售订单', '调拨订单')
    AND CanModify = 'Owner' AND CanDelete = 'Owner' AND CanApprove = 'Owner' AND CanUnApprove = 'Owner';
)SQL";
}

QStringList Users() {
    return {Admin, Assistant, ShopAssistant, SegAssistant};
}

QStringList ErpModuleNames() {
    return moduleNames();
}

QStringList MaskWords(const QString& module) {
    return maskFor(module);
}

QMap<QString, QString> ensure(ServerDb& db, const ServerOptions& options) {
    ServerDb::Transaction tx(db);
    if (db.tableExists(u"ServerSetting"_s)) {
        upgrade(db);
        crm::EnsureSchema(db);
        crm::SeedDemo(db);
        demo_members::RefreshStatistics(db);
        tx.commit();
        return {};
    }
    createSchema(db);
    QMap<QString, QString> generated = seed(db, options);
    upgrade(db);
    crm::EnsureSchema(db);
    crm::SeedDemo(db);
    demo_members::RefreshStatistics(db);
    writeGenerated(options.dataDir, generated);
    tx.commit();
    return generated;
}

int SchemaVersion() {
    return currentVersion();
}

} // namespace demo_company

} // namespace kvo::server
