#include "server/MemberRights.h"

#include "platform/expr/FilterExpression.h"
#include "platform/expr/SelectList.h"
#include "server/BillEngine.h"
#include "server/CallContext.h"
#include "server/ServerDb.h"

#include <QHash>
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

// A filter as its SQL over lower-case names with its literals: two filters that read the same
// rows alike, whatever their spacing, letter case and brackets.
std::pair<QString, expr::SqlParams> canonicalFilter(CallContext& c, const QString& filter) {
    expr::FilterLimits limits;
    limits.maxLength = c.server().options().limits.maxFilterLength;
    limits.maxTerms = c.server().options().limits.maxFilterTerms;
    expr::SqlParams params;
    const QString sql =
        expr::FilterExpression::parse(filter, limits)
            .toSql([](QStringView field) { return u'"' + field.toString().toLower() + u'"'; }, params);
    return {sql, params};
}

// The text of a parameter the method declares (empty name: none), empty when not sent.
QString paramText(CallContext& c, const QString& name) {
    return !name.isEmpty() && c.has(name) ? c.text(name) : QString();
}

// A select list of the given plain columns and sums of the given figures, and no other.
bool selectsOnly(CallContext& c, const QStringList& columns, const QStringList& sums, bool aggregate,
                 const QString& selectParam = u"SelectFields"_s) {
    const QString text = paramText(c, selectParam);
    if (text.trimmed().isEmpty()) return false;
    const expr::SelectList select = expr::SelectList::parse(text);
    if (select.isStar() || (aggregate && !select.hasAggregate())) return false;
    for (const expr::SelectItem& item : select.items()) {
        const QString field = item.field.section(u'.', -1);
        if (item.function == expr::SelectFunction::None) {
            if (!columns.contains(field, Qt::CaseInsensitive)) return false;
        } else if (item.function != expr::SelectFunction::Sum || !sums.contains(field, Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}

// Only sums of the members' money, grouped by nothing or by the given columns, under no filter or
// one the page sends: any other may name or narrow to members.
bool sumsOnly(CallContext& c, const MemberListRight& r) {
    static const QStringList money{u"SalesTotal"_s, u"Bonuse"_s, u"Funds"_s};
    if (!selectsOnly(c, r.groupColumns, money, true)) return false;
    const QString filter = c.has(u"Filter"_s) ? c.text(u"Filter"_s) : QString();
    if (filter.trimmed().isEmpty()) return true;
    const auto asked = canonicalFilter(c, filter);
    for (const QString& allowed : r.filters)
        if (canonicalFilter(c, allowed) == asked) return true;
    return false;
}

// Whether the caller holds a right on a bill type: its dialog reads the stock it moved.
bool worksWithBills(CallContext& c) {
    for (const auto& family : RegisteredBillFamilies())
        for (auto it = family->billTypes.cbegin(); it != family->billTypes.cend(); ++it)
            if (c.hasErpRight(it.key(), u"CanBrowse"_s) || c.hasErpRight(it.key(), u"CanModify"_s))
                return true;
    return false;
}

// What a caller reads of a list of lines: its rows (all of them, or only the brief's figures),
// and the members in them.
struct LinesAccess {
    bool rows = false;
    bool members = false;
};

// The parameters a query reads its filter and select list from (empty: it has none).
struct QueryParams {
    QString filter;
    QString select;
};

LinesAccess linesAccess(CallContext& c, const MemberLines& lines, const QueryParams& params) {
    const bool memberRight = c.hasErpRight(u"会员"_s, u"CanBrowse"_s);
    // A member's card, from the member page or a bill that names him.
    if (NamesOneMember(paramText(c, params.filter)) && (memberRight || TakesMembers(c))) return {true, true};
    LinesAccess access{lines.rowsForAll, memberRight || (lines.takersSeeMembers && TakesMembers(c))};
    for (const LinesPage& page : lines.pages)
        if (c.hasErpRight(page.module, page.right)) {
            access.rows = true;
            access.members = access.members || page.showsMembers;
        }
    if (!access.rows && lines.billDialogs) access.rows = worksWithBills(c);
    if (!access.rows) access.rows = selectsOnly(c, lines.briefColumns, lines.briefSums, false, params.select);
    return access;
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
            if (c.hasErpRight(r.module, r.right) && (!r.sumsOnly || sumsOnly(c, r))) return;
        c.requireErpRight(u"会员"_s, u"CanBrowse"_s);
    };
}

const std::vector<HiddenColumns>& MemberColumnsOf(const QString& source) {
    static const QString ids = u"MemberId"_s, mobile = u"Mobile"_s, name = u"MemberName"_s;
    // A till bill's customer name is its member's name when it names a member; a mobile change
    // lists the old and new numbers as its remark.
    static const QHash<QString, std::vector<HiddenColumns>> declared{
        {u"vsalesstock"_s, {{{ids, mobile, name}, {}}}},
        // The issues name the member by his mobile.
        {u"voutstock"_s, {{{ids, name}, {}}}},
        {u"vpay"_s, {{{ids, mobile, name}, {}}, {{u"CustomName"_s}, u"MemberId IS NOT NULL"_s}}},
        {u"vmemberbill"_s, {{{ids, mobile, name}, {}}, {{u"Remark"_s}, u"BillType = '会员手机变更单'"_s}}},
        {u"vgiftexchangehistory"_s, {{{ids, mobile, name}, {}}}},
        {u"vpayo2oindent"_s, {{{ids}, {}}}},
        {u"vvirtualbill"_s, {{{mobile}, {}}, {{u"CustomName"_s}, u"Mobile IS NOT NULL"_s}}},
        {u"vcsbill"_s, {{{ids, mobile}, {}}, {{u"CustomName"_s, u"CustomTel"_s}, u"MemberId IS NOT NULL"_s}}},
        // Bills of a member name him as their partner.
        {u"vstockbill"_s,
         {{{u"PartnerId"_s, u"PartnerName"_s},
           u"PartnerId IS NOT NULL AND BillType IN ('零售出库单', '零售退货入库单', '礼品兑换出库单')"_s}}},
        {u"vindentbill"_s,
         {{{u"PartnerId"_s, u"PartnerName"_s},
           u"PartnerId IS NOT NULL AND BillType IN ('零售订单', '礼品兑换订单')"_s}}},
        {u"vuniquecodestate"_s,
         {{{u"OutPartnerName"_s}, u"OutBillType IN ('零售出库单', '礼品兑换出库单')"_s}}},
    };
    static const std::vector<HiddenColumns> none;
    const auto it = declared.constFind(source.toLower());
    return it == declared.cend() ? none : *it;
}

void ReadMemberLines(QuerySpec& spec, MemberLines lines) {
    const auto own = spec.restrict;
    const QueryParams read{spec.filterParam, spec.selectParam};
    spec.restrict = [lines, own, read](CallContext& c, QStringList& conditions,
                                       std::vector<QVariant>& params) {
        if (!linesAccess(c, lines, read).rows) {
            const LinesPage& first = lines.pages.front();
            c.requireErpRight(first.module, first.right);
        }
        if (own) own(c, conditions, params);
    };
    const QString source = spec.source;
    spec.hidden = [lines, source, read](CallContext& c) {
        return linesAccess(c, lines, read).members ? std::vector<HiddenColumns>() : MemberColumnsOf(source);
    };
}

} // namespace kvo::server
