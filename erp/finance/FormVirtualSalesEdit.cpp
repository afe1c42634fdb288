/*
 * Edits a sale or return of services on the paid-bill dialog, which supplies the member fields and
 * the pay grid. The constructor binds the data module, places the head fields and names the line
 * columns; ShapeDialog then hides the parts not used here. AddLines opens the service picker,
 * turns each pick into a posted line while the picker is open, and calls LinesAdded once it has
 * closed.
 */
#include "erp/finance/FormVirtualSalesEdit.h"

#include "erp/finance/DmVirtualSales.h"
#include "erp/finance/FormSelectVirtualProduct.h"
#include "platform/data/Bcd.h"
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

TFormVirtualSalesEdit::TFormVirtualSalesEdit(QWidget* Parent)
    : TFormPaidBillEditBase(Parent, {.HeadSource = u"DsVirtualSales"_s,
                                     .LineSource = u"DsVirtualSalesDtl"_s,
                                     .Buttons = {.Save = TBillNodeRule::Own,
                                                 .Approve = TBillNodeRule::Own,
                                                 .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                                 .Note = TBillNodeRule::OwnOrHeadOffice,
                                                 .Delete = TBillNodeRule::Own},
                                     .ExportWithPartner = false,
                                     // A service line has no unique code and says 服务编码.
                                     .ImportKeyFields = u"ProductCode"_s,
                                     .ImportKeyColumn = u"服务编码"_s}) {
    setObjectName(u"FormVirtualSalesEdit"_s);
    m_dmVirtualSales = new TDmVirtualSales(this);
    BindPaidModule(m_dmVirtualSales);
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    AddHeadField(0, 3, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    // The member fields start in grid row 1 and the note stands in row 3, so they must fit in rows
    // 1 and 2.
    AddMemberFields(1);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 3, 0);
    HeadGrid()->addWidget(note, 3, 1, 1, 7);
    // The first list holds all line columns. The second takes the service's own data and Total,
    // the third Quantity and Price; Remark is in neither.
    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s,
                    u"Remark"_s, u"ProductCode"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"Total"_s, u"ProductCode"_s},
                   {u"Quantity"_s, u"Price"_s});
    SetSumColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s});
}

void TFormVirtualSalesEdit::ShapeDialog() {
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
    SetSumTabVisible(false);
    SetCopyPriceVisible(false);
    PayGrid()->AutoColWidth();
}

void TFormVirtualSalesEdit::AddLines() {
    // No result is looked at, so only an exception can stop the method here, before a picker is
    // built.
    CheckHandler();
    TFormSelectVirtualProduct picker(this);
    TClientDataSet* lines = CdsLines();
    // Services already on the bill are taken out of the choice by ProductId. The picker filled
    // itself in its constructor, so its rows are there to hide. The walk leaves the line set at
    // its end.
    for (lines->First(); !lines->Eof(); lines->Next())
        picker.HideItem(lines->FieldByName(u"ProductId"_s)->AsString());
    // Must be set before the picker runs. The lambda keeps its own copy of the pointer to the line
    // set and runs once for each pick.
    picker.OnSelect = [lines](TClientDataSet* Row) {
        lines->Append();
        for (const QString& f : {u"ProductId"_s, u"ProductCode"_s, u"ProductType"_s, u"ShopProductName"_s})
            lines->FieldByName(f)->setAsString(Row->FieldByName(f)->AsString());
        // A pick starts with a quantity of one: a service priced 30.00 comes in as 1 at 30.00.
        lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
        // Copied as BCD, so the price does not pass through text or floating point.
        lines->FieldByName(u"Price"_s)->setAsBCD(Row->FieldByName(u"Price"_s)->AsBCD());
        // Posting completes this line before another pick appends the next.
        lines->Post();
    };
    ExecModal(picker);
    // Called once for the whole showing, even when nothing was picked.
    LinesAdded();
}
