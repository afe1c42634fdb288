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
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormPrint.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString Purchase = u"采购入库单"_s;
const QString PurchaseReturn = u"采购退货出库单"_s;
const QString Wholesale = u"批发出库单"_s;
const QString WholesaleReturn = u"批发退货入库单"_s;
const QString FaultyReturn = u"保修坏品返厂单"_s;

bool TakesGoodsOut(const QString& type) {
    return type == PurchaseReturn || type == Wholesale || type == FaultyReturn;
}

TBillCostTabs InOutCostTabs() {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* days = u"##,###,###,##0 天";
    TBillCostTabs t;
    t.DtlFields = {{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"UniqueCode", u"唯一码", ftWideString, 30},
                   {u"OutQuantity", u"数量", ftInteger},
                   {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money},
                   {u"InPrice", u"考核价", ftBCD, 4, 0, money},
                   {u"OutPrice", u"销售价", ftBCD, 4, 0, money},
                   {u"FirstPartnerName", u"上游供货商", ftWideString, 60},
                   {u"FirstInBillDate", u"总部入库日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"FirstPeriod", u"总部库龄", ftInteger, 0, 0, days},
                   {u"InBillDate", u"门店入库日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"Period", u"门店库龄", ftInteger, 0, 0, days}};
    t.SumFields = {{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"ProductCode", u"商品编码", ftWideString, 30, fsHidden},
                   {u"ProductUnit", u"商品单位", ftWideString, 10, fsHidden},
                   {u"OutQuantity", u"数量", ftInteger},
                   {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money},
                   {u"FirstInTotal", u"成本金额", ftBCD, 4, 0, money},
                   {u"InPrice", u"考核价", ftBCD, 4, 0, money},
                   {u"InTotal", u"考核金额", ftBCD, 4, 0, money},
                   {u"OutPrice", u"销售价", ftBCD, 4, 0, money},
                   {u"OutTotal", u"销售金额", ftBCD, 4, 0, money},
                   {u"FirstInProfitTotal", u"成本毛利金额", ftBCD, 4, 0, money},
                   {u"InProfitTotal", u"考核毛利金额", ftBCD, 4, 0, money},
                   {u"FirstInProfitRate", u"成本毛利率", ftFloat, 0, 0, u"######0.0%"},
                   {u"InProfitRate", u"考核毛利率", ftFloat, 0, 0, u"######0.0%"}};
    t.DtlColumns = {u"ProductType"_s,     u"ShopProductName"_s, u"UniqueCode"_s, u"OutQuantity"_s,
                    u"FirstInPrice"_s,    u"InPrice"_s,         u"OutPrice"_s,   u"FirstPartnerName"_s,
                    u"FirstInBillDate"_s, u"FirstPeriod"_s,     u"InBillDate"_s, u"Period"_s};
    t.SumColumns = {u"ProductType"_s,   u"ShopProductName"_s,
                    u"OutQuantity"_s,   u"FirstInPrice"_s,
                    u"FirstInTotal"_s,  u"InPrice"_s,
                    u"InTotal"_s,       u"OutPrice"_s,
                    u"OutTotal"_s,      u"FirstInProfitTotal"_s,
                    u"InProfitTotal"_s, u"FirstInProfitRate"_s,
                    u"InProfitRate"_s};
    t.SumSumFields = u"OutQuantity;FirstInTotal;InTotal;OutTotal;FirstInProfitTotal;InProfitTotal"_s;
    t.CostMasked = {u"FirstInPrice"_s, u"FirstInTotal"_s, u"FirstInProfitTotal"_s, u"FirstInProfitRate"_s};
    t.AssessMasked = {u"InPrice"_s, u"InTotal"_s, u"InProfitTotal"_s, u"InProfitRate"_s};
    t.Profit = SaleProfits;
    return t;
}

} // namespace

TFormInOutEdit::TFormInOutEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsInOut"_s,
                                 .LineSource = u"DsInOutDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Own,
                                             .Approve = TBillNodeRule::Own,
                                             .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::Own}}) {
    setObjectName(u"FormInOutEdit"_s);
    m_dmInOut = new TDmInOut(this);
    BindModule(m_dmInOut);

    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    m_buttonSelectDepot =
        HeadPicker(u"ButtonSelectDepot"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectDepotClick(); });
    m_buttonSelectPartner =
        HeadPicker(u"ButtonSelectPartner"_s, u"F8"_s, Qt::Key_F8, [this] { ButtonSelectPartnerClick(); });
    m_buttonSelectIndent = MakeButton(u"ButtonSelectIndent"_s, u"…"_s, [this] { ButtonSelectIndentClick(); });
    m_buttonSelectIndent->setFixedWidth(28);
    m_buttonSelectIndent->setFocusPolicy(Qt::NoFocus);

    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 0, u"仓库"_s, HeadEdit(u"DBEditDepotName"_s, u"DepotName"_s, true), m_buttonSelectDepot);
    AddHeadField(1, 1, u"往来单位"_s, HeadEdit(u"DBEditPartnerName"_s, u"PartnerName"_s, true),
                 m_buttonSelectPartner);
    TDBEdit* indent = HeadEdit(u"DBEditIndentSerialNo"_s, u"IndentSerialNo"_s, true);
    WatchOrderField(indent);
    AddHeadField(1, 2, u"订单编号"_s, indent, m_buttonSelectIndent);
    m_indentRow[0] = HeadGrid()->itemAtPosition(1, 6)->widget();
    m_indentRow[1] = indent;
    m_indentRow[2] = m_buttonSelectIndent;

    m_freightCompany = MakeDB<TDBComboBox>(u"DBComboBoxFreightCompanyName"_s, u"FreightCompanyName"_s);
    m_freightCompany->setFreeText(true);
    TDBEdit* freightNo = HeadEdit(u"DBEditFreightSerialNo"_s, u"FreightSerialNo"_s, false);
    m_speedButtonExpressInfo =
        MakeButton(u"SpeedButtonExpressInfo"_s, u"快递进度"_s, [this] { SpeedButtonExpressInfoClick(); });
    AddHeadField(2, 0, u"快递公司"_s, m_freightCompany);
    AddHeadField(2, 1, u"快递单号"_s, freightNo, m_speedButtonExpressInfo);
    m_freightRow[0] = HeadGrid()->itemAtPosition(2, 0)->widget();
    m_freightRow[1] = m_freightCompany;
    m_freightRow[2] = HeadGrid()->itemAtPosition(2, 3)->widget();
    m_freightRow[3] = freightNo;
    m_freightRow[4] = m_speedButtonExpressInfo;
    AddHeadField(2, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 3, 0);
    HeadGrid()->addWidget(note, 3, 1, 1, 7);

    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s,
                    u"UniqueCode"_s, u"AuxCode"_s, u"Remark"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"Total"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"Quantity"_s, u"Price"_s, u"UniqueCode"_s});
    SetSumColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s,
                   u"UniqueCode"_s, u"ProductUnit"_s});
    SetCostTabs(InOutCostTabs());

    // 打印 F4 offers the bill and the express form; the summary prints labels.
    m_printMenu = new QMenu(this);
    m_printMenu->setObjectName(u"PopupMenuPrint"_s);
    ConnectGuarded(m_printMenu->addAction(u"打印单据"_s), &QAction::triggered, this,
                   [this] { MenuItemPrintBillClick(); });
    ConnectGuarded(m_printMenu->addAction(u"打印快递单"_s), &QAction::triggered, this,
                   [this] { MenuItemPrintExpressClick(); });
    if (auto* sumBar = findChild<QToolBar*>(u"TabSheetSumToolBar"_s))
        sumBar->addWidget(MakeToolButton(
            u"ToolButtonPrintLabel"_s, u"打印标签"_s, [this] { ToolButtonPrintLabelClick(); }, sumBar));
}

