/*
 * Stores, reads, approves, un-approves, annotates and completes shop bills from a BillFamily
 * description, so a kind of bill supplies its tables, rules and callbacks while the SQL, locking
 * and right checks stay in one place. AddBillFamily turns a family into service methods, and their
 * handlers build a BillContext that carries the company, the employee and one clock value. A write
 * takes the write lock, opens a transaction, reads the head, checks it and commits last, so a
 * refusal on the way leaves nothing behind. BillSave writes the client's head and lines first and
 * judges the bill afterwards as it is stored. The functions outside the anonymous namespace are
 * building blocks for the families: dates, stock lines, order links, serial numbers and visible
 * shops.
 */
#include "server/BillEngine.h"

#include "platform/base/Errors.h"
#include "platform/base/UniqueCode.h"
#include "server/ColumnRules.h"
#include "server/CompanyData.h"
#include "server/EnabledRows.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/ServerDb.h"
#include "server/TableMethods.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace {

// The common answer when the bill is no longer what the client read: its head or line is gone, a
// compared column differs, or a record exists already. [[noreturn]] matters to the callers:
// storedHeadAsRead and settle dereference an optional right after "if (!x) conflict()", so this
// function must leave by exception.
[[noreturn]] void conflict() {
    throw EDatabaseError(u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
}

// A value as its column stores it, texts trimmed.
QVariant typed(const TableColumn& column, const QVariant& value) {
    QVariant v = StoredValue(column, value);
    // GUID columns keep the exact form StoredValue gives them. Other texts lose their outer
    // blanks, so a value compared with the table and a value written to it go through the same
    // trimming.
    if (v.typeId() == QMetaType::QString && column.column.type != ftGuid) v = v.toString().trimmed();
    return v;
}

// A value the client writes into a bill, money in cents.
QVariant written(const TableColumn& column, const QVariant& value) {
    // Used for new values. Old values that are compared with the table go through typed() even
    // when the column is money, because they have to match what is stored and not what a client
    // may newly write.
    return column.currency ? WrittenValue(column, value) : typed(column, value);
}

// Position of a column in the client's packet, or -1 when the packet does not carry it. oldValue()
// and newValue() turn -1 into a null value, while applyLineSet refuses a packet that lacks a key
// column.
int deltaColumn(const DeltaSet& d, QStringView name) {
    for (size_t i = 0; i < d.columns.size(); ++i)
        if (d.columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// The rows of a SELECT as column → stored value.
std::vector<BillRow> selectRows(ServerDb& db, const QString& sql, const std::vector<QVariant>& params) {
    Statement st(db, sql);
    st.bindAll(params);
    std::vector<BillRow> out;
    const int n = st.columnCount();
    // One list of names is shared by the rows of the result, so a bill of many lines does not
    // repeat it per row. It becomes const below because changing it would change the other rows
    // too; BillRow::set() copies the list before it appends a name.
    auto names = std::make_shared<QStringList>();
    for (int i = 0; i < n; ++i)
        names->append(st.columnName(i));
    const std::shared_ptr<const QStringList> columns = std::move(names);
    while (st.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.push_back(st.value(i));
        out.emplace_back(columns, std::move(row));
    }
    return out;
}

qsizetype indexIn(const QStringList& names, QStringView name) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Codes (UniqueCode, AuxCode, and the old and new codes of an adjustment) are stored normalised.
bool isCodeColumn(QStringView name) {
    // The suffix test takes OldUniqueCode and NewUniqueCode along with UniqueCode. AuxCode has to
    // match as a whole name.
    return name.endsWith(u"UniqueCode", Qt::CaseInsensitive) ||
           name.compare(u"AuxCode", Qt::CaseInsensitive) == 0;
}

// Ids are compared without regard to case but are not trimmed here, so a value from the client has
// to be trimmed by the caller first. Two empty ids count as the same shop.
bool sameShop(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Who the caller is, for the shop rules.
struct Caller {
    EmployeeRow row;
    // Two separate ideas: an administrator passes checkGrant for a foreign shop, while
    // headOffice() asks where the employee belongs. An administrator employed at a branch
    // therefore does not count as head office in the shop rules.
    bool admin() const { return row.isSa || row.isAssistant; }
    bool headOffice() const { return sameShop(row.nodeId, RootNode); }
};

Caller callerOf(BillContext& c) {
    return {SessionEmployee(c.db(), c.call.session())};
}

// A shop rule of the family for editing (or deleting) a bill of the shop.
void checkShop(BillContext& c, BillShopRule rule, const QString& node, bool deleting) {
    // The caller's own shop is the base case and the rules below can only widen it, so a rule
    // without a branch here acts as OwnShop. Being an administrator does not help; the home shop
    // decides. The flag for deleting changes nothing but the wording of the refusal.
    const Caller me = callerOf(c);
    bool allowed = sameShop(node, me.row.nodeId);
    if (rule == BillShopRule::OwnShopUnlessHeadOffice && me.headOffice()) allowed = true;
    if (rule == BillShopRule::AnyShop) allowed = true;
    if (!allowed) throw EKvoError(deleting ? u"不能删除其它门店的单据"_s : u"不能编辑其它门店的单据"_s);
}
bool inMoreShops(const EmployeeRow& e, const QString& node) {
    // moreNodeId is one text that holds several shop ids (VisibleShops picks them out by pattern),
    // so membership is a substring test. The empty id has to be ruled out first, because every
    // text contains the empty text and a bill without a shop would pass as one of the user's.
    return !node.isEmpty() && e.moreNodeId.contains(node, Qt::CaseInsensitive);
}

// A family that grants other shops: a bill of another shop than the caller's needs an
// administrator or that shop among the caller's further shops.
void checkGrant(BillContext& c, const QString& node) {
    if (!c.family.otherShopsByGrant) return;
    const Caller me = callerOf(c);
    if (!me.admin() && !sameShop(node, me.row.nodeId) && !inMoreShops(me.row, node))
        throw EKvoError(u"没有查看其它门店单据的权限"_s);
}

// The family's shop rules for saving or deleting a bill of the shop.
void checkShop(BillContext& c, const QString& node, bool deleting) {
    // A family saved by the head office alone is refused before its shop rule is looked at, so the
    // user reads the real reason and not a complaint about a foreign shop.
    if (c.family.headOfficeSaves && !callerOf(c).headOffice())
        throw EKvoError(u"只有总部的用户才能编辑此类单据"_s);
    // Deleting may follow a rule of its own. Bank adjustments are edited under
    // OwnShopUnlessHeadOffice but deleted under OwnShop: the head office may change a branch's
    // entry, yet an attempt to delete it is refused here. Without deleteShopRule the editing rule
    // serves both.
    checkShop(c, deleting && c.family.deleteShopRule ? *c.family.deleteShopRule : c.family.shopRule, node,
              deleting);
    checkGrant(c, node);
}

// The shop whose rights the family's bill asks.
QString rightNode(BillContext& c, const BillRow& head) {
    const BillFamily& f = c.family;
    // The callback wins, then rightNodeField, then the bill's own shop. A bank transfer sets
    // rightNodeField to ToNodeId, so its rights are asked for the receiving shop while its shop
    // rules look at FromNodeId. insertHead repeats this choice on the values the client sends,
    // because no stored head exists there yet; keep the two in step.
    if (f.rightShop) return f.rightShop(c, head);
    return head.text(f.rightNodeField.isEmpty() ? f.nodeField : f.rightNodeField);
}

// The mask and the user's own right on the bill type for the bill's shop; a shop among the
// user's further shops counts as his own for reading.
void requireBillRight(BillContext& c, const QString& billType, const QString& right, const QString& node) {
    const EmployeeRow me = SessionEmployee(c.db(), c.call.session());
    // For browsing one of the user's further shops the node is passed empty, so the right is asked
    // without naming that shop. Rights other than CanBrowse are asked for the node as given, which
    // keeps a further shop readable without making it writable.
    const bool further = right == u"CanBrowse" && inMoreShops(me, node);
    RequireErpRight(c.db(), c.call.session(), billType, right, further ? QString() : node);
}

// What the family asks besides the type's right before a stored bill is touched at all.
void requireToOpen(BillContext& c, const BillRow& head) {
    if (c.family.requireToOpen) c.family.requireToOpen(c, head.text(u"BillType"_s));
}

std::vector<TableColumn> columnsOf(ServerDb& db, const QString& table) {
    return TableColumns(db, table);
}

// Columns the server fills on each save of the head. They are left out of the comparison with what
// the client read, dropped from what he sends, and set by stamp(); a column added here takes on
// all three behaviours.
bool isStamp(const BillFamily& f, const QString& column) {
    return OwnerOfColumn(column) == ColumnOwner::ServerOnWrite ||
           column.compare(f.modifyUserField, Qt::CaseInsensitive) == 0 ||
           column.compare(f.modifyTimeField, Qt::CaseInsensitive) == 0;
}

// Head columns for which a value from the client is passed over without an error. The total
// belongs to the list while the family names a totalField; a bank transfer clears that name, and
// its Total then comes from the user like an ordinary field. State and the approval columns are
// here so that a save cannot approve a bill.
bool ownedByServer(const BillFamily& f, const QString& column) {
    return OwnerOfColumn(column) != ColumnOwner::Client || isStamp(f, column) ||
           column.compare(u"CompanyCode", Qt::CaseInsensitive) == 0 ||
           column.compare(u"SerialNo", Qt::CaseInsensitive) == 0 ||
           column.compare(u"State", Qt::CaseInsensitive) == 0 ||
           (!f.totalField.isEmpty() && column.compare(f.totalField, Qt::CaseInsensitive) == 0) ||
           column.compare(f.approveUserField, Qt::CaseInsensitive) == 0 ||
           column.compare(f.approveTimeField, Qt::CaseInsensitive) == 0 ||
           (!f.terminatedField.isEmpty() && column.compare(f.terminatedField, Qt::CaseInsensitive) == 0) ||
           f.serverColumns.contains(column, Qt::CaseInsensitive);
}

// --- numbers -------------------------------------------------------------------------------

QString nextSerialNo(BillContext& c, const QString& billType, const QString& node) {
    // billTypes maps a bill type to the letters its numbers begin with, 银行转账单 to YHZZ for
    // instance. The day in the number is the day of the request and not the bill's own date, so a
    // bill dated back still gets a number of today.
    return NextSerialNo(c.db(), c.company, c.family.headTable, c.family.billTypes.value(billType), node,
                        c.now.date());
}

// --- reading -------------------------------------------------------------------------------

std::optional<BillRow> loadHead(BillContext& c, const QString& serialNo) {
    // Reads the table and not the family's view, so columns that exist in the view alone are
    // absent from the row. An unknown number gives nullopt and leaves the decision to the caller:
    // getBill answers without rows, requireHead and storedHeadAsRead refuse.
    const std::vector<BillRow> rows = selectRows(
        c.db(),
        u"SELECT * FROM %1 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(quoteIdent(c.family.headTable)),
        {c.company, serialNo});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Fills bill.lines in the order of the family's line specs. The first set is the main one:
// settle() demands rows in it and takes the default total from it, so the order in which a family
// declares its line sets has meaning.
Bill loadBill(BillContext& c, const BillRow& head) {
    Bill bill;
    bill.head = head;
    for (const BillLineSpec& l : c.family.lines) {
        BillLines lines;
        lines.field = l.field;
        lines.rows = selectRows(c.db(),
                                u"SELECT * FROM %1 WHERE CompanyCode = ? AND SerialNo = ? ORDER BY %2"_s.arg(
                                    quoteIdent(l.table), quoteIdent(l.orderBy)),
                                {c.company, head.text(u"SerialNo"_s)});
        bill.lines.push_back(std::move(lines));
    }
    return bill;
}

BillRow requireHead(BillContext& c, const QString& serialNo) {
    const auto head = loadHead(c, serialNo.trimmed());
    if (!head) throw EKvoError(u"没有找到单据：%1"_s.arg(serialNo.trimmed().left(40)));
    // Should a head table hold types of several families, this keeps a bill from being opened or
    // approved through the methods of a family that does not declare its type and would apply the
    // wrong rules to it.
    if (!c.family.billTypes.contains(head->text(u"BillType"_s))) throw EKvoError(u"单据类别错误"_s);
    return *head;
}

// The figures of a bill type its family declares (a purchase's prices).
FigureRights figuresOf(const BillFamily& f, const QString& billType) {
    FigureRights out;
    for (const BillFigure& b : BillFiguresOf(f.name))
        if (b.billTypes.contains(billType)) out.push_back({b.module, b.columns, QString()});
    return out;
}

// The columns of those figures the caller may not view: he read them as null.
QStringList unseenFigures(BillContext& c, const QString& billType) {
    // Built from the same figuresOf() list that getBill hands to its queries. What reading blanked
    // for this user and what saving treats as unseen must agree, or a blank he was shown would be
    // compared with the stored figure and end in a conflict, or be written over it.
    QStringList out;
    for (const FigureRight& f : figuresOf(c.family, billType))
        if (!c.call.hasErpRight(f.module, u"CanBrowse"_s)) out << f.columns;
    return out;
}

// Every member a bill names, in its head and its lines (whatever family it is of): one of the
// company's, none disabled.
void checkMembers(BillContext& c, const Bill& bill) {
    // Each id is looked up once however many lines name it, with case and outer blanks ignored. An
    // empty id passes, since the check is made as Optional. Saving and approving both call this,
    // so a member disabled between the two stops the approval.
    QSet<QString> asked;
    const auto check = [&](const BillRow& row) {
        if (!row.has(u"MemberId"_s)) return;
        const QString member = row.text(u"MemberId"_s);
        const QString key = member.trimmed().toUpper();
        if (asked.contains(key)) return;
        asked.insert(key);
        CheckBillMember(c, member, MemberNamed::Optional);
    };
    check(bill.head);
    for (const BillLines& set : bill.lines)
        for (const BillRow& row : set.rows)
            check(row);
}

// --- the save ------------------------------------------------------------------------------

class BillSave {
public:
    // Keeps references to the context, its family and the change set, so an instance must not
    // outlive them; setBill uses a temporary for one run(). The head's column descriptions are
    // read once here for the comparisons and writes that follow.
    BillSave(BillContext& c, const DeltaSet& delta) : m_c(c), m_f(c.family), m_delta(delta) {
        m_headCols = columnsOf(c.db(), m_f.headTable);
    }

    // Applies the change set; returns the bill's serial number (empty after a deletion).
    QString run() {
        // An empty change set is no error: nothing is written and the serial number comes back
        // empty.
        if (m_delta.changes.empty()) return {};
        if (m_delta.changes.size() != 1) throw EKvoError(u"一次只能保存一张单据"_s);
        const DeltaChange& head = m_delta.changes.front();
        switch (head.kind) {
        case DeltaChange::Insert:
            insertHead(head);
            break;
        case DeltaChange::Modify:
        // Details means that the lines changed and the head did not. It still goes through
        // modifyHead, because the check for changes by others, the refusal of approved bills, the
        // shop and right checks and the stamps apply to a change of lines as well.
        case DeltaChange::Details:
            modifyHead(head);
            break;
        case DeltaChange::Delete:
            deleteBill(head);
            return {};
        }
        // The head goes first because it settles m_serial, by which lines are stored and found.
        // settle() comes last because it judges the stored bill as a whole; a rule broken there
        // undoes the writes already made, through the transaction that setBill holds.
        applyLines(head);
        settle();
        return m_serial;
    }

private:
    QVariant oldValue(const DeltaChange& ch, QStringView name) const {
        const int i = deltaColumn(m_delta, name);
        return i < 0 ? QVariant() : ch.oldValues[size_t(i)];
    }
    QVariant newValue(const DeltaChange& ch, QStringView name) const {
        const int i = deltaColumn(m_delta, name);
        if (i < 0) return {};
        // In a Modify the new value counts where the changed flag is set; for an untouched column
        // the value is the one the client read. A Details change therefore yields the old values
        // throughout.
        if (ch.kind == DeltaChange::Insert || (ch.kind == DeltaChange::Modify && ch.changed[size_t(i)]))
            return ch.newValues[size_t(i)];
        return ch.oldValues[size_t(i)];
    }

    // The head as the change leaves it: the stored one (when given) with the changed columns.
    BillRow newRow(const DeltaChange& ch, const BillRow& stored = BillRow()) const {
        // A preview for the family's callbacks before anything is written. It holds the client's
        // values as sent: not trimmed, not normalised, and including columns the save will later
        // pass over, so a callback must not take it for the row that ends up stored.
        BillRow row = stored;
        for (size_t i = 0; i < m_delta.columns.size(); ++i)
            if (m_delta.columns[i].type != ftDataSet &&
                (ch.kind == DeltaChange::Insert || (ch.kind == DeltaChange::Modify && ch.changed[i])))
                row.set(m_delta.columns[i].name, ch.newValues[i]);
        return row;
    }

    // A figure the caller may not view came to him empty: left empty, it is his copy of nothing
    // and the stored value stays; a value he sent for it is his change and is written like any
    // other (a purchase clerk corrects the price he typed).
    bool unseenLeftEmpty(const QString& column, const QVariant& sent) const {
        return m_unseen.contains(column, Qt::CaseInsensitive) && sent.isNull();
    }

    // The stored head as the client read it: every compared column must still hold what the
    // client saw, else someone changed the bill meanwhile.
    BillRow storedHeadAsRead(const DeltaChange& ch) {
        // The number is taken from the old values, so the bill addressed is the one the client
        // opened even if he sent another number as a change.
        m_serial = oldValue(ch, u"SerialNo").toString().trimmed();
        const auto stored = loadHead(m_c, m_serial);
        if (!stored) conflict();
        // A figure the caller may not view came to him as null: it is not compared, nor written
        // unless he sent a value for it.
        m_unseen = unseenFigures(m_c, stored->text(u"BillType"_s));
        // Builds one SELECT that finds the head if the compared columns still hold what the client
        // read. The comparison is "column IS ?" and not "=", since in SQL NULL = NULL is not true:
        // a note read as null and still null would otherwise look like a change by another user.
        QStringList where{u"CompanyCode = ?"_s, u"SerialNo = ?"_s};
        std::vector<QVariant> params{m_c.company, m_serial};
        for (size_t i = 0; i < m_delta.columns.size(); ++i) {
            const ResultColumn& dc = m_delta.columns[i];
            if (!dc.flags.testFlag(pfInWhere) || dc.type == ftDataSet) continue;
            const TableColumn* col = FindColumn(m_headCols, dc.name);
            // The stamps are left out of the comparison because the server writes them itself. The
            // test is isStamp and not the wider ownedByServer, so State can take part where the
            // packet marks it for comparison and OwnerOfColumn leaves it to the client; an
            // approval made meanwhile then shows as a conflict.
            if (!col || OwnerOfColumn(col->name) != ColumnOwner::Client || isStamp(m_f, col->name)) continue;
            if (col->name.compare(u"SerialNo", Qt::CaseInsensitive) == 0) continue;
            if (m_unseen.contains(col->name, Qt::CaseInsensitive)) continue;
            where << u"%1 IS ?"_s.arg(quoteIdent(col->name));
            params.push_back(toDb(typed(*col, ch.oldValues[i])));
        }
        if (!m_c.db()
                 .scalar(
                     u"SELECT 1 FROM %1 WHERE %2"_s.arg(quoteIdent(m_f.headTable), where.join(u" AND "_s)),
                     params)
                 .isValid())
            conflict();
        return *stored;
    }

    // A head value as stored: the bill's date is a day, whatever time of day the client sent
    // (the reports' day ranges compare stored dates).
    QVariant headValue(const TableColumn& col, const QVariant& value) const {
        QVariant v = written(col, value);
        // A bill sent with 14:30 on a day is stored with 00:00 of that day. Other date and time
        // columns keep their time, which is why the column's name is tested and not just its type.
        if (v.typeId() == QMetaType::QDateTime && !m_f.dateField.isEmpty() &&
            col.name.compare(m_f.dateField, Qt::CaseInsensitive) == 0) {
            QDateTime day = v.toDateTime();
            day.setTime(QTime(0, 0));
            v = day;
        }
        return v;
    }

    // Appends to two parallel lists: date columns receive the request's clock, the others the
    // employee's name. It walks the columns the head table really has, so a family whose table
    // lacks the modify columns needs no special case.
    void stamp(QStringList& names, std::vector<QVariant>& values) {
        for (const TableColumn& col : m_headCols) {
            if (!isStamp(m_f, col.name)) continue;
            names << col.name;
            values.push_back(col.column.type == ftDateTime || col.column.type == ftDate
                                 ? QVariant(m_c.now)
                                 : QVariant(m_c.employee));
        }
    }

    void insertHead(const DeltaChange& ch) {
        // Two kinds of head are created here. An ordinary bill brings its type and shop and is
        // given a fresh number; a record, in a family with an ownerTable, takes number and shop
        // from the bill it belongs to and the type from the first key of billTypes.
        const bool record = !m_f.ownerTable.isEmpty();
        QString billType;
        QString node;
        if (record) {
            // A record of another bill: its number and shop are that bill's.
            billType = m_f.billTypes.firstKey();
            m_serial = newValue(ch, u"SerialNo").toString().trimmed();
            node = m_c.db()
                       .scalar(u"SELECT NodeId FROM %1 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(
                                   quoteIdent(m_f.ownerTable)),
                               {m_c.company, m_serial})
                       .toString();
            if (node.isEmpty()) throw EKvoError(u"没有找到单据：%1"_s.arg(m_serial.left(40)));
            // A record shares its owner's number, so there can be one per owner bill. Finding one
            // here means that it was added since the client looked.
            if (loadHead(m_c, m_serial)) conflict();
        } else {
            billType = newValue(ch, u"BillType").toString().trimmed();
            if (!m_f.billTypes.contains(billType))
                throw EKvoError(u"单据类别错误：%1"_s.arg(billType.left(40)));
            node = newValue(ch, m_f.nodeField).toString().trimmed();
            if (node.isEmpty() || !NodeExists(m_c.db(), m_c.company, node))
                throw EKvoError(u"没有找到门店：%1"_s.arg(node.left(40)));
        }
        checkShop(m_c, node, false);
        if (m_f.chooseShops) m_f.chooseShops(m_c, BillRow(), newRow(ch));
        // Nothing is stored yet, so the shop for the right comes from the values sent, in the same
        // order of preference as rightNode(): callback, rightNodeField, bill's shop.
        requireBillRight(m_c, billType, u"CanModify"_s,
                         m_f.rightShop ? m_f.rightShop(m_c, newRow(ch))
                         : m_f.rightNodeField.isEmpty()
                             ? node
                             : newValue(ch, m_f.rightNodeField).toString().trimmed());
        if (!record) m_serial = nextSerialNo(m_c, billType, node);

        // These columns are set by the server and put into the list first. The loop below skips
        // names already present, so a company, number or state sent by the client has no effect;
        // for a record the same holds for its shop.
        QStringList names{u"CompanyCode"_s, u"SerialNo"_s, u"State"_s};
        std::vector<QVariant> values{m_c.company, m_serial, m_f.newState};
        if (record) {
            names << m_f.nodeField;
            values.push_back(node);
        }
        for (size_t i = 0; i < m_delta.columns.size(); ++i) {
            const ResultColumn& dc = m_delta.columns[i];
            if (dc.type == ftDataSet) continue;
            const TableColumn* col = FindColumn(m_headCols, dc.name);
            // A column missing from the table belongs to the view, such as a joined name, and is
            // passed over. So is a value for a column that is the server's.
            if (!col || ownedByServer(m_f, col->name) || names.contains(col->name, Qt::CaseInsensitive))
                continue;
            if (!dc.flags.testFlag(pfInUpdate) && !dc.flags.testFlag(pfInKey)) continue;
            names << col->name;
            values.push_back(headValue(*col, ch.newValues[i]));
            // Noted now and judged in settle(), after the family's own checks have had their say.
            noteWritten(m_f.headTable, col->name, values.back());
        }
        // Appended last. The loop above has skipped the stamp columns through ownedByServer, so no
        // column appears twice in the INSERT.
        stamp(names, values);
        insertRow(m_f.headTable, m_headCols, names, values);
    }

    void modifyHead(const DeltaChange& ch) {
        const BillRow stored = storedHeadAsRead(ch);
        m_node = stored.text(m_f.nodeField);
        // settle() reads the head after the UPDATE, when the former date is gone, so it is kept
        // here. BillDateByRight needs it to let a user without the date right save an old bill
        // again on its own date.
        if (!m_f.dateField.isEmpty() && stored.has(m_f.dateField))
            m_savedDate = stored.dateTime(m_f.dateField).date();
        // Editing ends once the bill has left its first state. The booking callbacks depend on
        // this: un-approval is handed the stored lines and has to find the ones that approval
        // booked. Changes of lines alone pass through here too.
        if (stored.text(u"State"_s) != m_f.newState)
            throw EKvoError(u"不能编辑已审核的单据，如要附加备注信息，请点击添加备注"_s);
        checkShop(m_c, m_node, false);
        requireBillRight(m_c, stored.text(u"BillType"_s), u"CanModify"_s, rightNode(m_c, stored));
        if (ch.kind == DeltaChange::Modify) moveShop(ch, stored);
        // The right is asked for the stored shop above and, if the change moves the right to
        // another shop, for that one as well. A user needs CanModify at both ends, so he can
        // neither take a bill from a shop nor push one to a shop where he lacks it.
        if (m_f.rightShop && ch.kind == DeltaChange::Modify) {
            // The shop the changed bill asks its rights on asks them too.
            const QString moved = m_f.rightShop(m_c, newRow(ch, stored));
            if (!sameShop(moved, rightNode(m_c, stored)))
                requireBillRight(m_c, stored.text(u"BillType"_s), u"CanModify"_s, moved);
        }
        if (!m_f.rightNodeField.isEmpty() && ch.kind == DeltaChange::Modify) {
            // A shop the bill is moved to asks the right too.
            const QString moved = newValue(ch, m_f.rightNodeField).toString().trimmed();
            if (!moved.isEmpty() && !sameShop(moved, rightNode(m_c, stored)))
                requireBillRight(m_c, stored.text(u"BillType"_s), u"CanModify"_s, moved);
        }

        QStringList sets;
        std::vector<QVariant> values;
        if (ch.kind == DeltaChange::Modify) {
            for (size_t i = 0; i < m_delta.columns.size(); ++i) {
                const ResultColumn& dc = m_delta.columns[i];
                if (!ch.changed[i] || dc.type == ftDataSet || !dc.flags.testFlag(pfInUpdate)) continue;
                const TableColumn* col = FindColumn(m_headCols, dc.name);
                if (!col || ownedByServer(m_f, col->name) || unseenLeftEmpty(col->name, ch.newValues[i]))
                    continue;
                const QVariant v = headValue(*col, ch.newValues[i]);
                refuseEmpty(*col, v);
                // Clients may mark the type as changed while sending the same text; that passes. A
                // different type is refused because the number's letters were chosen by type when
                // the bill was created.
                if (col->name.compare(u"BillType", Qt::CaseInsensitive) == 0 &&
                    v.toString() != stored.text(col->name))
                    throw EKvoError(u"单据类别不能修改"_s);
                // Without chooseShops the shop is fixed once the bill is saved. Where the family
                // sets it, moveShop has already checked the new shop by the time this line is
                // reached.
                if (col->name.compare(m_f.nodeField, Qt::CaseInsensitive) == 0 &&
                    !sameShop(v.toString(), m_node) && !m_f.chooseShops)
                    throw EKvoError(u"单据的门店不能修改"_s);
                sets << u"%1 = ?"_s.arg(quoteIdent(col->name));
                values.push_back(toDb(v));
                noteWritten(m_f.headTable, col->name, v, stored.value(col->name));
            }
        }
        // The stamps are written for a change of lines alone as well, so the head shows who last
        // touched any part of the bill.
        QStringList stampNames;
        std::vector<QVariant> stampValues;
        stamp(stampNames, stampValues);
        for (int i = 0; i < stampNames.size(); ++i) {
            sets << u"%1 = ?"_s.arg(quoteIdent(stampNames[i]));
            values.push_back(toDb(stampValues[size_t(i)]));
        }
        // Happens when no head column changed and the table has no stamp columns. An UPDATE with
        // an empty SET list would be an SQL error, so it is left out and the lines are still
        // applied.
        if (sets.isEmpty()) return;
        // The parameters follow the text: first the SET values in the order they were added, then
        // the two of the WHERE clause.
        values.push_back(m_c.company);
        values.push_back(m_serial);
        m_c.db().exec(u"UPDATE %1 SET %2 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(
                          quoteIdent(m_f.headTable), sets.join(u", "_s)),
                      values);
    }

    // A saved bill moved to another shop (where the family lets its shops be chosen): the new
    // shop's rules and rights, then the family's own.
    void moveShop(const DeltaChange& ch, const BillRow& stored) {
        // Runs before the UPDATE is put together, so a refused move has written nothing. The
        // callback is called also when the shop stays the same, since it may watch other columns
        // of the head; it receives the stored row and the changed one to tell the difference.
        if (!m_f.chooseShops) return;
        const BillRow moved = newRow(ch, stored);
        const QString node = moved.text(m_f.nodeField).trimmed();
        if (!sameShop(node, m_node)) {
            if (node.isEmpty() || !NodeExists(m_c.db(), m_c.company, node))
                throw EKvoError(u"没有找到门店：%1"_s.arg(node.left(40)));
            checkShop(m_c, node, false);
        }
        m_f.chooseShops(m_c, stored, moved);
        // Families that take their right from the bill's own shop ask it for the new shop here.
        // The others are handled in modifyHead, which compares the old and new right shop after
        // this returns.
        if (!sameShop(node, m_node) && !m_f.rightShop && m_f.rightNodeField.isEmpty())
            requireBillRight(m_c, stored.text(u"BillType"_s), u"CanModify"_s, node);
    }

    void deleteBill(const DeltaChange& ch) {
        const BillRow stored = storedHeadAsRead(ch);
        // The family's checkDelete and the deletion of the lines come after the state, shop and
        // right checks, so a callback can count on a bill that is not approved and that the caller
        // may delete. run() returns right afterwards; settle() would find no head any more.
        if (stored.text(u"State"_s) != m_f.newState) throw EKvoError(u"不能删除已审核的单据"_s);
        const QString node = stored.text(m_f.nodeField);
        checkShop(m_c, node, true);
        requireBillRight(m_c, stored.text(u"BillType"_s), u"CanDelete"_s, rightNode(m_c, stored));
        requireToOpen(m_c, stored);
        if (m_f.checkDelete) m_f.checkDelete(m_c, stored);
        for (const BillLineSpec& l : m_f.lines)
            m_c.db().exec(u"DELETE FROM %1 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(quoteIdent(l.table)),
                          {m_c.company, m_serial});
        m_c.db().exec(
            u"DELETE FROM %1 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(quoteIdent(m_f.headTable)),
            {m_c.company, m_serial});
    }

    void insertRow(const QString& table, const std::vector<TableColumn>& cols, const QStringList& names,
                   const std::vector<QVariant>& values) {
        for (const TableColumn& c : cols) {
            // A column the database would fill by its default may be missing; a required one
            // without a default must be present and not null. Testing it here gives the user the
            // column's name, where the database would answer with a constraint error.
            if (!c.notNull || c.hasDefault) continue;
            const qsizetype at = indexIn(names, c.name);
            if (at < 0 || values[size_t(at)].isNull()) throw EKvoError(u"字段 %1 不能空白"_s.arg(c.name));
        }
        QStringList quoted, marks;
        std::vector<QVariant> params;
        for (int i = 0; i < names.size(); ++i) {
            // A required column with a default that came empty takes its default, as one left out.
            if (values[size_t(i)].isNull())
                if (const TableColumn* c = FindColumn(cols, names[i]); c && c->notNull && c->hasDefault)
                    continue;
            quoted << quoteIdent(names[i]);
            marks << u"?"_s;
            params.push_back(toDb(values[size_t(i)]));
        }
        // The text depends on which columns are written, so lines with the same columns share one
        // prepared statement. A line in which a defaulted column came empty leaves that column out
        // and gets a statement of its own.
        cached(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoteIdent(table), quoted.join(u", "_s),
                                                        marks.join(u", "_s)),
               params)
            .exec();
    }

    // A line column whose value as read a change or deletion must still find: the client's own
    // columns of the table he was answered, but the keys (found by), the figures he may not view
    // (read as null) and what the server keeps of the line (a settlement's remainder).
    const TableColumn* comparedLineColumn(const BillLineSpec& spec, const std::vector<TableColumn>& cols,
                                          const ResultColumn& dc) const {
        // A null result means "do not compare this column" and is no error. The caller adds a
        // condition to its search for each column returned, so whatever is let through here must
        // be expected to hold the same value as when the client read it.
        if (!dc.flags.testFlag(pfInWhere) || dc.type == ftDataSet) return nullptr;
        const TableColumn* col = FindColumn(cols, dc.name);
        if (!col) return nullptr;
        const QString& name = col->name;
        for (const QStringView own : {u"CompanyCode", u"SerialNo", u"LineId"})
            if (name.compare(own, Qt::CaseInsensitive) == 0) return nullptr;
        if (OwnerOfColumn(name) != ColumnOwner::Client || isStamp(m_f, name) ||
            spec.keyFields.contains(name, Qt::CaseInsensitive) ||
            spec.whereOnlyFields.contains(name, Qt::CaseInsensitive) ||
            m_f.serverColumns.contains(name, Qt::CaseInsensitive) ||
            m_unseen.contains(name, Qt::CaseInsensitive))
            return nullptr;
        return col;
    }

    // A required column is refused in words, never by the database.
    static void refuseEmpty(const TableColumn& col, const QVariant& v) {
        if (v.isNull() && col.notNull) throw EKvoError(u"字段 %1 不能空白"_s.arg(col.name));
    }

    // A line's own columns as they are stored: codes normalised, the product's stored id and
    // unit (never the client's).
    void settleLineValue(const BillLineSpec& spec, const TableColumn& col, QVariant& v) {
        // Changes the value in place before it is stored or compared for duplicates, so both see
        // the final form. An empty code passes; whether a product needs one is decided with the
        // product at hand, as in CheckStockLines. A product id is replaced by the spelling in the
        // Product table, as the lookup ignores case, and an unknown id is refused by FindProduct.
        if (isCodeColumn(col.name)) {
            v = NormalizedCode(v.toString());
            if (!v.toString().isEmpty() && !IsValidCode(v.toString()))
                throw EKvoError(u"唯一码中有不能使用的字符"_s);
        } else if (col.name.compare(u"ProductId", Qt::CaseInsensitive) == 0 &&
                   spec.productTable == u"Product") {
            v = FindProduct(m_c, v.toString()).productId;
        }
    }

    // nested lists the positions of the packet's dataset columns, and the k-th entry belongs to
    // the k-th element of the head's details. A dataset the family does not declare is refused;
    // one with no details in this change is taken as unchanged.
    void applyLines(const DeltaChange& head) {
        for (size_t k = 0; k < m_delta.nested.size(); ++k) {
            const ResultColumn& nc = m_delta.columns[size_t(m_delta.nested[k])];
            const BillLineSpec* spec = nullptr;
            for (const BillLineSpec& l : m_f.lines)
                if (l.field.compare(nc.name, Qt::CaseInsensitive) == 0) spec = &l;
            if (!spec) throw EKvoError(u"单据中没有明细：%1"_s.arg(nc.name.left(40)));
            if (k >= head.details.size()) continue;
            applyLineSet(*spec, head.details[k], head.kind == DeltaChange::Insert);
        }
    }

    // Works through the changes in the order the client sent them, testing duplicates against the
    // table as it stands at that moment. A line deleted earlier in the set therefore frees its
    // product for a line inserted later. Inserts are handled in the first half of the loop;
    // changes and deletions first find their row and then share the second half.
    void applyLineSet(const BillLineSpec& spec, const DeltaSet& d, bool newBill) {
        const std::vector<TableColumn> cols = columnsOf(m_c.db(), spec.table);
        const int unitCol = deltaColumn(d, u"ProductUnit");
        QSet<QString> seen;
        for (const DeltaChange& ch : d.changes) {
            if (ch.kind == DeltaChange::Details) continue;
            // A bill created by this very save has no stored lines yet, so a changed or deleted
            // line cannot refer to anything.
            if (newBill && ch.kind != DeltaChange::Insert) conflict();
            if (ch.kind == DeltaChange::Insert) {
                QStringList names{u"CompanyCode"_s, u"SerialNo"_s};
                std::vector<QVariant> values{m_c.company, m_serial};
                for (size_t i = 0; i < d.columns.size(); ++i) {
                    const ResultColumn& dc = d.columns[i];
                    const TableColumn* col = FindColumn(cols, dc.name);
                    if (!col || names.contains(col->name, Qt::CaseInsensitive) ||
                        col->name.compare(u"LineId", Qt::CaseInsensitive) == 0)
                        continue;
                    // ProductUnit is let in even when it carries neither flag. Its value does not
                    // matter, since fillProductUnit replaces it with the product's own unit
                    // whenever the line names a product.
                    if (!dc.flags.testFlag(pfInUpdate) && !dc.flags.testFlag(pfInKey) && int(i) != unitCol)
                        continue;
                    // Columns declared where-only serve the client's display, the bank's name on
                    // an adjustment line for example. They are dropped even if the table has a
                    // column of that name.
                    if (spec.whereOnlyFields.contains(col->name, Qt::CaseInsensitive)) continue;
                    if (m_f.serverColumns.contains(col->name, Qt::CaseInsensitive)) continue;
                    QVariant v = written(*col, ch.newValues[i]);
                    settleLineValue(spec, *col, v);
                    names << col->name;
                    values.push_back(v);
                    noteWritten(spec.table, col->name, v);
                }
                // Must run after the product id has been settled and before insertRow, which would
                // refuse the line if the unit is a required column and still missing.
                fillProductUnit(cols, names, values);
                auto valueOf = [&](QStringView name) {
                    const qsizetype at = indexIn(names, name);
                    return at < 0 ? QVariant() : values[size_t(at)];
                };
                // A new bill's lines are all new: they are compared in memory, and only a repeat
                // asks the table (for the refusal's words).
                if (newBill) {
                    // The fields are joined in capitals with a line break after each, so "AB" +
                    // "C" and "A" + "BC" give different keys while p1 and P1 give the same one. A
                    // repeat found here is still put to the table by refuseDuplicate, which throws
                    // if the table agrees and otherwise returns, letting the line be stored. The
                    // set saves one query per line on a long new bill.
                    QString key;
                    for (const QString& name : duplicateKeys(spec, cols))
                        key += valueOf(name).toString().toUpper() + u'\n';
                    if (seen.contains(key)) refuseDuplicate(spec, cols, valueOf, QVariant());
                    seen.insert(key);
                } else {
                    refuseDuplicate(spec, cols, valueOf, QVariant());
                }
                insertRow(spec.table, cols, names, values);
                continue;
            }
            // Modify and Delete find the line by its key as the client read it, and the line must
            // still hold what he read, as the head must: else another user changed it meanwhile.
            QStringList where{u"CompanyCode = ?"_s, u"SerialNo = ?"_s};
            std::vector<QVariant> params{m_c.company, m_serial};
            // The key fields are matched by the values the client read, not the new ones, since
            // the row still carries the old key. Codes are normalised first because that is how
            // the table keeps them.
            for (const QString& key : spec.keyFields) {
                const int i = deltaColumn(d, key);
                const TableColumn* col = FindColumn(cols, key);
                if (i < 0 || !col) throw EDatabaseError(u"提交的数据缺少主键字段"_s);
                QVariant v = typed(*col, ch.oldValues[size_t(i)]);
                if (isCodeColumn(col->name)) v = NormalizedCode(v.toString());
                where << u"%1 = ?"_s.arg(quoteIdent(col->name));
                params.push_back(toDb(v));
            }
            // As with the head, IS lets an empty value match an empty one. A column returned by
            // comparedLineColumn that differs leaves the search without a row, and the save ends
            // in a conflict.
            for (size_t i = 0; i < d.columns.size(); ++i) {
                const TableColumn* col = comparedLineColumn(spec, cols, d.columns[i]);
                if (!col) continue;
                QVariant v = typed(*col, ch.oldValues[i]);
                if (isCodeColumn(col->name)) v = NormalizedCode(v.toString());
                where << u"%1 IS ?"_s.arg(quoteIdent(col->name));
                params.push_back(toDb(v));
            }
            // From here on the row is addressed by LineId. The change may rewrite the very key
            // fields the row was found by, so the key could not be used again for the UPDATE.
            const QVariant lineId = m_c.db().scalar(
                u"SELECT LineId FROM %1 WHERE %2"_s.arg(quoteIdent(spec.table), where.join(u" AND "_s)),
                params);
            if (!lineId.isValid()) conflict();
            if (ch.kind == DeltaChange::Delete) {
                m_c.db().exec(u"DELETE FROM %1 WHERE LineId = ?"_s.arg(quoteIdent(spec.table)), {lineId});
                continue;
            }
            QStringList sets;
            std::vector<QVariant> values;
            // The stored line is loaded whole and the changes are laid over it. The duplicate test
            // then sees a complete line: if the code alone was changed, the product and the depot
            // come from the stored row.
            std::vector<BillRow> line = selectRows(
                m_c.db(), u"SELECT * FROM %1 WHERE LineId = ?"_s.arg(quoteIdent(spec.table)), {lineId});
            for (size_t i = 0; i < d.columns.size(); ++i) {
                const ResultColumn& dc = d.columns[i];
                if (!ch.changed[i] || !dc.flags.testFlag(pfInUpdate)) continue;
                const TableColumn* col = FindColumn(cols, dc.name);
                if (!col || col->name.compare(u"SerialNo", Qt::CaseInsensitive) == 0 ||
                    col->name.compare(u"LineId", Qt::CaseInsensitive) == 0 ||
                    col->name.compare(u"CompanyCode", Qt::CaseInsensitive) == 0 ||
                    spec.whereOnlyFields.contains(col->name, Qt::CaseInsensitive) ||
                    m_f.serverColumns.contains(col->name, Qt::CaseInsensitive) ||
                    unseenLeftEmpty(col->name, ch.newValues[i]))
                    continue;
                QVariant v = written(*col, ch.newValues[i]);
                settleLineValue(spec, *col, v);
                refuseEmpty(*col, v);
                sets << u"%1 = ?"_s.arg(quoteIdent(col->name));
                values.push_back(toDb(v));
                // Has to come before set(), which overwrites the stored value passed here as the
                // one from before. The other way round, a changed id would look unchanged and a
                // disabled master row could be chosen.
                noteWritten(spec.table, col->name, v, line.front().value(col->name));
                line.front().set(col->name, toDb(v));
                // A new product brings its own unit along, so a line cannot keep the unit of the
                // product it named before.
                if (col->name.compare(u"ProductId", Qt::CaseInsensitive) == 0 &&
                    FindColumn(cols, u"ProductUnit")) {
                    sets << u"ProductUnit = ?"_s;
                    values.push_back(FindProduct(m_c, v.toString()).productUnit);
                }
            }
            // The change touched nothing but columns that are dropped above. That is accepted in
            // silence, and the remaining changes go on.
            if (sets.isEmpty()) continue;
            // The changed line must not repeat another one.
            refuseDuplicate(
                spec, cols, [&](QStringView name) { return line.front().value(name.toString()); }, lineId);
            values.push_back(lineId);
            m_c.db().exec(
                u"UPDATE %1 SET %2 WHERE LineId = ?"_s.arg(quoteIdent(spec.table), sets.join(u", "_s)),
                values);
            continue;
        }
    }

    // Another line of the bill with the same product (and code, and depot where lines have
    // them) is refused in words before the table's unique key would refuse it.
    void refuseDuplicate(const BillLineSpec& spec, const std::vector<TableColumn>& cols,
                         const std::function<QVariant(QStringView)>& valueOf, const QVariant& exceptLine) {
        // Asks the table whether another line of this bill has the same values in the
        // duplicateKeys columns, and returns quietly if not. For an insert exceptLine is invalid;
        // for a changed line it is that line's own id, without which the line would be found as
        // its own duplicate.
        QStringList where{u"CompanyCode = ?"_s, u"SerialNo = ?"_s};
        std::vector<QVariant> params{m_c.company, m_serial};
        const QStringList keys = duplicateKeys(spec, cols);
        QString code;
        for (const QString& name : keys) {
            where << u"%1 = ?"_s.arg(quoteIdent(name));
            params.push_back(valueOf(name));
            if (code.isEmpty() && name.endsWith(u"UniqueCode", Qt::CaseInsensitive))
                code = valueOf(name).toString();
        }
        if (exceptLine.isValid()) {
            where << u"LineId <> ?"_s;
            params.push_back(exceptLine);
        }
        if (!cached(u"SELECT 1 FROM %1 WHERE %2"_s.arg(quoteIdent(spec.table), where.join(u" AND "_s)),
                    params)
                 .next())
            return;
        // The wording goes from the specific to the general. A family with unique fields and a
        // message gets that message alone, as bank adjustments do. Lines without a product get the
        // message with the repeated values behind it, so pay lines name the pay type. Otherwise
        // the repeated code is named, or failing that the product's code.
        if (!spec.uniqueFields.isEmpty() && !spec.duplicateMessage.isEmpty())
            throw EKvoError(spec.duplicateMessage);
        if (!FindColumn(cols, u"ProductId")) {
            QStringList values;
            for (const QString& name : keys)
                values << valueOf(name).toString().left(40);
            throw EKvoError(spec.duplicateMessage + u"："_s + values.join(u' '));
        }
        if (!spec.duplicateMessage.isEmpty()) throw EKvoError(spec.duplicateMessage);
        if (!code.isEmpty()) throw EKvoError(u"唯一码不能重复：{%1}"_s.arg(code));
        const QString productCode = FindProduct(m_c, valueOf(u"ProductId").toString()).productCode;
        if (FindColumn(cols, u"UniqueCode"))
            throw EKvoError(u"不需要唯一码的商品不能重复：%1"_s.arg(productCode));
        throw EKvoError(u"商品不能重复：%1"_s.arg(productCode));
    }

    // What makes two lines of a bill the same: the family's unique fields, else product, code and
    // depot where the lines have them; lines without a product (pay lines) by their keys.
    static QStringList duplicateKeys(const BillLineSpec& spec, const std::vector<TableColumn>& cols) {
        // For example, bank adjustment lines compare account, category and handler, while a table
        // with ProductId and DepotId but no UniqueCode compares those two. For a new bill the key
        // in memory and the query in refuseDuplicate both use this list, so they test the same
        // fields.
        if (!spec.uniqueFields.isEmpty()) return spec.uniqueFields;
        if (!FindColumn(cols, u"ProductId")) return spec.keyFields;
        QStringList keys;
        for (const QString& name : {u"ProductId"_s, u"UniqueCode"_s, u"DepotId"_s})
            if (FindColumn(cols, name)) keys << name;
        return keys;
    }

    // The unit is the product's, whatever the client sent.
    void fillProductUnit(const std::vector<TableColumn>& cols, QStringList& names,
                         std::vector<QVariant>& values) {
        // Names and values are parallel lists: an existing unit is replaced in its place, a
        // missing one is appended to both. Without a product there is nothing to look up, and the
        // lists stay as they are.
        if (!FindColumn(cols, u"ProductUnit")) return;
        const qsizetype p = indexIn(names, u"ProductId");
        if (p < 0 || values[size_t(p)].isNull()) return;
        const QString unit = FindProduct(m_c, values[size_t(p)].toString()).productUnit;
        const qsizetype u = indexIn(names, u"ProductUnit");
        if (u >= 0)
            values[size_t(u)] = unit;
        else {
            names << u"ProductUnit"_s;
            values.push_back(unit);
        }
    }

    // The stored bill passes the family's rules; its total is the server's sum of its lines.
    void settle() {
        // Everything from here on judges what the tables hold now, after trimming, normalising and
        // defaults, and not what the client sent. The order is date, lines, the family's checks,
        // members, disabled rows and then the total, and the first rule broken decides the message
        // the user reads.
        auto head = loadHead(m_c, m_serial);
        if (!head) conflict();
        if (!m_f.dateField.isEmpty() && head->has(m_f.dateField)) {
            QDate day = head->dateTime(m_f.dateField).date();
            if (m_f.dateByRight) {
                // A user without the right saves his bill dated today (the client tells him).
                const QDate given = BillDateByRight(m_c.call, day, m_savedDate, m_c.now.date());
                if (given != day) {
                    day = given;
                    m_c.db().exec(u"UPDATE %1 SET %2 = ? WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(
                                      quoteIdent(m_f.headTable), quoteIdent(m_f.dateField)),
                                  {toDb(QDateTime(day, QTime(0, 0))), m_c.company, m_serial});
                    // The bill handed to the family's checks is built from this row, so it has to
                    // carry the replaced date.
                    head = loadHead(m_c, m_serial);
                    if (!head) conflict();
                }
            }
            // The range is tested on the date that stays with the bill. A far-off date sent by a
            // user without the right has already become today and passes.
            CheckBillDate(day, m_f.dateLabel, m_c.now.date());
        }
        Bill bill = loadBill(m_c, *head);
        // Only the first line set has to have rows, and not even that one where the family
        // declares its lines optional. Further sets, such as pay lines, may be empty, which is
        // left to the family's checkBill.
        if (!bill.lines.empty() && bill.lines.front().rows.empty() && !m_f.linesOptional)
            throw EKvoError(u"明细数据不能空白"_s);
        // The limit holds for one set of lines at a time, not for the sum of a bill's sets.
        const int maxLines = m_c.call.server().options().limits.maxBillLines;
        for (const BillLines& set : bill.lines)
            if (qsizetype(set.rows.size()) > maxLines)
                throw EKvoError(u"单据的明细太多，最多 %1 行"_s.arg(maxLines));
        if (m_f.checkBill) m_f.checkBill(m_c, bill);
        // The family's own refusals speak first.
        checkMembers(m_c, bill);
        RefuseDisabledRows(m_c, head->text(u"BillType"_s), m_written);
        // A family without a totalField keeps the amount the user typed, and checkBill is then the
        // place where it is tested, as for bank transfers.
        if (m_f.totalField.isEmpty() || bill.lines.empty()) return;
        // By default the total is price times quantity over the first line set, rounded per line
        // to four decimals before adding: 2 pieces at 12.50 and 3 at 4.00 give 25.00 + 12.00 =
        // 37.00. A family whose lines carry ready amounts supplies its own sum through LinesTotal.
        // Exactly ten million either way is still accepted.
        Currency total;
        if (m_f.total)
            total = m_f.total(bill);
        else
            for (const BillRow& line : bill.lines.front().rows)
                total += (line.money(u"Price"_s) * Currency::fromInt(line.integer(u"Quantity"_s))).rounded(4);
        if (total > Currency::fromInt(10000000) || total < Currency::fromInt(-10000000))
            throw EKvoError(u"金额 数值太大"_s);
        // Money is kept as Currency's raw integer, which is what fromRaw() expects when sums are
        // read back. Binding a decimal amount here would be read back as a different figure.
        m_c.db().exec(u"UPDATE %1 SET %2 = ? WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(
                          quoteIdent(m_f.headTable), quoteIdent(m_f.totalField)),
                      {qlonglong(total.raw()), m_c.company, m_serial});
    }

    // A master row the save names anew (a new bill's, or a column it changes to another row);
    // one it named before may have been disabled since and stays.
    void noteWritten(const QString& table, const QString& column, const QVariant& value,
                     const QVariant& before = QVariant()) {
        if (!NamesChosenRow(table, column)) return;
        // The comparison ignores case and outer blanks, so the same id sent in other letters is no
        // new choice. Inserts pass no earlier value and are therefore noted whenever the column
        // names a master row.
        if (before.isValid() &&
            value.toString().trimmed().compare(before.toString().trimmed(), Qt::CaseInsensitive) == 0)
            return;
        m_written.push_back({table, column, value, before});
    }

    // A statement prepared once per save: a bill of a thousand lines runs the same few texts.
    Statement& cached(const QString& sql, const std::vector<QVariant>& params) {
        // The statement stays owned by the map. The reference returned is good until the same text
        // is asked for again, which resets it and binds new values, so a caller has to be done
        // with its rows by then.
        std::unique_ptr<Statement>& st = m_statements[sql];
        if (!st)
            st = std::make_unique<Statement>(m_c.db(), sql);
        else
            st->reset();
        st->bindAll(params);
        return *st;
    }

    BillContext& m_c;
    const BillFamily& m_f;
    const DeltaSet& m_delta;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_statements;
    std::vector<TableColumn> m_headCols;
    // Set by insertHead or storedHeadAsRead. Lines and settle() address the bill by it, so neither
    // may run before the head has been dealt with.
    QString m_serial;
    // The shop of the stored bill before the change. It stays empty when a new bill is inserted,
    // which uses a local of its own.
    QString m_node;
    std::optional<QDate> m_savedDate;     // the stored bill's day before this save
    QStringList m_unseen;                 // figure columns of a stored bill the caller may not view
    std::vector<NamedRowValue> m_written; // master rows the save names anew
};

