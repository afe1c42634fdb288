/*
 * Lists the stock records of one product, each as its own row, for picking single batches or
 * codes. Open names the product in the label, queries its records, copies them into m_cdsResult,
 * masks the prices the user has no right to and shows the rows. HideItem then takes one matching
 * row out per call, so a caller uses it after Open, once for each record already taken.
 */
#include "erp/channel/FormSelectStockDtl.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/workspace/DmStock.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Fields with the same name in source and result, copied as text; a name added here must exist in
// both. Quantity, the two prices and Id are left out because Open copies them in other ways.
const QStringList CopiedFields{
    u"ProductId"_s,   u"NodeName"_s,         u"DepotName"_s,    u"InSerialNo"_s,  u"UniqueCode"_s,
    u"AuxCode"_s,     u"FirstPartnerName"_s, u"DepotId"_s,      u"NodeId"_s,      u"FirstPartnerId"_s,
    u"ProductType"_s, u"ShopProductName"_s,  u"ProductBrand"_s, u"ProductName"_s, u"ProductEquip"_s,
    u"ProductCode"_s, u"ProductUnit"_s};

// Covers display, editing and the text event, so the number appears in none of them. The setting
// belongs to the field, so one call masks the whole column, and the stored value itself is not
// changed.
void MaskField(TField* f) {
    f->setDisplayFormat(u"*"_s);
    f->setEditFormat(u"*"_s);
    f->OnGetText = [](TField*, QString& Text, bool) { Text = u"*"_s; };
}

} // namespace

TFormSelectStockDtl::TFormSelectStockDtl(QWidget* Parent)
    : TFormSelectBase(Parent, {.Refresh = false, .SelectAll = true, .GroupingKey = u"选择库存批次"}) {
    setObjectName(u"FormSelectStockDtl"_s);
    SetCaption(u"选择库存批次"_s);
    m_stock = new TDmStock(this);
    // Two decimals with grouped thousands: 1234.5 shows as 1,234.50 and 0 as 0.00.
    const char16_t* money = u"###,###,###,##0.00";
    m_cdsResult = DeclareDataSet(this, u"CdsResult"_s,
                                 {{u"ProductId", u"", ftGuid, 38, fsHidden},
                                  {u"NodeName", u"门店", ftWideString, 60},
                                  {u"DepotName", u"仓库", ftWideString, 30},
                                  {u"InSerialNo", u"入库批次", ftWideString, 30},
                                  {u"UniqueCode", u"唯一码", ftWideString, 30},
                                  {u"AuxCode", u"附加码", ftWideString, 30},
                                  {u"Quantity", u"数量", ftInteger},
                                  {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money},
                                  {u"InPrice", u"考核价", ftBCD, 4, 0, money},
                                  {u"FirstPartnerName", u"供货商", ftWideString, 60},
                                  {u"DepotId", u"", ftGuid, 38, fsHidden},
                                  {u"NodeId", u"", ftGuid, 38, fsHidden},
                                  {u"FirstPartnerId", u"", ftGuid, 38, fsHidden},
                                  {u"ProductType", u"商品类别", ftWideString, 30},
                                  {u"ShopProductName", u"商品全称", ftWideString, 100},
                                  {u"ProductBrand", u"商品品牌", ftWideString, 30},
                                  {u"ProductName", u"商品名称", ftWideString, 60},
                                  {u"ProductEquip", u"商品规格", ftWideString, 60},
                                  {u"ProductCode", u"商品编码", ftWideString, 30},
                                  {u"ProductUnit", u"单位", ftWideString, 10},
                                  {u"Id", u"", ftInteger, 0, fsHidden}});
    SetResultDataSet(m_cdsResult);
    // The product's name has no column, since all rows belong to one product; the label made below
    // carries it instead.
    for (const QString& f : {u"NodeName"_s, u"DepotName"_s, u"UniqueCode"_s, u"AuxCode"_s, u"Quantity"_s,
                             u"FirstInPrice"_s, u"InPrice"_s, u"InSerialNo"_s, u"FirstPartnerName"_s})
        Grid()->AddColumn(f);
    m_productName = Make<QLabel>(u"PanelProductName"_s);
    QFont big = m_productName->font();
    big.setBold(true);
    // Scaled from the font in use rather than set to a fixed size: 9 points become 13.5.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_productName->setFont(big);
    // Index 1 puts the label after the layout's first item. The cast gives null if the dialog's
    // layout is of another kind, and the label is then not placed.
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout())) layout->insertWidget(1, m_productName);
}

