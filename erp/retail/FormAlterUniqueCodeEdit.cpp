/*
 * Replaces the unique codes that goods in one depot carry, with one bill line for each old code
 * and its successor. The depot chosen in the head comes first, because both ways of adding lines
 * read the head's NodeId and DepotId. The picker route runs from AddLines through StockSelected
 * and a quantity dialog that yields the codes; the code box route runs from LookupCode through
 * AddStockUniqueCode to AppendCode. Both routes end in the same line layout with a placeholder as
 * the new code. A cancelled choice or a broken rule leaves the route by an EKvoError.
 */
#include "erp/retail/FormAlterUniqueCodeEdit.h"

#include "core/KvoCommon.h"
#include "erp/retail/DmAlterUniqueCode.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormPickUniqueCode.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Thrown as an error rather than returned, so that a cancel in a nested dialog ends the whole
// chain of calls above it.
const QString Cancelled = u"本次选择操作被取消"_s;

} // namespace

TFormAlterUniqueCodeEdit::TFormAlterUniqueCodeEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsAlterUniqueCode"_s,
                                 .LineSource = u"DsAlterUniqueCodeDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Own,
                                             .Approve = TBillNodeRule::Own,
                                             .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::Own},
                                 .BillDateRightOnNode = false,
                                 .ExportWithPartner = false,
                                 .ImportKeyFields = u"ProductCode;OldUniqueCode"_s,
                                 .ImportAsksHeadChoices = false}) {
    setObjectName(u"FormAlterUniqueCodeEdit"_s);
    m_dmAlterUniqueCode = new TDmAlterUniqueCode(this);
    BindModule(m_dmAlterUniqueCode);

    // The handler button is not created in this constructor but found by its object name.
    // findChild returns null when no child has that name, so the two spellings must stay the same.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* depot =
        HeadPicker(u"ButtonSelectDepot"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectDepotClick(); });
    AddHeadField(0, 0, u"仓库"_s, HeadEdit(u"DBEditDepotName"_s, u"DepotName"_s, true), depot);
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(1, 0, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    AddHeadField(1, 1, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    // Room for two lines of text plus 10 pixels for the frame: with a line spacing of 16 the memo
    // is 42 pixels high.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);

    SetLineColumns(
        {u"ProductType"_s, u"ShopProductName"_s, u"OldUniqueCode"_s, u"NewUniqueCode"_s, u"Remark"_s,
         u"ProductCode"_s, u"ProductUnit"_s},
        {u"ProductType"_s, u"ShopProductName"_s, u"OldUniqueCode"_s, u"ProductCode"_s, u"ProductUnit"_s},
        {u"NewUniqueCode"_s});
    SetSumColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"UniqueCode"_s, u"ProductUnit"_s});
    SetCostTabs(StockCostTabs(u"销售单价"));
}

void TFormAlterUniqueCodeEdit::ShapeDialog() {
    SetCopyPriceVisible(false);
    SetCostTabsVisible(true);
    LineGrid()->setSumFields(QString());
}

// Both line routes search by the head's DepotId, so there is nothing sensible to search before it
// is filled.
void TFormAlterUniqueCodeEdit::CheckHeadChoices() {
    if (HeadText(u"DepotId"_s).isEmpty()) throw EKvoError(u"请先选择仓库"_s);
}

// Does nothing while no bill is loaded. Otherwise the chosen row is copied into the head by the
// callback, and a closed picker leaves the head as it was.
void TFormAlterUniqueCodeEdit::ButtonSelectDepotClick() {
    if (!CdsHead()->Active() || CdsHead()->IsEmpty()) return;
    TFormSelectDepot::Choose(
        this, HeadText(u"NodeId"_s),
        [this](TClientDataSet* Row) {
            TClientDataSet* head = CdsHead();
            // Fields can be written only in an editing state. The test leaves a head alone that is
            // already being edited or inserted, so a new bill goes on as an insert.
            if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
            head->FieldByName(u"DepotId"_s)->setAsString(Row->FieldByName(u"DepotId"_s)->AsString());
            head->FieldByName(u"DepotName"_s)->setAsString(Row->FieldByName(u"DepotName"_s)->AsString());
        },
        {.Hide = {HeadText(u"DepotId"_s)}});
    // The head may have gone into edit just now, so the buttons are worked out again.
    InnerSetButtonState();
}

// One line for a code of the bill's depot, its new code the placeholder the user types over; a
// code already on the bill adds nothing.
void TFormAlterUniqueCodeEdit::AppendCode(const QString& ProductId, const QString& Code) {
    if (m_dmAlterUniqueCode->HasOldCode(Code)) return;
    const TPickedProduct p = ProductOf(ProductId);
    TClientDataSet* lines = CdsLines();
    lines->Append();
    lines->FieldByName(u"ProductId"_s)->setAsString(p.ProductId);
    lines->FieldByName(u"ProductCode"_s)->setAsString(p.ProductCode);
    lines->FieldByName(u"ProductType"_s)->setAsString(p.ProductType);
    lines->FieldByName(u"ShopProductName"_s)->setAsString(p.ShopProductName);
    lines->FieldByName(u"ProductUnit"_s)->setAsString(p.ProductUnit);
    lines->FieldByName(u"OldUniqueCode"_s)->setAsString(Code);
    // The suffix makes the placeholder differ from the old code: "A100" gives "A100新".
    lines->FieldByName(u"NewUniqueCode"_s)->setAsString(Code + u"新"_s);
    lines->Post();
}