// --- the methods ---------------------------------------------------------------------------

BillContext contextOf(CallContext& c, const BillFamily& f) {
    const Session& s = c.session();
    // The clock is read once per context, so the stamps, the day in the serial number and the
    // limits on dates agree within one request even around midnight. The product cache starts
    // empty and lasts as long as the context.
    return BillContext{c, f, s.companyCode, s.employeeName, QDateTime::currentDateTime(), {}};
}

// The shop a caller reads or annotates a stored bill for.
QString shopOfCaller(BillContext& c, const BillRow& head) {
    return c.family.callerShop ? c.family.callerShop(c, head) : head.text(c.family.nodeField);
}

// Whether the caller may write or approve this bill of another shop, where the family leaves its
// bills to any shop's users with the rights (a gift order): he then reads it as he writes it.
bool writesOtherShops(BillContext& c, const BillRow& head) {
    const BillFamily& f = c.family;
    // Both rules have to be open: a family in which any shop may edit but not approve does not
    // qualify. After that one of the two rights is enough, and ErpRightRefusal answering with no
    // refusal means that the right is held.
    if (f.shopRule != BillShopRule::AnyShop || f.approveShopRule != BillShopRule::AnyShop) return false;
    const EmployeeRow me = SessionEmployee(c.db(), c.call.session());
    const QString type = head.text(u"BillType"_s);
    const QString node = rightNode(c, head);
    for (const char16_t* right : {u"CanModify", u"CanApprove"})
        if (!ErpRightRefusal(c.db(), c.call.session(), me, type, QString::fromUtf16(right), node))
            return true;
    return false;
}

