#include "server/MemberRights.h"

#include "platform/expr/SelectList.h"
#include "server/CallContext.h"
#include "server/ServerDb.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// The bills and pages whose users name a member: the till and its returns, orders, gift
// exchanges, services, the members' own bills, work orders, call-backs and SMS to members.
const QStringList& memberTakers() {
    static const QStringList modules =
        u"零售出库单、零售退货入库单、零售订单、礼品兑换订单、礼品兑换出库单、增值服务销售单、增值服务退货单"
        u"、"
        "会员缴费单、会员退款单、奖励金调整单、会员手机变更单、售后工单、会员回访、零售短信群发"_s.split(
            u'、');
    return modules;
}

bool isCustomerService(CallContext& c) {
    const QString cs = c.db()
                           .scalar(u"SELECT O2OAssistant FROM Company WHERE CompanyCode = ?"_s, {c.company()})
                           .toString()
                           .trimmed();
    return !cs.isEmpty() && cs.compare(c.session().employeeName, Qt::CaseInsensitive) == 0;
}

// Only sums of the members' money, grouped by nothing or by the given columns.
bool sumsOnly(CallContext& c, const QStringList& groupColumns) {
    if (!c.has(u"SelectFields"_s)) return false;
    const expr::SelectList select = expr::SelectList::parse(c.text(u"SelectFields"_s));
    if (select.isStar() || !select.hasAggregate()) return false;
    static const QStringList money{u"SalesTotal"_s, u"Bonuse"_s, u"Funds"_s};
    for (const expr::SelectItem& item : select.items()) {
        const QString field = item.field.section(u'.', -1);
        if (item.function == expr::SelectFunction::None) {
            if (!groupColumns.contains(field, Qt::CaseInsensitive)) return false;
        } else if (item.function != expr::SelectFunction::Sum ||
                   !money.contains(field, Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool NamesOneMember(const QString& filter) {
    static const QRegularExpression one(
        u"^[\\s(]*(?:\\w+\\.)?(?:MemberId|Mobile|ParentMemberId)\\s*=\\s*'(?:[^']|'')*[^' ](?:[^']|'')*'"
        "[\\s)]*(?:and[\\s(]*(?:MemberId\\s+Is\\s+Not\\s+Null|CommunicationDate\\s*=\\s*'[^']*')[\\s)]*)?$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return one.match(filter).hasMatch();
}

bool TakesMembers(CallContext& c) {
    const EmployeeRow& me = c.employee();
    if (me.isSa || me.isAssistant) return true;
    for (const QString& module : memberTakers())
        if (c.hasErpRight(module, u"CanBrowse"_s)) return true;
    return isCustomerService(c);
}

std::function<void(CallContext&, QStringList&, std::vector<QVariant>&)>
MemberRows(std::vector<MemberListRight> others) {
    return [others](CallContext& c, QStringList&, std::vector<QVariant>&) {
        if (c.hasErpRight(u"会员"_s, u"CanBrowse"_s)) return;
        if (NamesOneMember(c.has(u"Filter"_s) ? c.text(u"Filter"_s) : QString()) && TakesMembers(c)) return;
        for (const MemberListRight& r : others)
            if (c.hasErpRight(r.module, r.right) && (!r.sumsOnly || sumsOnly(c, r.groupColumns))) return;
        c.requireErpRight(u"会员"_s, u"CanBrowse"_s);
    };
}

} // namespace kvo::server
