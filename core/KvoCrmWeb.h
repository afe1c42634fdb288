#pragma once

// The CRM service: custom modules, their rights, records, flows and messages. Each method is
// one line; the parameter names are the wire names. Data sets and change sets are byte-array
// variants (QVariant holding a QByteArray, or null).

#include "platform/soap/ServiceInfo.h"
#include "platform/soap/SoapService.h"

#include <QDateTime>
#include <QVariant>

class IKvoCrmWeb : public kvo::soap::SoapService {
public:
    static constexpr const kvo::soap::ServiceInfo& Info = kvo::soap::CrmWebService;
    explicit IKvoCrmWeb(const QString& ServerIp) : SoapService(Info.url(ServerIp), Info.nameSpace()) {}

    // Modules, rights, flows
    KVO_SOAP_METHOD(QVariant, GetModules, (QString, LoginId))
    KVO_SOAP_METHOD(QVariant, GetModulesPermission, (QString, LoginId), (QString, UserName))
    KVO_SOAP_METHOD(QVariant, GetFlows, (QString, LoginId))

    // Messages and member chats
    KVO_SOAP_METHOD(QVariant, GetMessage, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetO2OChat, (QString, LoginId), (QString, Filter), (QString, SelectFields))
};
