/*
 * Turns channel in-records into a pick list with one row per customer and product. Open builds the
 * filter, has the stock module run it, passes the records through FoldChannelStock into
 * m_cdsResult and then shows the rows. FoldChannelStock is static and touches nothing but the two
 * data sets it is given. HideItem, RowDisabled and the search condition all work on the folded
 * rows, so they see summed quantities and no single records.
 */
#include "erp/channel/FormSelectChannelStock.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/workspace/DmChannelStock.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QHash>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The record's fields a row copies, in the result's order of declaration.
constexpr std::array<const char16_t*, 11> Copied = {
    u"PartnerId",   u"PartnerName", u"ProductId",   u"ProductType",  u"ProductSubType", u"ProductBrand",
    u"ProductName", u"ProductCode", u"ProductUnit", u"ProductEquip", u"ShopProductName"};

// Ids match whatever their case, so "a1" equals "A1". The fold's upper-cased key treats them the
// same way.
bool SameId(const TField* Field, const QString& Id) {
    return Field->AsString().compare(Id, Qt::CaseInsensitive) == 0;
}

} // namespace

TFormSelectChannelStock::TFormSelectChannelStock(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .SelectAll = false, .GroupingKey = u"选择渠道库存"}) {
    setObjectName(u"FormSelectChannelStock"_s);
    SetCaption(u"选择渠道库存"_s);
    m_channelStock = new TDmChannelStock(this);
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {
                                     {u"ShopProductName", u"商品全称", ftWideString, 100},
                                     {u"PartnerName", u"往来单位", ftWideString, 60},
                                     {u"InBillDate", u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                     {u"ProductType", u"商品类别", ftWideString, 30},
                                     {u"ProductSubType", u"商品子类别", ftWideString, 30},
                                     {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                     {u"ProductName", u"商品名称", ftWideString, 60},
                                     {u"ProductCode", u"商品编码", ftWideString, 30},
                                     {u"Quantity", u"数量", ftInteger},
                                     {u"ProductUnit", u"单位", ftWideString, 10},
                                     {u"ProductEquip", u"商品规格", ftWideString, 60},
                                     {u"ProductId", u"", ftGuid, 38, fsHidden},
                                     {u"PartnerId", u"", ftGuid, 38, fsHidden},
                                 });
    SetResultDataSet(m_cdsResult);
    // The two ids get no column but are still needed: HideItem compares them, and a caller reads
    // ProductId from the chosen row.
    for (const QString& f : {u"PartnerName"_s, u"ProductType"_s, u"ProductSubType"_s, u"ShopProductName"_s,
                             u"ProductCode"_s, u"ProductUnit"_s, u"Quantity"_s})
        Grid()->AddColumn(f);
}

// Works in two passes: the first adds up quantities and remembers one record per pair, the second
// writes the rows. Records of P1/A with 2, P2/A with 1 and P1/A with 3 give P1/A 5, then P2/A 1.
// Records must keep its order and filter between the passes, because rows are remembered by
// display position.
void TFormSelectChannelStock::FoldChannelStock(TClientDataSet* Records, TClientDataSet* Result) {
    std::array<const TField*, Copied.size()> from{};
    // Fields are looked up by name once, before the loops. The pointers then read whichever record
    // is current.
    for (size_t i = 0; i < Copied.size(); ++i)
        from[i] = Records->FieldByName(QString::fromUtf16(Copied[i]));
    const TField* remain = Records->FieldByName(u"InRemainQuantity"_s);
    const TField* partner = Records->FieldByName(u"PartnerId"_s);
    const TField* product = Records->FieldByName(u"ProductId"_s);

    // One row per customer and product, found by hash: the records of a pair add up.
    struct TRow {
        int Record; // the first record of the pair, whose names the row shows
        qint64 Quantity;
    };
    std::vector<TRow> rows;
    QHash<QString, size_t> at;
    const int count = Records->DisplayRowCount();
    for (int record = 0; record < count; ++record)
        Records->WithDisplayRow(record, [&] {
            // The bar keeps pairs apart that would otherwise run together: "1" with "23" and "12"
            // with "3" become "1|23" and "12|3".
            const QString key = (partner->AsString() + u'|' + product->AsString()).toUpper();
            const auto it = at.constFind(key);
            if (it != at.constEnd()) {
                rows[*it].Quantity += remain->AsLargeInt();
                // Leaves only the callback for this record; the loop goes on with the next one.
                return;
            }
            // The size before push_back is the index the new row will get, so these two lines must
            // stay in this order. An index also stays valid when the vector grows, which a pointer
            // would not.
            at.insert(key, rows.size());
            rows.push_back({record, remain->AsLargeInt()});
        });

    const TQuietScope quiet(Result, qsControlsOnly);
    // With no index set, the rows stay in the order they are appended, which is the order the
    // pairs were first met.
    Result->setIndexFieldNames(QString());
    // A result already open keeps its structure and is only emptied. Its change log is merged and
    // switched off first, so that the emptying is not itself logged as deletions.
    if (Result->Active()) {
        Result->MergeChangeLog();
        Result->setLogChanges(false);
        Result->EmptyDataSet();
    } else {
        Result->CreateDataSet();
    }
    // Needed for the branch that has just created the data set; the other branch has already
    // switched logging off.
    Result->setLogChanges(false);
    std::array<TField*, Copied.size()> to{};
    for (size_t i = 0; i < Copied.size(); ++i)
        to[i] = Result->FieldByName(QString::fromUtf16(Copied[i]));
    TField* quantity = Result->FieldByName(u"Quantity"_s);
    // Goes back to each pair's first record for the names, since only its position and the sum
    // were kept.
    for (const TRow& row : rows)
        Records->WithDisplayRow(row.Record, [&] {
            Result->Append();
            for (size_t i = 0; i < Copied.size(); ++i)
                to[i]->setAsString(from[i]->AsString());
            quantity->setAsInteger(int(row.Quantity));
            Result->Post();
        });
}

// A blank shop throws before anything is touched, so rows already listed stay as they were. An
// empty PartnerId simply drops the customer condition, which lists every customer of the shop.
void TFormSelectChannelStock::Open(const QString& NodeId, const QString& PartnerId) {
    if (NodeId.trimmed().isEmpty()) throw EKvoError(u"请先选择门店"_s);
    RestartRows();
    // Records with nothing left and those not in state 启用 are kept out here, so the fold need not
    // test for either.
    QString filter =
        u"(InRemainQuantity > 0) and "_s + FilterEquals(u"NodeId"_s, NodeId) + u" and (State = '启用')"_s;
    if (!PartnerId.isEmpty()) filter += u" and "_s + FilterEquals(u"PartnerId"_s, PartnerId);
    m_channelStock->OpenChannelIn(filter);
    FoldChannelStock(m_channelStock->CdsChannelIn(), m_cdsResult);
    ShowRows(GroupingOr(u"ProductType;ProductBrand"_s), u"ShopProductName"_s);
}

// An empty argument matches everything: no customer with product A hides A for all customers, and
// P1 with no product hides all that P1 holds. With both empty every row would match, hence the
// early return.
void TFormSelectChannelStock::HideItem(const QString& PartnerId, const QString& ProductId) {
    if (PartnerId.isEmpty() && ProductId.isEmpty()) return;
    const TField* partner = m_cdsResult->FieldByName(u"PartnerId"_s);
    const TField* product = m_cdsResult->FieldByName(u"ProductId"_s);
    // The callback ignores its argument and reads fields of m_cdsResult, so it relies on that data
    // set standing on the row under test.
    HideRows([&](TClientDataSet*) {
        return (PartnerId.isEmpty() || SameId(partner, PartnerId)) &&
               (ProductId.isEmpty() || SameId(product, ProductId));
    });
}

// One arg call fills every %1. No quotes are added here, so Literal must arrive as a complete Like
// operand.
QString TFormSelectChannelStock::SearchCondition(const QString& Literal) const {
    return u"(ShopProductName Like %1) or (ProductCode Like %1) or (ProductType Like %1) or (ProductSubType Like %1)"_s
        .arg(Literal);
}

// Judges the current row. The state comes from the product module, as the folded rows carry none,
// and any answer other than 禁用 leaves the row selectable.
bool TFormSelectChannelStock::RowDisabled() const {
    const QString product = m_cdsResult->FieldByName(u"ProductId"_s)->AsString();
    return SignedIn().DmProduct()->GetProductState(product) == u"禁用";
}

void TFormSelectChannelStock::Help() {
    SignedIn().ShowHelpDoc(u"选择渠道库存"_s);
}
