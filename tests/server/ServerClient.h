#pragma once

// A client of the stand-in server for its tests: the system and ERP proxies signed in as one of
// the demo users, the fault text of a call, packets opened into data sets, and raw HTTP posts
// for requests the proxies would never send, and a strict reading of what comes back.

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/data/ClientDataSet.h"
#include "platform/soap/SoapClient.h"
#include "platform/soap/SoapEnvelope.h"
#include "platform/soap/SoapErrors.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "tests/support/Printers.h"

#include <httplib.h>

#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;

namespace kvo::test {

// The fault text a call ends with, or "<no fault>".
inline QString faultText(const std::function<void()>& call) {
    try {
        call();
    } catch (const soap::ESoapFault& e) {
        return e.message();
    }
    return u"<no fault>"_s;
}

// Whether a strict XML reader accepts a text whole (no character XML forbids, raw or referenced).
inline bool isWellFormedXml(const std::string& text) {
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    while (!xml.atEnd())
        xml.readNext();
    return !xml.hasError();
}

// A rights packet granting (or refusing) every operation of the modules, as the right editor sends it.
inline QVariant fullRights(const QStringList& modules, bool granted = true) {
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                           "CanExport", "CanApprove", "CanUnApprove"};
    for (const char* f : flags)
        cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    cds.CreateDataSet();
    for (const QString& m : modules) {
        cds.Append();
        cds.FieldByName(u"ModuleName"_s)->setAsString(m);
        for (const char* f : flags)
            cds.FieldByName(QString::fromLatin1(f))->setAsBoolean(granted);
        cds.Post();
    }
    return PackVariant(cds.Data());
}

inline std::unique_ptr<TClientDataSet> openPacket(const QVariant& packed) {
    auto cds = std::make_unique<TClientDataSet>();
    cds->setData(UnpackVariant(packed).toByteArray());
    return cds;
}

// The change set of one new vendor with a fresh id and the given name (its code left for the
// server to number).
inline QVariant newVendor(const QString& name) {
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"AddressBookId"_s, ftGuid, 38);
    cds.FieldDefs()->Add(u"AddressBookName"_s, ftWideString, 60);
    cds.FieldDefs()->Add(u"State"_s, ftWideString, 10);
    cds.FieldDefs()->Add(u"AddressBookCode"_s, ftWideString, 30);
    cds.CreateDataSet();
    cds.Append();
    cds.Fields()->Fields(0)->setAsString(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    cds.Fields()->Fields(1)->setAsString(name);
    cds.Fields()->Fields(2)->setAsString(u"启用"_s);
    cds.Post();
    return PackVariant(cds.Delta());
}

inline QStringList columnValues(TClientDataSet& cds, const QString& field) {
    QStringList out;
    for (cds.First(); !cds.Eof(); cds.Next())
        out << cds.FieldByName(field)->AsString();
    return out;
}

// A field of a crafted change set and the provider flags its writer chose.
struct RawField {
    QString name;
    TProviderFlags flags = TProviderFlags(pfInUpdate) | pfInWhere;
};
inline constexpr TProviderFlags KeyFlags = TProviderFlags(pfInUpdate) | pfInWhere | pfInKey;

// A change of one row as any SOAP caller could write it: only the fields it chooses, with the
// flags it chooses, typed and valued as the current row of a packet read from the server. No
// changes: the row is deleted; else those fields are set.
inline QVariant rawChange(TClientDataSet& read, const std::vector<RawField>& fields,
                          const std::vector<std::pair<QString, QVariant>>& changes = {}) {
    TClientDataSet cds;
    for (const RawField& f : fields) {
        const TField* source = read.FieldByName(f.name);
        cds.FieldDefs()->Add(f.name, source->DataType(), source->Size());
    }
    cds.CreateDataSet();
    for (const RawField& f : fields)
        cds.FieldByName(f.name)->setProviderFlags(f.flags);
    cds.Append();
    for (const RawField& f : fields)
        cds.FieldByName(f.name)->setAsVariant(read.FieldByName(f.name)->AsVariant());
    cds.Post();
    cds.MergeChangeLog();
    if (changes.empty()) {
        cds.Delete();
    } else {
        cds.Edit();
        for (const auto& [name, value] : changes)
            cds.FieldByName(name)->setAsVariant(value);
        cds.Post();
    }
    return PackVariant(cds.Delta());
}

struct ServerClient {
    explicit ServerClient(server::KvoServer& s) : system(s.serverIp()), erp(s.serverIp()) {}
    QString login(const QString& user, const QString& password,
                  const QString& company = server::demo_company::CompanyCode) {
        QString id;
        QDateTime at;
        system.Login(company, user, password, u"5.7.0.0"_s, u"WINDOWS"_s, id, at);
        return id;
    }
    IKvoSystemWeb system;
    IKvoErpWeb erp;
};

