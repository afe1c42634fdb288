/*
 * Lays out the settlement dialog once in the constructor, then fills its lines by two paths, the
 * stock picker and the code box. A product from either path ends in ChannelStockSelected, which
 * opens the quantity input, while a matched unique code adds its line directly. Both paths are
 * bound to the NodeId and PartnerId now in the bill's head, so those two must be set before stock
 * is looked up. For a bill type other than the settlement, the code box and cost tabs are hidden
 * and both paths return without doing anything.
 */
#include "erp/channel/FormChannelSettlementEdit.h"

#include "core/KvoCommon.h"
#include "erp/channel/DmChannelSettlement.h"
#include "erp/channel/FormSelectChannelStock.h"
#include "erp/masterdata/DmProductTradePrice.h"
#include "erp/workspace/DmChannelStock.h"
#include "erp/workspace/FormInputQuantity.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/ui/ModalSeam.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Compared literally with the stored bill type, so it must match that text character for
// character.
const QString Settlement = u"渠道结算单"_s;

} // namespace

TFormChannelSettlementEdit::TFormChannelSettlementEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsChannelSettlement"_s,
                                 .LineSource = u"DsChannelSettlementDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Own,
                                             .Approve = TBillNodeRule::Own,
                                             .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::Own}}) {
    setObjectName(u"FormChannelSettlementEdit"_s);
    // Both modules take the dialog as owner. Only the settlement module is bound as the bill; the
    // channel stock module serves the code look-ups.
    m_dmChannelSettlement = new TDmChannelSettlement(this);
    m_channelStock = new TDmChannelStock(this);
    BindModule(m_dmChannelSettlement);

    // This button is not made here but found by its object name, so it must exist before this line
    // runs, and a renamed button would give a null pointer.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* partner =
        HeadPicker(u"ButtonSelectPartner"_s, u"F8"_s, Qt::Key_F8, [this] { ButtonSelectPartnerClick(); });
    // The first two arguments place a field by row and column: three columns on rows 0 and 1, two
    // on row 2, and the note on row 3.
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 0, u"往来单位"_s, HeadEdit(u"DBEditPartnerName"_s, u"PartnerName"_s, true), partner);
    AddHeadField(1, 1, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    AddHeadField(1, 2, u"联系人"_s, HeadEdit(u"DBEditLinkMan"_s, u"LinkMan"_s, true));
    AddHeadField(2, 0, u"手机"_s, HeadEdit(u"DBEditMobile"_s, u"Mobile"_s, true));
    AddHeadField(2, 1, u"地址"_s, HeadEdit(u"DBEditPartnerAddr"_s, u"PartnerAddr"_s, true));
    AddHeadNote(3);

    // The second and third lists repeat names of the first and do not overlap. Remark stands in
    // neither of them.
    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s,
                    u"UniqueCode"_s, u"Remark"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"Total"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"Quantity"_s, u"Price"_s, u"UniqueCode"_s});
    SetSumColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s,
                   u"UniqueCode"_s, u"ProductUnit"_s});
    // What the bill took out of the customer's channel stock, aged from the day it was placed
    // with him.
    TBillCostTabs costs = SaleCostTabs(u"渠道入库日期", u"渠道库龄");
    // Replaces the summary columns SaleCostTabs may have set. This and the flag below must come
    // before SetCostTabs, because costs is moved away there.
    costs.SumColumns = {u"ProductType"_s,        u"ShopProductName"_s, u"OutQuantity"_s,
                        u"FirstInPrice"_s,       u"InPrice"_s,         u"OutPrice"_s,
                        u"FirstInTotal"_s,       u"InTotal"_s,         u"OutTotal"_s,
                        u"FirstInProfitTotal"_s, u"InProfitTotal"_s,   u"FirstInProfitRate"_s,
                        u"InProfitRate"_s,       u"ProductUnit"_s};
    costs.FromChannelStock = true;
    SetCostTabs(std::move(costs));
}

// Asked afresh on each call rather than stored, so the answer follows the bill that is loaded at
// that moment.
bool TFormChannelSettlementEdit::IsSettlement() const {
    return m_dmChannelSettlement->BillType() == Settlement;
}

void TFormChannelSettlementEdit::ShapeDialog() {
    SetCodeBoxVisible(IsSettlement());
    SetCostTabsVisible(IsSettlement());
}

// Only the customer is tested here. A missing shop is refused later, by the stock picker's Open.
void TFormChannelSettlementEdit::CheckHeadChoices() {
    if (HeadText(u"PartnerId"_s).isEmpty()) throw EKvoError(u"请先选择往来单位"_s);
}

void TFormChannelSettlementEdit::ButtonSelectPartnerClick() {
    // A change of customer keeps the lines: the server judges them when the bill is saved.
    SelectHeadPartner(u"下游批发商"_s);
}

