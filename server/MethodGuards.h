#pragma once

// What the method table asks of a caller before a method runs, declared once for every method:
//  - who reads it: every method that answers rows, figures or facts names its readers (nobody
//    signed in, every signed-in user and why, the holders of one of a list of rights, or the
//    method's own rule and what it asks); a read method without a declaration stops the server
//    at start, so a new one cannot answer everybody by being forgotten;
//  - whether it is the work of a shop: the ERP and after-sales methods (and the WeChat
//    collections against their bills) refuse a user whose shop is closed ("禁用"), as the client
//    keeps him out of 进销存 and 售后维修; the head office is never closed. What the pages outside
//    those two read and write stays open to him.

#include "platform/soap/ServiceInfo.h"

#include <QString>

#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

class CallContext;

// A right of a page or bill type that opens a read ("CanBrowse" unless another operation).
struct PageRight {
    QString module;
    QString right = u"CanBrowse"_s;
};

enum class Reader {
    Public,   // before or without a sign-in: the platform's files, help, catalogue and prices
    SignedIn, // every signed-in user of the company (the rule says why)
    OneOf,    // a holder of one of the rights; the table asks them before the method runs
    ByMethod, // the method's own rule (by filter, parameter, bill type or administrator);
              // rights lists what opens it when that is a plain list
};

struct ReadRule {
    const soap::ServiceInfo* service;
    QString method;
    Reader reader;
    std::vector<PageRight> rights; // OneOf: one of these opens it; the first one's words refuse
    QString why;                   // SignedIn and ByMethod: why every user, or what the rule asks
};

// The rule of every read method of every service.
const std::vector<ReadRule>& ReadRules();

// What one method of the table asks before it runs (null: nothing).
struct MethodGuard {
    const ReadRule* read = nullptr;
    bool shopWork = false; // refused to a user whose shop is closed
};

// The guard of a method as the table declares it. A method that reads (MethodAccess::Read, or a
// name beginning with Get, Is, Has, Check or Search) without a rule is a mistake of the server's
// code: std::logic_error, as is a rule naming no such method (checked by CheckGuards).
MethodGuard GuardOf(const soap::ServiceInfo& service, const QString& method, bool reads);
// Every rule and every method open to a closed shop names a method the services have.
void CheckGuards(const std::vector<std::pair<QString, QString>>& methods);
// Whether a method's name says it reads.
bool ReadsByName(const QString& method);

// Whether a guard asks anything of the caller (his shop or his rights).
bool Asks(const MethodGuard& guard);
// Runs a guard for a call: the closed shop first ("下属门店已被禁用: " + its name), then the
// rights of a OneOf rule, in one read of the session and rights (the call's own read, when the
// method only reads and its caller opened one around it).
void Guard(CallContext& call, const MethodGuard& guard);

} // namespace kvo::server
