/*
 * Compares a counted stock list with the stock of one depot and turns the differences into
 * adjustment bills. The user picks a shop and a depot, may download a count sheet filled for that
 * depot, and imports the counted file; the import ends in CompareCount, which fills the detail
 * page and shows it. From there CreateBill prefills a loss or a gain bill and opens it in a
 * dialog. m_nodeId and m_depotId are shared by all these steps, and changing either hides the
 * comparison made for the old choice.
 */
#include "erp/analyses/FrameVerifyStock.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "erp/analyses/DmVerifyStock.h"
#include "erp/analyses/FrameVerifyStockDetail.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormStockAdjustEdit.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/office/ExcelPrint.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/PageBody.h"
#include "toolkit/FormImportData.h"
#include "toolkit/SumDBGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString SheetFile = u"盘库分析.xls"_s;

} // namespace

TFrameVerifyStock::TFrameVerifyStock(QWidget* Owner)
    : QWidget(Owner), m_dmVerifyStock(new TDmVerifyStock(this)) {
    AssignUniqueComponentName(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MakeTitlePanel(this, u"盘库分析"_s, this, [this] { SpeedButtonShowHelpClick(); }));
    // Global() goes through m_dmVerifyStock, so it works here only because the initialiser list
    // has already created the module.
    m_labelDiscribe = new QLabel(Global().GetModuleDiscribe(u"盘库分析"_s), this);
    m_labelDiscribe->setObjectName(u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    layout->addWidget(m_labelDiscribe);

    auto* query = new QHBoxLayout;
    query->addWidget(MakeButton(this, u"SpeedButtonImport"_s, u"导入Excel文件"_s, this,
                                [this] { SpeedButtonImportClick(); }));
    query->addWidget(new QLabel(u"门店"_s, this));
    m_editNodeName = new QLineEdit(this);
    m_editNodeName->setObjectName(u"EditNodeName"_s);
    m_editNodeName->setReadOnly(true);
    query->addWidget(m_editNodeName);
    m_buttonSelectNode =
        MakeButton(this, u"ButtonSelectNode"_s, u"…"_s, this, [this] { ButtonSelectNodeClick(); });
    query->addWidget(m_buttonSelectNode);
    query->addWidget(new QLabel(u"仓库"_s, this));
    m_editDepotName = new QLineEdit(this);
    m_editDepotName->setObjectName(u"EditDepotName"_s);
    m_editDepotName->setReadOnly(true);
    query->addWidget(m_editDepotName);
    query->addWidget(
        MakeButton(this, u"ButtonSelectDepot"_s, u"…"_s, this, [this] { ButtonSelectDepotClick(); }));
    query->addWidget(MakeButton(this, u"ButtonDownloadSample"_s, u"下载Excel示例文件"_s, this,
                                [this] { ButtonDownloadSampleClick(); }));
    query->addStretch();
    layout->addLayout(query);

    m_pageControl1 = new QTabWidget(this);
    m_pageControl1->setObjectName(u"PageControl1"_s);
    auto* sheet = new QWidget(m_pageControl1);
    sheet->setObjectName(u"TabSheetDetail"_s);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(sheet);
    bar->setObjectName(u"ToolBarBill"_s);
    m_toolButtonCreateDecBill = MakeToolButton(sheet, u"ToolButtonCreateDecBill"_s, u"创建库存盘亏单"_s, this,
                                               [this] { ToolButtonCreateDecBillClick(); });
    m_toolButtonCreateIncBill = MakeToolButton(sheet, u"ToolButtonCreateIncBill"_s, u"创建库存盘盈单"_s, this,
                                               [this] { ToolButtonCreateIncBillClick(); });
    bar->addWidget(m_toolButtonCreateDecBill);
    bar->addWidget(m_toolButtonCreateIncBill);
    sheetLayout->addWidget(bar);
    m_detail = new TFrameVerifyStockDetail(sheet);
    sheetLayout->addWidget(m_detail);
    m_pageControl1->addTab(sheet, u"明细"_s);
    // The comparison stays hidden until CompareCount has produced one for the chosen depot.
    m_pageControl1->hide();
    AddPageBody(layout, m_pageControl1);

    m_nodeId = Global().NodeId();
    m_editNodeName->setText(Global().DmNode()->GetAddressBookName(m_nodeId));
    // Only the head office counts other shops' depots.
    if (m_nodeId.compare(RootNodeId, Qt::CaseInsensitive) != 0) m_buttonSelectNode->hide();
    // Has to follow the creation of the detail page and both buttons, as it reads the one and sets
    // the others.
    InnerSetButtonState();
}

TDmGlobal& TFrameVerifyStock::Global() const {
    return m_dmVerifyStock->Global();
}

// Switching word wrap off and on makes the label work out its height again for the new width.
void TFrameVerifyStock::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    m_labelDiscribe->setWordWrap(false);
    m_labelDiscribe->setWordWrap(true);
}

