/*
 * Runs the counter bills of a shop, a sale or a return in one dialog; IsSale decides which fields
 * show and how lines are found. A sale draws on stock in the shop, while a return starts from any
 * product or from the earlier sale of a code. Every path that adds a line first gives the data
 * module the depot through SetLineDepot, then creates the line with InputLines or AppendStockLine.
 * For codes from the code box, LookupCode switches on a price cache that CodesDone empties again.
 * A linked order binds the bill to its member and to that one order number.
 */
#include "erp/retail/FormRetailEdit.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmProductRetailPrice.h"
#include "erp/retail/DmRetail.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormFreightInfo.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormPickUniqueCode.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormSelectIndent.h"
#include "erp/workspace/FormSelectProduct.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/base/Errors.h"
#include "platform/data/Bcd.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The same text is written out in the OutBillType filter of AddByUniqueCode, where returns look
// for earlier sales; the two must stay alike.
const QString SaleBill = u"零售出库单"_s;
const QString PickCancelled = u"本次选择操作被取消"_s;

} // namespace

TFormRetailEdit::TFormRetailEdit(QWidget* Parent)
    : TFormPaidBillEditBase(Parent, {.HeadSource = u"DsRetail"_s,
                                     .LineSource = u"DsRetailDtl"_s,
                                     .Buttons = {.Save = TBillNodeRule::Own,
                                                 .Approve = TBillNodeRule::Own,
                                                 .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                                 .Note = TBillNodeRule::OwnOrHeadOffice,
                                                 .Delete = TBillNodeRule::Own},
                                     .ExportWithPartner = false}) {
    setObjectName(u"FormRetailEdit"_s);
    m_dmRetail = new TDmRetail(this);
    // The debt beside the pay lines (sales only).
    auto* debt = Make<QWidget>(u"PanelDebt"_s);
    // The panel is built before BindPaidModule because that call takes it as an argument, to stand
    // beside the pay lines.
    auto* debtColumn = new QVBoxLayout(debt);
    auto* debtRow = new QHBoxLayout;
    debtRow->addWidget(new QLabel(u"赊欠金额"_s, debt));
    debtRow->addWidget(HeadEdit(u"DBEditDebt"_s, u"Debt"_s, false));
    debtColumn->addLayout(debtRow);
    auto* debtHint = new QLabel(u"赊欠体现在会员及会员余额报表中，通过会员缴费单可以结清欠款。"_s, debt);
    debtHint->setWordWrap(true);
    debtColumn->addWidget(debtHint);
    debtColumn->addStretch();
    BindPaidModule(m_dmRetail, debt);

    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(0, 3, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    AddMemberFields(1);

    m_buttonSelectIndent = MakeButton(u"ButtonSelectIndent"_s, u"…"_s, [this] { ButtonSelectIndentClick(); });
    m_buttonSelectIndent->setFixedWidth(28);
    m_buttonSelectIndent->setFocusPolicy(Qt::NoFocus);
    TDBEdit* indent = HeadEdit(u"DBEditIndentSerialNo"_s, u"IndentSerialNo"_s, true);
    AddHeadField(2, 2, u"订单编号"_s, indent, m_buttonSelectIndent);
    // A head field takes three grid columns, so the label of field column 2 sits in grid column 6
    // and that of column 1 in column 3. itemAtPosition is null for an empty cell, so these lookups
    // must come after the AddHeadField calls and follow any move of the fields. This assignment
    // replaces the whole list; the later widgets are appended to it.
    m_saleOnly = {HeadGrid()->itemAtPosition(2, 6)->widget(), indent, m_buttonSelectIndent};
    m_freightCompany = MakeDB<TDBComboBox>(u"DBComboBoxFreightCompanyName"_s, u"FreightCompanyName"_s);
    // The list holds just the recently used companies, so a new one has to be typed in.
    m_freightCompany->setFreeText(true);
    TDBEdit* freightNo = HeadEdit(u"DBEditFreightSerialNo"_s, u"FreightSerialNo"_s, false);
    m_speedButtonExpressInfo =
        MakeButton(u"SpeedButtonExpressInfo"_s, u"快递进度"_s, [this] { SpeedButtonExpressInfoClick(); });
    AddHeadField(3, 0, u"快递公司"_s, m_freightCompany);
    AddHeadField(3, 1, u"快递单号"_s, freightNo, m_speedButtonExpressInfo);
    // The casts give all entries one type, which a braced list in a range-for needs in order to
    // compile.
    for (QWidget* w : {HeadGrid()->itemAtPosition(3, 0)->widget(), static_cast<QWidget*>(m_freightCompany),
                       HeadGrid()->itemAtPosition(3, 3)->widget(), static_cast<QWidget*>(freightNo),
                       static_cast<QWidget*>(m_speedButtonExpressInfo)})
        m_saleOnly.push_back(w);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 4, 0);
    HeadGrid()->addWidget(note, 4, 1, 1, 7);

    SetLineColumns({u"DepotName"_s, u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s,
                    u"Total"_s, u"UniqueCode"_s, u"Remark"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"DepotName"_s, u"ProductType"_s, u"ShopProductName"_s, u"Total"_s, u"ProductCode"_s,
                    u"ProductUnit"_s},
                   {u"Quantity"_s, u"Price"_s, u"UniqueCode"_s});
    // Lines of one depot stand together, sorted by type and name within it.
    LineGrid()->setSortFields(u"DepotName;ProductType;ShopProductName"_s);
    SetSumColumns({u"DepotName"_s, u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s,
                   u"Total"_s, u"UniqueCode"_s, u"ProductUnit"_s});

    // The debt panel joins the list of widgets that ShapeDialog hides on a return.
    m_saleOnly.push_back(debt);
    // A sale's cost tabs: what it cost and what it earned, the shop's own stock age.
    SetCostTabs(SaleCostTabs(u"门店入库日期", u"门店库龄"));
}

