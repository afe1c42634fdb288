// The CRM service: module list, module rights, flows, messages and member chats.

#include "platform/base/Errors.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

const soap::ServiceInfo& Crm = soap::CrmWebService;

} // namespace

void RegisterCrmMethods(KvoServer& server) {
    QuerySpec modules;
    modules.source = u"CrmModule"_s;
    modules.keyFields = {u"ModuleName"_s};
    modules.filterParam.clear();
    modules.selectParam.clear();
    modules.orderBy = u"Sequence,ModuleName"_s;
    AddQueryMethod(server, Crm, u"GetModules"_s, modules);

    QuerySpec rights;
    rights.source = u"CrmModulePermission"_s;
    rights.keyFields = {u"UserName"_s, u"TableName"_s};
    rights.filterParam.clear();
    rights.selectParam.clear();
    rights.orderBy = u"TableName"_s;
    rights.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        const QString user = c.text(u"UserName").trimmed();
        const EmployeeRow me = SessionEmployee(c.db(), c.session());
        if (!me.isSa && !me.isAssistant && me.employeeName.compare(user, Qt::CaseInsensitive) != 0)
            throw EKvoError(u"没有管理员的权限"_s);
        conditions << u"(UserName = ?)"_s;
        params.push_back(user);
    };
    AddQueryMethod(server, Crm, u"GetModulesPermission"_s, rights);

    QuerySpec flows;
    flows.source = u"CrmFlow"_s;
    flows.keyFields = {u"FlowName"_s};
    flows.filterParam.clear();
    flows.selectParam.clear();
    flows.orderBy = u"FlowName"_s;
    AddQueryMethod(server, Crm, u"GetFlows"_s, flows);

    // Messages: a user reads only the messages he owns.
    QuerySpec messages;
    messages.source = u"Message"_s;
    messages.keyFields = {u"Id"_s};
    messages.orderBy = u"AppendTime,Id"_s;
    messages.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        conditions << u"(OwnerName = ?)"_s;
        params.push_back(c.session().employeeName);
    };
    AddQueryMethod(server, Crm, u"GetMessage"_s, messages);

    QuerySpec chats;
    chats.source = u"vO2OChat"_s;
    chats.keyFields = {u"Id"_s};
    chats.readOnlyFields = {u"Mobile"_s, u"MemberName"_s};
    chats.orderBy = u"AppendTime,Id"_s;
    AddQueryMethod(server, Crm, u"GetO2OChat"_s, chats);
}

} // namespace kvo::server
