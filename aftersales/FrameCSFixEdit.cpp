/*
 * Edits the repair record of one work order: a head with engineer, date, fees and notes, and a
 * grid of the parts used. The record and its lines live in the datasets of a TDmCSFix module, to
 * which the widgets are bound, so saving and approving go through that module. Open sets the order
 * first, then loads the record and starts a new one if there is none and the user may edit. Parts
 * come in through a stock picker followed by a quantity dialog, and the buttons follow the
 * record's state, the order's progress and the shop it belongs to.
 */
#include "aftersales/FrameCSFixEdit.h"

#include "aftersales/DmCSFix.h"
#include "aftersales/FormCSEdit.h"
#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/base/Errors.h"
#include "platform/data/Bcd.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/Column.h"
#include "toolkit/DBDateTimePicker.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameCSFixEdit::TFrameCSFixEdit(TFormCSEdit* Dialog)
    : TFrameCSStepBase(Dialog, new TDmCSFix(Dialog), u"DsCSFix"_s) {
    // The cast relies on the base class handing back the module it was given in the initialiser
    // list above.
    m_dmCSFix = static_cast<TDmCSFix*>(Module());
    // The module is created with the dialog as its parent; moving it under the frame ties its
    // lifetime to this page.
    m_dmCSFix->setParent(this);
    AddRecordButtons({});

    auto* grid = new QGridLayout;
    auto* engineer = MakeDB<TDBEdit>(u"DBEditFixEngineer"_s, u"FixEngineer"_s);
    // Read only, so the name can only come from the employee picker and not from free typing.
    engineer->setReadOnly(true);
    auto* pick = MakeButton(this, u"ButtonSelectFixEngineer"_s, u"F6"_s, this,
                            [this] { ButtonSelectFixEngineerClick(); });
    BindKey(Qt::Key_F6, pick);
    AddField(grid, 0, 0, u"维修工程师"_s, engineer, pick, true);
    AddField(grid, 0, 1, u"维修日期"_s, MakeDB<TDBDateTimePicker>(u"DBDateTimePickerFixDate"_s, u"FixDate"_s),
             nullptr, true);
    AddField(grid, 1, 0, u"人工费用"_s, MakeDB<TDBEdit>(u"DBEditLaborFee"_s, u"LaborFee"_s), nullptr, true);
    auto* parts = MakeDB<TDBEdit>(u"DBEditUsePartFee"_s, u"UsePartFee"_s);
    parts->setReadOnly(true);
    AddField(grid, 1, 1, u"配件费用"_s, parts);
    AddField(grid, 2, 0, u"维修描述"_s, MakeDB<TDBEdit>(u"DBEditFixDiscribe"_s, u"FixDiscribe"_s));
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setWantReturns(false);
    note->setMaximumHeight(50);
    AddField(grid, 2, 1, u"维修备注"_s, note);
    Body()->addLayout(grid);
    Body()->addWidget(MakeLabel(
        this,
        u"如果存在更换新机、更换主板、更换配件，请填写下面的内容（系统根据是否保修，自动增加保修坏品仓或者非保坏品仓的库存）"_s));

    auto* tabs = MakeNamed<QTabWidget>(this, u"PageControlDtl"_s);
    auto* sheet = MakeNamed<QWidget>(tabs, u"TabSheetDtl"_s);
    tabs->addTab(sheet, u"明细"_s);
    auto* sheetLayout = new QVBoxLayout(sheet);
    auto* bar = MakeNamed<QToolBar>(sheet, u"ToolBarDtl"_s);
    AddToolButton(
        u"ToolButtonAppendDtl"_s, u"添加明细 F5"_s, [this] { ToolButtonAppendDtlClick(); }, Qt::Key_F5, bar);
    AddToolButton(
        u"ToolButtonDeleteDtl"_s, u"删除明细"_s, [this] { ToolButtonDeleteDtlClick(); }, 0, bar);
    AddToolButton(
        u"ToolButtonExportDtl"_s, u"导出明细"_s, [this] { ToolButtonExportDtlClick(); }, 0, bar);
    sheetLayout->addWidget(bar);
    m_dsCSFixDtl = new TDataSource(this);
    m_dsCSFixDtl->setObjectName(u"DsCSFixDtl"_s);
    m_dsCSFixDtl->setDataSet(m_dmCSFix->CdsCSFixDtl());
    m_grid = MakeNamed<TSumDBGrid>(sheet, u"SumDBGridDtl"_s);
    m_grid->setDataSource(m_dsCSFixDtl);
    m_grid->AutoSort = false;
    // Naming std::pair in the first entry fixes the element type for the plain braces after it.
    // The flag means read only: quantity, price, unique code and remark can be typed in, while the
    // rest comes from the picked stock row or, like Total, is not entered by hand.
    for (const auto& [field, readOnly] : {std::pair{u"DepotName"_s, true},
                                          {u"ProductType"_s, true},
                                          {u"ShopProductName"_s, true},
                                          {u"Quantity"_s, false},
                                          {u"Price"_s, false},
                                          {u"Total"_s, true},
                                          {u"UniqueCode"_s, false},
                                          {u"Remark"_s, false},
                                          {u"ProductCode"_s, true},
                                          {u"ProductUnit"_s, true}})
        m_grid->AddColumn(field)->setReadOnly(readOnly);
    QVBoxLayout* lines = WithSumPanel(m_grid, u"PanelSum"_s);
    m_grid->setSumFields(u"Quantity;Total"_s);
    sheetLayout->addLayout(lines);
    Body()->addWidget(tabs, 1);
    AddFooter(u"维修制单人:"_s, u"维修审核人:"_s);
    // A state change of the line dataset, such as a line going into edit, must also refresh the
    // head's buttons.
    ConnectGuarded(m_dsCSFixDtl, &TDataSource::stateChanged, this, [this] { InnerSetButtonState(); });
}

