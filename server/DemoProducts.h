#pragma once

// The demo company's catalogue: a few hundred phones, tablets, watches and accessories of the
// usual brands (every model in its colours and capacities), the value-added services a shop
// sells beside them, and the platform's catalogue of product types. Generated the same way on
// every machine, so tests may name rows.

#include <QByteArray>
#include <QString>

using namespace Qt::StringLiterals;

namespace kvo::server {

class KvoServer;
class ServerDb;

namespace demo_products {

// A phone every test may rely on: 华为 Mate 60 Pro 雅川青 12G+512G.
inline const QString KnownPhoneId = u"{D1000000-0000-4000-8000-000000000002}"_s;
inline const QString KnownPhoneName = u"华为Mate 60 Pro雅川青(12G+512G)"_s;

// The tables of products, services and the platform's types (schema step of their version).
const char* SchemaStep();

// Fills the platform's types, and the products and services of the company when it has none.
void Seed(ServerDb& db, const QString& companyCode, const QString& modifyUser);

// How many products and services Seed writes.
int ProductCount();
int VirtualProductCount();

// The sample sheet of the product import, "商品.xls": the titles the import reads and two
// example rows (Excel's XML spreadsheet, which Excel and LibreOffice open as a workbook).
QByteArray ProductSampleSheet();
// One worksheet of text cells in Excel's XML spreadsheet, rows top down.
QByteArray XmlSpreadsheet(const QString& SheetName, const QList<QStringList>& Rows);
// Publishes the samples into the server's download folder where they are missing.
void PublishSamples(KvoServer& server);

// The ProductCode the server gives the next new product without one: the next number of the
// company's six-digit codes (first 100001).
QString NextProductCode(ServerDb& db, const QString& companyCode);
// The same for services: "S" and four digits.
QString NextVirtualProductCode(ServerDb& db, const QString& companyCode);

} // namespace demo_products

} // namespace kvo::server