void getBill(CallContext& c, const BillFamily& f) {
    BillContext ctx = contextOf(c, f);
    // Reading a bill asks the same right the client asks before it opens one; the figures of its
    // type the caller may not view come null.
    const QString serial = c.text(u"SerialNo").trimmed();
    // An unknown number is no error here. The rights are asked about a stored bill, and without
    // one the answer has the column descriptions and no rows.
    const std::optional<BillRow> stored = loadHead(ctx, serial);
    FigureRights figures;
    if (stored) {
        const BillRow checked = requireHead(ctx, serial);
        const QString node = shopOfCaller(ctx, checked);
        const QString billType = checked.text(u"BillType"_s);
        // A user who may write or approve this foreign bill is asked for the browse right without
        // a shop, and the list of visible shops is not applied to him. Everyone else has to have
        // the shop among his visible ones, where an empty list stands for no restriction, and
        // needs the browse right for it.
        if (writesOtherShops(ctx, checked)) {
            requireBillRight(ctx, billType, u"CanBrowse"_s, QString());
        } else {
            const QStringList visible = VisibleShops(c);
            if (!visible.isEmpty() && !visible.contains(node, Qt::CaseInsensitive))
                throw EKvoError(u"没有查看其它门店单据的权限"_s);
            requireBillRight(ctx, billType, u"CanBrowse"_s, node);
        }
        requireToOpen(ctx, checked);
        figures = figuresOf(f, checked.text(u"BillType"_s));
    }
    QuerySpec head;
    head.source = f.headView;
    head.keyFields = f.headKeyFields;
    head.readOnlyFields = f.headReadOnlyFields;
    head.paramColumns = {u"SerialNo"_s};
    head.filterParam.clear();
    head.selectParam.clear();
    head.figureRights = figures;
    ResultSet result = QueryRows(c, head, QString(), QString());
    if (!result.rows.empty() && !stored) requireHead(ctx, serial);
    for (const BillLineSpec& l : f.lines) {
        QuerySpec lines;
        lines.figureRights = figures;
        lines.source = l.view;
        lines.keyFields = QStringList{u"SerialNo"_s} + l.keyFields;
        lines.readOnlyFields = l.readOnlyFields;
        lines.whereOnlyFields = l.whereOnlyFields;
        lines.hiddenColumns = l.hiddenColumns;
        lines.paramColumns = {u"SerialNo"_s};
        lines.filterParam.clear();
        lines.selectParam.clear();
        lines.orderBy = l.orderBy;
        ResultSet rows = QueryRows(c, lines, QString(), QString());
        // A set of lines travels as one more column of the head: its children describe the line
        // columns and its cell holds the rows by shared pointer, so they are not copied. The
        // column and the cell have to be added in the same pass, since row values are matched to
        // columns by position.
        ResultColumn nested;
        nested.name = l.field;
        nested.type = ftDataSet;
        nested.children = std::make_shared<const ResultColumns>(rows.columns);
        result.columns.push_back(nested);
        const NestedRows shared =
            std::make_shared<const std::vector<std::vector<QVariant>>>(std::move(rows.rows));
        for (auto& row : result.rows)
            row.push_back(QVariant::fromValue(shared));
    }
    c.setResult(toSoap(PackBytes(BuildPacket(result))));
}

