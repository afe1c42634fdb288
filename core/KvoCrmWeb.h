/*
 * Declares a typed client proxy for one SOAP service: each macro line turns a return type, a
 * method name and a list of type and name pairs into a call. The constructor takes only a server
 * address and combines it with the service's fixed description to give the base class an endpoint
 * and a namespace. Every call then carries its own LoginId as first argument, so the login belongs
 * to the call and is no part of constructing the object. Reads mostly answer a packed QVariant,
 * and edits go back through the matching Set call as a Delta or as plain values.
 */
#pragma once

// The CRM service: custom modules, their rights, records, flows and messages. Each method is
// one line; the parameter names are the wire names. Data sets and change sets are byte-array
// variants (QVariant holding a QByteArray, or null).

#include "platform/base/Currency.h"
#include "platform/soap/ServiceInfo.h"
#include "platform/soap/SoapService.h"

#include <QDateTime>
#include <QVariant>

// Modules and flows are addressed by name, so the rename calls take both the old and the new one,
// and a caller holding the old name must switch to the new. A record needs ModuleName plus
// RecordId, and a blob also the DisplayLabel of its field. Single messages are addressed by
// Direction together with Id, whereas marking as read and clearing work on a whole conversation
// through TalkToName or MemberId. Spellings such as Discribe are wire names, so correcting them
// here alone would break the call. Each KVO_SOAP_READ_VERSION line repeats the method declared
// directly above it, and both must be renamed together.
class IKvoCrmWeb : public kvo::soap::SoapService {
public:
    // A reference to the shared service description, not a copy. Being static, it can be read
    // without an instance, which the constructor relies on. Being constexpr, it must be bound to
    // an object with static storage duration, so it can't be pointed at a description built at run
    // time.
    static constexpr const kvo::soap::ServiceInfo& Info = kvo::soap::CrmWebService;
    // Both arguments are worked out before the base class is constructed; this is allowed because
    // Info is static and doesn't depend on the unfinished object. ServerIp affects only the URL,
    // while the namespace is the same for every server. The address is handed over once, here, and
    // this class declares no call to change it afterwards, so another server calls for another
    // instance. The explicit keyword stops a plain QString from silently turning into a service
    // proxy where one is expected as an argument.
    explicit IKvoCrmWeb(const QString& ServerIp) : SoapService(Info.url(ServerIp), Info.nameSpace()) {}

    // Modules
    KVO_SOAP_METHOD(QVariant, GetModules, (QString, LoginId))
    KVO_SOAP_METHOD(void, NewModule, (QString, LoginId), (QString, ModuleType), (QString, ModuleName))
    KVO_SOAP_METHOD(void, ReNameModule, (QString, LoginId), (QString, OldModuleName),
                    (QString, NewModuleName))
    KVO_SOAP_METHOD(void, DeleteModule, (QString, LoginId), (QString, ModuleName))
    KVO_SOAP_METHOD(void, SetModulesSequence, (QString, LoginId), (QString, GroupAndNames))
    KVO_SOAP_READ_VERSION(SetModulesSequence)
    KVO_SOAP_METHOD(void, SetModuleDiscribe, (QString, LoginId), (QString, ModuleName), (QString, Discribe))
    KVO_SOAP_READ_VERSION(SetModuleDiscribe)

    // Field definitions
    KVO_SOAP_METHOD(QVariant, GetFields, (QString, LoginId), (QString, ModuleName))
    KVO_SOAP_METHOD(void, SetFields, (QString, LoginId), (QString, ModuleName), (QVariant, Delta))

    // Module and column rights
    KVO_SOAP_METHOD(QVariant, GetModulesPermission, (QString, LoginId), (QString, UserName))
    KVO_SOAP_METHOD(void, SetModulesPermission, (QString, LoginId), (QString, UserName),
                    (QString, ModuleName), (QVariant, Data))
    KVO_SOAP_READ_VERSION(SetModulesPermission)
    KVO_SOAP_METHOD(QVariant, GetFieldsPermission, (QString, LoginId), (QString, UserName),
                    (QString, ModuleName))
    KVO_SOAP_METHOD(void, SetFieldsPermission, (QString, LoginId), (QString, UserName), (QString, ModuleName),
                    (QVariant, Data))
    KVO_SOAP_READ_VERSION(SetFieldsPermission)

