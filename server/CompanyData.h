#pragma once

// Look-ups of the signed-in company's facts that several methods share.

#include <QString>

#include <optional>

using namespace Qt::StringLiterals;

namespace kvo::server {

// The head office: the one shop whose users may act for the others where a bill kind allows it.
inline const QString RootNode = u"{88888888-8888-8888-8888-888888888888}"_s;

class ServerDb;
struct Session;

struct EmployeeRow {
    QString employeeName; // as stored
    QString nodeId;
    bool isSa = false;
    bool isAssistant = false;
    bool disabled = false;
    QString moreNodeId;
    QString passwordHash;
};

std::optional<EmployeeRow> FindEmployee(ServerDb& db, const QString& companyCode,
                                        const QString& employeeName);
// The session's own employee row; a user deleted since sign-in gets the login error.
EmployeeRow SessionEmployee(ServerDb& db, const Session& session);
// Raises "没有管理员的权限" unless the session's user is the administrator or an assistant.
void RequireAdministrator(ServerDb& db, const Session& session);
// The company's mask and the user's own right for an ERP module, as the client asks them
// ("CanModify" etc.; billNodeId empty when no bill is concerned). Refusals raise.
void RequireErpRight(ServerDb& db, const Session& session, const QString& module, const QString& rightField,
                     const QString& billNodeId = QString());
// Whether the session's user holds the right (as RequireErpRight asks it, without a bill).
bool HasErpRight(ServerDb& db, const Session& session, const QString& module, const QString& rightField);
// The same for the session's employee row as already read (one call asking several rights).
void RequireErpRight(ServerDb& db, const Session& session, const EmployeeRow& me, const QString& module,
                     const QString& rightField, const QString& billNodeId = QString());
bool HasErpRight(ServerDb& db, const Session& session, const EmployeeRow& me, const QString& module,
                 const QString& rightField);
// Why RequireErpRight would refuse, in its words; nothing when the right is held.
std::optional<QString> ErpRightRefusal(ServerDb& db, const Session& session, const EmployeeRow& me,
                                       const QString& module, const QString& rightField,
                                       const QString& billNodeId);
// Raises "没有管理员的权限" unless the session's user is that user or an administrator.
void RequireSelfOrAdministrator(ServerDb& db, const Session& session, const QString& userName);
bool NodeExists(ServerDb& db, const QString& companyCode, const QString& nodeId);
// True when a name holds one of the characters names may not hold (blank + - * / & , : . ; | ( ) { }
// ' " ^ % [ ] 【 】), which stored definitions use as separators.
bool HasSpecialChar(const QString& name);

// A text a method takes outside a change set, held as its editor holds it: refused past max
// characters ("…太长（n个字符），最多 max 个字符", the editor's label first), never cut.
void RequireTextWidth(const QString& text, int max, const QString& label);

QString ServerSetting(ServerDb& db, const QString& key);
void SetServerSetting(ServerDb& db, const QString& key, const QString& value);

} // namespace kvo::server
