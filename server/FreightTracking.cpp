/*
 * Answers express tracking requests from inside the process. The registered handler trims and
 * limits two client fields, turns the company name into a code and builds the full query URL,
 * which the simulated carrier then parses back as a remote service would. Both sides get the
 * account from the same options and the key from one trackingKey call, so the carrier's credential
 * check passes as long as the encoding survives the round trip.
 */
#include "server/FreightTracking.h"

#include "platform/base/Errors.h"
#include "server/CallContext.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

const QString KeySetting = u"FreightKey"_s;

// The key of the tracking account: the server's option, else the one kept in its settings
// (made once, 32 hexadecimal digits as the service gives them).
QString trackingKey(CallContext& c) {
    const QString given = c.server().options().freight.key;
    if (!given.isEmpty()) return given;
    QString key = ServerSetting(c.db(), KeySetting);
    if (!key.isEmpty()) return key;
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 bytes, which hex turns into 32 digits. system() draws from the
    // operating system's generator, as a secret needs.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    key = QString::fromLatin1(bytes.toHex());
    SetServerSetting(c.db(), KeySetting, key);
    return key;
}

} // namespace

QString FreightCompanyCode(const QString& CompanyName) {
    static const QHash<QString, QString> codes{
        {u"顺丰速运"_s, u"shunfeng"_s},     {u"顺丰"_s, u"shunfeng"_s},     {u"京东物流"_s, u"jd"_s},
        {u"中通快递"_s, u"zhongtong"_s},    {u"圆通速递"_s, u"yuantong"_s}, {u"申通快递"_s, u"shentong"_s},
        {u"韵达快递"_s, u"yunda"_s},        {u"邮政EMS"_s, u"ems"_s},       {u"EMS"_s, u"ems"_s},
        {u"百世快递"_s, u"huitongkuaidi"_s}};
    // The lookup is exact once the blanks around the name are gone: " 顺丰 " gives shunfeng, and a
    // name outside the table comes back trimmed.
    const QString name = CompanyName.trimmed();
    return codes.value(name, name);
}

QUrl FreightQuery(const QString& BaseUrl, const QString& Account, const QString& Key,
                  const QString& CompanyCode, const QString& Waybill) {
    auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    QUrl url(BaseUrl);
    // The values are encoded already, so StrictMode has to take their percent signs as they stand;
    // "A&B 1" travels as A%26B%201 and its ampersand cannot start another parameter.
    url.setQuery(u"id="_s + enc(Account) + u"&secret="_s + enc(Key) + u"&com="_s + enc(CompanyCode) +
                     u"&nu="_s + enc(Waybill) + u"&type=Text"_s,
                 QUrl::StrictMode);
    return url;
}

QString SimulatedCarrierAnswer(const QUrl& Query, const QString& Account, const QString& Key) {
    const QUrlQuery q(Query);
    auto value = [&q](const QString& name) { return q.queryItemValue(name, QUrl::FullyDecoded); };
    if (value(u"id"_s) != Account || value(u"secret"_s) != Key) return u"授权失败，请检查账号和密钥"_s;
    if (value(u"type"_s) != u"Text") return u"不支持的返回格式"_s;
    const QString waybill = value(u"nu"_s);
    const QString company = value(u"com"_s);
    if (waybill.trimmed().isEmpty()) return u"快递单号不能空白"_s;
    // The same waybill always tells the same story.
    const uint seed = qHash(company + u'|' + waybill);
    const QStringList cities{u"深圳"_s, u"广州"_s, u"上海"_s, u"杭州"_s, u"成都"_s};
    // With a seed of 38, 38 % 5 = 3 picks 杭州 as origin, and 38 / 7 = 5, 5 % 5 = 0 picks 深圳 as
    // destination.
    const QString from = cities[int(seed % uint(cities.size()))];
    const QString to = cities[int((seed / 7) % uint(cities.size()))];
    // The four-argument arg() fills all places in one pass, so a waybill that itself contains "%2"
    // is printed unchanged.
    return u"运单号：%1（%2）\r\n"
           "2026-12-10 09:12:05 【%3】快件已揽收\r\n"
           "\r\n"
           "2026-12-10 21:40:33 【%3】快件已发往%4\r\n"
           "2026-12-11 15:02:47 【%4】快件已到达，正在派送\r\n"
           "2026-12-11 18:26:10 【%4】快件已签收\r\n"_s.arg(waybill, company, from, to);
}

void RegisterFreightTracking(KvoServer& server) {
    server.addDeclaredMethod(soap::SystemWebService, u"GetFreightInfo"_s, [](CallContext& c) {
        c.session();
        const QString company = c.text(u"FreightCompanyName").trimmed();
        const QString waybill = c.text(u"FreightSerialNo").trimmed();
        if (company.isEmpty() || waybill.isEmpty()) throw EKvoError(u"快递公司和快递单号不能空白"_s);
        if (company.size() > 30 || waybill.size() > 30) throw EKvoError(u"快递公司或快递单号太长"_s);
        const FreightOptions& o = c.server().options().freight;
        // This call can write to the database: without a configured key, the first request creates
        // and stores one.
        const QString key = trackingKey(c);
        const QUrl query = FreightQuery(o.url, o.account, key, FreightCompanyCode(company), waybill);
        c.setResult(soap::toSoap(SimulatedCarrierAnswer(query, o.account, key)));
    });
}

} // namespace kvo::server
