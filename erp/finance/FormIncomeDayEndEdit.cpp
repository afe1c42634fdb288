/*
 * Runs the daily takings dialog, whose lines are computed by the data module instead of being
 * picked. The constructor binds the module and lays out the fields, and ShapeDialog hides the
 * tools that add or remove single lines and fills a new bill at once. AddLines, which other bill
 * dialogs use to open a picker, here calls RefreshDtl and redraws the grid, so the first fill and
 * the later refresh take the same path.
 */
#include "erp/finance/FormIncomeDayEndEdit.h"

#include "erp/finance/DmIncomeDayEnd.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

TFormIncomeDayEndEdit::TFormIncomeDayEndEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsIncomeDayEnd"_s,
                                 .LineSource = u"DsIncomeDayEndDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::Own,
                                             .Approve = TBillNodeRule::Own,
                                             .UnApprove = TBillNodeRule::OwnOrHeadOffice,
                                             .Note = TBillNodeRule::OwnOrHeadOffice,
                                             .Delete = TBillNodeRule::Own},
                                 .BillDateOpen = true,
                                 .ExportWithPartner = false}) {
    setObjectName(u"FormIncomeDayEndEdit"_s);
    m_dmIncomeDayEnd = new TDmIncomeDayEnd(this);
    BindModule(m_dmIncomeDayEnd);
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    AddHeadField(1, 0, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);
    // Remark is the one column missing from the read-only list, and the last list is empty because
    // no amount is typed here.
    SetLineColumns({u"IncBillType"_s, u"PayType"_s, u"Total"_s, u"Remark"_s},
                   {u"IncBillType"_s, u"PayType"_s, u"Total"_s}, {});
    // Only the caption changes: the base dialog's add button is reused, and the AddLines override
    // gives it its new meaning. The lookup may return null, hence the test.
    if (auto* refresh = findChild<QToolButton*>(u"ToolButtonAppendDtl"_s)) refresh->setText(u"刷新明细 F5"_s);
}

void TFormIncomeDayEndEdit::ShapeDialog() {
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
    ShowLineTool(u"ToolButtonCopyPrice"_s, false);
    ShowLineTool(u"ToolButtonImportDtl"_s, false);
    ShowLineTool(u"ToolButtonDeleteDtl"_s, false);
    PageControl()->setTabVisible(1, false); // no summary
    LineGrid()->setSumFields(u"Total"_s);
    LineGrid()->setSortFields(u"IncBillType;PayType"_s);
    // A new bill starts with the day's takings.
    if (m_dmIncomeDayEnd->SerialNo().isEmpty() && CdsHead()->State() == dsInsert) AddLines();
    LineGrid()->AutoColWidth();
}

// "刷新明细 F5".
void TFormIncomeDayEndEdit::AddLines() {
    // The grid is widened and repainted after the refresh, since the new rows may hold longer
    // texts than the old ones.
    m_dmIncomeDayEnd->RefreshDtl();
    LineGrid()->AutoColWidth();
    LineGrid()->Refresh();
}

QString TFormIncomeDayEndEdit::ExportShortName(int) const {
    return m_dmIncomeDayEnd->ExportShortName(QString(), false);
}