QString TFormRetailEdit::BillType() const {
    return m_dmRetail->BillType();
}

bool TFormRetailEdit::IsSale() const {
    return BillType() == SaleBill;
}

// Called before the head is written from code. A head already in an editing state is left as it
// is, so a pending insert is not disturbed.
void TFormRetailEdit::EditHead() {
    TClientDataSet* head = CdsHead();
    if (!IsEditing(head)) head->Edit();
}

// ------------------------------------------------------------------------------- shaping

void TFormRetailEdit::ShapeDialog() {
    // The bill type is known only once a bill is open, so this cannot be settled in the
    // constructor. Hiding goes both ways, which lets the same dialog show a sale after a return.
    const bool sale = IsSale();
    for (QWidget* w : m_saleOnly)
        if (w) w->setHidden(!sale);
    SetCostTabsVisible(sale);
    // The code box serves returns too, though there it finds unique codes only; see LookupCode.
    SetCodeBoxVisible(true);
    if (sale) {
        const QString recent = m_dmRetail->GetRecentFreightCompanyName();
        // Splitting an empty string gives a list with one empty entry, which would show as a blank
        // company. "A,B" gives the two items A and B.
        m_freightCompany->setItems(recent.isEmpty() ? QStringList() : recent.split(u','));
    }
    PayGrid()->AutoColWidth();
}

// ------------------------------------------------------------------------------- lines

Currency TFormRetailEdit::RetailPrice(const QString& ProductId) {
    // A cached price returns before the notice below. Ten codes of one unpriced product therefore
    // bring up a single message instead of ten.
    if (const auto it = m_retailPrices.constFind(ProductId); it != m_retailPrices.constEnd()) return *it;
    TDmProductRetailPrice prices(this);
    const Currency price = prices.PriceOf(ProductId);
    // Prices are kept only during a run of codes. Products picked by hand are priced afresh each
    // time, so a changed price is noticed.
    if (m_inCodeBox) m_retailPrices.insert(ProductId, price);
    // Nothing is sold at 0.00 unnoticed (once per product of a box of codes).
    if (price.isZero())
        ShowMessage(u"商品 "_s + ProductOf(ProductId).ShopProductName + u" 没有设置零售价，请填写单价"_s);
    return price;
}

// A return offers the whole product list, because the goods coming back need not be in stock, and
// AddProduct then asks for the depot. A sale offers stock rows, which already name their depot.
void TFormRetailEdit::AddLines() {
    CheckHandler();
    const QString node = HeadText(u"NodeId"_s);
    if (!IsSale()) {
        TFormSelectProduct::Choose(this,
                                   [this](TClientDataSet* Row) {
                                       AddProduct(Row->FieldByName(u"ProductId"_s)->AsString(),
                                                  u"选择退货后存放于哪个仓库"_s);
                                   },
                                   {.OnlyOnce = false});
    } else {
        TFormSelectStock picker(this);
        picker.Open(node, QString());
        // Bad goods are never sold at the counter.
        TDmDepot* depots = m_dmRetail->Global().DmDepot();
        const QString nodeName = HeadText(u"NodeName"_s);
        // A shop need not have these depots, so the id is asked for only when the name exists
        // there. The match is by exact name: a renamed depot would be offered for sale again.
        for (const QString& name : {u"保修坏品仓"_s, u"非保坏品仓"_s})
            if (depots->IsNameExists(nodeName, name))
                picker.HideItem(depots->GetDepotId(node, name), QString());
        // Stock rows are per product and depot, so both are passed on and the line leaves from the
        // depot the user saw.
        picker.OnSelect = [this](TClientDataSet* Row) {
            AddStockProduct(Row->FieldByName(u"ProductId"_s)->AsString(),
                            Row->FieldByName(u"DepotId"_s)->AsString(),
                            Row->FieldByName(u"DepotName"_s)->AsString());
        };
        ExecModal(picker);
    }
    // Runs once after the picker closes, whichever branch was taken and however many lines were
    // added.
    LinesAdded();
}

