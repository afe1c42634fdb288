/*
 * Answers who the signed-in user is and what that user may do, and holds a few small look-ups
 * shared by other methods. A session leads to its employee row, and the row together with the
 * company's mask for a module leads to a refusal text or to none; the Has and Require forms turn
 * that one answer into a bool or an exception. Employee rows, mask words and rights are kept in
 * the database object under text keys, so repeated questions need not query again. A caller asking
 * several rights can read the employee once and pass the row on.
 */
#include "server/CompanyData.h"

#include "platform/base/Errors.h"
#include "platform/base/NameRules.h"
#include "server/CallContext.h"
#include "server/ServerDb.h"
#include "server/Sessions.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace kvo::server {

// A disabled employee is returned with the flag set; refusing one is left to the caller, as
// SessionEmployee does.
std::optional<EmployeeRow> FindEmployee(ServerDb& db, const QString& companyCode,
                                        const QString& employeeName) {
    // Every signed-in call reads its user again (one disabled since is turned away): kept while
    // nothing in the file changes.
    const QString key = u"Employee\n"_s + companyCode + u'\n' + employeeName;
    // Two levels of absence: a null pointer means nothing is kept under the key, while a kept
    // empty optional means the employee was looked up and does not exist.
    if (auto kept = std::static_pointer_cast<const std::optional<EmployeeRow>>(db.dataKept(key)))
        return *kept;
    std::optional<EmployeeRow> found;
    Statement st(db, u"SELECT EmployeeName, NodeId, IsSa, IsAssistant, Disabled, MoreNodeId, PasswordHash "
                     "FROM Employee WHERE CompanyCode = ? AND EmployeeName = ?"_s);
    st.bind(companyCode).bind(employeeName);
    if (st.next()) {
        EmployeeRow r;
        r.employeeName = st.text(0);
        r.nodeId = st.text(1);
        r.isSa = st.integer(2) != 0;
        r.isAssistant = st.integer(3) != 0;
        r.disabled = st.integer(4) != 0;
        r.moreNodeId = st.text(5);
        r.passwordHash = st.text(6);
        found = std::move(r);
    }
    // A failed look-up is kept as well, so an unknown name is not queried again while the data
    // stay the same.
    db.keepForData(key, std::make_shared<const std::optional<EmployeeRow>>(found));
    return found;
}

// A deleted and a disabled user get the same login error, so the answer does not tell which it
// was.
EmployeeRow SessionEmployee(ServerDb& db, const Session& session) {
    auto e = FindEmployee(db, session.companyCode, session.employeeName);
    if (!e || e->disabled) throw EKvoError(LoginErrorText());
    return *e;
}

void RequireAdministrator(ServerDb& db, const Session& session) {
    const EmployeeRow e = SessionEmployee(db, session);
    if (!e.isSa && !e.isAssistant) throw EKvoError(u"没有管理员的权限"_s);
}

bool HasErpRight(ServerDb& db, const Session& session, const QString& module, const QString& rightField) {
    return HasErpRight(db, session, SessionEmployee(db, session), module, rightField);
}

// No bill is named, so the tests on the bill's shop count as the user's own shop.
bool HasErpRight(ServerDb& db, const Session& session, const EmployeeRow& me, const QString& module,
                 const QString& rightField) {
    return !ErpRightRefusal(db, session, me, module, rightField, QString());
}

void RequireErpRight(ServerDb& db, const Session& session, const QString& module, const QString& rightField,
                     const QString& billNodeId) {
    RequireErpRight(db, session, SessionEmployee(db, session), module, rightField, billNodeId);
}

void RequireErpRight(ServerDb& db, const Session& session, const EmployeeRow& me, const QString& module,
                     const QString& rightField, const QString& billNodeId) {
    if (std::optional<QString> refusal = ErpRightRefusal(db, session, me, module, rightField, billNodeId))
        throw EKvoError(*refusal);
}

namespace {

// Two ids alike ignoring case: ids are ASCII, compared a character at a time, anything else as
// Qt compares it (every call asks about a shop or two).
bool sameId(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        // At the first differing pair with a non-ASCII character the whole strings go to Qt, whose
        // answer is final.
        if (x >= 0x80 || y >= 0x80) return a.compare(b, Qt::CaseInsensitive) == 0;
        // Upper and lower case ASCII letters lie 32 apart: A is 65, a is 97.
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y)) return false;
    }
    return true;
}

// One word of the company's mask for a module, or one flag of a user's rights: a call asks
// several, and every call asks again.
template <typename Read> QVariant keptScalar(ServerDb& db, const QString& key, Read read) {
    if (auto kept = std::static_pointer_cast<const QVariant>(db.dataKept(key))) return *kept;
    const QVariant value = read();
    db.keepForData(key, std::make_shared<const QVariant>(value));
    return value;
}

} // namespace