void setBill(CallContext& c, const BillFamily& f) {
    c.session();
    const QByteArray packed = c.bytes(u"Delta");
    if (packed.isNull()) {
        c.setResult(toSoap(QString()));
        return;
    }
    // Nobody unpacks a bill who may write no bill of the family.
    const auto types = f.billTypes.keys();
    // A coarse test across the family's types that names no shop: one right to modify or delete
    // any of them is enough to go on. BillSave asks the exact right for the bill's own type and
    // shop once the change set has been read.
    if (std::none_of(types.begin(), types.end(), [&](const QString& t) {
            return HasErpRight(c.db(), c.session(), t, u"CanModify"_s) ||
                   HasErpRight(c.db(), c.session(), t, u"CanDelete"_s);
        }))
        throw EKvoError(u"没有%1的权限"_s.arg(types.join(u"、"_s)));
    // Unpacked and read before the write lock, so a large bill holds up no other writer.
    const DeltaSet delta = ReadChangeSet(c, packed);
    c.lockWrites();
    // The context is made after the lock has been gained, so its clock shows when the bill is
    // written and not when a waiting request arrived. This also keeps the stamps of successive
    // saves in the order in which they happened.
    BillContext ctx = contextOf(c, f);
    ServerDb::Transaction tx(c.db());
    const QString serial = BillSave(ctx, delta).run();
    // The number goes into the answer after the commit, so a client is not told of a bill whose
    // transaction failed.
    tx.commit();
    c.setResult(toSoap(serial));
}

