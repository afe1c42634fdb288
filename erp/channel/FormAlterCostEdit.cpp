/*
 * Builds the dialog in which the lines of a price adjustment are collected and repriced. Lines
 * arrive by two paths that meet in StockSelected: a product is chosen and then its stock records,
 * or a typed code is looked up in stock. CopyToProduct then spreads one line's price or difference
 * over the other lines of its product. These steps share the line data set and its cursor, so a
 * pending edit is posted before the lines are walked. The bill type decides which price is
 * adjusted.
 */
#include "erp/channel/FormAlterCostEdit.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/channel/DmAlterCost.h"
#include "erp/channel/FormSelectStockDtl.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormSelectProduct.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormAlterCostEdit::TFormAlterCostEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsAlterCost"_s,
                                 .LineSource = u"DsAlterCostDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::HeadOffice,
                                             .Approve = TBillNodeRule::HeadOffice,
                                             .UnApprove = TBillNodeRule::HeadOffice,
                                             .Note = TBillNodeRule::HeadOffice,
                                             .Delete = TBillNodeRule::HeadOffice,
                                             .PrintWhileDirty = true},
                                 .ExportWithPartner = false}) {
    setObjectName(u"FormAlterCostEdit"_s);
    // The dialog is the module's Qt parent and so deletes it.
    m_dmAlterCost = new TDmAlterCost(this);
    BindModule(m_dmAlterCost);
    // The button is not made here but found by its object name, so the base must have created it
    // under exactly this name; otherwise the pointer is null.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    AddHeadField(0, 0, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 1, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(1, 0, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    // Room for two lines of text plus 10 pixels for the frame: with a line spacing of 16 the memo
    // is 42 high.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);

    SetLineColumns({u"NodeName"_s, u"DepotName"_s, u"ShopProductName"_s, u"UniqueCode"_s, u"Quantity"_s,
                    u"OldPrice"_s, u"NewPrice"_s, u"Difference"_s, u"Total"_s, u"Remark"_s,
                    u"FirstPartnerName"_s, u"InSerialNo"_s, u"ProductType"_s},
                   {u"NodeName"_s, u"DepotName"_s, u"ShopProductName"_s, u"UniqueCode"_s, u"Quantity"_s,
                    u"OldPrice"_s, u"Difference"_s, u"Total"_s, u"FirstPartnerName"_s, u"InSerialNo"_s,
                    u"ProductType"_s},
                   {u"NewPrice"_s});
    SetSumColumns({u"NodeName"_s, u"DepotName"_s, u"ShopProductName"_s, u"Quantity"_s, u"OldPrice"_s,
                   u"NewPrice"_s, u"Difference"_s, u"Total"_s});
    // No import and no single price to copy: the two copies of a product's new price instead.
    for (const QString& name : {u"ToolButtonCopyPrice"_s, u"ToolButtonImportDtl"_s})
        ShowLineTool(name, false);
    // The two copy buttons are appended to the base's own line toolbar, found by name. Without a
    // toolbar of that name they are simply not made.
    if (auto* bar = findChild<QToolBar*>(u"ToolBar2"_s)) {
        bar->addWidget(MakeToolButton(
            u"ToolButtonCopyNewPrice"_s, u"复制新单价"_s, [this] { ToolButtonCopyNewPriceClick(); }, bar));
        bar->addWidget(MakeToolButton(
            u"ToolButtonCopyDifference"_s, u"复制差价"_s, [this] { ToolButtonCopyDifferenceClick(); }, bar));
    }
}

// Any type other than 成本价调整单 counts as an adjustment of the assessed price. It reads the module's
// type, so it holds only once the bill is open.
bool TFormAlterCostEdit::IsCost() const {
    return m_dmAlterCost->BillType() == u"成本价调整单";
}

// The check tests the BillType argument and not IsCost(), because the module has not been opened
// on this bill yet.
void TFormAlterCostEdit::Open(const QString& BillType, const QString& SerialNo) {
    // Nobody adjusts a price he may not see: refused before anything is loaded.
    m_dmAlterCost->Global().DmErpPermission()->CheckPermission(
        BillType == u"成本价调整单" ? u"成本价"_s : u"考核价"_s, u"查看"_s, QString(), true);
    TFormBillEditBase::Open(BillType, SerialNo);
}