// SetOrder has to come first, because later steps such as InnerSetButtonState read the order back
// through NodeId().
void TFrameCSFixEdit::Open(const QString& NodeId, const QString& BillType, const QString& SerialNo) {
    SetOrder(NodeId, BillType, SerialNo);
    m_dmCSFix->Open(NodeId, SerialNo);
    // The page always shows the order's one repair record: a new one at once where allowed.
    if (!HasRecord() &&
        m_dmCSFix->Global().DmErpPermission()->CheckPermission(BillType, u"编辑"_s, QString(), false))
        Head()->Append();
    InnerSetButtonState();
    m_grid->setSortFields(u"ProductType;ShopProductName"_s);
    m_grid->AutoColWidth();
}

// Goes through the dialog and not through this page's own Open, so the whole order is loaded again
// and the Fix tab stays in front.
void TFrameCSFixEdit::Reopen() {
    Dialog()->Open(BillType(), SerialNo(), TFormCSEdit::TTab::Fix);
}

void TFrameCSFixEdit::SpeedButtonSaveClick() {
    RunAction([this] {
        // If saving throws, the two steps below are skipped and the dialog is not marked as
        // changed.
        m_dmCSFix->SetCSFix(false);
        Dialog()->MarkDataChanged();
        m_grid->AutoColWidth();
    });
}

void TFrameCSFixEdit::SpeedButtonApproveClick() {
    RunChange([this] { m_dmCSFix->ApproveCSFix(); });
}

// Without a record there is nothing to write the name into. The picker's filter leaves out the
// engineer already set, and the name is captured by value so that the callback holds its own copy.
void TFrameCSFixEdit::ButtonSelectFixEngineerClick() {
    if (!HasRecord()) return;
    const QString current = HeadText(u"FixEngineer"_s);
    TFormSelectEmployee::Choose(
        this,
        [this, current](TClientDataSet* Row) {
            const QString picked = Row->FieldByName(u"EmployeeName"_s)->AsString();
            // Picking the same name again must not put the record into edit, or it would look
            // changed.
            if (picked == current) return;
            if (!::IsEditing(Head())) Head()->Edit();
            Head()->FieldByName(u"FixEngineer"_s)->setAsString(picked);
        },
        {.Filter = TFormSelectEmployee::NotNamed(current), .FocusedNodeId = NodeId()});
}

void TFrameCSFixEdit::ToolButtonAppendDtlClick() {
    TClientDataSet* lines = m_dmCSFix->CdsCSFixDtl();
    // A line still being typed is posted first, because the picker's callback appends new lines to
    // the same dataset.
    if (::IsEditing(lines)) lines->Post();
    TFormSelectStock picker(this);
    picker.Open(NodeId(), QString());
    // Parts never come from the shop's faulty-goods depots.
    TDmDepot* depots = m_dmCSFix->Global().DmDepot();
    // A shop may lack one of these depots: the lookup error is swallowed, id stays empty and there
    // is simply nothing to hide.
    for (const QString& name : {u"保修坏品仓"_s, u"非保坏品仓"_s}) {
        QString id;
        try {
            id = depots->GetDepotId(NodeId(), name);
        } catch (const EKvoError&) {
        }
        if (!id.isEmpty()) picker.HideItem(id, QString());
    }
    // Must be set before the picker runs modally, as the selections are made while it is open.
    picker.OnSelect = [this](TClientDataSet* Row) { StockSelected(Row); };
    ExecModal(picker);
    m_grid->AutoColWidth();
}

// Asks the server for the retail price rows of one product and takes the first. With no row, or no
// RetailPrice column in the answer, a default Currency is returned, so the quantity dialog still
// opens.
Currency TFrameCSFixEdit::GetRetailPrice(const QString& ProductId) {
    TClientDataSet prices;
    TDmGlobal& g = m_dmCSFix->Global();
    prices.setData(
        UnpackVariant(g.RIOErpWeb()->GetProductRetailPrice(
                          g.LoginId(), FilterEquals(u"ProductRetailPrice.ProductId"_s, ProductId), QString()))
            .toByteArray());
    if (prices.IsEmpty() || !prices.FindField(u"RetailPrice"_s)) return Currency();
    return FieldMoney(prices.FieldByName(u"RetailPrice"_s));
}

