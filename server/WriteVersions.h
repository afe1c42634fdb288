#pragma once

// What the method table asks of a write that is not a change set. A change set carries the
// values its rows had when read and is refused when a row changed since; a method that replaces
// a whole row or set by its parameters carries the version of what its caller read
// ("ReadVersion", platform/data/ReadVersion.h), and the table compares it with the version of
// what is stored now, under the write lock, before the method runs: a save made from a stale
// read is refused ("数据已被其他用户修改或删除，请重新打开后再保存") and the other's change stays.
// Every other write says why it replaces nothing another user may have changed unseen. A write
// method without a rule stops the server at start, so none is forgotten.

#include "platform/soap/ServiceInfo.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

class CallContext;

enum class Writer {
    Versioned,     // replaces stored rows: carries ReadVersion, compared before it runs
    Transition,    // moves a record from the state it must be in (refused in any other)
    Appends,       // adds what is new (a sign-in, a message, a payment order) and replaces nothing
    CarriesRead,   // its parameters carry what it replaces (the old password, the old name) and
                   // are refused when that is no longer so
    OwnData,       // what only the caller keeps (his page settings, his messages, his machine's report)
    ReplacesWhole, // a whole thing the user brings (a file, this machine) takes the place of the
                   // stored one by his choice, nothing of it read
};

// The stored rows a versioned write replaces, as texts (kvo::VersionText of each value).
using VersionScope = std::function<std::vector<QStringList>(CallContext&)>;

struct WriteRule {
    const soap::ServiceInfo* service = nullptr;
    QString method;
    Writer writer = Writer::Versioned;
    VersionScope scope; // Versioned only
    QString why;        // the others: why nothing unseen is replaced
    // Who may write at all, asked before the versions are compared, so that a refusal never tells
    // anybody else whether the stored rows are what he guessed (Versioned only; null: the scope
    // itself asks).
    std::function<void(CallContext&)> asks;
};

// The name of the parameter a versioned write carries.
inline const QString ReadVersionParam = u"ReadVersion"_s;
inline const QString StaleReadText = u"数据已被其他用户修改或删除，请重新打开后再保存"_s;

// The rule of every write method outside change sets (the bill families' note updates,
// approvals and terminations included).
const std::vector<WriteRule>& WriteRules();
// The rule of a method; null for a read or a change set (a method whose parameters hold a
// "Delta"). Any other method without a rule is a mistake of the server's code (std::logic_error),
// and so is a versioned rule of a method that does not take ReadVersion.
const WriteRule* WriteRuleOf(const soap::ServiceInfo& service, const QString& method, bool reads,
                             const QStringList& params);
// Every rule names a method the services have.
void CheckWriteRules(const std::vector<std::pair<QString, QString>>& methods);
// The version of what the rule's scope holds now, for the call.
QString StoredVersion(CallContext& call, const WriteRule& rule);
// Refuses the call when the version it carries is not the stored one (run under the write lock).
void CheckReadVersion(CallContext& call, const WriteRule& rule);

} // namespace kvo::server
