#pragma once

// One service call on the stand-in server: its parameters, the caller's session and the answer.

#include "platform/soap/ServiceInfo.h"
#include "platform/soap/SoapEnvelope.h"
#include "server/CompanyData.h"
#include "server/ServerDb.h"
#include "server/Sessions.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace kvo::server {

class KvoServer;

// The text of every refusal of an unknown or lapsed login id.
QString LoginErrorText();

// How a method uses the database, which decides what its calls wait for. Every call has a
// connection of its own; writers take turns on one write lock while reads go on beside them.
enum class MethodAccess {
    Write,       // the whole call holds the write lock (the safe choice for anything that writes)
    Read,        // reads only: runs beside every other call
    LocksItself, // reads and unpacks its input first, then calls CallContext::lockWrites()
};

// The wire names of a method's parameters: those it reads from the request and those it answers
// besides its result (a var parameter is in both). A call that reads or answers a name its
// method did not declare fails, so the declaration always says what the method does.
struct MethodParams {
    QStringList in;
    QStringList out;
};

class CallContext {
public:
    // declared: the method's parameters; null when it declares none (any name may be read).
    CallContext(KvoServer& server, const soap::SoapRequest& request, QString peer,
                const MethodParams* declared = nullptr);
    ~CallContext();

    KvoServer& server() { return m_server; }
    // The call's own connection, taken from the server's pool on first use; once the call holds
    // the write lock, the pool's writer.
    ServerDb& db();
    // Waits for the write lock and keeps it to the end of the call; again: nothing happens. What
    // the call reads and writes from then on goes through the pool's writer, as one transaction
    // (a method's own transactions are savepoints of it), committed by commitWrites.
    void lockWrites();
    // Commits what the call wrote, once the rows it added are within the bounds of their tables
    // (TableBounds.h); past one, rolls it all back and raises the refusal. A call that fails
    // commits too, as the statements it ran before failing would have been kept on their own (its
    // transactions were already rolled back). Then runs what waited for the commit.
    void commitWrites();
    // Runs once the call's writes are committed (at once when it holds no write lock): what tells
    // others of them, such as a push.
    void afterCommit(std::function<void()> fn);
    // Runs once the call holds the write lock, before anything after lockWrites (a refusal there
    // raises from lockWrites).
    void onWriteLock(std::function<void()> check) { m_onWriteLock = std::move(check); }
    const soap::SoapRequest& request() const { return m_request; }
    const QString& peer() const { return m_peer; }

    // Parameters by name (ignoring case). A missing one raises "缺少参数：" + name.
    bool has(QStringView name) const;
    QString text(QStringView name) const;
    int integer(QStringView name) const;
    bool boolean(QStringView name) const;
    double real(QStringView name) const;
    QDateTime dateTime(QStringView name) const;
    // A byte-array variant as sent (still packed); null for nil.
    QByteArray bytes(QStringView name) const;

    // The session of the "LoginId" parameter; an unknown or lapsed id, or one whose employee is
    // gone or disabled meanwhile, raises LoginErrorText().
    const Session& session();
    // The caller's company (of the session).
    const QString& company() { return session().companyCode; }
    // The caller's employee row, as read with the session (no second read).
    const EmployeeRow& employee() {
        session();
        return m_employee;
    }
    // The usual preambles of a method: "没有管理员的权限" unless the caller is an administrator or an
    // assistant; the company's mask and the caller's right on an ERP module (RequireErpRight).
    void requireAdministrator();
    void requireErpRight(const QString& module, const QString& rightField,
                         const QString& billNodeId = QString());
    // Whether the caller holds the right (as HasErpRight asks it), for a call that only reads:
    // asked once per call of the employee row read with the session, however many columns and
    // rules of a query ask it.
    bool hasErpRight(const QString& module, const QString& rightField);

    void setResult(soap::SoapValue v) { m_result = std::move(v); }
    void addOut(QString name, soap::SoapValue v);
    const std::optional<soap::SoapValue>& result() const { return m_result; }
    const soap::SoapParams& outs() const { return m_outs; }

private:
    ServerDb::Clock::time_point deadline();
    const soap::SoapValue& param(QStringView name) const;
    void checkDeclared(const QStringList& names, QStringView name) const;

    KvoServer& m_server;
    const soap::SoapRequest& m_request;
    QString m_peer;
    const MethodParams* m_declared;
    std::optional<DbPool::Lease> m_lease;
    std::optional<ServerDb::Clock::time_point> m_deadline;
    std::unique_lock<std::mutex> m_writeLock;
    std::optional<DbPool::Lease> m_writeLease; // the pool's writer, given back before the lock
    std::function<void()> m_onWriteLock;
    bool m_writing = false; // the call's write transaction is open
    std::vector<std::function<void()>> m_afterCommit;
    std::optional<Session> m_session;
    EmployeeRow m_employee; // as read with the session
    QHash<QString, bool> m_rights;
    std::optional<soap::SoapValue> m_result;
    soap::SoapParams m_outs;
};

using ServiceMethod = std::function<void(CallContext&)>;

// The three services, as the method tables name them.
inline constexpr const soap::ServiceInfo& Sys = soap::SystemWebService;
inline constexpr const soap::ServiceInfo& Erp = soap::ErpWebService;
inline constexpr const soap::ServiceInfo& Crm = soap::CrmWebService;

// Whether the query finds a row of the caller's company (its first parameter is the company).
bool exists(CallContext& c, const QString& sql, std::vector<QVariant> params);
// A code or id in braces, as ids are written.
QString braced(const QString& code);
// Eleven digits starting with 1.
bool isMobile(const QString& text);

} // namespace kvo::server