void TFormRetailEdit::AddStockProduct(const QString& ProductId, const QString& DepotId,
                                      const QString& DepotName) {
    // The depot goes to the data module before the lines are created, so that they belong to this
    // depot and not to the one set for an earlier line.
    m_dmRetail->SetLineDepot(DepotId, DepotName);
    InputLines(ProductOf(ProductId), RetailPrice(ProductId), true, false, HeadText(u"NodeId"_s), DepotId);
}

// A product without a depot yet: the user says which depot the goods go out of or back into.
void TFormRetailEdit::AddProduct(const QString& ProductId, const QString& Description) {
    // The strings stay empty when the picker is closed without a choice, which is how a cancel is
    // recognised below.
    QString depotId, depotName;
    TFormSelectDepot::Choose(this, HeadText(u"NodeId"_s),
                             [&](TClientDataSet* Row) {
                                 depotId = Row->FieldByName(u"DepotId"_s)->AsString();
                                 depotName = Row->FieldByName(u"DepotName"_s)->AsString();
                             },
                             {.Discribe = Description});
    if (depotId.isEmpty()) throw EKvoError(PickCancelled);
    m_lastDepotId = depotId;
    m_lastDepotName = depotName;
    m_dmRetail->SetLineDepot(depotId, depotName);
    // The price is looked up only after a depot was chosen, so a cancelled choice does not bring
    // up the notice about a missing price.
    InputLines(ProductOf(ProductId), RetailPrice(ProductId), true, false);
}

// A unique code is tried first. True from AddByUniqueCode means the code was dealt with, even if
// it was on the bill already. Product codes are a fallback for sales alone, as that search goes
// through stock on hand.
void TFormRetailEdit::LookupCode(const QString& Code) {
    m_inCodeBox = true;
    if (AddByUniqueCode(Code)) return;
    if (IsSale()) AddByProductCode(Code);
}

// Ends the run of codes and drops its prices, so the next run reads current ones.
void TFormRetailEdit::CodesDone() {
    m_inCodeBox = false;
    m_retailPrices.clear();
}

