/*
 * Builds the dialog once in the constructor and from then on works from the ids kept in the bill's
 * head record. SelectDepot writes a depot's id and name there. The stock picker, the code prefetch
 * and the code lookup read NodeId and FromDepotId back on each call, so a changed giving depot
 * takes effect without a copy to refresh. Lines therefore need a giving depot first, and
 * CheckHeadChoices refuses an empty one.
 */
#include "erp/retail/FormShiftEdit.h"

#include "core/KvoCommon.h"
#include "erp/retail/DmShift.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormSelectDepot.h"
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

// The base takes its data sources as names, because the module is only created in the body, after
// the base constructor has run.
TFormShiftEdit::TFormShiftEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsShift"_s,
                                 .LineSource = u"DsShiftDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Own,
                                             .Approve = TBillNodeRule::Own,
                                             .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::Own},
                                 .BillDateRightOnNode = false,
                                 .ExportWithPartner = false,
                                 .ImportAsksHeadChoices = false}) {
    setObjectName(u"FormShiftEdit"_s);
    m_dmShift = new TDmShift(this);
    BindModule(m_dmShift);

    // The handler button is looked up by object name, not made here as the two depot buttons are;
    // renaming that object would leave this pointer null.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    QPushButton* from =
        HeadPicker(u"ButtonSelectFromDepot"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectFromDepotClick(); });
    QPushButton* to =
        HeadPicker(u"ButtonSelectToDepot"_s, u"F8"_s, Qt::Key_F8, [this] { ButtonSelectToDepotClick(); });
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    AddHeadField(1, 0, u"转出仓库"_s, HeadEdit(u"DBEditFromDepotName"_s, u"FromDepotName"_s, true), from);
    AddHeadField(1, 1, u"转入仓库"_s, HeadEdit(u"DBEditToDepotName"_s, u"ToDepotName"_s, true), to);
    AddHeadField(1, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    // Room for two text lines plus 10 pixels: a line spacing of 16 gives a fixed height of 42.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);

    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"UniqueCode"_s, u"Remark"_s,
                    u"ProductCode"_s, u"ProductUnit"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"Quantity"_s, u"UniqueCode"_s});
    SetSumColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"UniqueCode"_s, u"ProductUnit"_s});
    SetCostTabs(StockCostTabs(u"销售单价"));
}

void TFormShiftEdit::ShapeDialog() {
    SetCopyPriceVisible(false);
    SetCostTabsVisible(true);
    LineGrid()->setSumFields(u"Quantity"_s);
}

void TFormShiftEdit::CheckHeadChoices() {
    // Only the giving depot is demanded, since the stock lookups depend on it; an empty receiving
    // depot passes this check.
    if (HeadText(u"FromDepotId"_s).isEmpty()) throw EKvoError(u"请先选择转出仓库"_s);
}

void TFormShiftEdit::SelectDepot(const QString& IdField, const QString& NameField) {
    if (!CdsHead()->Active() || CdsHead()->IsEmpty()) return;
    // The callback captures the field names by value, so it does not depend on the temporaries its
    // callers pass. HeadText(IdField) hides the depot now in the edited field: with A as the
    // giving depot, F7 leaves A out.
    TFormSelectDepot::Choose(
        this, HeadText(u"NodeId"_s),
        [this, IdField, NameField](TClientDataSet* Row) {
            TClientDataSet* head = CdsHead();
            // A head already being inserted or edited keeps its state; otherwise it must enter
            // edit before its fields are written. Id and name are set together so the shown name
            // matches the stored id.
            if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
            head->FieldByName(IdField)->setAsString(Row->FieldByName(u"DepotId"_s)->AsString());
            head->FieldByName(NameField)->setAsString(Row->FieldByName(u"DepotName"_s)->AsString());
        },
        {.Hide = {HeadText(IdField)}});
    // Runs after Choose returns, whether or not a depot was picked; only the early return above
    // skips it.
    InnerSetButtonState();
}

void TFormShiftEdit::ButtonSelectFromDepotClick() {
    SelectDepot(u"FromDepotId"_s, u"FromDepotName"_s);
}

// Only the current receiving depot is left out: the giving one may be picked and is refused when
// the bill is posted.
void TFormShiftEdit::ButtonSelectToDepotClick() {
    SelectDepot(u"ToDepotId"_s, u"ToDepotName"_s);
}

void TFormShiftEdit::AddLines() {
    PickDepotStock(HeadText(u"NodeId"_s), HeadText(u"FromDepotId"_s));
}

void TFormShiftEdit::PrepareCodes(const QStringList& Codes) {
    // Node and depot must stay the same as in LookupCode, or the prefetch would read stock the
    // lookups do not ask for.
    PrefetchStockCodes(HeadText(u"NodeId"_s), HeadText(u"FromDepotId"_s), Codes);
}

// A code of the giving depot's stock, else the text as a product code of that depot.
void TFormShiftEdit::LookupCode(const QString& Code) {
    LookupDepotCode(Code, HeadText(u"NodeId"_s), HeadText(u"FromDepotId"_s));
}

QString TFormShiftEdit::ExportShortName(int) const {
    // The tab number is ignored, so each tab gets its name from the same call.
    return m_dmShift->ExportShortName(QString(), false);
}
