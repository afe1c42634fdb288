/*
 * Builds the dialog for channel out-bills and returns and turns each pick or typed code into
 * lines. The bill type steers nearly every step: an out-bill takes goods from the depot's stock,
 * may be linked to an order and shows freight and cost tabs, while a return takes goods from what
 * the customer still holds. Picked products go through the quantity dialog, whereas a matched
 * unique code becomes a line directly. Shop, depot and customer are read from the head at each
 * step, so they must be chosen before lines are added.
 */
#include "erp/channel/FormChannelInOutEdit.h"

#include "core/KvoCommon.h"
#include "erp/channel/DmChannelInOut.h"
#include "erp/channel/FormSelectChannelStock.h"
#include "erp/workspace/DmChannelStock.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

using namespace Qt::StringLiterals;

namespace {

// Must equal the text the data module compares with, since both sides decide separately whether
// the bill is an out-bill.
const QString ChannelOutBill = u"渠道出库单"_s;
// The one kind of partner this dialog takes, whether through the button or through SetPartnerId.
const QString Customer = u"下游批发商"_s;

// The out-bill's cost tabs: what the goods cost when they left the depot (no sale price).
TBillCostTabs ChannelOutCostTabs() {
    // The first format groups digits for display and the second leaves the commas out for editing:
    // 1234567.5 shows as 1,234,567.50 and is edited as 1234567.50.
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"############0.00";
    TBillCostTabs t;
    t.DtlFields = {
        {u"ProductType", u"商品类别", ftWideString, 30},
        {u"ShopProductName", u"商品全称", ftWideString, 100},
        {u"UniqueCode", u"唯一码", ftWideString, 30},
        {u"OutQuantity", u"数量", ftInteger},
        {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money, moneyEdit},
        {u"InPrice", u"考核价", ftBCD, 4, 0, money, moneyEdit},
        {u"FirstPartnerName", u"上游供货商", ftWideString, 60},
        {u"FirstInBillDate", u"总部入库日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
        {u"FirstPeriod", u"总部库龄", ftInteger, 0, 0, u"##,###,###,##0 天", u"##,###,###,##0 天"}};
    t.SumFields = {{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"ProductCode", u"商品编码", ftWideString, 30, fsHidden},
                   {u"ProductUnit", u"商品单位", ftWideString, 10, fsHidden},
                   {u"OutQuantity", u"数量", ftInteger},
                   {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money, moneyEdit},
                   {u"FirstInTotal", u"成本金额", ftBCD, 4, 0, money, moneyEdit},
                   {u"InPrice", u"考核价", ftBCD, 4, 0, money, moneyEdit},
                   {u"InTotal", u"考核金额", ftBCD, 4, 0, money, moneyEdit}};
    t.DtlColumns = {u"ProductType"_s,      u"ShopProductName"_s, u"UniqueCode"_s,
                    u"OutQuantity"_s,      u"FirstInPrice"_s,    u"InPrice"_s,
                    u"FirstPartnerName"_s, u"FirstInBillDate"_s, u"FirstPeriod"_s};
    t.SumColumns = {u"ProductType"_s, u"ShopProductName"_s, u"OutQuantity"_s, u"FirstInPrice"_s,
                    u"InPrice"_s,     u"FirstInTotal"_s,    u"InTotal"_s,     u"ProductUnit"_s};
    // Quantities and amounts are totalled, unit prices are not.
    t.SumSumFields = u"OutQuantity;FirstInTotal;InTotal"_s;
    // Price and amount have to be masked together: from an amount of 300.00 and a quantity of 3
    // anyone could work out the price of 100.00. The same goes for the assessed pair below.
    t.CostMasked = {u"FirstInPrice"_s, u"FirstInTotal"_s};
    t.AssessMasked = {u"InPrice"_s, u"InTotal"_s};
    return t;
}

} // namespace

TFormChannelInOutEdit::TFormChannelInOutEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsChannelInOut"_s,
                                 .LineSource = u"DsChannelInOutDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Own,
                                             .Approve = TBillNodeRule::Own,
                                             .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::Own}}) {
    setObjectName(u"FormChannelInOutEdit"_s);
    // Both modules are children of the dialog and are deleted with it. Only the first is bound as
    // the bill; the channel stock module serves the code lookup of returns.
    m_dmChannelInOut = new TDmChannelInOut(this);
    m_channelStock = new TDmChannelStock(this);
    BindModule(m_dmChannelInOut);

    // The callbacks run on later clicks, when the bill is open. The returned widgets are kept
    // because ShapeDialog shows or hides them by bill type, which is not known yet.
    const TShippingHead head =
        AddShippingHead([this] { ButtonSelectDepotClick(); }, [this] { ButtonSelectPartnerClick(); },
                        [this] { ButtonSelectIndentClick(); });
    m_freightCompany = head.FreightCompany;
    m_indentRow = head.IndentRow;
    m_freightRow = head.FreightRow;
    AddHeadField(3, 0, u"联系人"_s, HeadEdit(u"DBEditLinkMan"_s, u"LinkMan"_s, true));
    AddHeadField(3, 1, u"手机"_s, HeadEdit(u"DBEditMobile"_s, u"Mobile"_s, true));
    AddHeadField(3, 2, u"地址"_s, HeadEdit(u"DBEditPartnerAddr"_s, u"PartnerAddr"_s, true));
    AddHeadNote(4);

    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"UniqueCode"_s, u"Remark"_s,
                    u"ProductCode"_s, u"ProductUnit"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"Quantity"_s, u"UniqueCode"_s});
    SetSumColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"UniqueCode"_s, u"ProductUnit"_s});
    // Set for either type of bill; ShapeDialog decides whether the tabs are seen.
    SetCostTabs(ChannelOutCostTabs());

    AddShippingPrintMenu();
    AddShopContactFooter();
}

