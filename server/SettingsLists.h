#pragma once

// The lists an administrator keeps per partner or product: credit limits and payment terms of
// wholesale customers, assessment-price markups, stock-age ceilings, safety stock per depot,
// the links of products to pictures of the platform's catalogue; and the catalogue itself with
// its generated pictures.

#include <QByteArray>
#include <QString>

#include <utility>

using namespace Qt::StringLiterals;

namespace kvo::server {

class ServerDb;
struct Bill;
struct BillContext;

namespace settings_lists {

// Tables and views of the lists and the catalogue (schema step).
const char* SchemaStep();
// The credit-limit page's open receivable as the receivable ledger holds it (schema step).
const char* BalanceLimitStep();
// The retail price list's averages rounded half to even, as the wholesale list's (schema step).
const char* RetailAveragesStep();
// The catalogue's entries and pictures (once, platform-wide).
void Seed(ServerDb& db);

// A catalogue entry every test may rely on: three pictures, the second one missing.
inline const QString KnownCloudProductId = u"{C1000000-0000-4000-8000-000000000001}"_s;
inline const QString KnownCloudProductName = u"华为 Mate 60 Pro"_s;
// The fee of one picture link.
inline constexpr qint64 PicCostRaw = 10000; // 1.00 in ten-thousandths

// A JPEG of Width × Height pixels (a gradient and a frame), for the catalogue's pictures.
QByteArray GeneratedJpeg(int Width, int Height, int Seed);
// The JPEG shrunk to fit MaxWidth × MaxHeight keeping its proportions; unchanged when it fits
// (or cannot be read: a stored picture is answered as it is).
QByteArray FittedJpeg(const QByteArray& Jpeg, int MaxWidth, int MaxHeight);
// A picture a user sent, fitted into MaxWidth × MaxHeight whatever its size (a large one decoded
// at a fraction first), or refused naming it by Label: no JPEG, data cut short or damaged, or more
// pixels than can be held even at an eighth.
QByteArray FitJpegOrRefuse(const QByteArray& Jpeg, int MaxWidth, int MaxHeight, const QString& Label);
// The width and height of a JPEG as its header says (0 × 0 when it is no readable JPEG).
std::pair<int, int> JpegSize(const QByteArray& Jpeg);
// A paid picture order links its product to the catalogue entry (the payment provider's call).
void LinkPaidPicture(ServerDb& db, const QString& serialNo);

// What the stored prices and limits do when a bill is approved, in the approval's transaction.
// A 批发出库单 line priced below the product's 最低批发价, or a 零售出库单 line below its 最低零售价,
// needs the right 最低价 审核 for the bill's shop; without it the approval is refused naming the
// product, its price and the floor, the floor only to a user who views its price list (查看 on
// 批发价 or 零售价). A product without a floor passes, as does a price equal to it.
void CheckMinimumPrices(BillContext& c, const Bill& bill);
// A 批发出库单 whose customer's receivables (the receivable ledger in every shop), with what the
// bill leaves unpaid, would be above his credit limit is refused naming the customer, the bill's
// amount, his receivables to a user with 查看 on 应收账款 and his limit to one with 查看 on 信用额度,
// 下游批发商 or 应收账款. A customer without a limit passes, as does one reaching it exactly.
void CheckCreditLimit(BillContext& c, const Bill& bill);

} // namespace settings_lists

} // namespace kvo::server