void TFrameVerifyStock::SpeedButtonShowHelpClick() {
    Global().ShowHelpDoc(u"盘库分析"_s);
}

void TFrameVerifyStock::ButtonSelectNodeClick() {
    TFormSelectAddressBook::Choose(this, u"下属门店"_s,
                                   [this](TClientDataSet* DataSet) { NodeSelected(DataSet); },
                                   {.Hide = {m_nodeId}});
}

// Choosing the current shop again, in whatever letter case, keeps the depot and the comparison.
void TFrameVerifyStock::NodeSelected(TClientDataSet* DataSet) {
    const QString id = DataSet->FieldByName(u"AddressBookId"_s)->AsString();
    if (id.compare(m_nodeId, Qt::CaseInsensitive) == 0) return;
    m_nodeId = id;
    m_editNodeName->setText(DataSet->FieldByName(u"AddressBookName"_s)->AsString());
    // A depot is chosen within a shop, so a new shop clears both its id and its shown name;
    // RequireDepot then refuses further steps until another is picked.
    m_depotId.clear();
    m_editDepotName->clear();
    m_pageControl1->hide();
}

void TFrameVerifyStock::ButtonSelectDepotClick() {
    if (m_nodeId.isEmpty()) throw EKvoError(u"请先选择门店"_s);
    TFormSelectDepot::Choose(this, m_nodeId, [this](TClientDataSet* DataSet) { DepotSelected(DataSet); },
                             {.Hide = {m_depotId}});
}

// As with the shop, the same depot changes nothing, while another one hides the comparison, whose
// figures belong to the old depot.
void TFrameVerifyStock::DepotSelected(TClientDataSet* DataSet) {
    const QString id = DataSet->FieldByName(u"DepotId"_s)->AsString();
    if (id.compare(m_depotId, Qt::CaseInsensitive) == 0) return;
    m_depotId = id;
    m_editDepotName->setText(DataSet->FieldByName(u"DepotName"_s)->AsString());
    m_pageControl1->hide();
}

// Throws unless both ids are set. The shop is tested first because the depot can be chosen only
// after it.
void TFrameVerifyStock::RequireDepot() const {
    if (m_nodeId.isEmpty()) throw EKvoError(u"请先选择门店"_s);
    if (m_depotId.isEmpty()) throw EKvoError(u"请先选择仓库"_s);
}

// The depot is required before the download begins, so no file is fetched that could not be
// filled. An empty path means there is no file, and the method ends quietly.
void TFrameVerifyStock::ButtonDownloadSampleClick() {
    RequireDepot();
    const QString path = Global().DownloadSample(
        SheetFile, [] { ShowMessage(u"如果商品库存比较多，可能会需要一段时间，请耐心等待。"_s); });
    if (!path.isEmpty()) CreateCountSheet(path);
}

// FileName is both the template and the target: the downloaded sample is read for its layout, then
// overwritten with the filled sheet. The module's sheet data must be filled before the printer is
// given it.
void TFrameVerifyStock::CreateCountSheet(const QString& FileName) {
    RequireDepot();
    const THourGlass hourGlass;
    m_dmVerifyStock->FillCountSheet(m_nodeId, m_depotId);
    TExcelPrint print;
    print.setStyleFileName(FileName);
    print.AddDetailDataset(u"明细"_s, m_dmVerifyStock->CdsSheet());
    print.Generate();
    print.SaveAs(FileName);
}

void TFrameVerifyStock::SpeedButtonImportClick() {
    RequireDepot();
    TClientDataSet* import = m_dmVerifyStock->CdsImport();
    // Closed and created anew, so rows of an earlier import do not mix with the new count.
    if (import->Active()) import->Close();
    import->CreateDataSet();
    import->setLogChanges(false);
    // The first callback rejects data without the product or unique code column; the second starts
    // the comparison.
    Global().ImportData(
        import, QString(),
        [] {
            // The columns are known only to the import dialog, so the check is skipped when none
            // is current. FindCol gives a negative number for a column that is not there.
            const TFormImportData* dialog = TFormImportData::Current();
            if (dialog && dialog->FindCol(u"商品编码或唯一码"_s) < 0)
                throw EKvoError(u"导入的数据中欠缺列：商品编码或唯一码"_s);
        },
        [this] { CompareCount(); });
}

// The order matters: the module compares first, then the detail page takes over its data, and only
// then can the column widths and the button states follow the new rows.
void TFrameVerifyStock::CompareCount() {
    RequireDepot();
    const THourGlass hourGlass;
    m_dmVerifyStock->CompareCount(m_nodeId, m_depotId);
    m_detail->SetDmVerifyStock(m_dmVerifyStock);
    m_detail->Grid()->AutoColWidth();
    InnerSetButtonState();
    m_pageControl1->show();
}