// Turns one picked stock row into repair lines. The quantity dialog starts with 1 piece at the
// retail price, and the lines take whatever price stands in it when it is accepted.
void TFrameCSFixEdit::StockSelected(TClientDataSet* Row) {
    const QString productId = Row->FieldByName(u"ProductId"_s)->AsString();
    const QString depotId = Row->FieldByName(u"DepotId"_s)->AsString();
    const QString has = m_dmCSFix->Global().DmProduct()->GetHasUniqueCode(productId);
    TFormInputQuantity input(this);
    input.SetQuantity(1);
    input.SetPrice(GetRetailPrice(productId));
    input.HasUniqueCode = has;
    // Only products tracked by unique code get a list to choose from, limited to the depot of the
    // picked row.
    if (has == u"有唯一码") input.FillStockUniqueCode(NodeId(), depotId, productId);
    // Cancelling leaves by exception, before any line has been appended.
    if (ExecModal(input) != QDialog::Accepted) throw EKvoError(u"本次选择操作被取消"_s);
    TClientDataSet* lines = m_dmCSFix->CdsCSFixDtl();
    // Copies the product and depot fields from the stock row, skipping those the row does not
    // have, then adds quantity, price and code and posts the line.
    auto append = [&](int Quantity, const QString& Code) {
        lines->Append();
        for (const QString& f :
             {u"DepotId"_s, u"DepotName"_s, u"ProductId"_s, u"ProductCode"_s, u"ProductName"_s,
              u"ProductType"_s, u"ProductBrand"_s, u"ProductEquip"_s, u"ShopProductName"_s, u"ProductUnit"_s})
            if (TField* from = Row->FindField(f)) lines->FieldByName(f)->setAsString(from->AsString());
        lines->FieldByName(u"Quantity"_s)->setAsInteger(Quantity);
        lines->FieldByName(u"Price"_s)->setAsBCD(TBcd::fromCurrency(input.Price()));
        lines->FieldByName(u"UniqueCode"_s)->setAsString(Code);
        lines->Post();
    };
    // Three pieces without a unique code make one line with quantity 3; three chosen unique codes
    // make three lines with quantity 1, so that each line carries exactly one code.
    if (has == u"无唯一码") {
        append(input.Quantity(), QString());
    } else if (has == u"有唯一码") {
        TClientDataSet* codes = input.CdsUniqueCode();
        for (codes->First(); !codes->Eof(); codes->Next())
            append(1, codes->FieldByName(u"UniqueCode"_s)->AsString());
    }
}

void TFrameCSFixEdit::ToolButtonDeleteDtlClick() {
    TClientDataSet* lines = m_dmCSFix->CdsCSFixDtl();
    // Checked before the question, so the user is not asked to confirm deleting nothing.
    if (!lines->Active() || lines->IsEmpty()) return;
    if (!MessageBoxQuestion(u"确定要删除明细数据吗？"_s)) return;
    lines->Delete();
}

void TFrameCSFixEdit::ToolButtonExportDtlClick() {
    TDmGlobal& g = m_dmCSFix->Global();
    // The result is not used, so only an exception from the call can stop the export; Open passes
    // false as the last argument and tests the result instead.
    g.DmErpPermission()->CheckPermission(BillType(), u"导出"_s, HeadText(u"NodeId"_s), true);
    g.ExportData(m_grid, m_dmCSFix->ExportShortName(u"维修配件"_s, false));
}

// Unsaved changes block everything but save and cancel. For a saved record of the user's own shop
// with state 未审核 and progress 待维修, delete and approve are on; with state 已完成 and progress 待取机,
// undoing the approval and adding a note are on instead.
void TFrameCSFixEdit::InnerSetButtonState() {
    const bool dirty = IsDirty();
    const bool record = HasRecord();
    // Ids are compared without regard to case. The head office may undo an approval or add a note
    // for another shop's order, but saving, deleting and approving stay with the shop itself.
    const bool own = NodeId().compare(m_dmCSFix->Global().NodeId(), Qt::CaseInsensitive) == 0;
    const QString state = HeadText(u"State"_s);
    const QString progress = Progress();
    auto set = [this](const QString& name, bool on) { ToolButton(name)->setEnabled(on); };
    set(u"SpeedButtonDelete"_s, !dirty && record && own && state == u"未审核");
    set(u"SpeedButtonSave"_s, dirty && own);
    set(u"SpeedButtonCancel"_s, dirty && own);
    set(u"SpeedButtonApprove"_s, !dirty && record && state == u"未审核" && own && progress == u"待维修");
    set(u"SpeedButtonUnApprove"_s,
        !dirty && state == u"已完成" && (own || HeadOffice()) && progress == u"待取机");
    set(u"ToolButtonAddNote"_s, !dirty && record && state != u"未审核" && (own || HeadOffice()));
    ShowState();
}