void TFormAlterCostEdit::ShapeDialog() {
    SetCostTabsVisible(false);
    // Only quantity and total are summed. The prices and the difference are per unit, and adding
    // them up over lines would mean nothing.
    LineGrid()->setSumFields(u"Quantity;Total"_s);
    LineGrid()->setSortFields(QString());
}

// ------------------------------------------------------------------------------- lines

void TFormAlterCostEdit::AddLines() {
    TFormSelectProduct::Choose(
        this, [this](TClientDataSet* Row) { ProductSelected(Row->FieldByName(u"ProductId"_s)->AsString()); });
    // Reached whether or not a record was taken, since the result of the choice is not looked at.
    LinesAdded();
}

void TFormAlterCostEdit::ProductSelected(const QString& ProductId) {
    TClientDataSet* lines = CdsLines();
    // A line still being edited is posted before the walk below moves the cursor. If the post
    // throws, the picker does not open.
    if (lines->State() == dsEdit || lines->State() == dsInsert) lines->Post();
    TFormSelectStockDtl picker(this);
    picker.Open(ProductId);
    {
        // The walk runs to the end of the lines, so the scope keeps the user's position. It closes
        // before the picker is shown, which leaves the lines appended from there outside it.
        TQuietScope quiet(lines, qsKeepPosition);
        // Hides the records that are already on the bill, each named by shop, depot, product,
        // in-bill number and unique code. Lines of other products are passed as well.
        for (lines->First(); !lines->Eof(); lines->Next())
            picker.HideItem(lines->FieldByName(u"NodeId"_s)->AsString(),
                            lines->FieldByName(u"DepotId"_s)->AsString(),
                            lines->FieldByName(u"ProductId"_s)->AsString(),
                            lines->FieldByName(u"InSerialNo"_s)->AsString(),
                            lines->FieldByName(u"UniqueCode"_s)->AsString());
    }
    picker.OnSelect = [this](TClientDataSet* Row) { StockSelected(Row); };
    ExecModal(picker);
}

void TFormAlterCostEdit::StockSelected(TClientDataSet* Row) {
    TClientDataSet* lines = CdsLines();
    lines->Append();
    // Copied by name, so both sources of Row must offer all of these fields. Ids travel as text
    // like the rest.
    for (const QString& f :
         {u"DepotId"_s, u"NodeId"_s, u"DepotName"_s, u"NodeName"_s, u"InSerialNo"_s, u"ProductId"_s,
          u"ProductCode"_s, u"ProductType"_s, u"ProductUnit"_s, u"ShopProductName"_s, u"UniqueCode"_s,
          u"FirstPartnerId"_s, u"FirstPartnerName"_s})
        lines->FieldByName(f)->setAsString(Row->FieldByName(f)->AsString());
    // A row of the stock query carries InRemainQuantity, and what is left is the quantity to
    // reprice: of 10 received with 3 left, the line gets 3. A row without that field gives its
    // Quantity.
    const bool stockRow = Row->FindField(u"InRemainQuantity"_s) != nullptr;
    lines->FieldByName(u"Quantity"_s)
        ->setAsInteger(Row->FieldByName(stockRow ? u"InRemainQuantity"_s : u"Quantity"_s)->AsInteger());
    // Ties the line to the exact stock record, since product and code alone need not single one
    // out.
    lines->FieldByName(u"InStockId"_s)->setAsInteger(Row->FieldByName(u"Id"_s)->AsInteger());
    // A cost adjustment starts from FirstInPrice, the other type from InPrice. Both price fields
    // get the same value, so a fresh line has no difference, and the bill cannot be approved until
    // its new price is changed.
    const Currency price = FieldMoney(Row->FieldByName(IsCost() ? u"FirstInPrice"_s : u"InPrice"_s));
    SetFieldMoney(lines->FieldByName(u"OldPrice"_s), price);
    SetFieldMoney(lines->FieldByName(u"NewPrice"_s), price);
    // Posting runs the module's checks, so a record that already has a line is refused here.
    lines->Post();
}

