/*
 * Adapts the common bill dialog to five kinds of stock bill, with the bill type from the data
 * module steering nearly every decision. ShapeDialog shows the parts a type needs, and the head
 * pickers set depot and partner. Lines come from a picker in AddLines, from codes, or from an
 * order. For codes, PrepareCodes opens a run, LookupCode resolves a code and CodesDone ends the
 * run; trade prices are cached in between. Bills that take goods out draw on the stock of the node
 * and depot in the head, so those fields must be filled first.
 */
#include "erp/workspace/FormInOutEdit.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/DmProductTradePrice.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/workspace/DmInOut.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormFreightInfo.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormSelectIndent.h"
#include "erp/workspace/FormSelectProduct.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormPrint.h"
#include "toolkit/SumDBGrid.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// These strings are compared with the bill type from the data module, so they must match it
// exactly. The constructor's PriceFigures and the filter in LookupCode spell some of them out
// again and have to change with them.
const QString Purchase = u"采购入库单"_s;
const QString PurchaseReturn = u"采购退货出库单"_s;
const QString Wholesale = u"批发出库单"_s;
const QString WholesaleReturn = u"批发退货入库单"_s;
const QString FaultyReturnBill = u"保修坏品返厂单"_s;

// Decides where lines come from: true means existing stock of the depot, false means the product
// list or, for returned codes, past deliveries.
bool TakesGoodsOut(const QString& type) {
    return type == PurchaseReturn || type == Wholesale || type == FaultyReturnBill;
}

} // namespace

TFormInOutEdit::TFormInOutEdit(QWidget* Parent)
    : TFormBillEditBase(Parent,
                        {.HeadSource = u"DsInOut"_s,
                         .LineSource = u"DsInOutDtl"_s,
                         .Buttons = {.Save = TBillNodeRule::Own,
                                     .Approve = TBillNodeRule::Own,
                                     .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                     .Note = TBillNodeRule::OwnOrHeadOffice,
                                     .Delete = TBillNodeRule::Own},
                         // What the goods cost when bought, and when they go back.
                         .PriceFigures = {{u"成本价"_s,
                                           {u"采购入库单"_s, u"采购退货出库单"_s, u"保修坏品返厂单"_s},
                                           {u"Price"_s, u"Total"_s}}}}) {
    setObjectName(u"FormInOutEdit"_s);
    // The dialog is the Qt parent and so deletes the module; the pointer stays valid for the
    // dialog's lifetime.
    m_dmInOut = new TDmInOut(this);
    BindModule(m_dmInOut);

    const TShippingHead head =
        AddShippingHead([this] { ButtonSelectDepotClick(); }, [this] { ButtonSelectPartnerClick(); },
                        [this] { ButtonSelectIndentClick(); });
    // These widgets are kept because ShapeDialog hides or shows them according to the bill type.
    m_buttonSelectDepot = head.SelectDepot;
    m_freightCompany = head.FreightCompany;
    m_indentRow = head.IndentRow;
    m_freightRow = head.FreightRow;
    AddHeadNote(3);

    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s,
                    u"UniqueCode"_s, u"AuxCode"_s, u"Remark"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"Total"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"Quantity"_s, u"Price"_s, u"UniqueCode"_s});
    SetSumColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s,
                   u"UniqueCode"_s, u"ProductUnit"_s});
    SetCostTabs(SaleCostTabs(u"门店入库日期", u"门店库龄"));

    // 打印 F4 offers the bill and the express form; the summary prints labels.
    AddShippingPrintMenu();
}

QString TFormInOutEdit::BillType() const {
    return m_dmInOut->BillType();
}

// A faulty return goes back to the supplier, so it shares the supplier kind with purchases. An
// unknown type, including an empty one, throws instead of falling back to a kind, so the bill type
// must be known before a partner is picked or set.
QString TFormInOutEdit::PartnerKind(const QString& BillType) {
    if (BillType == Purchase || BillType == PurchaseReturn || BillType == FaultyReturnBill)
        return u"上游供货商"_s;
    if (BillType == Wholesale || BillType == WholesaleReturn) return u"下游批发商"_s;
    throw EKvoError(u"错误的单据类型: "_s + BillType);
}

// ------------------------------------------------------------------------------- shaping