// The tests run from the company's mask to the user's own right: a known right, a mask word for
// the module, the word's demand on the user or the bill's shop, and last the user's stored
// permission. The first that fails gives the text.
std::optional<QString> ErpRightRefusal(ServerDb& db, const Session& session, const EmployeeRow& me,
                                       const QString& module, const QString& rightField,
                                       const QString& billNodeId) {
    // The right's name is put into the SQL text as a column name, which cannot be bound as a
    // parameter, so it must match this list exactly before either query is built.
    static const QStringList fields{u"CanBrowse"_s, u"CanModify"_s,  u"CanDelete"_s,   u"CanPrint"_s,
                                    u"CanExport"_s, u"CanApprove"_s, u"CanUnApprove"_s};
    if (!fields.contains(rightField)) return u"错误的权限操作描述："_s + rightField;
    const QString word =
        keptScalar(db, u"Mask\n"_s + session.companyCode + u'\n' + module + u'\n' + rightField, [&] {
            return db.scalar(
                u"SELECT %1 FROM ErpPermissionMask WHERE CompanyCode = ? AND ModuleName = ? COLLATE NOCASE"_s
                    .arg(rightField),
                {session.companyCode, module});
        }).toString();
    // Empty covers both a module without a mask row and a null mask column.
    if (word.isEmpty()) return u"没有找到权限掩码对应的功能模块："_s + module;
    // Pass ends the matter: the user's own permission row is not asked.
    if (word == u"Pass") return std::nullopt;
    if (word == u"Unused") return u"权限掩码中未启用："_s + module;
    const bool admin = me.isSa || me.isAssistant;
    if (word == u"Sa") {
        if (!admin) return u"登录用户不是管理员或者辅助管理员"_s;
        return std::nullopt;
    }
    const bool headOffice = sameId(me.nodeId, u"{88888888-8888-8888-8888-888888888888}");
    // A call without a bill counts as the user's own shop.
    const bool ownShop = billNodeId.isEmpty() || sameId(billNodeId, me.nodeId);
    // Root binds administrators too: one whose shop is not the head office is refused.
    if (word == u"Root" && !headOffice) return u"登录用户不隶属于企业的总部"_s;
    // For another shop's bill, Owner refuses a head-office user who is not an administrator, while
    // OwnerOrRoot lets that user through to the permission test below.
    if ((word == u"Owner" && !admin && !ownShop) ||
        (word == u"OwnerOrRoot" && !admin && !ownShop && !headOffice))
        return u"不能操作其它门店的数据"_s;
    // Administrators need no permission row. Other users go on to theirs, also when the mask word
    // is none of those tested above.
    if (admin) return std::nullopt;
    // This key holds the employee's name, which the mask's key does not need, since the mask is
    // the same for the whole company.
    const QVariant right = keptScalar(
        db,
        u"Right\n"_s + session.companyCode + u'\n' + me.employeeName + u'\n' + module + u'\n' + rightField,
        [&] {
            return db.scalar(
                u"SELECT %1 FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND ModuleName = ?"_s
                    .arg(rightField),
                {session.companyCode, me.employeeName, module});
        });
    // A missing permission row gives an invalid value, which reads as 0 and refuses like a stored
    // 0.
    if (right.toInt() == 0) return u"没有%1的权限"_s.arg(module);
    return std::nullopt;
}

// The user's name is compared ignoring case.
void RequireSelfOrAdministrator(ServerDb& db, const Session& session, const QString& userName) {
    const EmployeeRow me = SessionEmployee(db, session);
    if (!me.isSa && !me.isAssistant && me.employeeName.compare(userName, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"没有管理员的权限"_s);
}

bool HasSpecialChar(const QString& name) {
    return !specialCharIn(name).isEmpty();
}

// The address book holds other types of entry as well; an id counts as a shop only under the type
// 下属门店.
bool NodeExists(ServerDb& db, const QString& companyCode, const QString& nodeId) {
    return db
        .scalar(u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookType = '下属门店' "
                "AND AddressBookId = ? COLLATE NOCASE"_s,
                {companyCode, nodeId})
        .isValid();
}

// The size counts UTF-16 units, so a character outside the basic plane counts as two. A text of
// exactly max passes.
void RequireTextWidth(const QString& text, int max, const QString& label) {
    if (text.size() > max)
        throw EKvoError(u"%1太长（%2个字符），最多 %3 个字符"_s.arg(label).arg(text.size()).arg(max));
}

// A key that is not stored and a null value both give an empty text.
QString ServerSetting(ServerDb& db, const QString& key) {
    return db.scalar(u"SELECT Value FROM ServerSetting WHERE Key = ?"_s, {key}).toString();
}

// Inserts the key or, when it exists, replaces its value in the same statement.
void SetServerSetting(ServerDb& db, const QString& key, const QString& value) {
    db.exec(u"INSERT INTO ServerSetting (Key, Value) VALUES (?, ?) "
            "ON CONFLICT (Key) DO UPDATE SET Value = excluded.Value"_s,
            {key, value});
}

} // namespace kvo::server
