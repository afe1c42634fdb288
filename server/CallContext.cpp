/*
 * Carries one service call from its request to its answer. Parameters are checked against the
 * method's declaration and converted; the session is resolved on first need and brings the
 * employee row that the right checks use. Reads run on a pooled connection until lockWrites turns
 * db() over to the writer inside one transaction. From there commitWrites must run for the writes
 * to be kept, since the destructor rolls back a transaction still open.
 */
#include "server/CallContext.h"

#include "platform/base/Errors.h"
#include "platform/soap/SoapErrors.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

QString LoginErrorText() {
    return u"登录信息错误，请重新登录"_s;
}

CallContext::CallContext(KvoServer& server, const soap::SoapRequest& request, QString peer,
                         const MethodParams* declared)
    : m_server(server), m_request(request), m_peer(std::move(peer)), m_declared(declared) {}

// A name outside the method's declaration is a fault of the server, never of the caller.
void CallContext::checkDeclared(const QStringList& names, QStringView name) const {
    if (m_declared && !names.contains(name, Qt::CaseInsensitive))
        throw EKvoError(u"服务器内部错误：方法 %1 没有声明参数 %2"_s.arg(m_request.method, name.toString()));
}

void CallContext::addOut(QString name, soap::SoapValue v) {
    if (m_declared) checkDeclared(m_declared->out, name);
    m_outs.push_back({std::move(name), std::move(v)});
}

// The body runs before the members are destroyed, so the rollback happens while the writer and the
// write lock are still held. Errors are swallowed, as one leaving a destructor would end the
// process.
CallContext::~CallContext() {
    if (m_writing && db().inTransaction()) {
        try {
            db().execScript(u"ROLLBACK"_s);
        } catch (...) {
        }
    }
}

// Fixed on first use and shared by both connections: a call that read before lockWrites gets no
// fresh time for its writes, and its wait for the lock counts too.
ServerDb::Clock::time_point CallContext::deadline() {
    if (!m_deadline) m_deadline = ServerDb::Clock::now() + m_server.options().limits.statementTimeout;
    return *m_deadline;
}

ServerDb& CallContext::db() {
    // A reference kept from before lockWrites still points at the read connection, which does not
    // see the open transaction's writes; call db() again after locking.
    if (m_writeLease) return m_writeLease->db();
    if (!m_lease) {
        m_lease.emplace(m_server.pool().acquire());
        m_lease->db().setDeadline(deadline());
    }
    return m_lease->db();
}

void CallContext::lockWrites() {
    if (m_writeLock.owns_lock()) return;
    m_writeLock = std::unique_lock(m_server.writeMutex());
    m_writeLease.emplace(m_server.pool().acquireWriter());
    m_writeLease->db().setDeadline(deadline());
    db().execScript(u"BEGIN IMMEDIATE"_s);
    // Set only once BEGIN has succeeded, so a failure there leaves nothing to roll back. The check
    // below comes after it, so its refusal finds the transaction marked as open.
    m_writing = true;
    if (m_onWriteLock) std::exchange(m_onWriteLock, nullptr)();
}

void CallContext::commitWrites() {
    if (!m_writing) return;
    // Cleared first, so a second call does nothing and an afterCommit made by one of the waiting
    // functions runs at once.
    m_writing = false;
    ServerDb& d = db();
    // An error that ended the transaction (a full disk) left nothing to commit.
    if (d.inTransaction()) {
        try {
            // The counts are checked inside the transaction but recorded in the server's
            // bookkeeping only after the commit, so a failed commit is not counted there.
            const RowCounts::Pending counted = m_server.rowCounts().check(d);
            d.commitCounted();
            m_server.rowCounts().committed(counted);
        } catch (...) {
            if (d.inTransaction()) {
                try {
                    d.execScript(u"ROLLBACK"_s);
                } catch (...) {
                }
            }
            // These functions would announce writes that were not kept.
            m_afterCommit.clear();
            throw;
        }
    }
    for (auto& fn : std::exchange(m_afterCommit, {}))
        fn();
}

void CallContext::afterCommit(std::function<void()> fn) {
    if (m_writing)
        m_afterCommit.push_back(std::move(fn));
    else
        fn();
}

bool CallContext::has(QStringView name) const {
    if (m_declared) checkDeclared(m_declared->in, name);
    return m_request.find(name) != nullptr;
}

const soap::SoapValue& CallContext::param(QStringView name) const {
    if (m_declared) checkDeclared(m_declared->in, name);
    const soap::SoapValue* v = m_request.find(name);
    if (!v) throw EKvoError(u"缺少参数："_s + name.toString());
    return *v;
}

namespace {

// A badly typed parameter is the caller's fault; its text goes back as the fault, saying that
// the value came in the request (the reader speaks of an answer, as the client reads one).
template <class T> T requestValue(const soap::SoapValue& v, QStringView name) {
    try {
        return soap::fromSoap<T>(v, name);
    } catch (const soap::ESoapError& e) {
        const QString answer = u"服务器的回答中 "_s;
        if (!e.message().startsWith(answer)) throw;
        throw EKvoError(u"请求中参数 "_s + e.message().mid(answer.size()));
    }
}

} // namespace

QString CallContext::text(QStringView name) const {
    return requestValue<QString>(param(name), name);
}
int CallContext::integer(QStringView name) const {
    return requestValue<int>(param(name), name);
}
bool CallContext::boolean(QStringView name) const {
    return requestValue<bool>(param(name), name);
}
double CallContext::real(QStringView name) const {
    return requestValue<double>(param(name), name);
}
QDateTime CallContext::dateTime(QStringView name) const {
    return requestValue<QDateTime>(param(name), name);
}
QByteArray CallContext::bytes(QStringView name) const {
    return requestValue<QByteArray>(param(name), name);
}

const Session& CallContext::session() {
    if (!m_session) {
        // Looked up straight in the request, so a method need not declare LoginId. A missing id
        // and an unknown one end in the same refusal, and sessionFor fills m_employee on the way.
        const soap::SoapValue* id = m_request.find(u"LoginId");
        if (id) m_session = m_server.sessionFor(db(), id->text.trimmed(), &m_employee);
        if (!m_session) throw EKvoError(LoginErrorText());
    }
    return *m_session;
}

void CallContext::requireAdministrator() {
    RequireAdministrator(db(), session());
}

void CallContext::requireErpRight(const QString& module, const QString& rightField,
                                  const QString& billNodeId) {
    RequireErpRight(db(), session(), module, rightField, billNodeId);
}

bool CallContext::hasErpRight(const QString& module, const QString& rightField) {
    const Session& s = session();
    // The line break keeps pairs apart that would otherwise join to one key, such as "ab" with "c"
    // and "a" with "bc". A refusal is remembered as well as a grant.
    const QString key = module + u'\n' + rightField;
    if (const auto it = m_rights.constFind(key); it != m_rights.cend()) return *it;
    const bool has = HasErpRight(db(), s, m_employee, module, rightField);
    m_rights.insert(key, has);
    return has;
}

bool exists(CallContext& c, const QString& sql, std::vector<QVariant> params) {
    params.insert(params.begin(), c.company());
    return c.db().scalar(sql, params).isValid();
}

QString braced(const QString& code) {
    return u'{' + code + u'}';
}

bool isMobile(const QString& text) {
    if (text.size() != 11 || text.front() != u'1') return false;
    for (QChar ch : text)
        if (ch < u'0' || ch > u'9') return false;
    return true;
}

} // namespace kvo::server