// The price module lives on the stack and is destroyed when the call returns, so nothing of it is
// left for the next product.
Currency TFormChannelSettlementEdit::GetTradePrice(const QString& ProductId) {
    TDmProductTradePrice prices(this);
    return prices.PriceOf(ProductId);
}

// Builds the condition both code look-ups share: something left, this shop, this customer. It is
// read from the head on each call, so a look-up after a change of customer searches the new
// customer's stock. The parts are joined by "and" without outer brackets, so it may only be
// appended to another condition with "and".
QString TFormChannelSettlementEdit::CustomerStock() const {
    return u"(InRemainQuantity > 0) and "_s + FilterEquals(u"NodeId"_s, HeadText(u"NodeId"_s)) + u" and "_s +
           FilterEquals(u"PartnerId"_s, HeadText(u"PartnerId"_s));
}

void TFormChannelSettlementEdit::AddLines() {
    if (!IsSettlement()) return;
    TFormSelectChannelStock picker(this);
    // Open comes before the dialog is shown: without a shop it throws, and neither ExecModal nor
    // LinesAdded is reached.
    picker.Open(HeadText(u"NodeId"_s), HeadText(u"PartnerId"_s));
    // The picker stays open after a choice, so this can run several times in one visit. It
    // captures this dialog, which outlives the local picker.
    picker.OnSelect = [this](TClientDataSet* Row) {
        ChannelStockSelected(Row->FieldByName(u"ProductId"_s)->AsString());
    };
    // LinesAdded follows the modal run, so it is called once per visit, however many products were
    // taken, and also when none was.
    ExecModal(picker);
    LinesAdded();
}

// Common end of the picker and the product code. The trade price is fetched once and given to
// InputLines for the whole entry. Codes are offered only for a product marked 有唯一码, and only those
// this customer holds in this shop.
void TFormChannelSettlementEdit::ChannelStockSelected(const QString& ProductId) {
    const TPickedProduct p = ProductOf(ProductId);
    const QString node = HeadText(u"NodeId"_s), partner = HeadText(u"PartnerId"_s);
    InputLines(p, GetTradePrice(ProductId), true, false, QString(), QString(), [&](TFormInputQuantity& d) {
        if (p.HasUniqueCode == u"有唯一码") d.FillChannelStockUniqueCode(node, partner, ProductId);
    });
}

// The unique code is tried first because it names one piece. Only when that finds nothing is the
// same text read as a product code; a text matching neither adds no line and raises no error here.
void TFormChannelSettlementEdit::LookupCode(const QString& Code) {
    if (!IsSettlement()) return;
    if (!AddStockUniqueCode(Code)) AddStockProductCode(Code);
}

// Returns whether the text is dealt with, not whether a line was added: true also for a code
// already on the bill.
bool TFormChannelSettlementEdit::AddStockUniqueCode(const QString& Code) {
    m_channelStock->OpenChannelIn(UniqueCodeMatch(Code) + u" and "_s + CustomerStock());
    TClientDataSet* in = m_channelStock->CdsChannelIn();
    // The matches are copied out before PickAmong runs, so the choice works on plain values and
    // not on the data set's current row.
    std::vector<TStockRecord> matches;
    const int rows = in->DisplayRowCount();
    for (int row = 0; row < rows; ++row)
        in->WithDisplayRow(row, [&] {
            // The last two values stay at their defaults, since the line's price is handed to
            // AppendStockLine separately.
            matches.push_back({in->FieldByName(u"ProductId"_s)->AsString(),
                               in->FieldByName(u"ProductCode"_s)->AsString(),
                               in->FieldByName(u"ProductType"_s)->AsString(),
                               in->FieldByName(u"ShopProductName"_s)->AsString(),
                               in->FieldByName(u"ProductUnit"_s)->AsString(),
                               in->FieldByName(u"UniqueCode"_s)->AsString(), Currency(), Currency()});
        });
    const std::optional<TStockRecord> r = PickAmong(matches);
    if (!r) return false;
    // False here would make LookupCode go on and try the same text as a product code. The test
    // also comes before the price is asked, so a repeated code costs no price query.
    if (BillHasCode(r->UniqueCode)) return true;
    AppendStockLine(*r, GetTradePrice(r->ProductId));
    return true;
}

// Several stock records can share one product code. Only the first one's ProductId is used, so
// three records with 2, 1 and 4 left lead to one quantity entry, not three.
void TFormChannelSettlementEdit::AddStockProductCode(const QString& Text) {
    m_channelStock->OpenChannelIn(FilterEquals(u"ProductCode"_s, Text) + u" and "_s + CustomerStock());
    TClientDataSet* in = m_channelStock->CdsChannelIn();
    if (in->IsEmpty()) return;
    in->First();
    ChannelStockSelected(in->FieldByName(u"ProductId"_s)->AsString());
}