// Un-approval writes NULL into both approval columns, so a bill back in its first state shows no
// approver. The caller picks the state; this function does not check whether the step from the old
// one is allowed.
void setState(BillContext& c, const QString& serial, const QString& state, bool approving) {
    const QString sql =
        u"UPDATE %1 SET State = ?, %2 = ?, %3 = ? WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(
            quoteIdent(c.family.headTable), quoteIdent(c.family.approveUserField),
            quoteIdent(c.family.approveTimeField));
    c.db().exec(sql, {state, approving ? QVariant(c.employee) : QVariant(),
                      approving ? QVariant(c.now) : QVariant(), c.company, serial});
}

// The bill under the write lock, in one transaction with what approving does.
template <class Fn> void withBill(CallContext& c, const BillFamily& f, Fn fn) {
    c.session();
    c.lockWrites();
    BillContext ctx = contextOf(c, f);
    ServerDb::Transaction tx(c.db());
    // The head is read after the lock is held, so the state the callback tests cannot be changed
    // by another writer before it acts. If the callback throws, commit() is not reached and its
    // bookings go with the transaction.
    const BillRow head = requireHead(ctx, c.text(u"SerialNo"));
    fn(ctx, head);
    tx.commit();
}

// The families whose approvals are the head office's.
void requireApprover(BillContext& c) {
    if (c.family.headOfficeApproves && !callerOf(c).headOffice())
        throw EKvoError(u"只有总部的用户才能审核、反审核此类单据或添加备注"_s);
}