// Posts a body as it is to a service's path with its SOAPAction; status 0 when nothing came back.
struct RawAnswer {
    int status = 0;
    std::string body;
};
inline RawAnswer postRaw(server::KvoServer& s, const soap::ServiceInfo& service, const std::string& body,
                         const QString& method = u"X"_s, httplib::Headers headers = {}) {
    httplib::Client http(s.options().host.toStdString(), s.port());
    http.set_read_timeout(30);
    headers.emplace("SOAPAction", '"' + (service.nameSpace() + u'#' + method).toStdString() + '"');
    const auto res = http.Post(service.urlPath().toStdString(), headers, body, "text/xml; charset=utf-8");
    if (!res) return {};
    return {res->status, res->body};
}

// The envelope of a call as the client writes it.
inline std::string soapRequest(const soap::ServiceInfo& service, const QString& method,
                               const soap::SoapParams& params) {
    return soap::writeRequest(service.nameSpace(), method, params).toStdString();
}

// A push channel as the client opens and polls it (the manager id is the login id unless given),
// over plain HTTP on the channel port.
class PushPoller {
public:
    PushPoller(server::KvoServer& s, const QString& user, const QString& loginId,
               QString managerId = QString())
        : m_http("127.0.0.1", s.pushPort()), m_loginId(loginId),
          m_managerId(managerId.isEmpty() ? loginId : std::move(managerId)) {
        m_http.set_read_timeout(60);
        const std::string name = (server::demo_company::CompanyCode + u'.' + user).toStdString();
        m_http.set_basic_auth(name.c_str(), loginId.toStdString().c_str());
    }
    // The HTTP status and body of opening the channel, then of one poll (status 0: no answer).
    RawAnswer open() { return post(true); }
    RawAnswer poll() { return post(false); }

private:
    RawAnswer post(bool opening) {
        auto seg = [](const QString& v) { return QUrl::toPercentEncoding(v).toStdString() + '/'; };
        const QString company = server::demo_company::CompanyCode;
        const std::string path = "/datasnap/rest/DSAdmin/%22ConsumeClientChannel%22/" + seg(company) +
                                 seg(m_managerId) + seg(opening ? m_loginId : QString()) +
                                 seg(opening ? company : QString()) + seg(u"t"_s);
        auto res = m_http.Post(path, "null", "text/plain;charset=UTF-8");
        // A kept-alive connection the server closed while idle: once more on a fresh one, as
        // libcurl does.
        if (!res) res = m_http.Post(path, "null", "text/plain;charset=UTF-8");
        if (!res) return {};
        return {res->status, res->body};
    }

    httplib::Client m_http;
    QString m_loginId;
    QString m_managerId;
};

// A zlib stream of n zero bytes: a few kilobytes that unpack to n (packed as tightly as zlib
// can, as whoever makes a bomb would).
inline QByteArray zeroBomb(qsizetype n) {
    const QByteArray zeros(n, '\0');
    uLongf size = compressBound(uLong(zeros.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(zeros.constData()),
              uLong(zeros.size()), Z_BEST_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

// "(EmployeeName = 'x0') or (EmployeeName = 'x1') or …", n conditions.
inline QString employeeOrList(int n) {
    QStringList terms;
    terms.reserve(n);
    for (int i = 0; i < n; ++i)
        terms << u"(EmployeeName = 'x%1')"_s.arg(i);
    return terms.join(u" or "_s);
}

// A raw connection to the port that sends its request's header lines one at a time (from another
// loopback address when given, say "127.0.0.2": to the server another peer).
class SlowPeer {
public:
    // receiveBuffer > 0: a receive buffer that small, so that the peer takes its answers slowly.
    explicit SlowPeer(int port, const char* from = nullptr, int receiveBuffer = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (from) {
            ::inet_pton(AF_INET, from, &a.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        }
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~SlowPeer() { ::close(m_fd); }
    SlowPeer(const SlowPeer&) = delete;
    SlowPeer& operator=(const SlowPeer&) = delete;
    // False once the server has let the connection go.
    bool send(const std::string& line) {
        if (!m_connected) return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) return false; // the server closed (or answered and closed)
        return ::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size());
    }
    // Sends all of it, whatever the server has said meanwhile; false once it takes no more.
    bool sendAll(std::string_view bytes) {
        while (m_connected && !bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(size_t(n));
        }
        return m_connected;
    }
    // What the server sends until the text holds `until` (when given), the server ends the
    // connection (ended() tells) or ms pass.
    std::string receive(int ms, std::string_view until = {}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::string text;
        char buf[4096];
        while (!m_ended && (until.empty() || text.find(until) == std::string::npos)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                m_ended = true;
            else
                text.append(buf, size_t(n));
        }
        return text;
    }
    bool ended() const { return m_ended; }
    // Reads whatever comes until the server ends the connection; false when it has not within ms.
    bool closedWithin(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buf[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return false;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return true;
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_ended = false;
};

} // namespace kvo::test
