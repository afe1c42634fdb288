/*
 * Keeps a table of limits on how many rows each company, employee or CRM module table may store,
 * and refuses writes that go past them. The static list names a limit for a table, or the reason
 * it needs none, and CheckTableBounds compares that list with the real database schema. For the
 * rows a transaction added, RowCounts::check works out the new total of each owner and throws when
 * one is too high. Its result goes to committed once the rows are stored, so that later checks can
 * add to a remembered total instead of counting the table again. Rows committed without such a
 * check go to forget, which drops the totals they made stale.
 */
#include "server/TableBounds.h"

#include "platform/base/Errors.h"
#include "server/ServerDb.h"

#include <QSet>

#include <stdexcept>

namespace kvo::server {

namespace {

// Figures an honest large chain (thousands of shops and employees, millions of members and
// records over the years) never meets, and that stop one account from filling the disk.
TableBound company(const char16_t* table, qint64 most, const char16_t* store, const char16_t* unit) {
    return {QString::fromUtf16(table), RowsOf::Company, most, QString::fromUtf16(store),
            QString::fromUtf16(unit)};
}

// Like company(), but counted per employee within a company: the extra argument names the column
// that, together with CompanyCode, identifies the owner.
TableBound user(const char16_t* table, qint64 most, const char16_t* store, const char16_t* unit,
                const char16_t* column) {
    return {
        QString::fromUtf16(table), RowsOf::User, most, QString::fromUtf16(store), QString::fromUtf16(unit),
        QString::fromUtf16(column)};
}

// An entry without a row limit. The figure stays 0 and the texts for a refusal stay empty, since
// check() skips such tables; the reason is what CheckTableBounds insists on instead.
TableBound none(const char16_t* table, RowsOf rows, const char16_t* why) {
    return {QString::fromUtf16(table), rows, 0, {}, {}, {}, QString::fromUtf16(why)};
}

// The bill families: a head and its lines (and payments).
void bills(std::vector<TableBound>& out, std::initializer_list<const char16_t*> heads,
           std::initializer_list<const char16_t*> lines) {
    // Heads and lines need not pair up: BankTransfer has a head only, while VirtualSales has both
    // VirtualSalesDtl and VirtualSalesPay. Each name is simply added as an entry of its own.
    for (const char16_t* h : heads)
        out.push_back(none(h, RowsOf::Numbered, u"bills"));
    for (const char16_t* l : lines)
        out.push_back(none(l, RowsOf::Parent, u"lines of a bill (at most maxBillLines a bill)"));
}

// Builds the whole list. A new table needs an entry here, or CheckTableBounds throws and check()
// refuses rows added to it.
std::vector<TableBound> makeBounds() {
    using R = RowsOf;
    std::vector<TableBound> b = {
        // Master data a company keeps.
        company(u"AddressBook", 100000, u"门店和往来单位", u"个"),
        company(u"Bank", 2000, u"银行账户", u"个"),
        company(u"Depot", 20000, u"仓库", u"个"),
        company(u"Employee", 20000, u"员工", u"个"),
        company(u"FinanceCategory", 10000, u"科目", u"个"),
        company(u"Gift", 100000, u"礼品", u"个"),
        company(u"Product", 1000000, u"商品", u"个"),
        company(u"VirtualProduct", 100000, u"虚拟商品", u"个"),
        company(u"PayType", 1000, u"付款方式", u"个"),
        company(u"PerformNode", 100000, u"业绩门店", u"个"),
        company(u"MemberClass", 1000, u"会员等级", u"个"),
        company(u"WorkClass", 1000, u"班次", u"个"),
        company(u"CommissionProduct", 1000000, u"提成商品", u"个"),
        company(u"CommissionProfit", 100000, u"提成方案", u"个"),
        company(u"BalanceLimit", 100000, u"往来单位的信用额度", u"个"),
        company(u"PartnerPayDays", 100000, u"往来单位的账期", u"个"),
        company(u"PeriodAlert", 1000000, u"保质期提醒", u"个"),
        company(u"StockAlert", 5000000, u"库存报警", u"条"),
        company(u"ProductPicLink", 1000000, u"商品图片", u"张"),
        company(u"CloudModuleInstall", 10000, u"安装的模板", u"个"),
        company(u"CloudRetail", 5000000, u"云端零售数据", u"条"),
        company(u"B2BAccount", 100000, u"订货账号", u"个"),
        company(u"B2BBulletin", 1000, u"订货公告", u"条"),
        company(u"O2ONode", 100000, u"网店门店", u"个"),
        company(u"SmsPreSign", 1000, u"短信签名", u"个"),
        company(u"AutoSms", 1000, u"自动短信", u"条"),
        company(u"VerifyCode", 100000, u"验证码", u"条"),
        // Members and what a company records of them.
        company(u"Member", 5000000, u"会员", u"个"),
        company(u"MemberAddr", 5000000, u"会员地址", u"个"),
        company(u"MemberCommunication", 5000000, u"会员回访记录", u"条"),
        company(u"WeiXinFans", 5000000, u"微信粉丝", u"个"),
        company(u"AlterMemberMobile", 1000000, u"会员手机号修改记录", u"条"),
        // Texts sent and records kept by users.
        company(u"SmsOutbox", 5000000, u"短信", u"条"),
        company(u"CrmApproval", 5000000, u"审批记录", u"条"),
        company(u"CrmOpinion", 5000000, u"审批意见", u"条"),
        company(u"PayO2OIndent", 5000000, u"微信收款", u"笔"),
        // A CRM module's records (a table of each module).
        {u"CrmT*"_s, R::Table, 2000000, u"数据"_s, u"条"_s, {}, {}},
        // Attendance: an employee's requests, clock-ins and planned days.
        user(u"WorkException", 3000, u"考勤申请", u"张", u"EmployeeName"),
        user(u"WorkClockIn", 50000, u"打卡记录", u"条", u"EmployeeName"),
        user(u"WorkPlan", 20000, u"排班", u"天", u"EmployeeName"),
        company(u"WorkWifiHost", 100000, u"打卡电脑", u"台"),

        // Bounded by figures of their own, or trimmed by the server.
        none(u"Personal", R::OwnBound, u"page settings per user"),
        none(u"PrintStyle", R::OwnBound, u"print templates per company"),
        none(u"CrmBlob", R::OwnBound, u"CRM files, bytes per company"),
        none(u"CrmModule", R::OwnBound, u"CRM modules per company"),
        none(u"CrmFlow", R::OwnBound, u"flows per company"),
        none(u"CloudModule", R::OwnBound, u"published templates per company"),
        none(u"Message", R::OwnBound, u"messages per user"),
        none(u"MessageFile", R::OwnBound, u"attachments per user and company"),
        none(u"O2OChat", R::OwnBound, u"chats per member"),
        none(u"O2OBulletin", R::OwnBound, u"bulletins per company"),
        none(u"Alert", R::OwnBound, u"alerts per user"),
        none(u"FeedBack", R::OwnBound, u"feedback per user and day"),
        none(u"PayOrder", R::OwnBound, u"unpaid orders per user; a paid one is paid for"),
        none(u"EventLog", R::OwnBound, u"the newest lines a company, the oldest trimmed"),

        // One row of each parent, or what a bounded row owns.
        none(u"ErpPermission", R::Parent, u"an employee's right per module"),
        none(u"ErpPermissionMask", R::Parent, u"a company's mask per module"),
        none(u"CrmField", R::Parent, u"a module's columns (bounded a module)"),
        none(u"CrmFieldPermission", R::Parent, u"a user's right per module column"),
        none(u"CrmModulePermission", R::Parent, u"a user's right per module"),
        none(u"CloudModuleField", R::Parent, u"a published template's columns"),
        none(u"ProductInPrice", R::Parent, u"a product's price"),
        none(u"ProductRetailPrice", R::Parent, u"a product's price"),
        none(u"ProductTradePrice", R::Parent, u"a product's price"),
        none(u"MemberTotal", R::Parent, u"a member's figures, moved by triggers"),
        none(u"MemberBonuse", R::Parent, u"the ledger of bonus bills"),
        none(u"MemberFunds", R::Parent, u"the ledger of stored-value bills"),
        none(u"BankBook", R::Parent, u"the ledger of money bills"),
        none(u"IncBalance", R::Parent, u"the ledger of income bills"),
        none(u"IncomeOnWay", R::Parent, u"income of a bill per payment kind"),
        none(u"StockIn", R::Parent, u"stock moved by bills"),
        none(u"StockOut", R::Parent, u"stock moved by bills"),
        none(u"StockOnWay", R::Parent, u"stock moved by bills"),
        none(u"StockReturnTake", R::Parent, u"stock moved by bills"),
        none(u"ChannelStockIn", R::Parent, u"channel stock moved by bills"),
        none(u"ChannelStockOut", R::Parent, u"channel stock moved by bills"),
        none(u"RetailRebate", R::Parent, u"rebates of retail bills"),
        none(u"RetailRebateBack", R::Parent, u"rebates of retail bills"),
        none(u"RetailSalesBack", R::Parent, u"returns of retail bills"),
        none(u"B2BOnline", R::Parent, u"a partner's devices signed in"),
        none(u"AutoSmsSent", R::Parent, u"automatic texts sent, one per rule and event"),
        none(u"B2BShop", R::Parent, u"one a company"),
        none(u"O2OShop", R::Parent, u"one a company"),
        none(u"MemberBonusRule", R::Parent, u"one a company"),
        none(u"WorkWifi", R::Parent, u"one a company"),
        none(u"SmsCredit", R::Parent, u"one a company"),

        // The server's own.
        none(u"Company", R::ServerOnly, u"made by registrations, bounded per address"),
        none(u"BillSerial", R::ServerOnly, u"the last number of each kind, shop and day"),
        none(u"ServerSetting", R::ServerOnly, u"server settings"),

        none(u"CloudProduct", R::Catalogue, u"the cloud product catalogue"),
        none(u"CloudProductPic", R::Catalogue, u"the cloud product catalogue"),
        none(u"CloudProductType", R::Catalogue, u"the cloud product catalogue"),
        none(u"DownloadFile", R::Catalogue, u"published files"),
        none(u"HelpDoc", R::Catalogue, u"help pages"),
    };
    bills(b, {u"AlterCost",    u"AlterUniqueCode",    u"B2BIndent",    u"BalanceAdjust",     u"BankAdjust",
              u"BankTransfer", u"BonuseAdjust",       u"CSFix",        u"CSFromCustom",      u"CSFromFactory",
              u"CSToCustom",   u"CSToFactory",        u"ChannelInOut", u"ChannelSettlement", u"FundsAdjust",
              u"GiftExchange", u"GiftExchangeIndent", u"InOut",        u"IncomeArrive",      u"IncomeDayEnd",
              u"Move",         u"MoveIndent",         u"O2OIndent",    u"Payment",           u"Retail",
              u"Shift",        u"StockAdjust",        u"VirtualSales"},
          {u"AlterCostDtl",     u"AlterUniqueCodeDtl", u"B2BIndentDtl",
           u"BalanceAdjustDtl", u"BankAdjustDtl",      u"BonuseAdjustDtl",
           u"CSFixDtl",         u"CSFromFactoryDtl",   u"CSToCustomPay",
           u"CSToFactoryDtl",   u"ChannelInOutDtl",    u"ChannelSettlementDtl",
           u"FundsAdjustDtl",   u"GiftExchangeDtl",    u"GiftExchangeIndentDtl",
           u"InOutDtl",         u"IncomeArriveDtl",    u"IncomeDayEndDtl",
           u"MoveDtl",          u"MoveIndentDtl",      u"O2OIndentDtl",
           u"PaymentDtl",       u"RetailDtl",          u"RetailPay",
           u"ShiftDtl",         u"StockAdjustDtl",     u"VirtualSalesDtl",
           u"VirtualSalesPay"});
    return b;
}

// Tells the three kinds that carry a figure from those that carry only a reason. Both the schema
// check and the counting depend on this split, so a new counted kind of RowsOf has to be added
// here, and in ownerColumns if its rows have an owner.
bool bounded(const TableBound& b) {
    return b.rows == RowsOf::Company || b.rows == RowsOf::User || b.rows == RowsOf::Table;
}

// The columns that name a row's owner.
QStringList ownerColumns(const TableBound& b) {
    // An empty list means the table is counted as a whole, as for CrmT*, where the table itself is
    // the unit that is limited. The order of the columns matters: check() selects, joins and binds
    // the owner's values in this order.
    switch (b.rows) {
    case RowsOf::Company:
        return {u"CompanyCode"_s};
    case RowsOf::User:
        return {u"CompanyCode"_s, b.userColumn};
    default:
        return {};
    }
}

// Takes the figure as an argument instead of reading it from the entry, because RowCounts may have
// replaced it. For Bank with 2000 the text reads "银行账户太多，每个企业最多保存 2000 个".
QString refusal(const TableBound& b, qint64 most) {
    // The last case stands for RowsOf::Table; kinds without a limit never get here, as check()
    // passes over them first.
    const QString per = b.rows == RowsOf::Company ? u"每个企业"_s
                        : b.rows == RowsOf::User  ? u"每个员工"_s
                                                  : u"每个模板"_s;
    return u"%1太多，%2最多保存 %3 %4"_s.arg(b.store, per, QString::number(most), b.unit);
}

// Rowids bound per statement of the owners' look-up.
constexpr int RowidsPerQuery = 500;

} // namespace

const std::vector<TableBound>& TableBounds() {
    // Built once, on the first call, and kept until the program ends, so references and entry
    // pointers into it stay valid.
    static const std::vector<TableBound> bounds = makeBounds();
    return bounds;
}

// Finds a table's entry by walking the list in order, the first match winning; null means the
// table is not listed. The pointer leads into the caller's vector and is good only as long as that
// vector is unchanged.
const TableBound* TableBoundOf(const std::vector<TableBound>& bounds, QStringView table) {
    for (const TableBound& b : bounds) {
        // A trailing * makes the entry a prefix: CrmT* covers CrmT12. The prefix is compared with
        // case, whole names without it, so "bank" finds Bank but "crmt12" does not find CrmT*.
        if (b.table.endsWith(u'*') ? table.startsWith(QStringView(b.table).chopped(1))
                                   : table.compare(b.table, Qt::CaseInsensitive) == 0)
            return &b;
    }
    return nullptr;
}

// Compares the schema with the list and throws std::logic_error on a mismatch, since that is a
// mistake in the program and not in a user's input. It looks from the database towards the list,
// so an entry whose table does not exist goes unnoticed.
void CheckTableBounds(ServerDb& db, const std::vector<TableBound>& bounds) {
    // Unlisted tables are gathered and reported together at the end; the other faults throw at the
    // first table that has one.
    QStringList missing;
    // SQLite's own tables are left out. The underscore is escaped because LIKE would otherwise
    // take it for any single character and also skip a table named, say, sqliteXlog.
    Statement st(
        db, u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "ORDER BY name"_s);
    while (st.next()) {
        const QString table = st.text(0);
        const TableBound* b = TableBoundOf(bounds, table);
        if (!b) {
            missing << table;
            continue;
        }
        // A counted table needs a positive figure and the store name its refusal shows; any other
        // needs its written reason.
        if (bounded(*b) ? b->most <= 0 || b->store.isEmpty() : b->why.isEmpty())
            throw std::logic_error("a table's bound has no figure or reason: " + table.toStdString());
        // The owner columns go into the SQL of check(), so a misspelt one is caught here and not
        // at the first write to the table.
        for (const QString& column : ownerColumns(*b)) {
            if (db.scalar(u"SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"_s,
                          {table, column})
                    .toInt() != 1)
                throw std::logic_error("a table has no column " + column.toStdString() +
                                       " to count by: " + table.toStdString());
        }
    }
    if (!missing.isEmpty())
        throw std::logic_error("tables without a bound or a reason for none: " +
                               missing.join(u", "_s).toStdString());
}

RowCounts::RowCounts(QHash<QString, qint64> most, const std::vector<TableBound>& bounds)
    : m_bounds(bounds), m_most(std::move(most)) {}

// A figure given to the constructor replaces the listed one. It is looked up by the name as the
// entry spells it, so a figure for "CrmT*" holds for every table that entry covers.
qint64 RowCounts::mostOf(const TableBound& bound) const {
    return m_most.value(bound.table, bound.most);
}

// Must run while the added rows are visible through db and before they are committed, so that a
// throw can still stop them. It changes no remembered count itself: the new totals are handed back
// and take effect only through committed().
RowCounts::Pending RowCounts::check(ServerDb& db) {
    Pending pending;
    // Read before any counting, so that a forget() arriving during the check changes the number
    // and makes committed() discard these totals.
    pending.generation = m_generation.load();
    for (auto it = db.addedRows().cbegin(); it != db.addedRows().cend(); ++it) {
        const QString table = QString::fromUtf8(it.key());
        const TableBound* b = TableBoundOf(m_bounds, table);
        if (!b) throw EKvoError(u"数据表没有存储上限：%1"_s.arg(table));
        // Tables limited in another way cost no query here.
        if (!bounded(*b)) continue;
        const QStringList owner = ownerColumns(*b);
        const QString quoted = quoteIdent(table);
        // The added rows still there, per owner.
        QHash<QString, std::pair<QStringList, qint64>> added;
        const std::vector<qint64>& rowids = it.value();
        // Looks the rows up in batches to keep the number of bound values per statement small:
        // 1200 rowids become batches of 500, 500 and 200, and the last one gets only 200
        // placeholders.
        for (size_t from = 0; from < rowids.size(); from += RowidsPerQuery) {
            const size_t n = std::min<size_t>(RowidsPerQuery, rowids.size() - from);
            QStringList marks(qsizetype(n), u"?"_s);
            Statement st(db,
                         owner.isEmpty()
                             ? u"SELECT COUNT(*) FROM %1 WHERE rowid IN (%2)"_s.arg(quoted, marks.join(u','))
                             : u"SELECT %1, COUNT(*) FROM %2 WHERE rowid IN (%3) GROUP BY %1"_s.arg(
                                   owner.join(u", "_s), quoted, marks.join(u',')));
            for (size_t i = from; i < from + n; ++i)
                st.bind(rowids[i]);
            while (st.next()) {
                // Without GROUP BY, COUNT(*) gives one row even when nothing matched. Skipping the
                // zero keeps a table whose added rows are all gone again from being counted.
                if (st.integer(st.columnCount() - 1) == 0) continue;
                QStringList values;
                for (int c = 0; c < owner.size(); ++c)
                    values << st.text(c);
                // An owner may turn up in several batches, so the counts are summed: 3 in one and
                // 2 in the next make 5. The key is in lower case, so spellings differing only in
                // case share one total, while the values keep a spelling as stored for the query
                // below.
                auto& [key, count] = added[values.join(u'\x1f').toLower()];
                key = values;
                count += st.integer(st.columnCount() - 1);
            }
        }
        const qint64 most = mostOf(*b);
        // One spelling for the remembered totals, the same as forget() uses, whatever case the
        // table name arrives in.
        const QString tableKey = table.toLower();
        for (auto a = added.cbegin(); a != added.cend(); ++a) {
            // -1 means no remembered total.
            qint64 count = -1;
            {
                // The lock covers only the look-up, so other threads do not wait for a COUNT over
                // a large table.
                const std::lock_guard lock(m_mutex);
                const auto owners = m_counts.constFind(tableKey);
                if (owners != m_counts.cend())
                    if (const auto kept = owners->constFind(a.key()); kept != owners->cend())
                        count = *kept + a->second;
            }
            // Counted afresh when not kept, or when the kept count (never below the truth) says
            // the bound is passed.
            if (count < 0 || count > most) {
                QStringList where;
                std::vector<QVariant> values;
                for (qsizetype c = 0; c < owner.size(); ++c) {
                    where << owner[c] + u" = ?"_s;
                    values.push_back(a->first[c]);
                }
                // The added rows are already in the table, so this count includes them and
                // a->second is not added again. With Bank at 2000, a remembered 1999 plus 2 gives
                // 2001 and leads here; if 10 rows were deleted meanwhile, the true 1991 passes and
                // replaces the old total.
                count = db.scalar(u"SELECT COUNT(*) FROM %1%2"_s.arg(
                                      quoted,
                                      where.isEmpty() ? QString() : u" WHERE "_s + where.join(u" AND "_s)),
                                  values)
                            .toLongLong();
            }
            // The limit itself is allowed: the 2000th bank account passes and the 2001st is
            // refused.
            if (count > most) throw EKvoError(refusal(*b, most));
            // Stores the full total after the addition, not the increase, so committed() can
            // simply overwrite.
            pending.counts[tableKey].insert(a.key(), count);
        }
    }
    return pending;
}

// Takes over the totals of a check whose rows have been committed. Dropping them costs only a
// fresh count next time, whereas keeping outdated ones could let an owner past the limit.
void RowCounts::committed(const Pending& pending) {
    const std::lock_guard lock(m_mutex);
    // A commit not counted in between: its rows are in no count taken before.
    if (pending.generation != m_generation.load()) return;
    for (auto table = pending.counts.cbegin(); table != pending.counts.cend(); ++table) {
        QHash<QString, qint64>& owners = m_counts[table.key()];
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            owners.insert(it.key(), it.value());
    }
}

// For rows committed without their totals being recorded: forgets the totals of every owner in the
// tables concerned, so the next check counts them afresh.
void RowCounts::forget(const QHash<QByteArray, std::vector<qint64>>& added) {
    const std::lock_guard lock(m_mutex);
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        const QString table = QString::fromUtf8(it.key());
        const TableBound* b = TableBoundOf(m_bounds, table);
        // Tables without a bound are not counted; one without an entry is refused at the check.
        if (b && !bounded(*b)) continue;
        // Raised under the same lock that committed() holds while comparing, so totals from an
        // earlier check cannot be put back after the removal below. Only the change matters, not
        // how often it is raised.
        ++m_generation;
        m_counts.remove(table.toLower());
    }
}

} // namespace kvo::server