// Returns false only when no record matches the code, which lets LookupCode go on to the product
// code. A cancelled choice throws instead, so the fallback is not tried after it.
bool TFormRetailEdit::AddByUniqueCode(const QString& Code) {
    const QString node = HeadText(u"NodeId"_s);
    TDmStock* stock = Stock();
    if (IsSale()) {
        // The code's ending for a few digits, the whole code from 11 characters on; any depot of
        // the shop, in stock only.
        const QString match = Code.size() < 11 ? FilterLike(u"UniqueCode"_s, Code, TLikeMatch::Suffix)
                                               : FilterEquals(u"UniqueCode"_s, NormalizeUniqueCode(Code));
        // The search covers the depots of the bill's shop together, so the stock row found also
        // tells which depot the line leaves from.
        stock->OpenScan(match + u" and (InRemainQuantity > 0) and "_s + FilterEquals(u"NodeId"_s, node));
        TClientDataSet* in = stock->CdsScan();
        if (in->IsEmpty()) return false;
        if (in->RecordCount() > 1) {
            TFormPickUniqueCode pick(this);
            for (in->First(); !in->Eof(); in->Next())
                pick.AddUniqueCode(in->FieldByName(u"UniqueCode"_s)->AsString());
            if (ExecModal(pick) != QDialog::Accepted || pick.UniqueCode().isEmpty())
                throw EKvoError(PickCancelled);
            // The loop that filled the picker left the cursor at the end, so it is moved back to
            // the row of the chosen code.
            in->Locate(u"UniqueCode"_s, pick.UniqueCode());
        } else {
            in->First();
        }
        const QString code = in->FieldByName(u"UniqueCode"_s)->AsString();
        // True although nothing is added: false would send the same text on to the product code
        // search.
        if (BillHasCode(code)) return true;
        const QString product = in->FieldByName(u"ProductId"_s)->AsString();
        m_dmRetail->SetLineDepot(in->FieldByName(u"DepotId"_s)->AsString(),
                                 in->FieldByName(u"DepotName"_s)->AsString());
        // The stock row already holds everything a line shows, so the product is not looked up
        // again. The two Currency values stay at zero; the line's price is the separate last
        // argument.
        AppendStockLine({product, in->FieldByName(u"ProductCode"_s)->AsString(),
                         in->FieldByName(u"ProductType"_s)->AsString(),
                         in->FieldByName(u"ShopProductName"_s)->AsString(),
                         in->FieldByName(u"ProductUnit"_s)->AsString(), code, Currency(), Currency()},
                        RetailPrice(product));
        return true;
    }
    // A return: the newest retail sale of the code in the user's shop gives the line and price.
    stock->OpenOut(FilterLike(u"UniqueCode"_s, Code, TLikeMatch::Suffix) +
                   u" and (OutBillType = '零售出库单') and "_s +
                   FilterEquals(u"NodeId"_s, m_dmRetail->Global().NodeId()));
    TClientDataSet* out = stock->CdsOut();
    if (out->IsEmpty()) return false;
    QString depotId, depotName;
    // The goods may go back into another depot than the one they were sold from, so the user is
    // asked. This comes before any line is made, and a cancel leaves the bill as it was.
    TFormSelectDepot::Choose(this, node,
                             [&](TClientDataSet* Row) {
                                 depotId = Row->FieldByName(u"DepotId"_s)->AsString();
                                 depotName = Row->FieldByName(u"DepotName"_s)->AsString();
                             },
                             {.Discribe = u"选择存放于哪个仓库"_s});
    if (depotId.isEmpty()) throw EKvoError(PickCancelled);
    m_lastDepotId = depotId;
    m_lastDepotName = depotName;
    // Starts below the first row so that this row is taken whatever its date.
    int newest = -1;
    QDateTime newestDate;
    for (int row = 0, rows = out->DisplayRowCount(); row < rows; ++row)
        out->WithDisplayRow(row, [&] {
            const QDateTime d = out->FieldByName(u"OutBillDate"_s)->AsDateTime();
            // With equal dates the later row wins: for rows dated the 1st, 5th and 5th the result
            // is row 2, counted from 0.
            if (newest < 0 || d >= newestDate) {
                newest = row;
                newestDate = d;
            }
        });
    TStockRecord r;
    Currency price;
    // The search kept just the row number, so the row is visited once more to copy its fields.
    out->WithDisplayRow(newest, [&] {
        r = {out->FieldByName(u"ProductId"_s)->AsString(),
             out->FieldByName(u"ProductCode"_s)->AsString(),
             out->FieldByName(u"ProductType"_s)->AsString(),
             out->FieldByName(u"ShopProductName"_s)->AsString(),
             out->FieldByName(u"ProductUnit"_s)->AsString(),
             out->FieldByName(u"UniqueCode"_s)->AsString(),
             Currency(),
             Currency()};
        // The price comes from the sale itself and not from RetailPrice, so a later change of the
        // retail price does not alter what is given back.
        price = FieldMoney(out->FieldByName(u"OutPrice"_s));
    });
    m_dmRetail->SetLineDepot(depotId, depotName);
    AppendStockLine(r, price);
    return true;
}

// Sells by product code without a list to pick from. The stock rows found serve to tell whether
// the depot is clear or has to be asked for; a code without stock in the shop adds nothing.
void TFormRetailEdit::AddByProductCode(const QString& Code) {
    const QString node = HeadText(u"NodeId"_s);
    Stock()->OpenScan(FilterEquals(u"ProductCode"_s, Code) + u" and (InRemainQuantity > 0) and "_s +
                      FilterEquals(u"NodeId"_s, node));
    TClientDataSet* in = Stock()->CdsScan();
    if (in->IsEmpty()) return;
    in->First();
    // Product and depot are read before the loop, which moves the cursor away from the first row.
    const QString product = in->FieldByName(u"ProductId"_s)->AsString();
    const QString depot = in->FieldByName(u"DepotId"_s)->AsString();
    const QString depotName = in->FieldByName(u"DepotName"_s)->AsString();
    bool oneDepot = true;
    // Rows in depots A, A and B make the user choose; A, A and A go straight to A. Several rows in
    // one depot are normal and do not count as a doubt.
    for (in->First(); !in->Eof(); in->Next())
        if (in->FieldByName(u"DepotId"_s)->AsString().compare(depot, Qt::CaseInsensitive) != 0)
            oneDepot = false;
    if (oneDepot)
        AddStockProduct(product, depot, depotName);
    else
        AddProduct(product, u"选择从哪个仓库销售出库"_s);
}