// Approval is a matter of order: who may act, whether the bill is still new, whether its members
// are still in use, then the family's bookings, and the new state last. The state test keeps a
// second click from booking a bill twice. As the callback and the state change share one
// transaction, a bill is never left booked but unapproved.
void approveBill(CallContext& c, const BillFamily& f) {
    withBill(c, f, [&](BillContext& ctx, const BillRow& head) {
        requireApprover(ctx);
        checkShop(ctx, f.approveShopRule, head.text(f.nodeField), false);
        requireBillRight(ctx, head.text(u"BillType"_s), u"CanApprove"_s, rightNode(ctx, head));
        requireToOpen(ctx, head);
        if (head.text(u"State"_s) != f.newState) throw EKvoError(u"单据已经审核，不能重复审核"_s);
        const Bill bill = loadBill(ctx, head);
        checkMembers(ctx, bill);
        if (f.approve) f.approve(ctx, bill);
        // Families with an openState pass through it: an approved order becomes 未执行 and reaches
        // its final state once it is delivered or completed by hand. Other families go straight to
        // approvedState.
        setState(ctx, head.text(u"SerialNo"_s), f.openState.isEmpty() ? f.approvedState : f.openState, true);
    });
}

void unapproveBill(CallContext& c, const BillFamily& f) {
    withBill(c, f, [&](BillContext& ctx, const BillRow& head) {
        requireApprover(ctx);
        checkShop(ctx, f.unapproveShopRule, head.text(f.nodeField), false);
        requireBillRight(ctx, head.text(u"BillType"_s), u"CanUnApprove"_s, rightNode(ctx, head));
        requireToOpen(ctx, head);
        const QString state = head.text(u"State"_s);
        const QString approved = f.openState.isEmpty() ? f.approvedState : f.openState;
        // Two refusals are told apart: a bill still in its first state was not approved, and one
        // in a further state has gone too far. For an order, 未执行 can be taken back while 已完成
        // cannot. For a family without an openState the approved state itself is the one that can
        // be undone.
        if (state == f.newState) throw EKvoError(u"单据尚未审核，不能反审核"_s);
        if (state != approved) throw EKvoError(u"单据已经完成，不能反审核"_s);
        const Bill bill = loadBill(ctx, head);
        if (f.unapprove) f.unapprove(ctx, bill);
        setState(ctx, head.text(u"SerialNo"_s), f.newState, false);
    });
}

// A note goes on an approved bill of a shop the family lets the caller annotate; an unapproved
// bill is edited instead.
void updateNote(CallContext& c, const BillFamily& f) {
    withBill(c, f, [&](BillContext& ctx, const BillRow& head) {
        if (head.text(u"State"_s) == f.newState) throw EKvoError(u"单据尚未审核，不能添加备注"_s);
        // Where shops may not annotate, the head office test of approval applies to notes too. It
        // has no effect on families that are not approved by the head office.
        if (!f.shopsAnnotate) requireApprover(ctx);
        const QString shop = shopOfCaller(ctx, head);
        checkShop(ctx, f.noteShopRule, shop, false);
        // A note asks for the approval right and not the editing right, since the bill has left
        // the state in which it can be edited. The right is asked for the shop the caller
        // annotates for, unless the family names a right shop of its own.
        requireBillRight(ctx, head.text(u"BillType"_s), u"CanApprove"_s,
                         f.rightNodeField.isEmpty() && !f.rightShop ? shop : rightNode(ctx, head));
        requireToOpen(ctx, head);
        const std::vector<TableColumn> cols = columnsOf(ctx.db(), f.headTable);
        const TableColumn* note = FindColumn(cols, u"Note");
        if (!note) throw EKvoError(u"单据没有备注"_s);
        ctx.db().exec(
            u"UPDATE %1 SET Note = ? WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(quoteIdent(f.headTable)),
            {typed(*note, c.text(u"Note")), ctx.company, head.text(u"SerialNo"_s)});
    });
}

// One step of a family approved in steps: the acting shop's user with the step's right on that
// shop, in the one state the step starts from.
void runStep(CallContext& c, const BillFamily& f, const BillStep& step) {
    // No shop rule of the family is applied; the acting shop the step names, with the right on it,
    // decides. Nor is the state written here: step.apply has to move the bill on, otherwise the
    // same step could be run again.
    withBill(c, f, [&](BillContext& ctx, const BillRow& head) {
        const QString shop = step.actingShop(ctx, head);
        requireBillRight(ctx, head.text(u"BillType"_s), step.right, shop);
        if (head.text(u"State"_s) != step.fromState) throw EKvoError(step.refusal);
        step.apply(ctx, loadBill(ctx, head));
    });
}

void terminateBill(CallContext& c, const BillFamily& f) {
    withBill(c, f, [&](BillContext& ctx, const BillRow& head) {
        requireBillRight(ctx, head.text(u"BillType"_s), u"CanApprove"_s, rightNode(ctx, head));
        // Completing by hand closes an order that is approved but not fully delivered, so the open
        // state is the one starting point. Nothing is booked or taken back; what was delivered
        // stays as it is.
        if (head.text(u"State"_s) != f.openState) throw EKvoError(u"只有未执行的单据才能强制完成"_s);
        QString sets = u"State = ?"_s;
        // The mark tells an order closed by hand from one that was delivered in full. ExecuteOrder
        // changes the state of orders with Terminated = 0, so a delivery taken back later does not
        // open this order again.
        if (!f.terminatedField.isEmpty()) sets += u", %1 = 1"_s.arg(quoteIdent(f.terminatedField));
        ctx.db().exec(
            u"UPDATE %1 SET %2 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(quoteIdent(f.headTable), sets),
            {f.approvedState, ctx.company, head.text(u"SerialNo"_s)});
    });
}

} // namespace

// --- BillRow -------------------------------------------------------------------------------