void TFormAlterCostEdit::LookupCode(const QString& Code) {
    // Up to 10 characters are taken as the end of a code, so 3456 finds each code ending in 3456.
    // From 11 characters on the whole code must match.
    const QString match = Code.size() < 11 ? FilterLike(u"UniqueCode"_s, Code, TLikeMatch::Suffix)
                                           : FilterEquals(u"UniqueCode"_s, Code);
    Stock()->OpenIn(match + u" and (InRemainQuantity > 0)"_s);
    TClientDataSet* in = Stock()->CdsIn();
    std::vector<TStockRecord> matches;
    const int rows = in->DisplayRowCount();
    for (int row = 0; row < rows; ++row)
        in->WithDisplayRow(row, [&] {
            // Only the product and the code are filled in, since the result is used just for its
            // UniqueCode.
            matches.push_back({in->FieldByName(u"ProductId"_s)->AsString(), QString(), QString(), QString(),
                               QString(), in->FieldByName(u"UniqueCode"_s)->AsString(), Currency(),
                               Currency()});
        });
    const std::optional<TStockRecord> r = PickAmong(matches);
    // Ends without a line when no record was settled on, or when the bill already has the code.
    if (!r || BillHasCode(r->UniqueCode)) return;
    // StockSelected reads the current row, so the cursor has to be brought to the picked code
    // first. The search stops at the first match, so a code with several records still adds one
    // line.
    for (in->First(); !in->Eof(); in->Next())
        if (in->FieldByName(u"UniqueCode"_s)->AsString().compare(r->UniqueCode, Qt::CaseInsensitive) == 0) {
            StockSelected(in);
            return;
        }
}

// ------------------------------------------------------------------------------- copying prices

void TFormAlterCostEdit::ToolButtonCopyNewPriceClick() {
    CopyToProduct(false);
}

void TFormAlterCostEdit::ToolButtonCopyDifferenceClick() {
    CopyToProduct(true);
}

void TFormAlterCostEdit::CopyToProduct(bool Difference) {
    TClientDataSet* lines = CdsLines();
    // With fewer than two lines there is no other line to copy to.
    if (lines->RecordCount() < 2) return;
    // Posts a price just typed, so that the values read next include it.
    if (lines->State() == dsEdit || lines->State() == dsInsert) lines->Post();
    // Everything needed from the source line is read now, because the walk below moves the cursor
    // off it.
    const QString product = lines->FieldByName(u"ProductId"_s)->AsString();
    const Currency newPrice = FieldMoney(lines->FieldByName(u"NewPrice"_s));
    // Signed: an old price of 100.00 and a new one of 90.00 give -10.00. Copied as a difference,
    // that turns an old price of 250.00 into 240.00 and one of 5.00 into 0.
    const Currency difference = newPrice - FieldMoney(lines->FieldByName(u"OldPrice"_s));
    const QString name = lines->FieldByName(u"ShopProductName"_s)->AsString();
    const QString question =
        Difference ? u"是否把所有"_s + name + u"的差价都设置为 "_s + difference.toPlainString() + u" ?"_s
                   : u"是否把所有"_s + name + u"的新单价都设置为 "_s + newPrice.toPlainString() + u" ?"_s;
    if (!MessageBoxQuestion(question)) return;
    {
        TQuietScope quiet(lines, qsControlsOnly);
        for (lines->First(); !lines->Eof(); lines->Next()) {
            // Only the product is compared, so lines of other shops and depots are changed too.
            if (lines->FieldByName(u"ProductId"_s)->AsString() != product) continue;
            Currency price = newPrice;
            if (Difference) {
                price = FieldMoney(lines->FieldByName(u"OldPrice"_s)) + difference;
                // A price never goes below nothing.
                if (price < Currency()) price = Currency();
            }
            // Lines that already have the price, the source line among them, are not put into edit
            // and posted for nothing.
            if (FieldMoney(lines->FieldByName(u"NewPrice"_s)) == price) continue;
            lines->Edit();
            SetFieldMoney(lines->FieldByName(u"NewPrice"_s), price);
            lines->Post();
        }
        // The cursor ends on the first line, not on the one the copy started from.
        lines->First();
    }
    InnerSetButtonState();
}