// Any other type is treated as a return. The answer comes from the module, so it holds only after
// the bill is opened.
bool TFormChannelInOutEdit::IsOut() const {
    return m_dmChannelInOut->BillType() == ChannelOutBill;
}

void TFormChannelInOutEdit::ShapeDialog() {
    const bool out = IsOut();
    for (QWidget* w : m_indentRow)
        w->setHidden(!out);
    for (QWidget* w : m_freightRow)
        w->setHidden(!out);
    SetCostTabsVisible(out);
    const QString recent = m_dmChannelInOut->GetRecentFreightCompanyName();
    // The empty case is handled apart because splitting an empty string yields one blank entry,
    // which would show up as an empty choice in the list.
    m_freightCompany->setItems(recent.isEmpty() ? QStringList() : recent.split(u','));
}

// The depot is tested first, so with both missing the user is asked for the depot.
void TFormChannelInOutEdit::CheckHeadChoices() {
    if (HeadText(u"DepotId"_s).isEmpty()) throw EKvoError(u"请先选择仓库"_s);
    if (HeadText(u"PartnerId"_s).isEmpty()) throw EKvoError(u"请先选择往来单位"_s);
}

// ------------------------------------------------------------------------------- head

void TFormChannelInOutEdit::ButtonSelectDepotClick() {
    SelectHeadDepot();
}

void TFormChannelInOutEdit::ButtonSelectPartnerClick() {
    SelectHeadPartner(Customer);
}

void TFormChannelInOutEdit::SetPartnerId(const QString& PartnerId) {
    SetPartnerOfKind(Customer, PartnerId);
}

void TFormChannelInOutEdit::ButtonSelectIndentClick() {
    // Runs before the type test, so a return without a depot reports the missing depot and not
    // that it cannot be linked to an order.
    CheckHeadChoices();
    if (!IsOut()) throw EKvoError(u"当前的业务单据不能关联订单"_s);
    // The channel line keeps no price: the order's price only shows in the quantity dialog.
    SelectOrderLines(u"批发订单"_s, true, false);
}

bool TFormChannelInOutEdit::DBEditIndentSerialNoKeyDown(int Key) {
    return OrderFieldKeyDown(Key);
}

// ------------------------------------------------------------------------------- lines

void TFormChannelInOutEdit::AddLines() {
    // An out-bill offers the stock of the head's depot, a return the goods that the head's
    // customer holds from this shop. Each picker lives on the stack, which is enough because its
    // callback is needed only while the modal dialog runs.
    if (IsOut()) {
        TFormSelectStock picker(this);
        picker.Open(HeadText(u"NodeId"_s), HeadText(u"DepotId"_s));
        picker.OnSelect = [this](TClientDataSet* Row) {
            StockSelected(Row->FieldByName(u"ProductId"_s)->AsString());
        };
        ExecModal(picker);
    } else {
        TFormSelectChannelStock picker(this);
        picker.Open(HeadText(u"NodeId"_s), HeadText(u"PartnerId"_s));
        picker.OnSelect = [this](TClientDataSet* Row) {
            ChannelStockSelected(Row->FieldByName(u"ProductId"_s)->AsString());
        };
        ExecModal(picker);
    }
    LinesAdded();
}

