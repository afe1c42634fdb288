#pragma once

// Express tracking on the system service: GetFreightInfo(LoginId, FreightCompanyName,
// FreightSerialNo) asks the tracking service with the company's account and answers its plain
// text. The account number and its key are the server's settings (ServerOptions::freight, else
// the key kept in the database's settings); they never reach a client. Here no outside network
// is reached: the request goes to a simulated carrier that reads it as the tracking service
// would and answers a few lines about the waybill it was given.

#include <QString>
#include <QUrl>

namespace kvo::server {

class KvoServer;

// The tracking service's code of an express company ("顺丰速运" → "shunfeng"); an unknown name
// is passed on as it is.
QString FreightCompanyCode(const QString& CompanyName);

// The request the tracking service is asked with: id, secret, com, nu and type=Text, each value
// percent-encoded (a waybill "A&B 1" arrives as it was typed).
QUrl FreightQuery(const QString& BaseUrl, const QString& Account, const QString& Key,
                  const QString& CompanyCode, const QString& Waybill);

// The simulated carrier: the plain-text answer to a query (lines separated by CR LF, one blank
// line among them); a wrong account or key is answered as the service answers it.
QString SimulatedCarrierAnswer(const QUrl& Query, const QString& Account, const QString& Key);

void RegisterFreightTracking(KvoServer& server);

} // namespace kvo::server