// An inactive dataset is ruled out before IsEmpty is asked. Both buttons share one state; whether
// there are losses or gains in particular is tested in CreateBill.
void TFrameVerifyStock::InnerSetButtonState() {
    const bool rows = m_detail->CdsResult()->Active() && !m_detail->CdsResult()->IsEmpty();
    m_toolButtonCreateDecBill->setEnabled(rows);
    m_toolButtonCreateIncBill->setEnabled(rows);
}

void TFrameVerifyStock::ToolButtonCreateDecBillClick() {
    CreateBill(u"库存盘亏单"_s, u"盘亏"_s, true);
}

void TFrameVerifyStock::ToolButtonCreateIncBillClick() {
    CreateBill(u"库存盘盈单"_s, u"盘盈"_s, false);
}

// Builds both kinds of bill: State is the text that marks the wanted rows, and Loss selects the
// sign of the difference. It checks that there is something to book, then the rights, fills the
// head and the lines in the dialog's datasets, and finally shows the dialog to the user.
void TFrameVerifyStock::CreateBill(const QString& BillType, const QString& State, bool Loss) {
    // The module's rows as compared: the page's list may be narrowed by the tree or a search.
    TClientDataSet rows;
    rows.CloneCursor(m_dmVerifyStock->CdsResult(), true);
    TField* difference = rows.FieldByName(u"DifferenceQuantity"_s);
    TField* state = rows.FieldByName(u"State"_s);
    bool any = false;
    // Stops at the first matching row, so that an empty bill is refused before rights are checked
    // or a dialog is made.
    for (rows.First(); !rows.Eof() && !any; rows.Next())
        any = state->AsString() == State;
    if (!any) throw EKvoError(Loss ? u"没有盘亏数据"_s : u"没有盘盈数据"_s);
    TDmErpPermission* rights = Global().DmErpPermission();
    // Viewing and editing are separate rights, and both are checked for the bill type about to be
    // opened.
    rights->CheckPermission(BillType, u"查看"_s, QString(), true);
    rights->CheckPermission(BillType, u"编辑"_s, QString(), true);

    TFormStockAdjustEdit dialog(this);
    dialog.Open(BillType, QString());
    TClientDataSet* head = dialog.DsStockAdjust()->DataSet();
    // Fields can be set only in an edit or insert state; a head that is already in one is left as
    // it is.
    if (head->State() == dsBrowse) head->Edit();
    head->FieldByName(u"NodeId"_s)->setAsString(m_nodeId);
    head->FieldByName(u"NodeName"_s)->setAsString(m_editNodeName->text());
    head->FieldByName(u"DepotId"_s)->setAsString(m_depotId);
    head->FieldByName(u"DepotName"_s)->setAsString(m_editDepotName->text());
    TClientDataSet* lines = dialog.DsStockAdjustDtl()->DataSet();
    const QStringList copied = {u"ProductId"_s,   u"ProductCode"_s, u"ShopProductName"_s, u"ProductType"_s,
                                u"ProductUnit"_s, u"UniqueCode"_s,  u"AuxCode"_s};
    QStringList refused;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const int d = difference->AsInteger();
        // Rows of the other sign and rows without a difference are passed over: for a loss bill -3
        // is taken, while 0 and 2 are skipped.
        if (Loss ? d >= 0 : d <= 0) continue;
        lines->Append();
        // Null fields are not copied, because AsString would turn them into empty text in the new
        // line.
        for (const QString& name : copied)
            if (!rows.FieldByName(name)->IsNull())
                lines->FieldByName(name)->setAsString(rows.FieldByName(name)->AsString());
        // The bill type carries the direction, so the quantity is positive either way: a
        // difference of -3 becomes 3 on a loss bill, and 2 stays 2 on a gain bill.
        lines->FieldByName(u"Quantity"_s)->setAsInteger(Loss ? -d : d);
        // A line the bill's own checks refuse (a code of no product, a missing additional code)
        // stays out; the user is told which and why, and adds it by hand if he can.
        try {
            lines->Post();
        } catch (const EKvoError& e) {
            // Drops the unposted line, so the next Append starts from a clean state. Errors of
            // other types are not caught and end the whole method.
            lines->Cancel();
            // The unique code names the refused line when there is one, otherwise the product code
            // does.
            const QString code = rows.FieldByName(u"UniqueCode"_s)->AsString();
            refused << (code.isEmpty() ? rows.FieldByName(u"ProductCode"_s)->AsString() : code) + u"："_s +
                           e.message();
        }
    }
    dialog.SumDBGrid1()->AutoColWidth();
    // Shown ahead of the dialog, one refused line per row, so the user knows what is absent before
    // working on the bill.
    if (!refused.isEmpty()) ShowMessage(refused.join(u'\n'));
    ExecModal(dialog);
}