    // Records, their pictures and attachments, and formulas over other modules
    KVO_SOAP_METHOD(QVariant, GetData, (QString, LoginId), (QString, ModuleName), (QString, UserFilter),
                    (bool, IncludeHtml))
    KVO_SOAP_METHOD(void, SetData, (QString, LoginId), (QString, ModuleName), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetBlob, (QString, LoginId), (QString, ModuleName), (QString, DisplayLabel),
                    (QString, RecordId))
    KVO_SOAP_METHOD(void, SetBlob, (QString, LoginId), (QString, ModuleName), (QString, DisplayLabel),
                    (QString, RecordId), (QVariant, Delta))
    KVO_SOAP_METHOD(bool, HasBlob, (QString, LoginId), (QString, ModuleName), (QString, DisplayLabel),
                    (QString, RecordId))
    KVO_SOAP_METHOD(Currency, GetSumValue, (QString, LoginId), (QString, ModuleName), (QString, DisplayLabel),
                    (QString, Relation), (QString, UserFilter))
    KVO_SOAP_METHOD(Currency, GetMaxValue, (QString, LoginId), (QString, ModuleName), (QString, DisplayLabel),
                    (QString, Relation), (QString, UserFilter))
    KVO_SOAP_METHOD(int, GetCountValue, (QString, LoginId), (QString, ModuleName), (QString, Relation),
                    (QString, UserFilter))

    // Approval flows and the approval of records
    KVO_SOAP_METHOD(QVariant, GetFlows, (QString, LoginId))
    KVO_SOAP_METHOD(void, NewFlow, (QString, LoginId), (QString, FlowName))
    KVO_SOAP_METHOD(void, RenameFlow, (QString, LoginId), (QString, OldFlowName), (QString, NewFlowName))
    KVO_SOAP_METHOD(void, DeleteFlow, (QString, LoginId), (QString, FlowName))
    KVO_SOAP_METHOD(void, SetFlows, (QString, LoginId), (QString, FlowName), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetApproval, (QString, LoginId), (QString, ModuleName), (QString, RecordId))
    KVO_SOAP_METHOD(QVariant, GetOpinion, (QString, LoginId), (QString, ModuleName), (QString, RecordId))
    KVO_SOAP_METHOD(void, Submit, (QString, LoginId), (QString, ModuleName), (QString, RecordId),
                    (QString, Opinion))
    KVO_SOAP_METHOD(void, Approve, (QString, LoginId), (QString, ModuleName), (QString, RecordId),
                    (bool, Passed), (QString, Opinion))

    // Messages and member chats
    KVO_SOAP_METHOD(QVariant, GetMessage, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetO2OChat, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(int, NewMessage, (QString, LoginId), (QString, ReceiverName), (QString, Msg),
                    (QString, AppName), (QString, ModuleName), (QString, PositionId), (QString, FileName),
                    (QVariant, Attachment))
    KVO_SOAP_METHOD(void, SetMessageReaded, (QString, LoginId), (QString, TalkToName))
    KVO_SOAP_METHOD(void, DeleteMessage, (QString, LoginId), (QString, Direction), (int, Id))
    KVO_SOAP_METHOD(void, ClearMessage, (QString, LoginId), (QString, TalkToName))
    KVO_SOAP_METHOD(QVariant, GetMessageAttachment, (QString, LoginId), (QString, Direction), (int, Id))
    KVO_SOAP_METHOD(int, NewO2OChat, (QString, LoginId), (QString, MemberId), (QString, Msg))
    KVO_SOAP_METHOD(void, SetO2OChatReaded, (QString, LoginId), (QString, MemberId))
    KVO_SOAP_METHOD(void, ClearO2OChat, (QString, LoginId), (QString, MemberId))
};