// The code is looked up in the whole company's stock (by its ending when it has ten characters
// or fewer), so a code of another shop or depot is named as such.
bool TFormAlterUniqueCodeEdit::AddStockUniqueCode(const QString& Code) {
    // The limit is inclusive: a text of ten characters is still matched as an ending, one of
    // eleven has to equal the whole code. A short text can therefore find several codes, which the
    // picker below sorts out.
    const QString match = Code.size() <= 10 ? FilterLike(u"UniqueCode"_s, Code, TLikeMatch::Suffix)
                                            : FilterEquals(u"UniqueCode"_s, Code);
    // Codes with nothing left in stock are left out, so a code that has gone out entirely counts
    // as not found.
    Stock()->OpenIn(match + u" and (InRemainQuantity > 0)"_s);
    TClientDataSet* in = Stock()->CdsIn();
    if (in->IsEmpty()) return false;
    if (in->RecordCount() > 1) {
        TFormPickUniqueCode pick(this);
        for (in->First(); !in->Eof(); in->Next())
            pick.AddUniqueCode(in->FieldByName(u"UniqueCode"_s)->AsString());
        if (ExecModal(pick) != QDialog::Accepted || pick.UniqueCode().isEmpty()) throw EKvoError(Cancelled);
        // The loop above has run the cursor to the end, so the chosen code must be located again
        // before any field of its row is read.
        if (!in->Locate(u"UniqueCode"_s, pick.UniqueCode(), loCaseInsensitive)) throw EKvoError(Cancelled);
    } else {
        in->First();
    }
    // The shop is compared before the depot. A code of another shop lies in another depot as well,
    // and in this order the message names the shop, which tells the user more.
    if (in->FieldByName(u"NodeId"_s)->AsString().compare(HeadText(u"NodeId"_s), Qt::CaseInsensitive) != 0)
        throw EKvoError(u"唯一码属于门店: "_s + in->FieldByName(u"NodeName"_s)->AsString());
    if (in->FieldByName(u"DepotId"_s)->AsString().compare(HeadText(u"DepotId"_s), Qt::CaseInsensitive) != 0)
        throw EKvoError(u"唯一码属于仓库: "_s + in->FieldByName(u"DepotName"_s)->AsString());
    // From here on the code comes from the stock row, as the typed text may be no more than its
    // ending.
    const QString code = in->FieldByName(u"UniqueCode"_s)->AsString();
    // AppendCode would skip a duplicate silently and this method would then report true, so the
    // test is made here to return false.
    if (m_dmAlterUniqueCode->HasOldCode(code)) return false;
    AppendCode(in->FieldByName(u"ProductId"_s)->AsString(), code);
    return true;
}

void TFormAlterUniqueCodeEdit::LookupCode(const QString& Code) {
    AddStockUniqueCode(Code);
}

void TFormAlterUniqueCodeEdit::AddLines() {
    TFormSelectStock picker(this);
    picker.Open(HeadText(u"NodeId"_s), HeadText(u"DepotId"_s));
    // The callback adds lines to the bill while the picker is still open, so one visit to the
    // picker can serve several products.
    picker.OnSelect = [this](TClientDataSet* Row) {
        StockSelected(Row->FieldByName(u"ProductId"_s)->AsString());
    };
    ExecModal(picker);
    // The cursor is put on the new code's column so that the user can type over the placeholders
    // straight away. If the grid has no such column, the selection stays where it is.
    if (TColumn* c = LineGrid()->FindColumnByName(u"NewUniqueCode"_s))
        LineGrid()->setSelectedIndex(c->Index());
    LineGrid()->setFocus();
    LineGrid()->AutoColWidth();
}

// Turns one product from the picker into as many lines as codes were chosen for it. A product
// without unique codes is refused first, since it has no old code to replace.
void TFormAlterUniqueCodeEdit::StockSelected(const QString& ProductId) {
    const TPickedProduct p = ProductOf(ProductId);
    if (p.HasUniqueCode == u"无唯一码") throw EKvoError(u"必须选择有唯一码的商品"_s);
    TFormInputQuantity input(this);
    input.SetQuantity(1);
    // This bill has no prices, so the quantity dialog is told to do without them; its list of
    // codes is filled from the bill's own shop and depot.
    input.HasPrice = false;
    input.HasUniqueCode = p.HasUniqueCode;
    input.FillStockUniqueCode(HeadText(u"NodeId"_s), HeadText(u"DepotId"_s), ProductId);
    if (ExecModal(input) != QDialog::Accepted) throw EKvoError(Cancelled);
    TClientDataSet* codes = input.CdsUniqueCode();
    // Each code gets a line of its own, posted before the next begins: three codes chosen give
    // three lines that differ only in their old and new codes.
    for (codes->First(); !codes->Eof(); codes->Next()) {
        const QString code = codes->FieldByName(u"UniqueCode"_s)->AsString();
        // A code on the bill already is refused by the line's checks.
        TClientDataSet* lines = CdsLines();
        lines->Append();
        lines->FieldByName(u"ProductId"_s)->setAsString(p.ProductId);
        lines->FieldByName(u"ProductCode"_s)->setAsString(p.ProductCode);
        lines->FieldByName(u"ProductType"_s)->setAsString(p.ProductType);
        lines->FieldByName(u"ShopProductName"_s)->setAsString(p.ShopProductName);
        lines->FieldByName(u"ProductUnit"_s)->setAsString(p.ProductUnit);
        lines->FieldByName(u"OldUniqueCode"_s)->setAsString(code);
        lines->FieldByName(u"NewUniqueCode"_s)->setAsString(code + u"新"_s);
        lines->Post();
    }
}

QString TFormAlterUniqueCodeEdit::ExportShortName(int) const {
    return m_dmAlterUniqueCode->ExportShortName(QString(), false);
}