// ------------------------------------------------------------------------------- member, order

// An order belongs to its member: another member starts the lines over.
void TFormRetailEdit::MemberChanged() {
    TClientDataSet* head = CdsHead();
    // Without a linked order the lines do not depend on the member, so they are kept.
    if (head->FieldByName(u"IndentSerialNo"_s)->AsString().isEmpty()) return;
    head->FieldByName(u"IndentSerialNo"_s)->setAsString(QString());
    TClientDataSet* lines = CdsLines();
    // A line still being typed is dropped first, so that moving to the first row cannot try to
    // post it half filled.
    if (IsEditing(lines)) lines->Cancel();
    // Each Delete shrinks the set, so the loop takes the first row again and again until none is
    // left, with no need to step on.
    while (!lines->IsEmpty()) {
        lines->First();
        lines->Delete();
    }
}

// Orders are listed for one shop and one member, so the member must be known before the picker
// opens.
void TFormRetailEdit::ButtonSelectIndentClick() {
    if (HeadText(u"MemberId"_s).trimmed().isEmpty()) throw EKvoError(u"请先填写会员手机号"_s);
    TClientDataSet* lines = CdsLines();
    // A line still in edit is finished first, because the order's lines are appended to the same
    // dataset.
    if (IsEditing(lines)) lines->Post();
    if (!IsSale()) throw EKvoError(u"当前的业务单据不能关联订单"_s);
    TFormSelectIndent picker(this);
    picker.Open(u"零售订单"_s, HeadText(u"NodeId"_s), HeadText(u"MemberId"_s));
    picker.OnSelect = [this](TClientDataSet* Row) {
        const TPickedProduct p = ProductOf(Row->FieldByName(u"ProductId"_s)->AsString());
        // The order's values are copied out of the row, since the callbacks below run after
        // further dialogs and work with these copies.
        const QString order = Row->FieldByName(u"SerialNo"_s)->AsString();
        const QString handler = Row->FieldByName(u"Handler"_s)->AsString();
        const QString note = Row->FieldByName(u"Note"_s)->AsString();
        const int remain = Row->FieldByName(u"RemainQuantity"_s)->AsInteger();
        QString depotId, depotName;
        TFormSelectDepot::Choose(this, HeadText(u"NodeId"_s),
                                 [&](TClientDataSet* D) {
                                     depotId = D->FieldByName(u"DepotId"_s)->AsString();
                                     depotName = D->FieldByName(u"DepotName"_s)->AsString();
                                 },
                                 {.Discribe = u"选择从哪个仓库出库"_s});
        if (depotId.isEmpty()) throw EKvoError(PickCancelled);
        m_dmRetail->SetLineDepot(depotId, depotName);
        InputLines(
            p, FieldMoney(Row->FieldByName(u"Price"_s)), true, false, HeadText(u"NodeId"_s), depotId,
            [remain](TFormInputQuantity& d) { d.SetQuantity(remain); },
            [this, order, handler, note] {
                EditHead();
                TClientDataSet* head = CdsHead();
                // Handler and note of the order replace those on the bill only when the order has
                // them; blanks leave the bill's own entries alone.
                if (!handler.isEmpty()) head->FieldByName(u"Handler"_s)->setAsString(handler);
                if (!note.isEmpty()) head->FieldByName(u"Note"_s)->setAsString(note);
                const QString linked = head->FieldByName(u"IndentSerialNo"_s)->AsString();
                // One bill can be linked to one order. With the bill on order X, a row of order Y
                // is refused and the message names X, while further rows of X pass.
                if (!linked.isEmpty() && linked != order)
                    throw EKvoError(u"只能选择同一订单号的商品: "_s + linked);
                head->FieldByName(u"IndentSerialNo"_s)->setAsString(order);
            });
    };
    ExecModal(picker);
    LinesAdded();
    // Linking an order writes to the head as well, so the buttons are worked out again after the
    // lines.
    InnerSetButtonState();
}

// Both values are trimmed before the test, so a field holding nothing but spaces counts as
// missing. They are handed to the dialog before it is shown, since it needs them to know which
// parcel to look for.
void TFormRetailEdit::SpeedButtonExpressInfoClick() {
    const QString company = HeadText(u"FreightCompanyName"_s).trimmed();
    const QString serial = HeadText(u"FreightSerialNo"_s).trimmed();
    if (company.isEmpty() || serial.isEmpty()) throw EKvoError(u"快递公司和快递单号不能空白"_s);
    TFormFreightInfo info(this);
    info.FreightCompanyName = company;
    info.FreightSerialNo = serial;
    ExecModal(info);
}