void TFormInOutEdit::ShapeDialog() {
    // Each setting is written for both outcomes, so shaping again for another type undoes the
    // earlier shape. A wholesale delivery shows order row, freight row and cost tabs; a faulty
    // return shows the freight row but no order row and no depot button.
    const QString type = BillType();
    ShowColumn(u"AuxCode"_s, type == Purchase);
    SetCodeBoxVisible(type != Purchase);
    const bool orders = type == Purchase || type == Wholesale;
    for (QWidget* w : m_indentRow)
        w->setHidden(!orders);
    const bool freight = type == Wholesale || type == FaultyReturnBill;
    for (QWidget* w : m_freightRow)
        w->setHidden(!freight);
    SetCostTabsVisible(type == Wholesale);
    m_buttonSelectDepot->setHidden(type == FaultyReturnBill);
    if (freight) {
        const QString recent = m_dmInOut->GetRecentFreightCompanyName();
        // The recent names arrive joined by commas. Splitting an empty string would give one blank
        // entry, so that case gets an empty list.
        m_freightCompany->setItems(recent.isEmpty() ? QStringList() : recent.split(u','));
    }
}

void TFormInOutEdit::CheckHeadChoices() {
    // The depot is checked before the partner, so with both missing the user is asked for the
    // depot first.
    if (HeadText(u"DepotId"_s).isEmpty()) throw EKvoError(u"请先选择仓库"_s);
    if (HeadText(u"PartnerId"_s).isEmpty()) throw EKvoError(u"请先选择往来单位"_s);
}

// ------------------------------------------------------------------------------- head pickers

void TFormInOutEdit::ButtonSelectDepotClick() {
    if (BillType() == FaultyReturnBill) return; // its depot is fixed
    SelectHeadDepot();
}

void TFormInOutEdit::ButtonSelectPartnerClick() {
    SelectHeadPartner(PartnerKind(BillType()));
}

void TFormInOutEdit::SetPartnerId(const QString& PartnerId) {
    SetPartnerOfKind(PartnerKind(BillType()), PartnerId);
}

// ------------------------------------------------------------------------------- lines

Currency TFormInOutEdit::TradePrice(const QString& ProductId) {
    // Read once per product while a box of codes is processed.
    if (const auto it = m_tradePrices.constFind(ProductId); it != m_tradePrices.constEnd()) return *it;
    TDmProductTradePrice prices(this);
    const Currency price = prices.PriceOf(ProductId);
    // A price is stored only during a run of codes: PrepareCodes empties the cache and raises the
    // flag, CodesDone lowers it. Ten codes of one product then cost one price query.
    if (m_inCodeBox) m_tradePrices.insert(ProductId, price);
    return price;
}

void TFormInOutEdit::AddLines() {
    const QString type = BillType();
    const QString node = HeadText(u"NodeId"_s);
    const QString depot = HeadText(u"DepotId"_s);
    // Goods coming in need not be in stock, so the whole product list is offered; goods going out
    // are chosen from the stock of the head's node and depot.
    if (!TakesGoodsOut(type)) {
        TFormSelectProduct::Choose(
            this,
            [this, type](TClientDataSet* Row) {
                const TPickedProduct p = ProductOf(Row->FieldByName(u"ProductId"_s)->AsString());
                // A wholesale return starts at the trade price; a purchase starts at zero.
                InputLines(p, type == WholesaleReturn ? TradePrice(p.ProductId) : Currency(), true,
                           type == Purchase);
            },
            {.OnlyOnce = false});
    } else {
        TFormSelectStock picker(this);
        picker.Open(node, depot);
        picker.OnSelect = [this](TClientDataSet* Row) {
            InputStockProduct(Row->FieldByName(u"ProductId"_s)->AsString());
        };
        ExecModal(picker);
    }
    LinesAdded();
}

void TFormInOutEdit::InputStockProduct(const QString& ProductId) {
    const TPickedProduct p = ProductOf(ProductId);
    // Only a wholesale delivery starts at the trade price; the other bills that take goods out
    // start at zero here. Node and depot go along because the goods must come from that stock.
    InputLines(p, BillType() == Wholesale ? TradePrice(ProductId) : Currency(), true, false,
               HeadText(u"NodeId"_s), HeadText(u"DepotId"_s));
}

