#pragma once

// The record methods of the CRM service and what the approval methods share with them.

#include "server/CallContext.h"
#include "server/CrmStore.h"

namespace kvo::server {

class KvoServer;

void RegisterCrmRecordMethods(KvoServer& server);

namespace crm {

// The author (AppendUser) of a record the caller may see (module right and browse filter);
// raises "数据不存在, 数据可能已被删除或者你没有查看权限" otherwise.
QString VisibleRecordAuthor(CallContext& c, const Module& module, const QString& recordId);

} // namespace crm

} // namespace kvo::server
