#pragma once

// Identity of the platform's three SOAP services, shared by the client proxies and the stand-in
// server: interface name, declaring unit (which makes the namespace), interface id and the URL
// path on the server.

#include <QString>

using namespace Qt::StringLiterals;

namespace kvo::soap {

struct ServiceInfo {
    const char16_t* interfaceName;
    const char16_t* unitName;
    const char16_t* interfaceId;
    const char16_t* path;

    QString name() const { return QString::fromUtf16(interfaceName); }
    // "urn:" + declaring unit + "-" + interface name.
    QString nameSpace() const {
        return u"urn:"_s + QString::fromUtf16(unitName) + u'-' + QString::fromUtf16(interfaceName);
    }
    QString urlPath() const { return QString::fromUtf16(path); }
    // "http://" + host:port + path.
    QString url(const QString& serverIp) const { return u"http://"_s + serverIp + urlPath(); }
};

inline constexpr ServiceInfo SystemWebService{u"IKvoSystemWeb", u"KvoSystemWebIntf",
                                              u"{9D06E04C-83EB-445B-B158-231A4205D6A0}",
                                              u"/Scripts/KvoSystemWeb31/KvoSystemWeb.dll/soap/IKvoSystemWeb"};
inline constexpr ServiceInfo ErpWebService{u"IKvoErpWeb", u"KvoErpWebIntf",
                                           u"{08018DC4-A92D-4577-B14A-85D6401EE5A4}",
                                           u"/Scripts/KvoErpWeb46/KvoErpWeb.dll/soap/IKvoErpWeb"};
inline constexpr ServiceInfo CrmWebService{u"IKvoCrmWeb", u"KvoCrmWebIntf",
                                           u"{8ED1ACFC-4B37-45C7-BE07-ACF30B40210A}",
                                           u"/Scripts/KvoCrmWeb24/KvoCrmWeb.dll/soap/IKvoCrmWeb"};

} // namespace kvo::soap
