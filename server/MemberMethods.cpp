// Members of the ERP service: the member records, their overview rows with the figures the
// server keeps, the WeChat bindings, sales, bonus and savings histories and delivery addresses.
// Saving re-checks what protects a company's members whatever the client says: the right on
// "会员" for the member's shop, a shop user's own shop, the mobile (11 digits, unique in the
// company, fixed once saved), the register date and source kept as first stored, and no member
// deleted while bills name him.

#include "platform/base/Errors.h"
#include "platform/expr/FilterExpression.h"
#include "server/BillEngine.h"
#include "server/ChangeRow.h"
#include "server/ColumnRules.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/FinanceLedger.h"
#include "server/KvoServer.h"
#include "server/MemberRights.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

bool sameId(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void checkMember(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    ChangeRow row(d, change);
    const bool stored = !row.isInsert() && row.readStored(c, u"Member"_s, {u"MemberId"});
    if (!row.isInsert() && !stored) throw EKvoError(u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
    const EmployeeRow me = SessionEmployee(c.db(), c.session());
    const bool headOffice = sameId(me.nodeId, demo_company::RootNodeId);
    // The shop the member belongs to now (the stored one decides for changes and deletions).
    const QString shop = stored ? row.storedValue(u"NodeId").toString() : row.text(u"NodeId");
    c.requireErpRight(u"会员"_s, row.isDelete() ? u"CanDelete"_s : u"CanModify"_s, shop);
    if (!headOffice && !sameId(shop, me.nodeId))
        throw EKvoError(row.isDelete() ? u"不能删除其它门店的数据"_s : u"不能编辑其它门店的数据"_s);

    // A deletion is refused while anything names the member (the apply's rule).
    if (row.isDelete()) return;

    row.trimTexts();
    RequireTexts(row, {{u"MemberName", u"会员姓名"}, {u"Mobile", u"会员手机号"}, {u"NodeId", u"门店"}});
    if (row.value(u"MemberName").isNull()) throw EKvoError(u"会员姓名 不能空白"_s);
    if (row.value(u"NodeId").isNull()) throw EKvoError(u"门店 不能空白"_s);
    // A shop user keeps his members in his shop.
    if (!headOffice && !sameId(row.text(u"NodeId"), me.nodeId)) throw EKvoError(u"不能编辑其它门店的数据"_s);
    const QString mobile = row.text(u"Mobile");
    if (stored && mobile != row.storedValue(u"Mobile").toString())
        throw EKvoError(u"会员手机号保存后不能更改。如果会员没有任何业务单据，可以删除再新建。"
                        "如果已经存在业务单据，请使用会员手机号变更"_s);
    if (!isMobile(mobile)) throw EKvoError(u"会员手机号不正确"_s);
    if (row.isInsert() && exists(c, u"SELECT 1 FROM Member WHERE CompanyCode = ? AND Mobile = ?"_s, {mobile}))
        throw EKvoError(u"会员手机号已经存在: "_s + mobile);
    const QString handler = row.text(u"Handler");
    if (!handler.isEmpty() && !FindEmployee(c.db(), c.company(), handler))
        throw EKvoError(u"没有找到员工: "_s + handler);
    // When and where a member registered is his first save's, whatever a later one says.
    if (row.isInsert()) {
        row.set(u"RegisterDate", QDateTime(QDate::currentDate(), QTime(0, 0)));
        row.set(u"RegisterAt", u"门店"_s);
    } else {
        for (const char16_t* kept : {u"RegisterDate", u"RegisterAt"})
            if (row.changed(kept)) row.set(kept, row.storedValue(kept));
    }
}

// A member history names every member's mobile and amounts: it is read with the report's right,
// or with the member right of the member card that shows one member's history. A member's money
// is his in every shop, so his history is his whole one: the balances the reports show are what
// he holds.
std::function<void(CallContext&, QStringList&, std::vector<QVariant>&)> memberHistory(const QString& report) {
    return [report](CallContext& c, QStringList&, std::vector<QVariant>&) {
        if (!c.hasErpRight(u"会员"_s, u"CanBrowse"_s)) c.requireErpRight(report, u"CanBrowse"_s);
    };
}

// A history whose filter names a product column reads the movements line by line (byGoods),
// each with its share of the movement; any other reads them whole.
void addMemberHistory(KvoServer& server, const QString& method, const QuerySpec& movements,
                      const QuerySpec& byGoods) {
    server.addMethod(
        Erp, method, {.in = {u"LoginId"_s, u"Filter"_s, u"SelectFields"_s}},
        [movements, byGoods](CallContext& c) {
            const QString filter = c.text(u"Filter"_s);
            const QString select = c.has(u"SelectFields"_s) ? c.text(u"SelectFields"_s) : QString();
            const QStringList goods = {u"ShopProductName"_s, u"ProductBrand"_s, u"ProductType"_s,
                                       u"ProductCode"_s,     u"ProductName"_s,  u"ProductEquip"_s,
                                       u"ProductSubType"_s};
            // Parsed within the bounds the query itself keeps to.
            expr::FilterLimits limits;
            limits.maxLength = c.server().options().limits.maxFilterLength;
            limits.maxTerms = c.server().options().limits.maxFilterTerms;
            bool onGoods = false;
            for (const QString& field : expr::FilterExpression::parse(filter, limits).fieldNames())
                onGoods = onGoods || goods.contains(field.section(u'.', -1), Qt::CaseInsensitive);
            ServerDb::ReadTransaction read(c.db());
            QByteArray packed = RunQuery(c, onGoods ? byGoods : movements, filter, select);
            read.end();
            c.setResult(soap::toSoap(packed));
        },
        MethodAccess::Read);
}

} // namespace

void RegisterMemberMethods(KvoServer& server) {
    DeclareViewColumnTypes(u"vMemberOverView"_s, {{u"MemberClassName"_s, u"VARCHAR(30)"_s},
                                                  {u"LastCommunicationDate"_s, u"DATETIME"_s},
                                                  {u"SalesTotal"_s, u"BCD"_s},
                                                  {u"Bonuse"_s, u"BCD"_s},
                                                  {u"Funds"_s, u"BCD"_s},
                                                  {u"Rank"_s, u"VARCHAR(30)"_s}});

    QuerySpec members;
    members.source = u"vMember"_s;
    members.keyFields = {u"MemberId"_s};
    members.readOnlyFields = {u"NodeName"_s};
    members.selectParam.clear();
    members.orderBy = u"Mobile"_s;
    // The member trend counts the registrations with its own right.
    members.restrict = MemberRows({{.module = u"会员趋势"_s}});
    AddQueryMethod(server, Erp, u"GetMember"_s, members);

    ApplySpec save;
    save.table = u"Member"_s;
    save.keyFields = {u"MemberId"_s};
    save.choices = {{u"State"_s, {u"启用"_s, u"禁用"_s}}};
    save.references = {ShopReference(u"NodeId"_s)};
    save.check = checkMember;
    // Bills, ledgers, orders, work orders, call-backs and WeChat bindings name a member (the one
    // who bought, or who introduced him); his figures and delivery addresses only describe him.
    save.namedBy = {.columns = {u"MemberId"_s, u"ParentMemberId"_s, u"SubMemberId"_s},
                    .notCounted = {u"MemberTotal"_s, u"MemberAddr"_s},
                    .nameColumn = u"Mobile"_s,
                    .refusal = DisableInstead(u"会员"_s)};
    save.module = [](CallContext&) { return u"会员"_s; };
    AddApplyMethod(server, Erp, u"SetMember"_s, save);

    // Read-only lists: nothing of these goes back to the server. The assets page sums the
    // members' money by class with its own right, of the members who hold some; SMS to members
    // picks them from the list.
    AddQueryMethod(server, Erp, u"GetMemberOverView"_s,
                   {.source = u"vMemberOverView"_s,
                    .orderBy = u"Mobile"_s,
                    .restrict = MemberRows({{.module = AssetsAndLiabilities,
                                             .sumsOnly = true,
                                             .groupColumns = {u"MemberClassName"_s},
                                             .filters = {u"(Bonuse <> 0) OR (Funds <> 0)"_s,
                                                         u"(Bonuse <> 0)"_s, u"(Funds <> 0)"_s}},
                                            {.module = u"零售短信群发"_s, .right = u"CanModify"_s}})});
    AddQueryMethod(server, Erp, u"GetWeiXinFans"_s,
                   {.source = u"vWeiXinFans"_s, .orderBy = u"SubscribeTime"_s, .restrict = MemberRows()});
    // A condition on the goods reads the movements line by line, each with its share of the
    // movement; any other reads them whole.
    const QuerySpec bonuse{.source = u"vBonuseHistory"_s,
                           .orderBy = u"BillDate,Id"_s,
                           .restrict = memberHistory(u"会员奖励金报表"_s)};
    QuerySpec bonuseByGoods = bonuse;
    bonuseByGoods.source = u"vBonuseLines"_s;
    addMemberHistory(server, u"GetBonuseHistory"_s, bonuse, bonuseByGoods);
    const QuerySpec funds{.source = u"vFundsHistory"_s,
                          .orderBy = u"BillDate,Id"_s,
                          .restrict = memberHistory(u"会员储蓄金报表"_s)};
    QuerySpec fundsByGoods = funds;
    fundsByGoods.source = u"vFundsLines"_s;
    addMemberHistory(server, u"GetFundsHistory"_s, funds, fundsByGoods);

    QuerySpec addr;
    addr.source = u"MemberAddr"_s;
    addr.paramColumns = {u"MemberId"_s};
    addr.filterParam.clear();
    addr.selectParam.clear();
    addr.orderBy = u"AddrId"_s;
    // One member's addresses, as his card shows them.
    addr.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) {
        if (!c.hasErpRight(u"会员"_s, u"CanBrowse"_s) && !TakesMembers(c))
            c.requireErpRight(u"会员"_s, u"CanBrowse"_s);
    };
    AddQueryMethod(server, Erp, u"GetMemberAddr"_s, addr);
}

} // namespace kvo::server
