/*
 * Edits the stock adjustment bills, whose behaviour turns on the bill type. A loss takes goods
 * out, so its lines come from the stock of the head's shop and depot, by picker or by code, and it
 * shows cost tabs in place of prices. The other kinds pick from the whole product list and show
 * prices. The head therefore has to name shop and depot before lines are looked up, and changing
 * the shop clears the depot. Loading, saving and the buttons come from TFormBillEditBase, which is
 * set up by the options in the constructor.
 */
#include "erp/workspace/FormStockAdjustEdit.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/DmStockAdjust.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormSelectProduct.h"
#include "erp/workspace/FormSelectStock.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/office/ExcelPrint.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// These texts are compared with BillType() as they stand, so they must match the module's names
// exactly. Opening matters only to FillSample; Loss decides the shape of the dialog and where
// lines come from.
const QString Opening = u"库存初始化单"_s;
const QString Loss = u"库存盘亏单"_s;
const QString AdjustPaleStyle = u"background-color: #FFFFD9;"_s;

// Describes the two cost views of a loss: Dtl with single items, their supplier and dates, and Sum
// with totals per product. The Fields lists declare what the data holds and the Columns lists
// choose what is shown, so a field such as OutPrice can be present without a column.
TBillCostTabs StockAdjustCostTabs() {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"############0.00";
    // Used for both display and editing of the age fields, so 45 appears as "45 天".
    const char16_t* days = u"##,###,###,##0 天";
    TBillCostTabs t;
    t.DtlFields = {{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"UniqueCode", u"唯一码", ftWideString, 30},
                   {u"OutQuantity", u"数量", ftInteger},
                   {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money, moneyEdit},
                   {u"InPrice", u"考核价", ftBCD, 4, 0, money, moneyEdit},
                   {u"OutPrice", u"销售价", ftBCD, 4, 0, money, moneyEdit},
                   {u"FirstPartnerName", u"上游供货商", ftWideString, 60},
                   {u"FirstInBillDate", u"总部入库日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"FirstPeriod", u"总部库龄", ftInteger, 0, 0, days, days},
                   {u"InBillDate", u"门店入库日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"Period", u"门店库龄", ftInteger, 0, 0, days, days}};
    t.SumFields = {{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"ProductCode", u"商品编码", ftWideString, 30, fsHidden},
                   {u"ProductUnit", u"商品单位", ftWideString, 10, fsHidden},
                   {u"OutQuantity", u"数量", ftInteger},
                   {u"FirstInPrice", u"成本单价", ftBCD, 4, 0, money, moneyEdit},
                   {u"InPrice", u"考核价", ftBCD, 4, 0, money, moneyEdit},
                   {u"FirstInTotal", u"成本金额", ftBCD, 4, 0, money, moneyEdit},
                   {u"InTotal", u"考核金额", ftBCD, 4, 0, money, moneyEdit},
                   {u"OutPrice", u"销售价", ftBCD, 4, 0, money, moneyEdit},
                   {u"OutTotal", u"销售金额", ftBCD, 4, 0, money, moneyEdit},
                   {u"Profit", u"毛利金额", ftBCD, 4, 0, money, moneyEdit},
                   {u"ProfitRate", u"毛利率", ftFloat, 0, 0, u"######0.0%"}};
    t.DtlColumns = {u"ProductType"_s,      u"ShopProductName"_s, u"UniqueCode"_s,
                    u"OutQuantity"_s,      u"FirstInPrice"_s,    u"InPrice"_s,
                    u"FirstPartnerName"_s, u"FirstInBillDate"_s, u"FirstPeriod"_s};
    t.SumColumns = {u"ProductType"_s, u"ShopProductName"_s, u"OutQuantity"_s, u"FirstInPrice"_s,
                    u"InPrice"_s,     u"FirstInTotal"_s,    u"InTotal"_s,     u"ProductUnit"_s};
    t.SumSumFields = u"OutQuantity;InTotal;OutTotal;Profit"_s;
    // The cost figures and the assessment figures are listed apart, so each group can be masked
    // without the other.
    t.CostMasked = {u"FirstInPrice"_s, u"FirstInTotal"_s};
    t.AssessMasked = {u"InPrice"_s, u"InTotal"_s};
    // The profit of a loss is measured against the assessment price.
    t.Profit = [](TClientDataSet* s) {
        // With sales of 200 and an assessment total of 150 the profit is 50, and the rate is
        // worked out from 50 over 200. Money is kept in Currency until the rate, so the
        // subtraction is free of binary rounding.
        const Currency out = FieldMoney(s->FieldByName(u"OutTotal"_s));
        const Currency profit = out - FieldMoney(s->FieldByName(u"InTotal"_s));
        SetFieldMoney(s->FieldByName(u"Profit"_s), profit);
        // Without sales there is nothing to divide by, and ProfitRate is left unset.
        if (!out.isZero()) s->FieldByName(u"ProfitRate"_s)->setAsFloat(PercentRate(profit, out).toDouble());
    };
    return t;
}

} // namespace

TFormStockAdjustEdit::TFormStockAdjustEdit(QWidget* Parent)
    : TFormBillEditBase(Parent, {.HeadSource = u"DsStockAdjust"_s,
                                 .LineSource = u"DsStockAdjustDtl"_s,
                                 .Buttons = {.Save = TBillNodeRule::OwnOrHeadOffice,
                                             .Approve = TBillNodeRule::HeadOffice,
                                             .UnApprove = TBillNodeRule::HeadOffice,
                                             .Note = TBillNodeRule::HeadOffice,
                                             .Delete = TBillNodeRule::Own},
                                 .BillDateRightOnNode = true,
                                 .ExportWithPartner = false,
                                 // Stock taken in or out is valued at cost.
                                 .PriceFigures = {{u"成本价"_s,
                                                   {u"库存初始化单"_s, u"库存盘盈单"_s, u"库存盘亏单"_s},
                                                   {u"Price"_s, u"Total"_s}}}}) {
    setObjectName(u"FormStockAdjustEdit"_s);
    // Created and bound before the head controls, which name fields such as SerialNo and NodeName;
    // BillType also reads from it.
    m_dmStockAdjust = new TDmStockAdjust(this);
    BindModule(m_dmStockAdjust);

    // This button is not made here but found by its object name, so it has to exist already, and
    // renaming it would leave a null pointer for the 经手人 row.
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    m_buttonSelectNode =
        HeadPicker(u"ButtonSelectNode"_s, u"F7"_s, Qt::Key_F7, [this] { ButtonSelectNodeClick(); });
    m_buttonSelectDepot =
        HeadPicker(u"ButtonSelectDepot"_s, u"F8"_s, Qt::Key_F8, [this] { ButtonSelectDepotClick(); });
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    m_dbEditNodeName = HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true);
    // Starts without a style of its own; ShapeDialog sets the colour once it is known who the user
    // is.
    m_dbEditNodeName->setStyleSheet(QString());
    AddHeadField(0, 1, u"门店"_s, m_dbEditNodeName, m_buttonSelectNode);
    AddHeadField(0, 2, u"仓库"_s, HeadEdit(u"DBEditDepotName"_s, u"DepotName"_s, true), m_buttonSelectDepot);
    AddHeadField(1, 0, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(1, 1, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    // Room for two lines of text plus 10 pixels for the frame and margins.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);

    SetLineColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s,
                    u"UniqueCode"_s, u"AuxCode"_s, u"Remark"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"ProductType"_s, u"ShopProductName"_s, u"Total"_s, u"ProductCode"_s, u"ProductUnit"_s},
                   {u"Quantity"_s, u"Price"_s, u"UniqueCode"_s});
    SetSumColumns({u"ProductType"_s, u"ShopProductName"_s, u"Quantity"_s, u"Price"_s, u"Total"_s,
                   u"UniqueCode"_s, u"ProductUnit"_s});
    SetCostTabs(StockAdjustCostTabs());
}

QString TFormStockAdjustEdit::BillType() const {
    return m_dmStockAdjust->BillType();
}

// Sets every part in both directions, shown or hidden, so it can run again for another bill type
// without leaving anything over from the last one.
void TFormStockAdjustEdit::ShapeDialog() {
    const bool loss = BillType() == Loss;
    ShowColumn(u"AuxCode"_s, !loss);
    ShowColumn(u"Price"_s, !loss);
    ShowColumn(u"Total"_s, !loss);
    SetCodeBoxVisible(loss);
    SetCostTabsVisible(loss);
    // Only the head office chooses the bill's shop.
    const bool headOffice = HeadOfficeUser();
    m_buttonSelectNode->setHidden(!headOffice);
    // The pale colour marks the shop box as fixed for users who cannot change it.
    m_dbEditNodeName->setStyleSheet(headOffice ? QString() : AdjustPaleStyle);
}

void TFormStockAdjustEdit::CheckHeadChoices() {
    // The shop is asked for first because the depot picker cannot open without one.
    if (HeadText(u"NodeId"_s).isEmpty()) throw EKvoError(u"请先选择门店"_s);
    if (HeadText(u"DepotId"_s).isEmpty()) throw EKvoError(u"请先选择仓库"_s);
}

void TFormStockAdjustEdit::ButtonSelectNodeClick() {
    // Returns without a message, so the rule does not rest on ShapeDialog's hidden button alone.
    if (!HeadOfficeUser()) return;
    TFormSelectAddressBook::Choose(
        this, u"下属门店"_s,
        [this](TClientDataSet* Row) {
            const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
            // Choosing the present shop again changes nothing. Without this return the depot below
            // would be cleared although it still fits.
            if (id.compare(HeadText(u"NodeId"_s), Qt::CaseInsensitive) == 0) return;
            TClientDataSet* head = CdsHead();
            // Fields can be written only in an editing state. A new bill is already in dsInsert
            // and must stay there, so Edit is called only from the other states.
            if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
            head->FieldByName(u"NodeId"_s)->setAsString(id);
            head->FieldByName(u"NodeName"_s)->setAsString(Row->FieldByName(u"AddressBookName"_s)->AsString());
            // A depot belongs to its shop.
            head->FieldByName(u"DepotId"_s)->setAsString(QString());
            // Id and name are cleared together; otherwise the head would show a depot that the
            // bill no longer has, and CheckHeadChoices would still ask for one.
            head->FieldByName(u"DepotName"_s)->setAsString(QString());
        },
        {.OnlyOnce = true, .Hide = {HeadText(u"NodeId"_s)}});
    // Runs after a cancelled picker too, which does no harm as it only brings the buttons in line
    // with the head.
    InnerSetButtonState();
}

// The list depends on the shop, so a missing shop is reported before the picker is built. The
// bill's present depot is hidden from it, as picking it would change nothing.
void TFormStockAdjustEdit::ButtonSelectDepotClick() {
    const QString node = HeadText(u"NodeId"_s);
    if (node.isEmpty()) throw EKvoError(u"请先选择门店"_s);
    TFormSelectDepot::Choose(
        this, node,
        [this](TClientDataSet* Row) {
            TClientDataSet* head = CdsHead();
            if (head->State() != dsEdit && head->State() != dsInsert) head->Edit();
            head->FieldByName(u"DepotId"_s)->setAsString(Row->FieldByName(u"DepotId"_s)->AsString());
            head->FieldByName(u"DepotName"_s)->setAsString(Row->FieldByName(u"DepotName"_s)->AsString());
        },
        {.Hide = {HeadText(u"DepotId"_s)}});
    InnerSetButtonState();
}

// The picker stays open for several picks, and each one adds its lines through the callback while
// it is still showing. LinesAdded runs once, after the picker has closed, for both kinds of bill.
void TFormStockAdjustEdit::AddLines() {
    if (BillType() != Loss) {
        TFormSelectProduct::Choose(this,
                                   [this](TClientDataSet* Row) {
                                       InputLines(ProductOf(Row->FieldByName(u"ProductId"_s)->AsString()),
                                                  Currency(), true, true);
                                   },
                                   {.OnlyOnce = false});
    } else {
        // The stock picker has no Choose of its own, so it is opened and run here. Open comes
        // first because it throws when no shop is given, before a dialog appears.
        TFormSelectStock picker(this);
        picker.Open(HeadText(u"NodeId"_s), HeadText(u"DepotId"_s));
        picker.OnSelect = [this](TClientDataSet* Row) {
            InputStockProduct(Row->FieldByName(u"ProductId"_s)->AsString());
        };
        ExecModal(picker);
    }
    LinesAdded();
}

// Shared by the stock picker and LookupCode, so both ways of naming a product add its lines from
// the same shop and depot. ProductOf turns the id into the product data that InputLines needs.
void TFormStockAdjustEdit::InputStockProduct(const QString& ProductId) {
    InputLines(ProductOf(ProductId), Currency(), false, false, HeadText(u"NodeId"_s), HeadText(u"DepotId"_s));
}

// Only a loss looks codes up in stock, so the other kinds have nothing to prefetch. The shop and
// depot are those of the head, as in LookupCode.
void TFormStockAdjustEdit::PrepareCodes(const QStringList& Codes) {
    if (BillType() == Loss) PrefetchStockCodes(HeadText(u"NodeId"_s), HeadText(u"DepotId"_s), Codes);
}

// Tries the text first as the code of a single stock record and then as a product code. A code
// scanned twice is added the first time; the second time BillHasCode rejects it and the text goes
// on to the product search.
void TFormStockAdjustEdit::LookupCode(const QString& Code) {
    if (BillType() != Loss) return;
    if (const std::optional<TStockRecord> r = PickStockRecord(Code); r && !BillHasCode(r->UniqueCode)) {
        // A loss is valued at the assessment price.
        AppendStockLine(*r, r->InPrice);
        // Stops here so that an item found by its own code is not added again through its product.
        return;
    }
    // Not a code in stock (or on the bill already): perhaps a product code of the depot.
    Stock()->OpenScan(FilterEquals(u"ProductCode"_s, Code) + u" and (InRemainQuantity > 0) and "_s +
                      FilterEquals(u"NodeId"_s, HeadText(u"NodeId"_s)) + u" and "_s +
                      FilterEquals(u"DepotId"_s, HeadText(u"DepotId"_s)));
    // The records found serve only to identify the product; the lines themselves are added by
    // InputStockProduct. A text that matches nothing ends without a message.
    TClientDataSet* in = Stock()->CdsScan();
    if (in->IsEmpty()) return;
    in->First();
    InputStockProduct(in->FieldByName(u"ProductId"_s)->AsString());
}

QString TFormStockAdjustEdit::ExportShortName(int) const {
    return m_dmStockAdjust->ExportShortName(QString(), false);
}

void TFormStockAdjustEdit::FillSample(const QString& FileName) {
    // For the other kinds the file is left as it is.
    if (BillType() != Opening) return;
    // The opening stock's sample lists every product, by type and name.
    const THourGlass hourGlass;
    // The products go into a set of their own, so they can be sorted for the sample without
    // changing the index of the shared cache.
    auto sample = std::make_unique<TClientDataSet>();
    sample->AddField(ftWideString, u"ProductCode"_s, 30)->setDisplayLabel(u"商品编码"_s);
    sample->AddField(ftWideString, u"ProductType"_s, 30)->setDisplayLabel(u"商品类别"_s);
    sample->AddField(ftWideString, u"ShopProductName"_s, 100)->setDisplayLabel(u"商品全称"_s);
    sample->CreateDataSet();
    // These rows are thrown away after printing, so there is no use in keeping a change log for
    // them.
    sample->setLogChanges(false);
    TClientDataSet* products = m_dmStockAdjust->Global().DmProduct()->CdsProduct();
    {
        // The loop walks the shared cache itself, not a clone, so its current row has to be put
        // back for whoever else uses it.
        TQuietScope quiet(products, qsKeepPosition);
        for (products->First(); !products->Eof(); products->Next()) {
            sample->Append();
            for (const QString& n : {u"ProductCode"_s, u"ProductType"_s, u"ShopProductName"_s})
                sample->FieldByName(n)->setAsString(products->FieldByName(n)->AsString());
            sample->Post();
        }
    }
    // Set after the rows are in, so the sort is not kept up through every append.
    sample->setIndexFieldNames(u"ProductType;ShopProductName"_s);
    sample->First();
    TExcelPrint print;
    // The same file is the template and the target: its layout is read for Generate, and SaveAs
    // then writes the filled sheet over it.
    print.setStyleFileName(FileName);
    print.AddDetailDataset(u"明细"_s, sample.get());
    print.Generate();
    print.SaveAs(FileName);
}
