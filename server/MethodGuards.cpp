/*
 * Holds who may read each service method and which methods are a shop's work, and asks this of a
 * caller before the method runs. makeRules fills one static table; a hash of pointers into it,
 * keyed by service and lower-cased method name, lets GuardOf find a method's rule and set its
 * shop-work flag. Guard then refuses a closed shop first and tests a OneOf rule second, both
 * inside one read transaction. CheckGuards works the other way round and compares the name lists
 * with the methods served. A list that disagrees with the methods raises std::logic_error, a
 * mistake in the code and not a refusal of the caller.
 */
#include "server/MethodGuards.h"

#include "platform/base/Errors.h"
#include "server/CallContext.h"
#include "server/CompanyData.h"
#include "server/ServerDb.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <stdexcept>

namespace kvo::server {

namespace {

// Just the addresses are taken here; the rules keep these pointers, and name() is read through
// them later, when the lookup is first built.
const soap::ServiceInfo* const S = &soap::SystemWebService;
const soap::ServiceInfo* const E = &soap::ErpWebService;
const soap::ServiceInfo* const C = &soap::CrmWebService;

// The four helpers below each fix one Reader value, so a line of the table cannot pair a reader
// with the wrong fields. A public rule carries neither rights nor a reason.
ReadRule pub(const soap::ServiceInfo* service, const char16_t* method) {
    return {service, QString::fromUtf16(method), Reader::Public, {}, {}};
}
// The table tests no right for such a rule, so the reason is documentation and not a check. Where
// its text speaks of shops, or of figures by right, the method itself has to apply that.
ReadRule anyone(const soap::ServiceInfo* service, const char16_t* method, const char16_t* why) {
    return {service, QString::fromUtf16(method), Reader::SignedIn, {}, QString::fromUtf16(why)};
}
// The one kind of rule whose rights Guard tests. The list must hold at least one right, because
// requireOneOf words its refusal with the first; the right a refused user should be told about
// goes in front.
ReadRule oneOf(const soap::ServiceInfo* service, const char16_t* method, std::vector<PageRight> rights) {
    return {service, QString::fromUtf16(method), Reader::OneOf, std::move(rights), {}};
}
// Leaves the decision to the method: Guard does not look at the rights given here, which record
// what the method asks when that is a plain list. Adding a right to such a rule opens nothing
// until the method's own test accepts it.
ReadRule own(const soap::ServiceInfo* service, const char16_t* method, const char16_t* why,
             std::vector<PageRight> rights = {}) {
    return {service, QString::fromUtf16(method), Reader::ByMethod, std::move(rights),
            QString::fromUtf16(why)};
}

// Names the module alone, so right keeps its default, CanBrowse. A rule wanting another operation
// writes the pair out, as GetIncIncome's does with CanModify on 营业款入账单.
PageRight view(const char16_t* module) {
    return {QString::fromUtf16(module)};
}

// The bill families' Get<X>: one bill, read with 查看 on its type for its shop.
const char16_t* const BillReads[] = {
    u"GetInout",           u"GetStockAdjust",
    u"GetShift",           u"GetMove",
    u"GetAlterUniqueCode", u"GetPayment",
    u"GetBalanceAdjust",   u"GetBankAdjust",
    u"GetTransfer",        u"GetIncomeDayEnd",
    u"GetIncomeArrive",    u"GetBonuseAdjust",
    u"GetFundsAdjust",     u"GetAlterMemberMobile",
    u"GetChannelInout",    u"GetChannelSettlement",
    u"GetGiftExchange",    u"GetGiftExchangeIndent",
    u"GetAlterCost",       u"GetB2BIndent",
    u"GetMoveIndent",      u"GetO2OIndent",
    u"GetRetail",          u"GetVirtualSales",
    u"GetCSFromCustom",    u"GetCSFix",
    u"GetCSToCustom",      u"GetCSToFactory",
    u"GetCSFromFactory",
};

// The order of the lines has no effect on lookups, since rulesByMethod hashes them, but a name
// given twice for one service would leave the later rule in force. Each name has to be a method
// that is served, or CheckGuards throws.
std::vector<ReadRule> makeRules() {
    std::vector<ReadRule> r = {
        // ---- the system service
        pub(S, u"GetDBServerDateTime"),
        pub(S, u"Login"),
        pub(S, u"GetDemoAccount"),
        pub(S, u"GetDownloadFile"),
        pub(S, u"GetDownloadFileBlob"),
        pub(S, u"GetDownloadPath"),
        pub(S, u"GetKvoUpdateExeVersion"),
        pub(S, u"GetKvoMainExeVersion"),
        pub(S, u"GetKvoMainExeUpdateInfo"),
        pub(S, u"GetHelpDoc"),
        pub(S, u"GetHelpDocAppendTime"),
        pub(S, u"GetHelpDocBlob"),
        pub(S, u"SearchHelpDoc"),
        pub(S, u"GetCloudProductType"),
        pub(S, u"GetCloudProduct"),
        pub(S, u"GetCloudProductPicCount"),
        pub(S, u"GetCloudProductPicBlob"),
        pub(S, u"GetProductPicCost"),
        pub(S, u"GetSmsCost"),
        pub(S, u"GetQRCode"),
        pub(S, u"CheckPaySms"),
        pub(S, u"CheckPayProductPic"),
        anyone(S, u"Logout", u"his own sign-out"),
        anyone(S, u"SetLastActiveTime", u"the heartbeat of every client"),
        anyone(S, u"IsSa", u"the login facts every client loads"),
        anyone(S, u"IsAssistant", u"the login facts every client loads"),
        anyone(S, u"GetCompanyName", u"the login facts every client loads"),
        anyone(S, u"IsB2BEnabled", u"the login facts every client loads"),
        anyone(S, u"IsO2OEnabled", u"the login facts every client loads"),
        anyone(S, u"GetSmsRemainQuantity", u"the SMS credit, shown where messages are bought and sent"),
        anyone(S, u"GetInvoiceInfo", u"the company's invoice details of the SMS purchase"),
        anyone(S, u"GetCloudModules", u"the shared catalogue of module templates"),
        anyone(S, u"GetCloudModulesBlob", u"the shared catalogue of module templates"),
        anyone(S, u"GetCloudPriceRangeSum", u"the industry comparison (its page asks no right)"),
        anyone(S, u"GetCloudProfitRateSum",
               u"the industry comparison (its page asks no right); the own profit needs 查看 on 成本价"),
        anyone(S, u"GetCloudSaleAgeSum", u"the industry comparison (its page asks no right)"),
        anyone(S, u"GetFreightInfo", u"a waybill's tracking, from the bill dialogs"),
        own(S, u"GetAlert", u"the alerts he wrote or receives"),
        own(S, u"GetOnlineUser", u"administrators; the online wholesale customers to 下游批发商 查看"),
        own(S, u"GetSmsSuccess", u"短信明细 查看", {view(u"短信明细")}),
        own(S, u"GetPayO2OIndent", u"对公微信支付 查看 (the members to those who may see them)",
            {view(u"对公微信支付")}),
        own(S, u"CheckPayO2OIndent", u"查看 on the bill's type, to the bill's shop and the head office"),

        // ---- the ERP service: users, rights and settings of one's own
        anyone(E, u"GetEmployee", u"the employee cache every client loads at sign-in"),
        anyone(E, u"GetPermissionMask", u"the company's mask, read by every client's permission test"),
        own(E, u"GetPermission", u"his own rights; anybody's to administrators"),
        own(E, u"GetMoreNodePermission", u"his own further shops; anybody's to administrators"),
        own(E, u"GetEventLog", u"administrators"),
        anyone(E, u"GetPersonal", u"his own page settings"),
        anyone(E, u"GetO2OAssistant", u"the main window asks who serves the members' chats"),
        anyone(E, u"GetPrintStyle", u"the print templates of every printing page"),
        anyone(E, u"GetPrintStyleAppendTime", u"the print templates of every printing page"),
        anyone(E, u"GetPrintStyleDoc", u"the print templates of every printing page"),
        anyone(E, u"GetSmsPreSign", u"the signature every SMS dialog shows"),
        anyone(E, u"GetAutoSms", u"the automatic SMS dialog (its entry asks no right)"),

        // master data: the caches and pickers every bill uses; their pages ask no view right
        anyone(E, u"GetAddressBook",
               u"the caches of suppliers, customers and shops every bill and picker uses"),
        anyone(E, u"GetDepot", u"the depot cache every bill uses"),
        anyone(E, u"GetProduct", u"the product cache every bill uses"),
        anyone(E, u"GetVirtualProduct", u"the service cache every service bill uses"),
        anyone(E, u"GetBank", u"the bank-account picker of the finance bills (no balances)"),
        anyone(E, u"GetPayType", u"the pay types every till and pick-up uses"),
        anyone(E, u"GetFinanceCategory", u"the category picker of the bank bills"),
        anyone(E, u"GetProductPicLink", u"the product page's pictures"),
        anyone(E, u"GetMemberClass", u"the member classes of the member pages and cards"),
        anyone(E, u"GetGift", u"the gift list (its page asks no view right) and the gift bills' bonus"),
        anyone(E, u"GetWeiXinSubscribeBonuse", u"the bonus rules' dialog (its entry asks no view right)"),
        anyone(E, u"GetProfitRebate", u"the bonus rules' dialog (its entry asks no view right)"),
        anyone(E, u"GetRecentFreightCompanyName", u"the carriers the bill dialogs offer"),
        anyone(E, u"GetRecentCSProduct", u"the devices the work order dialog offers"),
        own(E, u"GetProductTradePrice",
            u"批发价 查看; one product's price (no floor) to writers of the bills that take it",
            {view(u"批发价")}),
        own(E, u"GetProductRetailPrice",
            u"零售价 查看; one product's price (no floor) to writers of the bills that take it",
            {view(u"零售价")}),
        own(E, u"GetProductRetailPriceHistory", u"零售价 查看; the figures beside it by their rights",
            {view(u"零售价")}),
        own(E, u"GetLastPurchase", u"成本价 查看", {view(u"成本价")}),

        // settings lists
        oneOf(E, u"GetBalanceLimit", {view(u"信用额度"), view(u"下游批发商"), view(u"应收账款")}),
        own(E, u"GetBalanceLimitHistory", u"信用额度 查看", {view(u"信用额度")}),
        oneOf(E, u"GetPartnerPayDays", {view(u"账期")}),
        oneOf(E, u"GetPeriodAlert", {view(u"滞销库龄")}),
        anyone(E, u"GetProductInPrice",
               u"the markup itself is null without 考核价 查看, so a user who may edit but not view "
               u"markups saves what he changed"),
        anyone(E, u"GetStockAlert", u"the operations brief's 缺货商品 panel, every user's (quantities only)"),
        oneOf(E, u"GetCommissionProduct", {view(u"单品提成方案"), view(u"提成报表")}),
        oneOf(E, u"GetCommissionProfit", {view(u"毛利提成方案"), view(u"提成报表")}),
        anyone(E, u"GetPerformNode", u"门店绩效考核 asks no view right; the profits need 考核价 查看"),

        // members
        own(E, u"GetMember", u"会员 查看 or a page reading members; one member to those taking members"),
        own(E, u"GetMemberOverView",
            u"会员 查看 or a page reading members; one member to those taking members"),
        own(E, u"GetWeiXinFans", u"会员 查看; one member's to those taking members"),
        own(E, u"GetMemberAddr", u"those taking members and the online shop's customer service"),
        own(E, u"GetMemberCommunication", u"会员 查看 or 会员回访; one member's to those taking members"),
        own(E, u"GetBonuseHistory", u"会员奖励金报表 or 会员 查看", {view(u"会员奖励金报表"), view(u"会员")}),
        own(E, u"GetFundsHistory", u"会员储蓄金报表 or 会员 查看", {view(u"会员储蓄金报表"), view(u"会员")}),

        // stock and bill lists
        anyone(E, u"GetInStock",
               u"every bill dialog matches codes against it and the brief reads it; the caller's shops, "
               u"figures by right"),
        own(E, u"GetOutStock", u"the pages that read issues and any right on a bill type; shops, figures"),
        oneOf(E, u"GetOnWayStock", {view(u"实时库存"), view(u"资产及负债"), view(u"补货及清仓计划")}),
        oneOf(E, u"GetMoveStock", {view(u"进销存报表")}),
        anyone(E, u"GetChannelInStock",
               u"the channel bills' dialogs take codes from it; shops, figures by right"),
        anyone(E, u"GetChannelOutStock", u"the bill dialogs' cost tabs read it; shops, figures by right"),
        anyone(E, u"GetStockBill",
               u"the bill lists: the brief's unfinished bills, the bill query centre; shops, a row's "
               u"figures to those who may open its bill"),
        anyone(E, u"GetIndentBill",
               u"the order pickers and the brief's unfinished orders; shops (a transfer order the "
               u"ordering shop's too), a row's figures to those who may open or execute its order"),
        anyone(E, u"GetFinanceBill",
               u"the bill query centre and the brief's unfinished bills; shops, a row's figures to those "
               u"who may open its bill"),
        own(E, u"GetVirtualBill",
            u"rows to every user of the shops, figures to those who may open the bill, members to those "
            u"who may see them"),
        own(E, u"GetCSBill",
            u"rows and the dashboard's counts to every user of the shops, fees to those who may open the "
            u"work order, members to those who may see them"),
        own(E, u"GetMemberBill",
            u"单据查询 or 订单查询, a row's figures to those who may open its bill; the brief's counts to "
            u"everyone"),
        anyone(E, u"GetUniqueCodeState",
               u"a code's state for the bill dialogs and the code query (its entry asks no right); "
               u"shops, figures by right"),

        // reports
        own(E, u"GetSalesStock",
            u"the sales reports and trends; the brief's sums to everyone; a member's card"),
        own(E, u"GetPay", u"营业收款报表, 销售报表 or the daily takings"),
        own(E, u"GetGiftExchangeHistory", u"礼品兑换报表 查看", {view(u"礼品兑换报表")}),
        own(E, u"GetPurchaseStock", u"采购报表 查看", {view(u"采购报表")}),
        own(E, u"GetAlterCostHistory", u"调价报表 查看", {view(u"调价报表")}),
        own(E, u"GetAlterUniqueCodeHistory", u"唯一码调整报表 查看", {view(u"唯一码调整报表")}),
        oneOf(E, u"GetIOHistory", {view(u"库龄趋势")}),
        own(E, u"GetBalanceHistory", u"查看 on the balance type (the receivables also 账龄趋势)"),
        own(E, u"GetIncBalance", u"查看 on the balance type, 编辑 on the bills settling it, 资产及负债 查看"),
        own(E, u"GetDecBalance", u"as GetIncBalance"),
        own(E, u"GetIncIncome", u"在途营业款 查看, 营业款入账单 编辑 or 资产及负债 查看",
            {view(u"在途营业款"), {u"营业款入账单"_s, u"CanModify"_s}, view(u"资产及负债")}),
        own(E, u"GetBankTotal", u"银行余额, 银行报表 or 资产及负债 查看",
            {view(u"银行余额"), view(u"银行报表"), view(u"资产及负债")}),
        own(E, u"GetBankHistory", u"银行余额 or 银行报表 查看", {view(u"银行余额"), view(u"银行报表")}),

        // online shop and attendance
        anyone(E, u"GetB2BShop", u"the wholesale shop's settings (its entry asks no right)"),
        own(E, u"GetO2OShop", u"零售商城 查看", {view(u"零售商城")}),
        own(E, u"GetB2BBulletin", u"批发公告 查看", {view(u"批发公告")}),
        own(E, u"GetO2OBulletin", u"零售公告 查看", {view(u"零售公告")}),
        own(E, u"GetB2BAccount", u"批发商城账号 查看", {view(u"批发商城账号")}),
        own(E, u"GetO2ONode", u"零售门店 查看", {view(u"零售门店")}),
        anyone(E, u"GetWorkClass", u"the shifts of the attendance pages (they ask no view right)"),
        own(E, u"GetWorkPlan", u"the rosters of the shops he plans"),
        own(E, u"GetWorkException", u"the requests of the shops he reads"),
        own(E, u"GetWorkStatistic", u"the attendance of the shops he reads"),

        // ---- the CRM service
        anyone(C, u"GetModules", u"the module designs every CRM page reads"),
        anyone(C, u"GetFields", u"the module designs every CRM page reads"),
        anyone(C, u"GetFlows", u"the approval flows every CRM page reads"),
        own(C, u"GetModulesPermission", u"his own; anybody's to administrators"),
        own(C, u"GetFieldsPermission", u"his own; anybody's to administrators"),
        own(C, u"GetData", u"the module's rights, the columns by the column rights"),
        own(C, u"GetBlob", u"the module's rights"),
        own(C, u"HasBlob", u"the module's rights"),
        own(C, u"GetSumValue", u"the module's rights"),
        own(C, u"GetMaxValue", u"the module's rights"),
        own(C, u"GetCountValue", u"the module's rights"),
        own(C, u"GetApproval", u"a record he may see"),
        own(C, u"GetOpinion", u"a record he may see"),
        own(C, u"GetMessage", u"his own messages"),
        own(C, u"GetMessageAttachment", u"his own messages"),
        own(C, u"GetO2OChat", u"the customer-service employee and administrators"),
    };
    // A new bill family needs just its name in BillReads to get its rule. The right depends on the
    // type and shop of the bill asked for, which a fixed list of rights cannot express; hence own
    // and not oneOf.
    for (const char16_t* bill : BillReads)
        r.push_back(own(E, bill, u"查看 on the bill's type for its shop"));
    return r;
}

// The ERP methods the pages outside 进销存 and 售后维修 read and write: users and rights, one's
// own settings and print templates, the shop list every page names shops from, the online
// shop's settings, attendance and the member chat's look-ups. Everything else of the ERP service
// is a shop's work.
const QSet<QString>& openToClosedShops() {
    // Built once, on the first call, and lower-cased, so a lookup with a lower-cased name succeeds
    // however the caller spelled the method. A new ERP method that is not entered here counts as
    // shop work and is refused to users of a closed shop, so a forgotten entry shows as a refusal
    // and not as an opening.
    static const QSet<QString> open = [] {
        QSet<QString> s;
        // Being listed lifts just the closed-shop refusal. The read rule still applies: GetMember,
        // for one, keeps the rights its own rule asks.
        for (const char16_t* m : {u"GetEmployee",
                                  u"SetEmployee",
                                  u"DeleteEmployee",
                                  u"GetPermission",
                                  u"GetPermissionMask",
                                  u"GetMoreNodePermission",
                                  u"SetPermission",
                                  u"SetMoreNodePermission",
                                  u"GetEventLog",
                                  u"CreateVerifyCode",
                                  u"GetPersonal",
                                  u"SetPersonal",
                                  u"GetPrintStyle",
                                  u"GetPrintStyleAppendTime",
                                  u"GetPrintStyleDoc",
                                  u"SetPrintStyle",
                                  u"GetAddressBook",
                                  u"GetB2BShop",
                                  u"SetB2BShop",
                                  u"GetO2OShop",
                                  u"SetO2OShop",
                                  u"GetO2OAssistant",
                                  u"SetO2OAssistant",
                                  u"GetB2BBulletin",
                                  u"SetB2BBulletin",
                                  u"GetO2OBulletin",
                                  u"SetO2OBulletin",
                                  u"GetB2BAccount",
                                  u"SetB2BAccount",
                                  u"GetO2ONode",
                                  u"SetO2ONode",
                                  u"GetWorkClass",
                                  u"SetWorkClass",
                                  u"GetWorkPlan",
                                  u"SetWorkPlan",
                                  u"GetWorkException",
                                  u"SetWorkException",
                                  u"ApproveWorkException",
                                  u"UnApproveWorkException",
                                  u"GetWorkStatistic",
                                  u"SetWorkWifiHost",
                                  u"SetWorkWifiWanIp",
                                  u"GetMember",
                                  u"GetMemberOverView"})
            s.insert(QString::fromUtf16(m).toLower());
        return s;
    }();
    return open;
}

// The system service's methods that collect money against the shops' bills.
const QSet<QString>& systemShopWork() {
    // Typed in lower case because shopWork looks up method.toLower() and nothing converts these
    // entries. An entry with a capital letter would match no call, and CheckGuards would not
    // notice, since key lower-cases it there.
    static const QSet<QString> work{u"newpayo2oindent"_s, u"checkpayo2oindent"_s, u"getpayo2oindent"_s};
    return work;
}

// One spelling for the lookups: the service name as it stands, a dot, and the method in lower
// case, so GetBank and getbank share an entry. The service part keeps equal method names of two
// services apart.
QString key(const QString& service, const QString& method) {
    return service + u'.' + method.toLower();
}

// The values point into the static vector behind ReadRules. That vector is const and lives as long
// as the program; if it could grow, or if ReadRules returned a copy, the pointers would dangle.
const QHash<QString, const ReadRule*>& rulesByMethod() {
    static const QHash<QString, const ReadRule*> byMethod = [] {
        QHash<QString, const ReadRule*> h;
        // r has to stay a reference: with a copy, &r would be the address of the loop variable and
        // not of the rule.
        for (const ReadRule& r : ReadRules())
            h.insert(key(r.service->name(), r.method), &r);
        return h;
    }();
    return byMethod;
}

// The two services are listed in opposite senses: an ERP method is shop work unless it is listed
// as open, a system method when it is listed. Methods of the CRM service fall through to false. So
// a user of a closed shop may call SetWorkPlan and Login but neither GetDepot nor
// CheckPayO2OIndent.
bool shopWork(const soap::ServiceInfo& service, const QString& method) {
    if (service.name() == soap::ErpWebService.name()) return !openToClosedShops().contains(method.toLower());
    if (service.name() == soap::SystemWebService.name()) return systemShopWork().contains(method.toLower());
    return false;
}

// The caller's shop, refused when it is closed: the head office never is, a user of no shop has
// no shop to close.
void refuseClosedShop(CallContext& c) {
    const EmployeeRow& me = c.employee();
    // The id is compared without regard to case, as in the query below. Both exits come before the
    // shop's state is looked up.
    if (me.nodeId.isEmpty() || me.nodeId.compare(RootNode, Qt::CaseInsensitive) == 0) return;
    ServerDb& db = c.db();
    // Company and shop are both part of the name, so answers for several companies and shops can
    // be kept side by side; the line feeds hold the parts apart.
    const QString keptAs = u"ShopState\n"_s + c.company() + u'\n' + me.nodeId;
    using NameAndState = std::pair<QString, QString>;
    // The cast is unchecked: whatever is kept under a ShopState name must be a NameAndState, so a
    // change of that type has to be made in both places, here and where it is stored.
    auto kept = std::static_pointer_cast<const NameAndState>(db.dataKept(keptAs));
    if (!kept) {
        // AddressBook holds customers as well as own shops, so the type is part of the condition
        // and not just the id.
        Statement st(db, u"SELECT AddressBookName, State FROM AddressBook WHERE CompanyCode = ? "
                         "AND AddressBookType = '下属门店' AND AddressBookId = ? COLLATE NOCASE"_s);
        st.bindAll({c.company(), me.nodeId});
        // A shop without a row is kept as two empty texts. That counts as an answer, so the query
        // is not repeated while it is kept, and since an empty state is not 禁用 the caller is let
        // through.
        kept = std::make_shared<const NameAndState>(st.next() ? NameAndState{st.text(0), st.text(1)}
                                                              : NameAndState{});
        db.keepForData(keptAs, kept);
    }
    // Tested outside the block above, so a kept answer refuses just as a fresh one does. Name and
    // state come from the same row.
    if (kept->second == u"禁用") throw EKvoError(u"下属门店已被禁用: "_s + kept->first);
}

// One right is enough, and the search stops at the first one held. For GetBalanceLimit a user
// holding just 应收账款 passes on the third test.
void requireOneOf(CallContext& c, const std::vector<PageRight>& rights) {
    for (const PageRight& r : rights)
        if (c.hasErpRight(r.module, r.right)) return;
    // Reached when none is held. Asking for the first right once more leaves the refusal to
    // requireErpRight, so it reads like that of a single-right check; for GetBalanceLimit the
    // words are those for 信用额度. On an empty list front() would be undefined behaviour.
    c.requireErpRight(rights.front().module, rights.front().right);
}

} // namespace

const std::vector<ReadRule>& ReadRules() {
    // Initialized on the first call, which C++ does once even when several threads arrive
    // together. Every MethodGuard with a rule points at an element of this vector, so it has to
    // remain one object that is not changed afterwards.
    static const std::vector<ReadRule> rules = makeRules();
    return rules;
}

bool ReadsByName(const QString& method) {
    // A case-sensitive test of the first letters, without regard to where a word ends: GetBank and
    // IsSa match, Login and SetPersonal do not, and a method called Issue would count as a read
    // and need a rule.
    for (const char16_t* verb : {u"Get", u"Is", u"Has", u"Check", u"Search"})
        if (method.startsWith(QStringView(verb))) return true;
    return false;
}

// A rule is attached whenever one exists, even for a name that does not sound like a read, such as
// Logout. A writing method without a rule keeps a null read, which Asks and Guard take as no right
// to test.
MethodGuard GuardOf(const soap::ServiceInfo& service, const QString& method, bool reads) {
    MethodGuard g;
    g.read = rulesByMethod().value(key(service.name(), method), nullptr);
    // Either sign is enough, so a method named Get needs its rule even when it is declared as
    // something other than a read.
    if (!g.read && (reads || ReadsByName(method)))
        throw std::logic_error("no read rule for " + service.name().toStdString() + "." +
                               method.toStdString());
    // Set independently of the read rule, so methods that write are refused to a closed shop as
    // well.
    g.shopWork = shopWork(service, method);
    return g;
}

// Takes pairs of service name and method name and must be given the methods of all services
// together; with some left out, their rules would look like rules without a method. It catches
// what GuardOf cannot see: an entry left behind after its method was renamed or removed.
void CheckGuards(const std::vector<std::pair<QString, QString>>& methods) {
    // erp holds bare lower-cased names because openToClosedShops does; the other two comparisons
    // join service and method through key.
    QSet<QString> served, erp;
    for (const auto& [service, method] : methods) {
        served.insert(key(service, method));
        if (service == soap::ErpWebService.name()) erp.insert(method.toLower());
    }
    for (const ReadRule& r : ReadRules())
        if (!served.contains(key(r.service->name(), r.method)))
            throw std::logic_error("a read rule names no method: " + r.method.toStdString());
    // A misspelled entry would otherwise go unnoticed, and the method it was meant to open would
    // stay refused to users of closed shops.
    for (const QString& m : openToClosedShops())
        if (!erp.contains(m))
            throw std::logic_error("open to closed shops, but no method: " + m.toStdString());
    for (const QString& m : systemShopWork())
        if (!served.contains(key(soap::SystemWebService.name(), m)))
            throw std::logic_error("a shop's work, but no method: " + m.toStdString());
}

// Public, SignedIn and ByMethod rules ask nothing here. Outside shop work they therefore return
// from Guard without touching the caller's employee row, which matters for a call made before a
// sign-in.
bool Asks(const MethodGuard& guard) {
    return guard.shopWork || (guard.read && guard.read->reader == Reader::OneOf);
}

void Guard(CallContext& call, const MethodGuard& guard) {
    // Leaves before a transaction is opened, so a method with nothing to ask costs no database
    // work here.
    if (!Asks(guard)) return;
    const bool rights = guard.read && guard.read->reader == Reader::OneOf;
    // The session, the shop and the rights in one read: kept on the connection while the data
    // stay as they were, so a till's scan after scan reads none of them again.
    ServerDb::ReadTransaction read(call.db());
    // The order decides the message: a user whose shop is closed is told so even when he lacks the
    // right as well.
    if (guard.shopWork) refuseClosedShop(call);
    if (rights) requireOneOf(call, guard.read->rights);
    // Reached when nothing was refused; the guard ends its read before the method's own work
    // begins.
    read.end();
}

} // namespace kvo::server