void TFormChannelInOutEdit::StockSelected(const QString& ProductId) {
    // The zero price stands for no price, since channel lines keep none.
    InputLines(ProductOf(ProductId), Currency(), false, false, HeadText(u"NodeId"_s), HeadText(u"DepotId"_s));
}

void TFormChannelInOutEdit::ChannelStockSelected(const QString& ProductId) {
    const TPickedProduct p = ProductOf(ProductId);
    const QString node = HeadText(u"NodeId"_s), partner = HeadText(u"PartnerId"_s);
    // No shop or depot is passed, because the goods of a return are with the customer; the
    // callback offers his codes instead. It captures locals by reference, so it must not outlive
    // this call.
    InputLines(p, Currency(), false, false, QString(), QString(), [&](TFormInputQuantity& d) {
        // Codes are offered only for products that are tracked by unique code.
        if (p.HasUniqueCode == u"有唯一码") d.FillChannelStockUniqueCode(node, partner, ProductId);
    });
}

void TFormChannelInOutEdit::PrepareCodes(const QStringList& Codes) {
    // Loads the codes of an out-bill ahead in one go. A return has nothing to prefetch, as its
    // codes are looked up one by one in the channel stock.
    if (IsOut()) PrefetchStockCodes(HeadText(u"NodeId"_s), HeadText(u"DepotId"_s), Codes);
}

void TFormChannelInOutEdit::LookupCode(const QString& Code) {
    // The unique code is tried first and the text is read as a product code only when that adds no
    // line. For a return the second step does nothing.
    if (!AddStockUniqueCode(Code)) AddStockProductCode(Code);
}

bool TFormChannelInOutEdit::AddStockUniqueCode(const QString& Code) {
    if (IsOut()) {
        const std::optional<TStockRecord> r = PickStockRecord(Code);
        // False also covers a code that is already on the bill, so the caller then tries the text
        // as a product code.
        if (!r || BillHasCode(r->UniqueCode)) return false;
        AppendStockLine(*r, Currency());
        return true;
    }
    // A return: the customer's record of the code placed with him most recently, without asking.
    const QString match = UniqueCodeMatch(Code);
    // Restricted to records with something left, placed by this shop with this customer; goods
    // held by another customer cannot be returned on this bill.
    m_channelStock->OpenChannelIn(match + u" and (InRemainQuantity > 0) and "_s +
                                  FilterEquals(u"NodeId"_s, HeadText(u"NodeId"_s)) + u" and "_s +
                                  FilterEquals(u"PartnerId"_s, HeadText(u"PartnerId"_s)));
    TClientDataSet* in = m_channelStock->CdsChannelIn();
    const int rows = in->DisplayRowCount();
    if (rows == 0) return false;
    // -1 means no row taken yet, so the first row is accepted whatever its date. On equal dates
    // the later row wins: dates of 1, 3 and 3 May choose the third row, index 2.
    int latest = -1;
    QDateTime latestDate;
    for (int row = 0; row < rows; ++row)
        in->WithDisplayRow(row, [&] {
            const QDateTime d = in->FieldByName(u"InBillDate"_s)->AsDateTime();
            if (latest < 0 || d >= latestDate) {
                latest = row;
                latestDate = d;
            }
        });
    TStockRecord r;
    // A second visit copies the chosen row. At least one row exists here, so latest is a valid
    // index.
    in->WithDisplayRow(latest, [&] {
        r = {in->FieldByName(u"ProductId"_s)->AsString(),
             in->FieldByName(u"ProductCode"_s)->AsString(),
             in->FieldByName(u"ProductType"_s)->AsString(),
             in->FieldByName(u"ShopProductName"_s)->AsString(),
             in->FieldByName(u"ProductUnit"_s)->AsString(),
             in->FieldByName(u"UniqueCode"_s)->AsString(),
             Currency(),
             Currency()};
    });
    // A code already on a line is refused by the line's check, which stops the box there.
    AppendStockLine(r, Currency());
    return true;
}

void TFormChannelInOutEdit::AddStockProductCode(const QString& Text) {
    // A return has no product-code entry: what the customer does not hold is skipped.
    if (!IsOut()) return;
    // An empty result means that the depot has no product for the text, and nothing is added.
    // Otherwise the product takes the same path as one picked from the list.
    const QString product = DepotProductOfCode(Text, HeadText(u"NodeId"_s), HeadText(u"DepotId"_s));
    if (!product.isEmpty()) StockSelected(product);
}