void TFormInOutEdit::PrepareCodes(const QStringList& Codes) {
    m_tradePrices.clear();
    m_inCodeBox = true;
    // Stock is fetched for all codes together, as LookupCode will ask for a stock record for each
    // of them. Incoming bills do not look there.
    if (TakesGoodsOut(BillType())) PrefetchStockCodes(HeadText(u"NodeId"_s), HeadText(u"DepotId"_s), Codes);
}

// Turns one code into a line by one of two routes: stock for bills that take goods out, the
// delivery history for a wholesale return. A purchase adds nothing here, and its code box is
// hidden. A code without a match is passed over without an error.
void TFormInOutEdit::LookupCode(const QString& Code) {
    const QString type = BillType();
    if (TakesGoodsOut(type)) {
        bool added = false;
        // The optional is tested before it is read, and a unique code already on the bill is not
        // added twice.
        if (const std::optional<TStockRecord> r = PickStockRecord(Code); r && !BillHasCode(r->UniqueCode)) {
            // Goods going back to the supplier leave at their cost; a delivery at the wholesale
            // price, read once per product.
            Currency price = r->FirstInPrice;
            if (type == Wholesale) price = TradePrice(r->ProductId);
            AppendStockLine(*r, price);
            added = true;
        }
        // A delivery also accepts product codes, so a code that gave no stock line is tried as
        // one; the other outgoing bills stop here.
        if (!added && type == Wholesale) ProductCodeLookup(Code);
        return;
    }
    if (type != WholesaleReturn) return;
    // A customer's return: the code's latest wholesale delivery from this shop gives the line.
    const QString node = m_dmInOut->Global().NodeId();
    const QString match = UniqueCodeMatch(Code);
    // All three conditions must hold: the code matches, it left on a wholesale delivery, and it
    // left from this node.
    Stock()->OpenOut(match + u" and (OutBillType = '批发出库单') and "_s + FilterEquals(u"NodeId"_s, node));
    TClientDataSet* out = Stock()->CdsOut();
    if (out->IsEmpty()) return;
    int latest = -1;
    QDateTime latestDate;
    const int rows = out->DisplayRowCount();
    for (int row = 0; row < rows; ++row)
        out->WithDisplayRow(row, [&] {
            const QDateTime d = out->FieldByName(u"OutBillDate"_s)->AsDateTime();
            // The first row is taken whatever its date, and a later row replaces it only when
            // strictly newer. Rows dated 1, 5 and 5 March set latest to 0, then 1, and it stays 1.
            if (latest < 0 || d > latestDate) {
                latest = row;
                latestDate = d;
            }
        });
    TStockRecord r;
    Currency price;
    out->WithDisplayRow(latest, [&] {
        // The record's two money fields stay zero; the line is priced from the delivery's
        // OutPrice, passed separately, so the customer is credited what was charged then.
        r = {out->FieldByName(u"ProductId"_s)->AsString(),
             out->FieldByName(u"ProductCode"_s)->AsString(),
             out->FieldByName(u"ProductType"_s)->AsString(),
             out->FieldByName(u"ShopProductName"_s)->AsString(),
             out->FieldByName(u"ProductUnit"_s)->AsString(),
             out->FieldByName(u"UniqueCode"_s)->AsString(),
             Currency(),
             Currency()};
        price = FieldMoney(out->FieldByName(u"OutPrice"_s));
    });
    AppendStockLine(r, price);
}

// False means no product of the head's depot has this code. True means one was found and handed to
// the quantity input, not that a line was added.
bool TFormInOutEdit::ProductCodeLookup(const QString& Text) {
    const QString product = DepotProductOfCode(Text, HeadText(u"NodeId"_s), HeadText(u"DepotId"_s));
    if (product.isEmpty()) return false;
    InputStockProduct(product);
    return true;
}

// ------------------------------------------------------------------------------- order link

void TFormInOutEdit::ButtonSelectIndentClick() {
    const QString type = BillType();
    // The order row is hidden for the other types, but this method is public and can be called
    // without it.
    if (type != Purchase && type != Wholesale) throw EKvoError(u"当前的业务单据不能关联订单"_s);
    // Depot and partner must be chosen before order lines can be picked.
    CheckHeadChoices();
    SelectOrderLines(type == Purchase ? u"采购订单"_s : u"批发订单"_s, type == Wholesale, type == Purchase);
}

bool TFormInOutEdit::DBEditIndentSerialNoKeyDown(int Key) {
    return OrderFieldKeyDown(Key);
}