QString TFormInOutEdit::BillType() const {
    return m_dmInOut->BillType();
}

QString TFormInOutEdit::PartnerKind(const QString& BillType) {
    if (BillType == Purchase || BillType == PurchaseReturn || BillType == FaultyReturn)
        return u"上游供货商"_s;
    if (BillType == Wholesale || BillType == WholesaleReturn) return u"下游批发商"_s;
    throw EKvoError(u"错误的单据类型: "_s + BillType);
}

// ------------------------------------------------------------------------------- shaping

void TFormInOutEdit::ShapeDialog() {
    const QString type = BillType();
    ShowColumn(u"AuxCode"_s, type == Purchase);
    SetCodeBoxVisible(type != Purchase);
    const bool orders = type == Purchase || type == Wholesale;
    for (QWidget* w : m_indentRow)
        w->setHidden(!orders);
    const bool freight = type == Wholesale || type == FaultyReturn;
    for (QWidget* w : m_freightRow)
        w->setHidden(!freight);
    SetCostTabsVisible(type == Wholesale);
    m_buttonSelectDepot->setHidden(type == FaultyReturn);
    if (freight) {
        const QString recent = m_dmInOut->GetRecentFreightCompanyName();
        m_freightCompany->setItems(recent.isEmpty() ? QStringList() : recent.split(u','));
    }
}

void TFormInOutEdit::CheckHeadChoices() {
    if (HeadText(u"DepotId"_s).isEmpty()) throw EKvoError(u"请先选择仓库"_s);
    if (HeadText(u"PartnerId"_s).isEmpty()) throw EKvoError(u"请先选择往来单位"_s);
}