// Fills the list from scratch for one product. Only the product and a remaining quantity above
// zero limit the query here; shop and depot do not.
void TFormSelectStockDtl::Open(const QString& ProductId) {
    TDmGlobal& global = SignedIn();
    m_productName->setText(global.DmProduct()->GetShopProductName(ProductId));
    Grid()->hide();
    // The destructor shows the grid again on every way out, including an exception from the query,
    // so a failed Open cannot leave the dialog with its grid hidden.
    struct Show {
        TSumDBGrid* grid;
        ~Show() { grid->show(); }
    } show{Grid()};
    RestartRows();
    m_stock->OpenIn(FilterEquals(u"ProductId"_s, ProductId) + u" and (InRemainQuantity > 0)"_s);
    TClientDataSet* in = m_stock->CdsIn();
    TClientDataSet* ds = m_cdsResult;
    // Nothing is added up, unlike in the channel stock picker: two records of the same batch with
    // 3 and 1 left stay two rows. The loop moves the source's own cursor and does nothing when no
    // record was found.
    for (in->First(); !in->Eof(); in->Next()) {
        ds->Append();
        for (const QString& f : CopiedFields)
            ds->FieldByName(f)->setAsString(in->FieldByName(f)->AsString());
        // The quantity shown is what is left, not what came in: of 10 received with 4 remaining,
        // the row says 4.
        ds->FieldByName(u"Quantity"_s)->setAsInteger(in->FieldByName(u"InRemainQuantity"_s)->AsInteger());
        // Prices are carried over as values, so they are not turned into text and back on the way.
        for (const QString& f : {u"FirstInPrice"_s, u"InPrice"_s})
            ds->FieldByName(f)->setValue(in->FieldByName(f)->Value());
        ds->FieldByName(u"Id"_s)->setAsInteger(in->FieldByName(u"Id"_s)->AsInteger());
        ds->Post();
    }
    // The two prices are separate rights, so a user may see one and get "*" for the other. The
    // masks are set while the grid is still hidden and before ShowRows, so the real figures do not
    // appear first.
    TDmErpPermission* rights = global.DmErpPermission();
    if (!rights->CheckPermission(u"成本价"_s, u"查看"_s, QString(), false))
        MaskField(ds->FieldByName(u"FirstInPrice"_s));
    if (!rights->CheckPermission(u"考核价"_s, u"查看"_s, QString(), false))
        MaskField(ds->FieldByName(u"InPrice"_s));
    ShowRows(GroupingOr(u"NodeName;DepotName;ProductType;ProductBrand"_s),
             u"NodeName;DepotName;ProductType;ShopProductName;InSerialNo"_s);
}

// All five values must be equal, case included, and an empty value matches only an empty field. It
// is no wildcard here, unlike in the channel stock picker.
void TFormSelectStockDtl::HideItem(const QString& NodeId, const QString& DepotId, const QString& ProductId,
                                   const QString& InSerialNo, const QString& UniqueCode) {
    // The two arrays belong together by position, and the loop below counts to 5. A further
    // criterion has to be added in all three places.
    const QString want[] = {NodeId, DepotId, ProductId, InSerialNo, UniqueCode};
    const char16_t* fields[] = {u"NodeId", u"DepotId", u"ProductId", u"InSerialNo", u"UniqueCode"};
    // Stops after one hit. Two records without a unique code can agree in all five values; when
    // the bill holds one of them, the other must remain on offer.
    bool hidden = false;
    HideRows([&](TClientDataSet* Row) {
        if (hidden) return false;
        for (int i = 0; i < 5; ++i)
            if (Row->FieldByName(QString::fromUtf16(fields[i]))->AsString() != want[i]) return false;
        hidden = true;
        return true;
    });
}

// The single arg call puts the same operand into all seven tests and does not scan the inserted
// text again, so a "%1" typed by the user stays as it is.
QString TFormSelectStockDtl::SearchCondition(const QString& Literal) const {
    return u"(NodeName Like %1) or (DepotName Like %1) or (ShopProductName Like %1) or (FirstPartnerName "
           u"Like %1) "
           "or (InSerialNo Like %1) or (UniqueCode Like %1) or (AuxCode Like %1)"_s.arg(Literal);
}

// Every row has the same product, so either all rows are disabled or none is.
bool TFormSelectStockDtl::RowDisabled() const {
    return SignedIn().DmProduct()->GetProductState(m_cdsResult->FieldByName(u"ProductId"_s)->AsString()) ==
           u"禁用";
}

void TFormSelectStockDtl::Help() {
    SignedIn().ShowHelpDoc(u"选择库存批次"_s);
}
