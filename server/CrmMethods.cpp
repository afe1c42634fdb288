// The CRM service: module list, module rights, flows, messages and member chats.

#include "platform/base/Errors.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

namespace kvo::server {

namespace {

const soap::ServiceInfo& Crm = soap::CrmWebService;

} // namespace

void RegisterCrmMethods(KvoServer& server) {
    QuerySpec modules;
    modules.source = QStringLiteral("CrmModule");
    modules.keyFields = {QStringLiteral("ModuleName")};
    modules.filterParam.clear();
    modules.selectParam.clear();
    modules.orderBy = QStringLiteral("Sequence,ModuleName");
    AddQueryMethod(server, Crm, QStringLiteral("GetModules"), modules);

    QuerySpec rights;
    rights.source = QStringLiteral("CrmModulePermission");
    rights.keyFields = {QStringLiteral("UserName"), QStringLiteral("TableName")};
    rights.filterParam.clear();
    rights.selectParam.clear();
    rights.orderBy = QStringLiteral("TableName");
    rights.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        const QString user = c.text(u"UserName").trimmed();
        const EmployeeRow me = SessionEmployee(c.db(), c.session());
        if (!me.isSa && !me.isAssistant && me.employeeName.compare(user, Qt::CaseInsensitive) != 0)
            throw EKvoError(QStringLiteral("没有管理员的权限"));
        conditions << QStringLiteral("(UserName = ?)");
        params.push_back(user);
    };
    AddQueryMethod(server, Crm, QStringLiteral("GetModulesPermission"), rights);

    QuerySpec flows;
    flows.source = QStringLiteral("CrmFlow");
    flows.keyFields = {QStringLiteral("FlowName")};
    flows.filterParam.clear();
    flows.selectParam.clear();
    flows.orderBy = QStringLiteral("FlowName");
    AddQueryMethod(server, Crm, QStringLiteral("GetFlows"), flows);

    // Messages: a user reads only the messages he owns.
    QuerySpec messages;
    messages.source = QStringLiteral("Message");
    messages.keyFields = {QStringLiteral("Id")};
    messages.orderBy = QStringLiteral("AppendTime,Id");
    messages.restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
        conditions << QStringLiteral("(OwnerName = ?)");
        params.push_back(c.session().employeeName);
    };
    AddQueryMethod(server, Crm, QStringLiteral("GetMessage"), messages);

    QuerySpec chats;
    chats.source = QStringLiteral("vO2OChat");
    chats.keyFields = {QStringLiteral("Id")};
    chats.readOnlyFields = {QStringLiteral("Mobile"), QStringLiteral("MemberName")};
    chats.orderBy = QStringLiteral("AppendTime,Id");
    AddQueryMethod(server, Crm, QStringLiteral("GetO2OChat"), chats);
}

} // namespace kvo::server