// ------------------------------------------------------------------------------- head pickers

void TFormInOutEdit::ButtonSelectDepotClick() {
    if (BillType() == FaultyReturn) return; // its depot is fixed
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
    if (m_inCodeBox) m_tradePrices.insert(ProductId, price);
    return price;
}

void TFormInOutEdit::AddLines() {
    const QString type = BillType();
    const QString node = HeadText(u"NodeId"_s);
    const QString depot = HeadText(u"DepotId"_s);
    if (!TakesGoodsOut(type)) {
        TFormSelectProduct::Choose(
            this,
            [this, type](TClientDataSet* Row) {
                const TPickedProduct p = ProductOf(Row->FieldByName(u"ProductId"_s)->AsString());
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
    InputLines(p, BillType() == Wholesale ? TradePrice(ProductId) : Currency(), true, false,
               HeadText(u"NodeId"_s), HeadText(u"DepotId"_s));
}

void TFormInOutEdit::PrepareCodes(const QStringList& Codes) {
    m_tradePrices.clear();
    m_inCodeBox = true;
    if (TakesGoodsOut(BillType())) PrefetchStockCodes(HeadText(u"NodeId"_s), HeadText(u"DepotId"_s), Codes);
}

void TFormInOutEdit::LookupCode(const QString& Code) {
    const QString type = BillType();
    if (TakesGoodsOut(type)) {
        bool added = false;
        if (const std::optional<TStockRecord> r = PickStockRecord(Code); r && !BillHasCode(r->UniqueCode)) {
            // Goods going back to the supplier leave at their cost; a delivery at the wholesale
            // price, read once per product.
            Currency price = r->FirstInPrice;
            if (type == Wholesale) price = TradePrice(r->ProductId);
            AppendStockLine(*r, price);
            added = true;
        }
        if (!added && type == Wholesale) ProductCodeLookup(Code);
        return;
    }
    if (type != WholesaleReturn) return;
    // A customer's return: the code's latest wholesale delivery from this shop gives the line.
    const QString node = m_dmInOut->Global().NodeId();
    const QString match = Code.size() < 11 ? FilterLike(u"UniqueCode"_s, Code, TLikeMatch::Suffix)
                                           : FilterEquals(u"UniqueCode"_s, Code);
    Stock()->OpenOut(match + u" and (OutBillType = '批发出库单') and "_s + FilterEquals(u"NodeId"_s, node));
    TClientDataSet* out = Stock()->CdsOut();
    if (out->IsEmpty()) return;
    int latest = -1;
    QDateTime latestDate;
    const int rows = out->DisplayRowCount();
    for (int row = 0; row < rows; ++row)
        out->WithDisplayRow(row, [&] {
            const QDateTime d = out->FieldByName(u"OutBillDate"_s)->AsDateTime();
            if (latest < 0 || d > latestDate) {
                latest = row;
                latestDate = d;
            }
        });
    TStockRecord r;
    Currency price;
    out->WithDisplayRow(latest, [&] {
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

bool TFormInOutEdit::ProductCodeLookup(const QString& Text) {
    Stock()->OpenIn(FilterEquals(u"ProductCode"_s, Text) + u" and (InRemainQuantity > 0) and "_s +
                    FilterEquals(u"NodeId"_s, HeadText(u"NodeId"_s)) + u" and "_s +
                    FilterEquals(u"DepotId"_s, HeadText(u"DepotId"_s)));
    TClientDataSet* in = Stock()->CdsIn();
    if (in->IsEmpty()) return false;
    in->First();
    InputStockProduct(in->FieldByName(u"ProductId"_s)->AsString());
    return true;
}

// ------------------------------------------------------------------------------- order link

void TFormInOutEdit::ButtonSelectIndentClick() {
    const QString type = BillType();
    if (type != Purchase && type != Wholesale) throw EKvoError(u"当前的业务单据不能关联订单"_s);
    CheckHeadChoices();
    SelectOrderLines(type == Purchase ? u"采购订单"_s : u"批发订单"_s, type == Wholesale, type == Purchase);
}

bool TFormInOutEdit::DBEditIndentSerialNoKeyDown(int Key) {
    return OrderFieldKeyDown(Key);
}

// ------------------------------------------------------------------------------- printing, express

void TFormInOutEdit::SpeedButtonPrintClick() {
    QToolButton* b = PrintButton();
    m_printMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

void TFormInOutEdit::MenuItemPrintExpressClick() {
    PrintExpressForm();
}

void TFormInOutEdit::ToolButtonPrintLabelClick() {
    PrintSummaryLabels();
}

void TFormInOutEdit::SpeedButtonExpressInfoClick() {
    ShowFreightInfo();
}