qsizetype BillRow::indexOf(QStringView column) const {
    // A default-made row has no list of names at all and knows no column. Names are matched
    // without regard to case, as the database does, so code may spell a column differently from
    // the table.
    if (!m_columns) return -1;
    for (qsizetype i = 0; i < m_columns->size(); ++i)
        if (m_columns->at(i).compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant BillRow::value(const QString& column) const {
    const qsizetype i = indexOf(column);
    // An unknown column gives an invalid value and no error, which readers then see as empty. Code
    // that has to tell "no such column" from "empty" asks has() first, as StockDocumentOf does.
    return i < 0 ? QVariant() : m_values[size_t(i)];
}

QDateTime BillRow::dateTime(const QString& column) const {
    return dbParseDateTime(text(column));
}

void BillRow::set(const QString& column, const QVariant& value) {
    const qsizetype i = indexOf(column);
    if (i >= 0) {
        m_values[size_t(i)] = value;
        return;
    }
    // A column the read did not have: this row gets a list of names of its own.
    auto columns = std::make_shared<QStringList>(m_columns ? *m_columns : QStringList());
    columns->append(column);
    m_columns = std::move(columns);
    // Names and values are matched by position, so the value has to be appended in step with its
    // name.
    m_values.push_back(value);
}

// --- shared rules --------------------------------------------------------------------------

QDate LatestBillDate(const QDate& today) {
    // Seven days ahead, the last day included: on the 10th a bill may be dated up to the 17th, and
    // the 18th is refused by CheckBillDate.
    return today.addDays(7);
}

void CheckBillDate(const QDate& day, const QString& label, const QDate& today) {
    static const QDate earliest(2000, 1, 1);
    const QDate latest = LatestBillDate(today);
    if (!day.isValid() || day < earliest || day > latest)
        throw EKvoError(u"%1必须在%2至%3之间"_s.arg(label, earliest.toString(u"yyyy-MM-dd"_s),
                                                    latest.toString(u"yyyy-MM-dd"_s)));
}

// A date survives if it is today, if it is the date the bill already had, or if the user holds the
// date right; otherwise today takes its place without an error. Take a bill saved for the 3rd and
// opened on the 10th by a user without the right: left at the 3rd it stays there, moved to the 5th
// it becomes the 10th. A new bill has no saved date.
QDate BillDateByRight(CallContext& c, const QDate& day, const std::optional<QDate>& saved,
                      const QDate& today) {
    if (day == today || (saved && day == *saved)) return day;
    if (c.hasErpRight(u"单据日期"_s, u"CanModify"_s)) return day;
    return today;
}

// Looks a product up once per context and keeps it under its id in capitals, so lines that spell
// the id differently share one entry. An unknown product throws, so callers can use the result
// without a test, and a failed lookup is not kept.
ProductFacts FindProduct(BillContext& c, const QString& productId) {
    const QString id = productId.trimmed();
    auto it = c.products.constFind(id.toUpper());
    if (it != c.products.constEnd()) return *it;
    Statement st(c.db(),
                 u"SELECT ProductId, ProductCode, ProductUnit, HasUniqueCode, HasAuxCode, State FROM Product "
                 "WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s);
    st.bind(c.company).bind(id);
    if (!st.next()) throw EKvoError(u"没有找到商品：%1"_s.arg(id.left(40)));
    ProductFacts p{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)};
    c.products.insert(id.toUpper(), p);
    return p;
}

// The checks shared by bills that move goods. Products with unique codes are counted by code:
// three pieces are three lines of quantity 1, each with its own code. Products without one are
// counted by quantity: one line of 3, and the product may not come twice. The sets hold capitals,
// so codes that differ in case alone count as repeated.
void CheckStockLines(BillContext& c, const std::vector<BillRow>& lines, bool auxCodes) {
    QSet<QString> codes, auxes, products;
    for (const BillRow& line : lines) {
        const ProductFacts p = FindProduct(c, line.text(u"ProductId"_s));
        const QString code = line.text(u"UniqueCode"_s);
        const QString aux = line.text(u"AuxCode"_s);
        const qint64 quantity = line.integer(u"Quantity"_s);
        const QString named = u"{"_s + code + u"}"_s;
        if (quantity < 1) throw EKvoError(u"数量必须大于0：%1"_s.arg(p.productCode));
        if (quantity > 10000) throw EKvoError(u"数量 数值太大：%1"_s.arg(p.productCode));
        // Bills whose lines have no price column skip this. Zero is a valid price; goods may be
        // given away.
        if (line.has(u"Price"_s)) {
            const Currency price = line.money(u"Price"_s);
            if (price < Currency()) throw EKvoError(u"单价 不能小于零：%1"_s.arg(p.productCode));
            if (price > Currency::fromInt(10000000))
                throw EKvoError(u"单价 数值太大：%1"_s.arg(p.productCode));
        }
        if (p.hasUniqueCode == u"有唯一码") {
            if (code.isEmpty()) throw EKvoError(u"商品需要填写唯一码：%1"_s.arg(p.productCode));
            if (quantity != 1) throw EKvoError(u"有唯一码的商品其数量必须等于1：%1"_s.arg(named));
            if (codes.contains(code.toUpper())) throw EKvoError(u"唯一码不能重复：%1"_s.arg(named));
            codes.insert(code.toUpper());
        } else {
            if (!code.isEmpty()) throw EKvoError(u"商品不需要填写唯一码：%1"_s.arg(named));
            if (products.contains(p.productId.toUpper()))
                throw EKvoError(u"不需要唯一码的商品不能重复：%1"_s.arg(p.productCode));
            products.insert(p.productId.toUpper());
        }
        // An additional code is refused both when the product takes none and when this kind of
        // bill does not use them, which is what auxCodes = false says. Where it is used it must be
        // filled in and be unique across the whole bill, not just within one product.
        if (!auxCodes || p.hasAuxCode != u"有附加码") {
            if (!aux.isEmpty()) throw EKvoError(u"商品不需要填写附加码：%1"_s.arg(named));
            continue;
        }
        if (aux.isEmpty()) throw EKvoError(u"商品需要填写附加码：%1"_s.arg(named));
        if (auxes.contains(aux.toUpper())) throw EKvoError(u"附加码不能重复：%1"_s.arg(named));
        auxes.insert(aux.toUpper());
    }
}

// Numbers are taken inside the save's transaction under the write lock, so two saves never get
// the same one; a save that fails gives its number back with everything else.
StockDocument StockDocumentOf(const Bill& bill) {
    const BillRow& h = bill.head;
    StockDocument d;
    d.billType = h.text(u"BillType"_s);
    d.serialNo = h.text(u"SerialNo"_s);
    d.billDate = h.dateTime(u"BillDate"_s);
    d.nodeId = h.text(u"NodeId"_s);
    d.handler = h.text(u"Handler"_s);
    d.note = h.text(u"Note"_s);
    // Not every head has these three columns. has() is asked first so that the document keeps its
    // own default where the column does not exist.
    if (h.has(u"PartnerId"_s)) d.partnerId = h.text(u"PartnerId"_s);
    if (h.has(u"IndentSerialNo"_s)) d.indentSerialNo = h.text(u"IndentSerialNo"_s);
    if (h.has(u"MemberId"_s)) d.memberId = h.text(u"MemberId"_s);
    return d;
}

StockItem StockItemOf(BillContext& c, const BillRow& head, const BillRow& line) {
    StockItem i;
    // A depot column on the line wins over the head's, even when it is empty; the head's depot
    // serves tables whose lines have no such column.
    i.depotId = line.has(u"DepotId"_s) ? line.text(u"DepotId"_s) : head.text(u"DepotId"_s);
    i.productId = line.text(u"ProductId"_s);
    i.productCode = FindProduct(c, i.productId).productCode;
    i.uniqueCode = line.text(u"UniqueCode"_s);
    i.auxCode = line.text(u"AuxCode"_s);
    i.quantity = line.integer(u"Quantity"_s);
    i.price = line.money(u"Price"_s);
    i.remark = line.text(u"Remark"_s);
    return i;
}

void CheckOrderLink(BillContext& c, const BillRow& head, const OrderLink& link) {
    const QString indent = head.text(u"IndentSerialNo"_s).trimmed();
    if (indent.isEmpty()) return;
    // An empty order number has already passed. One that is filled in on a kind of bill that
    // executes no orders is refused, so that it is not silently ignored.
    if (link.orderType.isEmpty()) throw EKvoError(u"单据不需要填写订单编号"_s);
    QString sql = u"SELECT State FROM %1 WHERE CompanyCode = ? AND SerialNo = ? AND BillType = ?"_s.arg(
        quoteIdent(link.tables.head));
    std::vector<QVariant> params{c.company, indent, link.orderType};
    // Each pair names a field of the bill and the field of the order it has to agree with. The
    // conditions go into the search itself, so an order with, say, another partner is reported as
    // not found.
    for (const auto& [billField, orderField] : link.same) {
        sql += u" AND %1 = ? COLLATE NOCASE"_s.arg(quoteIdent(orderField));
        params.push_back(head.text(billField).trimmed());
    }
    const QVariant state = c.db().scalar(sql, params);
    // The default text is filled in two steps: the first arg() puts in the order type and writes a
    // literal %1 in place of the number, which the last arg() then replaces. A notFound text
    // supplied by the link skips the first step and has to contain %1 itself.
    if (!state.isValid())
        throw EKvoError((link.notFound.isEmpty()
                             ? u"没有找到该往来单位的%1：%2"_s.arg(link.orderType, u"%1"_s)
                             : link.notFound)
                            .arg(indent.left(40)));
    if (state.toString() != u"未执行") throw EKvoError(u"订单 %1 不是未执行的订单"_s.arg(indent.left(40)));
}

// Moves a bill's quantities into the order it names, with sign 1 on approval and -1 when the
// approval is taken back. With 10 ordered and 6 delivered, a bill of 4 brings the line to 10 and
// may complete the order, while a bill of 5 would reach 11 and is refused. Taking the 4 back
// returns the line to 6 and the order to 未执行.
void ExecuteOrder(BillContext& c, const Bill& bill, int sign, const OrderLink& link) {
    const QString indent = bill.head.text(u"IndentSerialNo"_s).trimmed();
    // The link is checked on the way forward but not on the way back. The bill being taken back
    // may be the one that completed its order, and CheckOrderLink refuses any order that is no
    // longer 未执行.
    if (indent.isEmpty()) return;
    // What the bill was saved against is not what it executes: the order is read as it is now.
    if (sign > 0) CheckOrderLink(c, bill.head, link);
    const OrderTables& tables = link.tables;
    ServerDb& db = c.db();
    const QVariant state =
        db.scalar(u"SELECT State FROM %1 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(tables.head),
                  {c.company, indent});
    if (!state.isValid()) throw EKvoError(u"没有找到订单：%1"_s.arg(indent.left(40)));
    for (const BillRow& line : bill.linesOf()) {
        const qint64 q = line.integer(u"Quantity"_s) * sign;
        Statement st(db, u"SELECT LineId, Quantity, ExecuteQuantity FROM %1 WHERE CompanyCode = ? "
                         "AND SerialNo = ? AND ProductId = ? COLLATE NOCASE"_s.arg(tables.lines));
        st.bind(c.company).bind(indent).bind(line.text(u"ProductId"_s));
        const QString code = FindProduct(c, line.text(u"ProductId"_s)).productCode;
        if (!st.next()) throw EKvoError(u"商品 %1 不在订单 %2 中"_s.arg(code, indent.left(40)));
        const qint64 executed = st.integer(2) + q;
        if (executed > st.integer(1))
            throw EKvoError(u"商品 %1 的数量超过了订单 %2 的未发货数量"_s.arg(code, indent.left(40)));
        // The executed quantity does not go below zero, even if more is taken back than the line
        // shows.
        db.exec(u"UPDATE %1 SET ExecuteQuantity = ? WHERE LineId = ?"_s.arg(tables.lines),
                {std::max<qint64>(0, executed), st.integer(0)});
    }
    // One line with less executed than ordered keeps the order open. This has to be asked after
    // the loop, when the quantities of this bill are in the table.
    const bool open = db.scalar(u"SELECT 1 FROM %1 WHERE CompanyCode = ? AND SerialNo = ? "
                                "AND ExecuteQuantity < Quantity LIMIT 1"_s.arg(tables.lines),
                                {c.company, indent})
                          .isValid();
    // An order completed by hand stays completed.
    db.exec(u"UPDATE %1 SET State = ? WHERE CompanyCode = ? AND SerialNo = ? "
            "AND State IN ('未执行', '已完成') AND Terminated = 0"_s.arg(tables.head),
            {open ? u"未执行"_s : u"已完成"_s, c.company, indent});
}

QString NextSerialNo(ServerDb& db, const QString& company, const QString& headTable, const QString& letters,
                     const QString& node, const QDate& day) {
    QString shopCode =
        db.scalar(
              u"SELECT AddressBookCode FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE"_s,
              {company, node})
            .toString()
            .trimmed();
    // A shop without a code still gets numbers, under 0000. Such shops share one prefix and so one
    // counter per day and kind of bill.
    if (shopCode.isEmpty()) shopCode = u"0000"_s;
    // Letters, shop code, day and counter make the number: YHZZ for a bank transfer, shop 0012 and
    // the seventh such bill of the day give YHZZ0012-yyMMdd-0007. The counter belongs to the whole
    // prefix, so it starts again at 1 with a new day, shop or kind of bill.
    const QString prefix = letters + shopCode.left(8) + u'-' + day.toString(u"yyMMdd"_s) + u'-';
    for (;;) {
        // The first number of a prefix inserts its row with 1, later ones add 1 to it. The value
        // is read back by a second statement, so the caller has to keep other writers out between
        // the two.
        db.exec(u"INSERT INTO BillSerial (CompanyCode, Prefix, LastNo) VALUES (?, ?, 1) "
                "ON CONFLICT (CompanyCode, Prefix) DO UPDATE SET LastNo = LastNo + 1"_s,
                {company, prefix});
        const qlonglong n = db.scalar(u"SELECT LastNo FROM BillSerial WHERE CompanyCode = ? AND Prefix = ?"_s,
                                      {company, prefix})
                                .toLongLong();
        // The number's four digits are a shop's bills of a kind in a day: past them a number would
        // no longer sort as the bills were made, and nothing else bounds how many are made.
        if (n > MaxSerialsPerDay)
            throw EKvoError(u"今天的单据太多，每个门店每天每种单据最多 %1 张"_s.arg(MaxSerialsPerDay));
        const QString serial = prefix + u"%1"_s.arg(n, 4, 10, QLatin1Char('0'));
        // A number a bill holds already (typed in elsewhere, restored) is skipped, never given twice.
        if (!db.scalar(
                   u"SELECT 1 FROM %1 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(quoteIdent(headTable)),
                   {company, serial})
                 .isValid())
            return serial;
    }
}

// An empty list means that no restriction applies, not that nothing may be seen: administrators
// and the head office get it. For everyone else the list starts with his own shop and is therefore
// not empty. Callers have to test isEmpty() before contains(), or those with the widest view would
// be refused.
QStringList VisibleShops(CallContext& c) {
    const EmployeeRow me = SessionEmployee(c.db(), c.session());
    if (me.isSa || me.isAssistant || sameShop(me.nodeId, RootNode)) return {};
    QStringList shops{me.nodeId};
    static const QRegularExpression guid(
        u"\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}"_s);
    for (auto it = guid.globalMatch(me.moreNodeId); it.hasNext();)
        shops << it.next().captured(0);
    return shops;
}

// Adds one "IN" condition and its parameters, or nothing for users who see every shop. The
// parameters are appended in step with the condition, so a caller has to add its own conditions
// and values in the same order. The column becomes part of the SQL text and has to be a fixed
// column name.
void RestrictToVisibleShops(CallContext& c, QStringList& conditions, std::vector<QVariant>& params,
                            const QString& column) {
    const QStringList shops = VisibleShops(c);
    if (shops.isEmpty()) return;
    QStringList marks;
    for (const QString& s : shops) {
        marks << u"?"_s;
        params.push_back(s);
    }
    conditions << u"(\"%1\" IN (%2))"_s.arg(column, marks.join(u", "_s));
}

// --- the parts most families declare alike ------------------------------------------------

BillFamily BillFamilyOf(const QString& name, const QString& headTable) {
    // The name gives the service methods, the table gives the storage, and the two may differ:
    // "Transfer" with "BankTransfer" yields GetTransfer and SetTransfer over the table
    // BankTransfer and the view vBankTransfer. Without a table the name serves for both.
    BillFamily f;
    f.name = name;
    f.headTable = headTable.isEmpty() ? name : headTable;
    f.headView = u"v"_s + f.headTable;
    return f;
}

// These presets assign and do not merge, so a family that wants to differ in one rule has to set
// it after the call. Here a branch approves its own bills, while the head office may take
// approvals back and add notes for other shops.
void ApprovedByOwnShop(BillFamily& family) {
    family.shopRule = BillShopRule::OwnShop;
    family.approveShopRule = BillShopRule::OwnShop;
    family.unapproveShopRule = BillShopRule::OwnShopUnlessHeadOffice;
    family.noteShopRule = BillShopRule::OwnShopUnlessHeadOffice;
}

void ApprovedByHeadOffice(BillFamily& family) {
    family.headOfficeApproves = true;
    // headOfficeApproves lets in nobody but the head office, and this shop rule then lets it act
    // on the bills of any shop. With plain OwnShop it could approve no more than its own bills.
    // The rules for editing and for notes are left as the family set them.
    family.approveShopRule = BillShopRule::OwnShopUnlessHeadOffice;
    family.unapproveShopRule = BillShopRule::OwnShopUnlessHeadOffice;
}

// Setting chooseShops does two things: it lifts modifyHead's ban on changing the shop, and it
// supplies the test of who may do so. A new bill arrives with an empty stored row, so "kept" means
// the caller's own shop; for a saved bill it means the shop it already has. A branch user can
// therefore save his bills as before, and the head office alone may pick another shop.
void HeadOfficeChoosesShop(BillFamily& family) {
    family.chooseShops = [](BillContext& c, const BillRow& stored, const BillRow& head) {
        const QString field = c.family.nodeField;
        const QString node = head.text(field).trimmed();
        const Caller me = callerOf(c);
        const bool kept =
            stored.has(field) ? sameShop(node, stored.text(field)) : sameShop(node, me.row.nodeId);
        if (!kept && !me.headOffice()) throw EKvoError(u"只有总部的用户才能选择单据的门店"_s);
    };
}

BillLineSpec BillLinesOf(const QString& table, const QStringList& keyFields) {
    BillLineSpec lines;
    // For BankAdjustDtl the dataset is AdsBankAdjustDtl and the view vBankAdjustDtl. applyLines
    // looks a set up by this field name, so the client has to send the lines under the name
    // getBill gave them.
    lines.field = u"Ads"_s + table;
    lines.table = table;
    lines.view = u"v"_s + table;
    lines.keyFields = keyFields;
    // The row id is kept from the client, which is why changes find their line by keyFields and
    // the values read, and why applyLineSet passes over a LineId it is sent.
    lines.hiddenColumns = {u"LineId"_s};
    return lines;
}

BillLineSpec ProductLinesOf(const QString& table, const QStringList& keyFields, UnitColumn unit) {
    BillLineSpec lines = BillLinesOf(table, keyFields);
    lines.readOnlyFields = {u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s};
    // The unit is the product's either way and differs in how the client gets it: as a read-only
    // column, or as a where-only one, which the save also drops from what he sends.
    if (unit == UnitColumn::ReadOnly)
        lines.readOnlyFields << u"ProductUnit"_s;
    else
        lines.whereOnlyFields = {u"ProductUnit"_s};
    return lines;
}

Currency SumOfLines(const Bill& bill, const QString& column) {
    Currency total;
    for (const BillRow& line : bill.linesOf())
        total += line.money(column);
    return total;
}

std::function<Currency(const Bill&)> LinesTotal(const QString& column) {
    // The column name is captured by value because the function lives on in the family, long after
    // the caller's string is gone.
    return [column](const Bill& bill) { return SumOfLines(bill, column); };
}

BillLineSpec PayLinesOf(const QString& table) {
    // With no unique fields set, duplicateKeys falls back on the key for a table without products,
    // so the pay type both identifies a line and may appear once per bill.
    BillLineSpec pay = BillLinesOf(table, {u"PayType"_s});
    pay.duplicateMessage = u"支付方式不能重复"_s;
    return pay;
}

// Orders have a state between approval and completion: 未执行 while goods are outstanding.
// ExecuteQuantity is moved by ExecuteOrder, so it is a server column and a value sent by the
// client is dropped. It is also part of the line key, so a changed line is found only if the
// executed quantity is still the one the client read.
BillFamily OrderFamilyOf(const QString& name) {
    BillFamily f = BillFamilyOf(name);
    f.openState = u"未执行"_s;
    f.shopRule = BillShopRule::AnyShop;
    f.noteShopRule = BillShopRule::AnyShop;
    // No shop test on approval either: the masks of the rights decide.
    f.approveShopRule = BillShopRule::AnyShop;
    f.unapproveShopRule = BillShopRule::AnyShop;
    f.terminatedField = u"Terminated"_s;
    f.serverColumns = {u"ExecuteQuantity"_s};
    f.lines = {ProductLinesOf(name + u"Dtl"_s, {u"ProductId"_s, u"ExecuteQuantity"_s})};
    return f;
}

namespace {

std::vector<std::shared_ptr<const BillFamily>>& familyRegistry() {
    // A local static is created on first use, so families may be registered during start-up
    // without depending on the order in which source files are initialised. Access goes through
    // familyRegistryMutex.
    static std::vector<std::shared_ptr<const BillFamily>> families;
    return families;
}

std::mutex& familyRegistryMutex() {
    static std::mutex m;
    return m;
}

} // namespace

std::vector<std::shared_ptr<const BillFamily>> RegisteredBillFamilies() {
    std::lock_guard lock(familyRegistryMutex());
    // Hands out a copy made under the lock, so a caller can walk it without holding the lock. The
    // shared pointers keep a family alive in that copy even if it is replaced in the registry
    // meanwhile.
    return familyRegistry();
}

std::vector<std::pair<QString, QString>> SampleColumns(ServerDb& db, const BillFamily& family) {
    // The client's labels of the line columns a user types, in the order a sheet shows them (the
    // goods first, as the client fills its marks); what is not here is left out.
    static const std::pair<const char16_t*, const char16_t*> labels[] = {{u"ProductCode", u"商品编码"},
                                                                         {u"ProductType", u"商品类别"},
                                                                         {u"ShopProductName", u"商品全称"},
                                                                         {u"ProductUnit", u"单位"},
                                                                         {u"DepotName", u"仓库"},
                                                                         {u"UniqueCode", u"唯一码"},
                                                                         {u"AuxCode", u"附加码"},
                                                                         {u"OldUniqueCode", u"原唯一码"},
                                                                         {u"NewUniqueCode", u"新唯一码"},
                                                                         {u"PartnerName", u"往来单位"},
                                                                         {u"BankName", u"银行账户"},
                                                                         {u"Category", u"科目"},
                                                                         {u"Mobile", u"会员手机号"},
                                                                         {u"MemberName", u"会员姓名"},
                                                                         {u"Quantity", u"数量"},
                                                                         {u"Price", u"单价"},
                                                                         {u"Total", u"金额"},
                                                                         {u"Funds", u"金额"},
                                                                         {u"Bonuse", u"奖励金"},
                                                                         {u"Handler", u"经手人"},
                                                                         {u"PayType", u"支付方式"},
                                                                         {u"Remark", u"明细摘要"}};
    std::vector<std::pair<QString, QString>> out;
    if (!family.sample || family.lines.empty()) return out;
    const BillLineSpec& lines = family.lines.front();
    // LIMIT 0 reads no rows; the statement is prepared just for the names of the view's columns.
    Statement st(db, u"SELECT * FROM %1 LIMIT 0"_s.arg(lines.view));
    QStringList shown;
    for (int i = 0; i < st.columnCount(); ++i)
        shown << st.columnName(i);
    // Lines that keep a depot of their own (the till's, a gift exchange's) name it; the others
    // move the head's.
    const bool lineDepot = FindColumn(columnsOf(db, lines.table), u"DepotId") != nullptr;
    for (const auto& [name, label] : labels) {
        const QString column = QString::fromUtf16(name);
        if (column == u"DepotName" && !lineDepot) continue;
        if (!shown.contains(column, Qt::CaseInsensitive) ||
            lines.hiddenColumns.contains(column, Qt::CaseInsensitive) ||
            family.serverColumns.contains(column, Qt::CaseInsensitive))
            continue;
        // A family may give a column a title of its own, and an empty title takes the column out
        // of the sheet. Pairs go out as title first, column second, in the order of the labels
        // above and not that of the view.
        const QString title = family.sample->titles.value(column, QString::fromUtf16(label));
        if (!title.isEmpty()) out.emplace_back(title, column);
    }
    return out;
}

void AddBillFamily(KvoServer& server, BillFamily family) {
    const soap::ServiceInfo& erp = soap::ErpWebService;
    // The handlers below hold this shared pointer, so the family lives as long as its methods do,
    // even after the registry has replaced it with another of the same name.
    auto f = std::make_shared<const BillFamily>(std::move(family));
    {
        std::lock_guard lock(familyRegistryMutex());
        auto& families = familyRegistry();
        const auto same =
            std::find_if(families.begin(), families.end(), [&](const auto& g) { return g->name == f->name; });
        if (same == families.end())
            families.push_back(f);
        else
            *same = f;
    }
    const QString& x = f->name;
    const MethodParams bySerial{.in = {u"LoginId"_s, u"SerialNo"_s}};
    server.addMethod(
        erp, u"Get"_s + x, bySerial, [f](CallContext& c) { getBill(c, *f); }, MethodAccess::Read);
    // Declared as locking itself because setBill unpacks the change set before it takes the write
    // lock. Were the lock taken around the whole call, a large bill would hold up other writers
    // while it is being read.
    server.addMethod(
        erp, u"Set"_s + x, {.in = {u"LoginId"_s, u"Delta"_s}}, [f](CallContext& c) { setBill(c, *f); },
        MethodAccess::LocksItself);
    // A family approved in steps gets one method per step in place of Approve and UnApprove, so
    // the two ways cannot be mixed on one bill.
    if (f->steps.empty()) {
        server.addMethod(erp, u"Approve"_s + x, bySerial, [f](CallContext& c) { approveBill(c, *f); });
        server.addMethod(erp, u"UnApprove"_s + x, bySerial, [f](CallContext& c) { unapproveBill(c, *f); });
    }
    for (size_t i = 0; i < f->steps.size(); ++i) {
        const BillStep& step = f->steps[i];
        // The handler keeps the index and the shared pointer and looks the step up again when
        // called; the reference above serves for registering only.
        server.addMethod(erp, step.method, {.in = QStringList{u"LoginId"_s, u"SerialNo"_s} + step.params},
                         [f, i](CallContext& c) { runStep(c, *f, f->steps[i]); });
    }
    server.addMethod(erp, u"Update"_s + x + u"Note"_s,
                     {.in = {u"LoginId"_s, u"SerialNo"_s, u"Note"_s, ReadVersionParam}},
                     [f](CallContext& c) { updateNote(c, *f); });
    // Completing by hand has a meaning only where approved bills can remain open, so other
    // families do not get the method.
    if (!f->openState.isEmpty())
        server.addMethod(erp, u"Terminate"_s + x, bySerial, [f](CallContext& c) { terminateBill(c, *f); });
}

void checkHandler(const BillRow& h) {
    if (h.text(u"Handler"_s).trimmed().isEmpty()) throw EKvoError(u"经手人 不能空白"_s);
}

namespace {

// SUM over no rows is NULL, and COALESCE turns that into 0, so a bill without payment orders
// counts as nothing paid. The sum is added up in raw units and needs no rounding.
Currency weixinInState(BillContext& c, const QString& serial, const QString& state) {
    return Currency::fromRaw(
        c.db()
            .scalar(u"SELECT COALESCE(SUM(Total), 0) FROM PayO2OIndent WHERE CompanyCode = ? "
                    "AND SerialNo = ? AND State = ?"_s,
                    {c.company, serial, state})
            .toLongLong());
}

} // namespace

Currency paidWeixin(BillContext& c, const QString& serial) {
    return weixinInState(c, serial, u"已支付"_s);
}

Currency openWeixin(BillContext& c, const QString& serial) {
    return weixinInState(c, serial, u"待支付"_s);
}

QString callerNode(BillContext& c) {
    return SessionEmployee(c.db(), c.call.session()).nodeId;
}

// A member without a row in MemberTotal yields an invalid value, which reads as 0, so the figure
// is zero and no error. The column goes into the SQL text and has to be one of the table's fixed
// column names.
Currency memberFigure(BillContext& c, const QString& memberId, const char16_t* column) {
    return Currency::fromRaw(c.db()
                                 .scalar(u"SELECT %1 FROM MemberTotal WHERE CompanyCode = ? AND MemberId = ? "
                                         "COLLATE NOCASE"_s.arg(QString::fromUtf16(column)),
                                         {c.company, memberId})
                                 .toLongLong());
}

// A blank member is refused or accepted according to the caller: Required is for bills that make
// no sense without one, Optional for those that may carry one. A member that is named has to exist
// in the company and must not be disabled, in either mode.
void CheckBillMember(BillContext& c, const QString& memberId, MemberNamed named) {
    const QString member = memberId.trimmed();
    if (member.isEmpty()) {
        if (named == MemberNamed::Required) throw EKvoError(u"会员手机号 不能空白"_s);
        return;
    }
    const QVariant state =
        c.db().scalar(u"SELECT State FROM Member WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
                      {c.company, member});
    if (!state.isValid()) throw EKvoError(u"没有找到会员：%1"_s.arg(member.left(40)));
    if (state.toString() == u"禁用") throw EKvoError(u"该会员已被禁用"_s);
}

// "(NodeId IN (?, …))" over the shops the caller may read; nothing for those who read all.
void ownShops(CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
    RestrictToVisibleShops(c, conditions, params);
}

} // namespace kvo::server
