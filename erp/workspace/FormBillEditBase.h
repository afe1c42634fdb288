#pragma once

// The edit dialog of every bill kind (TFormInOutEdit, TFormStockAdjustEdit, …) on the edit-dialog
// base: one layout, one toolbar with the same captions and keys, one way of enabling the buttons,
// the same rights, printing, export, import, alerts and closing rules. A family declares its
// sources and its button rules, makes its head fields and pickers, creates its bill module and
// gives its own rules (shaping by bill type, head choices, the picker of "添加明细 F5", the code
// box's look-up, the cost tabs):
//
//   TFormInOutEdit::TFormInOutEdit(QWidget* Parent)
//       : TFormBillEditBase(Parent, {.HeadSource = u"DsInOut"_s, .LineSource = u"DsInOutDtl"_s,
//                                    .Buttons = {…}}) {
//       m_dmInOut = new TDmInOut(this);
//       BindModule(m_dmInOut);
//       … head fields with HeadField / HeadPicker …
//   }
//
// What the base does:
// - Open(BillType, SerialNo): the module's Open, a new bill appended for an empty number, the
//   line grid's sums, the family's shaping, the bill-date right, the module's description.
// - keys: F1 新建, F2 保存, F3 审核, F4 打印, F5 添加明细, F6 经手人 and the family's F7/F8; a key
//   acts only while its button is shown and enabled, and is consumed either way.
// - the button rule (InnerSetButtonState): the common state rules with the family's node rules;
//   the lines' tools (添加明细, 删除明细, 复制价格, 导入明细) only while the module's guard lets
//   the bill change (TDmBillModule::Editable), so F5 opens no picker on an approved bill.
// - saving with the editor committed first, deleting, cancelling, closing ("是否保存数据？"),
//   approving, un-approving, the note, the alert, help.
// - the code box: pasted lines one by one (two characters or fewer skipped), the family's look-up
//   per line, a refusal leaving the unprocessed lines in the box; the stock of all the lines
//   read with one query (PrefetchStockCodes) and matched here.
// - the tabs: 汇总 from GetSum, the cost tabs from the stock this bill issued, cost and
//   assessment prices "*" without the rights to see them.
// - printing by tab (refused while "未审核"), export under the module's short name, import of
//   lines with the sample sheet.

#include "erp/workspace/DeliveryRecords.h"
#include "platform/base/Currency.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormEditBase.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

class QGridLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TClientDataSet;
class TDBComboBox;
class TDBEdit;
class TDBMemo;
class TDataSource;
class TDmBillModule;
class TDmChannelStock;
class TDmStock;
class TFormImportData;
class TFormInputQuantity;
class TSumDBGrid;

// Which bills a button acts on, besides its state rule.
enum class TBillNodeRule {
    Own,             // bills of the user's shop
    OwnOrHeadOffice, // those, and every bill for head-office users
    HeadOffice,      // every bill, for head-office users only
    Any,             // every bill, for every user with the right (orders)
};

struct TBillButtonRules {
    TBillNodeRule Save = TBillNodeRule::Own; // 保存 and 取消
    TBillNodeRule Approve = TBillNodeRule::Own;
    TBillNodeRule UnApprove = TBillNodeRule::OwnOrHeadOffice;
    TBillNodeRule Note = TBillNodeRule::OwnOrHeadOffice;
    TBillNodeRule Delete = TBillNodeRule::Own;
    // "打印 F4" stays enabled while the bill is being edited (the finance bills: the print itself
    // refuses a bill that is not approved).
    bool PrintWhileDirty = false;
};

// The cost tabs ("成本明细", "成本汇总") of the kinds that issue stock.
struct TBillCostTabs {
    std::vector<TFieldSpec> DtlFields;
    std::vector<TFieldSpec> SumFields;
    QStringList DtlColumns;
    QStringList SumColumns;
    QString SumSumFields;
    // Fields of the summary shown "*" without "成本价"/"查看" and "考核价"/"查看" (the detail
    // masks FirstInPrice and InPrice).
    QStringList CostMasked;
    QStringList AssessMasked;
    // The family's figures of a summary row once its totals and prices are set (profits).
    std::function<void(TClientDataSet* Sum)> Profit;
    // The records are the customers' channel out-records of the bill (settlements), whose
    // InBillDate is the day the goods were placed with the customer.
    bool FromChannelStock = false;
};

// The profits of a cost summary row of goods sold (OutTotal against FirstInTotal and InTotal):
// the amounts, and the rates to one decimal while the sale total is not 0 (else left as they were).
void SaleProfits(TClientDataSet* Sum);

// The head rows of the partner bills that ship goods (in/out, channel in/out), made by
// AddShippingHead: the pickers, and the order's and the express's rows for a bill type to hide.
struct TShippingHead {
    QPushButton* SelectDepot;   // "F7"
    QPushButton* SelectPartner; // "F8"
    QPushButton* SelectIndent;  // "…"
    TDBComboBox* FreightCompany;
    std::array<QWidget*, 3> IndentRow;  // caption, order number, "…"
    std::array<QWidget*, 5> FreightRow; // the express company and waybill with their captions, "快递进度"
};

struct TBillDialogSpec {
    QString HeadSource; // "DsInOut"
    QString LineSource; // "DsInOutDtl"
    TBillButtonRules Buttons;
    // The right "单据日期"/"编辑" asked for the bill's shop (else without a shop).
    bool BillDateRightOnNode = false;
    // The bill date is the bill's subject and editable for every user, without that right (the
    // daily takings: the day a shop closes); the server keeps it sane.
    bool BillDateOpen = false;
    // The head's field of the shop the rights are asked for, when not the module's shop (a bank
    // transfer: written by FromNodeId, rights of ToNodeId).
    QString RightNodeField;
    // The export's short name of lines and summary carries the partner.
    bool ExportWithPartner = true;
    // The import of lines: the key fields a sheet's rows are matched by, and the column title a
    // sheet must have.
    QString ImportKeyFields = u"ProductCode;UniqueCode"_s;
    QString ImportKeyColumn = u"商品编码"_s;
    // "导入明细" first asks the head's choices (CheckImportChoices, by default CheckHeadChoices);
    // kinds whose imported lines need none (a depot transfer's, a code adjustment's) only post
    // the open line.
    bool ImportAsksHeadChoices = true;
    // Orders: approval opens the bill ("未执行"); 反审核 and "强制完成" act while it is open.
    bool Order = false;
    // The toolbar's "提醒" (a gift exchange order has none).
    bool Alert = true;
    // Bill types whose prices are a figure of a right (a purchase's: 成本价), with the fields of
    // head, lines and summary that carry them or are computed from them: "*" for a user without
    // 查看 on it, as the server sends them empty.
    struct TPriceFigure {
        QString Module;
        QStringList BillTypes;
        QStringList Fields;
    };
    std::vector<TPriceFigure> PriceFigures;
    // Enter moves the focus to the next control (the bills of money: receipts and payments,
    // balance, bank and bonus adjustments; the manufacturer's bills); elsewhere Enter is the
    // focused control's (the code box's).
    bool EnterAsTab = false;
};

// The tab "发货记录" of an order dialog (AddDeliveryTab).
struct TDeliveryTab {
    // Names the set, its source and the tab: "OutStockDtl" gives CdsOutStockDtl, DsOutStockDtl
    // and TabSheetOutStockDtl.
    QString Name;
    // The records' fields (FillDeliveryRecords): "Out" for OutBillType, OutSerialNo …
    QString Prefix;
    const char16_t* PriceLabel = u"单价";
    bool PriceEditFormat = true;
    // The tab's own tool bar with "导出明细" (the purchase and wholesale orders).
    bool Export = false;
};

// What the cost tabs read: the stock records the bill issued, or those it received.
enum class TBillCostRecords { Issues, Receipts };

// An in-stock record a code matched.
struct TStockRecord {
    QString ProductId, ProductCode, ProductType, ShopProductName, ProductUnit, UniqueCode;
    Currency FirstInPrice, InPrice;
};

// A product picked for new lines.
struct TPickedProduct {
    QString ProductId, ProductCode, ProductType, ShopProductName, ProductUnit, HasUniqueCode, HasAuxCode;
};

class TFormBillEditBase : public TFormEditBase {
    Q_OBJECT
public:
    TFormBillEditBase(QWidget* Parent, TBillDialogSpec Spec);
    ~TFormBillEditBase() override;

    // Loads and shapes the dialog; an empty number shows a new bill in insert state.
    void Open(const QString& BillType, const QString& SerialNo);
    // Makes current the first line whose code contains UniqueCode (ignoring case; the module's
    // code fields, TBillSpec::CodeFields).
    void LocateUniqueCode(const QString& UniqueCode);

    // --- the actions (the keys reach them; public so tests drive them) ---
    void ToolButtonSaveClick() override;
    void ToolButtonDeleteClick() override;
    void SpeedButtonApproveClick();
    void SpeedButtonUnApproveClick();
    // "打印 F4": the print of the active tab; a family with several print forms pops its menu.
    virtual void SpeedButtonPrintClick();
    void PrintBill();
    void ToolButtonAddNoteClick();
    void ToolButtonAlertClick();
    void ToolButtonAppendDtlClick();
    void ToolButtonDeleteDtlClick();
    void ToolButtonCopyPriceClick();
    void MenuImportClick();
    void MenuDownloadClick();
    // "导出明细" of the active tab.
    void ToolButtonExportClick();
    // "F6": the employee picker; the pick becomes the handler (the bills paid at the counter
    // name several).
    virtual void ButtonSelectHandlerClick();
    // Enter in the code box.
    void ProcessCodeBox();
    // Whether the head holds what the code box needs; if not, its refusal shows beside the box
    // (in red, until the choice is made) instead of the hint.
    bool CodeBoxReady();
    void PageControl1Change();

    void InnerSetButtonState() override;
    // "强制完成" of an open order.
    void ToolButtonTerminateClick();
    // "发货记录" (AddDeliveryTab) read again, as every showing of the tab does.
    void OpenDeliveryRecords();
    // The print menu of the bills that ship (AddShippingPrintMenu) and "快递进度".
    void MenuItemPrintBillClick() { PrintBill(); }
    void MenuItemPrintExpressClick() { PrintExpressForm(); }
    void ToolButtonPrintLabelClick() { PrintSummaryLabels(); }
    void SpeedButtonExpressInfoClick() { ShowFreightInfo(); }

    // The cost tabs of a kind that moves stock at its cost (transfers, code adjustments): one row
    // per stock record, and per product with its totals; OutPriceLabel (a literal) names the price it moved
    // at.
    static TBillCostTabs StockCostTabs(const char16_t* OutPriceLabel);
    // The cost tabs of a kind that sells stock (wholesale delivery, channel settlement): the
    // detail with the sale price and the ages, the summary with the sale totals and the profits
    // (SaleProfits). InDateLabel and PeriodLabel (literals) name the day the goods came in where
    // they were sold from and their age there.
    static TBillCostTabs SaleCostTabs(const char16_t* InDateLabel, const char16_t* PeriodLabel);
    // The condition on UniqueCode a code box line means: 11 characters or more exactly, shorter
    // ones by their ending.
    static QString UniqueCodeMatch(const QString& Code);

    // The alert editor ("进销存", bill type, number); the folder that has it registers it.
    using TAlertEditor = std::function<void(QWidget* Parent, const QString& AppName,
                                            const QString& ModuleName, const QString& PositionId)>;
    static void SetAlertEditor(TAlertEditor Editor);
    // Opens the registered alert editor (nothing when none is registered); pages of bills that
    // are no bill dialog (the after-sales work order's steps) use it too.
    static void ShowAlertEditor(QWidget* Parent, const QString& AppName, const QString& ModuleName,
                                const QString& PositionId);

    // The in-stock query of a code box look-up: one per box, whatever its line count (tests and
    // the bench count them).
    int StockQueries() const { return m_stockQueries; }

protected:
    // Binds the family's module (created with the dialog as owner) to the sources and grids.
    void BindModule(TDmBillModule* Module);
    TDmBillModule* Bill() const { return m_bill; }
    TDmStock* Stock() const { return m_stock; }
    TClientDataSet* CdsHead() const;
    TClientDataSet* CdsLines() const;
    TDataSource* DsLines() const { return m_dsLines; }
    TSumDBGrid* LineGrid() const { return m_lineGrid; }
    TSumDBGrid* SumGrid() const { return m_sumGrid; }
    QGridLayout* HeadGrid() const { return m_headGrid; }
    QPlainTextEdit* CodeBox() const { return m_codeBox; }
    QString HeadText(const QString& Field) const;
    // The user's shop is the head office.
    bool HeadOfficeUser() const;
    // The shop the bill's rights are asked for.
    QString RightsNode() const;
    // The bill is of the user's shop.
    bool OwnBill() const;
    bool Editing() const override;
    bool Changed() const override;
    bool Untouched() const override;
    void DropChanges() override;

    // Head fields: a caption and its control at Row, Column (two grid columns each); read-only
    // ones on a pale background.
    TDBEdit* HeadEdit(const QString& Name, const QString& Field, bool ReadOnly);
    void AddHeadField(int Row, int Column, const QString& Caption, QWidget* Control,
                      QWidget* Button = nullptr);
    // A picker button of the head with its key ("F7").
    QPushButton* HeadPicker(const QString& Name, const QString& Caption, int Key,
                            std::function<void()> Click);
    // "备注" over the head's row, two lines high, across Span grid columns.
    TDBMemo* AddHeadNote(int Row, int Span = 7);
    // Rows 0 to 2 of the partner bills that ship goods: 单据编号, 单据日期, 经手人 (F6); 仓库 (F7),
    // 往来单位 (F8), 订单编号 ("…", Delete drops the order); 快递公司 (the recent ones offered by
    // ShapeDialog), 快递单号 with "快递进度", 门店. The pickers' clicks are the family's.
    TShippingHead AddShippingHead(std::function<void()> SelectDepot, std::function<void()> SelectPartner,
                                  std::function<void()> SelectIndent);
    // "打印 F4" offers 打印单据 and 打印快递单 (the waybill of the template ExpressStyle + ".xlt");
    // with Labels the summary's tool bar gets 打印标签 (orders print no labels).
    void AddShippingPrintMenu(bool Labels = true, const QString& ExpressStyle = u"快递单"_s);
    // More buttons: the toolbar's print button (a family gives it a menu).
    QToolButton* PrintButton() const { return m_toolButtonPrint; }

    // The head's fields a default template shows: as the head lays them out, then the rest the
    // dialog shows.
    QStringList PrintedHeadFields() const;
    // Another band the print of the lines tab fills besides "明细" (the till's "支付").
    void AddLinesPrintDetail(const QString& Name, TClientDataSet* DataSet);
    // The second footer of the bills a shop hands over: "门店地址:" and "门店电话:" of the head's
    // shop (NodeAddr, NodeTel).
    void AddShopContactFooter();
    void SetCodeBoxVisible(bool Visible);
    // The share of the screen's height the dialog opens with (85 by default; the till, whose
    // pay lines sit under its lines, takes 90).
    void SetScreenHeightShare(int Percent) { m_screenHeightShare = Percent; }
    // "复制价格" (kinds whose lines carry no price have none).
    void SetCopyPriceVisible(bool Visible);
    void SetCostTabs(TBillCostTabs Tabs);
    void SetCostTabsVisible(bool Visible);
    void SetLineColumns(const QStringList& Columns, const QStringList& ReadOnly, const QStringList& Bold);
    void SetSumColumns(const QStringList& Columns);
    // Shows or hides a column of the line and summary grids.
    void ShowColumn(const QString& Field, bool Visible);
    // Shows or hides a button of the lines' toolbar ("ToolButtonCopyPrice", "ToolButtonImportDtl":
    // kinds without prices or imports).
    void ShowLineTool(const QString& Name, bool Visible);

    // --- the family's rules ---
    // After the module opened: which columns, fields, pickers, tabs and the code box show.
    virtual void ShapeDialog() {}
    // The head choices lines need (raise naming the first one missing).
    virtual void CheckHeadChoices() {}
    // What "导入明细" needs of the head, asked before its menu, a sheet or a file dialog opens
    // (by default the head choices, where the kind asks them).
    virtual void CheckImportChoices();
    // The picker of "添加明细 F5" (the choices passed, a line being edited posted).
    virtual void AddLines() {}
    // The shop the handler picker of "F6" opens on (by default the bill's; may refuse).
    virtual QString HandlerNode() const;
    // Before the code box's lines are looked up one by one (one query for them all).
    virtual void PrepareCodes(const QStringList& Codes) { Q_UNUSED(Codes) }
    // The code box's look-up of one line (trimmed, its last 30 characters, longer than 2).
    virtual void LookupCode(const QString& Code) { Q_UNUSED(Code) }
    // After the box was processed (or stopped).
    virtual void CodesDone() {}
    // The export's short name of the tab (0 lines, 1 summary, 2 and 3 the cost tabs, then the
    // tabs of AddGridTab).
    virtual QString ExportShortName(int Tab) const;
    // The family's fields of a line made by InputLines or AppendStockLine, just before its post
    // (gift lines: their depot and bonus).
    virtual void FillLine(TClientDataSet* Lines) { Q_UNUSED(Lines) }
    // After the sample sheet was downloaded to FileName.
    virtual void FillSample(const QString& FileName) { Q_UNUSED(FileName) }
    // "审核 F3" and "反审核" (two-step kinds choose the step by the bill's state).
    virtual void ApproveBill();
    virtual void UnApproveBill();
    // The records of the cost tabs (may refuse: a kind whose costs only some users see yet).
    virtual TBillCostRecords CostRecords() { return TBillCostRecords::Issues; }
    // The toolbar's buttons, for kinds whose button rules go beyond TBillButtonRules.
    QToolButton* ApproveButton() const { return m_toolButtonApprove; }
    QToolButton* UnApproveButton() const { return m_toolButtonUnApprove; }
    QToolButton* AddNoteButton() const { return m_toolButtonAddNote; }
    QToolButton* StripButton(int Index) const { return m_stripButtons[Index]; }
    // The import's test of the sheet before anything is imported (by default: the column
    // "商品编码" must be there), and the family's step after a successful import.
    virtual void CheckImportColumns(TFormImportData* Import);
    virtual void AfterImport() {}
    // Refuses a sheet with the column Caption (its column focused): "导入的数据中不能存在列：".
    static void RefuseImportColumn(TFormImportData* Import, const QString& Caption);
    // The tab "发货记录" of an order: the stock movements that executed it, read again each time
    // the tab is shown (DeliveryKind, then DeliveryRecordsRead), their quantity and total summed.
    void AddDeliveryTab(const TDeliveryTab& Spec);
    TClientDataSet* DeliveryRecords() const { return m_cdsDelivery; }
    QWidget* DeliveryTab() const { return m_tabDelivery; }
    // Whose movements the tab lists (a purchase order: the receipts); may refuse.
    virtual TDeliveryRecords DeliveryKind() const { return TDeliveryRecords::Issues; }
    // After the records were read (figures the user may not see masked).
    virtual void DeliveryRecordsRead(TClientDataSet* Records) { Q_UNUSED(Records) }
    // Shows or hides the tab "汇总".
    void SetSumTabVisible(bool Visible);
    // A tab of its own after the others: a read-only summing grid over Source; with Export, a tool
    // bar with "导出明细" above it (Name + "Export": ToolButtonExportClick with the tab current).
    QWidget* AddGridTab(const QString& Name, const QString& Caption, TDataSource* Source, TSumDBGrid** Grid,
                        bool Export = false);

    // --- helpers of the families ---
    // The in-stock records of the depot with a remaining quantity that the codes match: codes
    // of 11 characters or more exactly, shorter ones by their ending; one query for them all.
    void PrefetchStockCodes(const QString& NodeId, const QString& DepotId, const QStringList& Codes);
    // The prefetched records a code matches.
    std::vector<TStockRecord> StockMatches(const QString& Code) const;
    // The only match, or the one the user picks ("本次选择操作被取消" when he cancels); none when
    // nothing matches.
    std::optional<TStockRecord> PickStockRecord(const QString& Code);
    std::optional<TStockRecord> PickAmong(const std::vector<TStockRecord>& Matches);
    // A line of the bill has that code (ignoring case).
    bool BillHasCode(const QString& Code) const;
    // Appends and posts one line of a stock record (its price where the lines have one).
    void AppendStockLine(const TStockRecord& Record, Currency Price);
    // The quantity dialog for a picked product and the lines it gives: one line, or one per code
    // (quantity 1, the price, the code and its additional code). "本次选择操作被取消" when the
    // dialog is closed without OK. StockNode: the in-stock codes of that shop and depot listed.
    void InputLines(const TPickedProduct& Product, Currency Price, bool ShowPrice, bool AuxCodes,
                    const QString& StockNode = QString(), const QString& StockDepot = QString(),
                    const std::function<void(TFormInputQuantity&)>& Prepare = {},
                    const std::function<void()>& BeforeAppend = {});
    TPickedProduct ProductOf(const QString& ProductId) const;
    // The product of the first in-stock record with that product code and a remaining quantity in
    // the depot; empty when there is none.
    QString DepotProductOfCode(const QString& Code, const QString& NodeId, const QString& DepotId);

    // --- lines taken from one depot's stock without a price (the transfers) ---
    // "添加明细 F5": the depot's stock picker; each pick through the quantity dialog with the
    // depot's codes listed.
    void PickDepotStock(const QString& NodeId, const QString& DepotId);
    // The code box: a code of the depot's stock (prefetched) as a line, else the text as a product
    // code of that depot through the quantity dialog.
    void LookupDepotCode(const QString& Code, const QString& NodeId, const QString& DepotId);

    // --- head choices the partner bills share (in/out, channel) ---
    // "F7": the depot picker of the head's shop without the current depot and the shop's faulty
    // goods depots ("保修坏品仓", "非保坏品仓"); the pick becomes the head's depot.
    void SelectHeadDepot();
    // "F8": the partner picker of the kind without the current partner; a pick becomes the
    // head's partner (TakePartner).
    void SelectHeadPartner(const QString& Kind);
    // An address-book row (AddressBookId, AddressBookName, Tel, Addr, LinkMan, Mobile) becomes
    // the head's partner unless it is the current one; writing PartnerId runs the module's rule.
    void TakePartner(TClientDataSet* Row);
    // The partner of the kind with that id ("没有找到相应的往来单位").
    void SetPartnerOfKind(const QString& Kind, const QString& PartnerId);
    // "…" of the order number: the open lines of the head partner's orders of the type; each
    // pick through the quantity dialog (the depot's codes offered where WithStock) as lines of
    // the one order the bill executes ("只能选择同一订单号的商品: ").
    // PartnerField names the head's partner (gift orders: MemberId); PickDepot, when given,
    // chooses the depot each pick takes its codes from (else the head's depot).
    void SelectOrderLines(const QString& OrderType, bool WithStock, bool AuxCodes,
                          const QString& PartnerField = u"PartnerId"_s,
                          const std::function<QString()>& PickDepot = {});
    // The order-number field: Delete or Backspace asks "确定要删除订单编号吗？" and drops the
    // order's lines; installs the key handler on the field.
    void WatchOrderField(TDBEdit* Field);
    bool OrderFieldKeyDown(int Key);
    // --- the member of the head (gift bills, retail orders) ---
    // "F7": the single-member picker; the pick goes to Take (the family's MemberSelected).
    void SelectHeadMember(const std::function<void(TClientDataSet*)>& Take);
    // The member (MemberId, Mobile, MemberName) into the head, posted at once so the bill's
    // checks run now and F5 works without a save.
    void TakeHeadMember(TClientDataSet* Member);
    // "会员信息 F8": the member's card ("会员手机号不能空白" without a member).
    void ShowHeadMemberCard();
    // "打印快递单": the waybill of the head, whatever its state, without a right of its own (it is
    // printed before the goods leave).
    void PrintExpressForm();
    // "打印标签" of the summary row: ⌈quantity / 3⌉ copies of the product's label.
    void PrintSummaryLabels();
    // "快递进度": the carrier's progress of the head's waybill.
    void ShowFreightInfo();
    // After lines were added: the quantity column selected, columns fitted.
    void LinesAdded();
    // Whether the user may see cost prices / assessment prices (asked without raising).
    bool MaySee(const QString& Figure) const;

    // Opens as large as the screen leaves room for, so that the lines show.
    void showEvent(QShowEvent* Event) override;

private:
    void BuildLayout();
    void FillCostTabs(bool Summary);
    void Mask(TClientDataSet* DataSet, const QStringList& Fields);
    void SetFocusFirst();
    bool Own(TBillNodeRule Rule) const;

    TBillDialogSpec m_spec;
    QMenu* m_printMenu = nullptr;
    QString m_expressStyle = u"快递单"_s;
    TDmBillModule* m_bill = nullptr;
    TDmStock* m_stock = nullptr;
    TDmChannelStock* m_channelStock = nullptr;
    TDataSource* m_dsLines;
    TDataSource* m_dsSum;
    TDataSource* m_dsCostDtl;
    TDataSource* m_dsCostSum;
    TClientDataSet* m_cdsCostDtl = nullptr;
    TClientDataSet* m_cdsCostSum = nullptr;
    TDeliveryTab m_deliverySpec;
    TClientDataSet* m_cdsDelivery = nullptr;
    TSumDBGrid* m_deliveryGrid = nullptr;
    QWidget* m_tabDelivery = nullptr;
    QHash<QWidget*, TSumDBGrid*> m_gridTabs; // the tabs of AddGridTab and their grids
    TBillCostTabs m_costTabs;
    QLabel* m_labelState;
    QLabel* m_panelDiscribe;
    QGridLayout* m_headGrid;
    QToolButton* m_stripButtons[4]; // 新建, 删除, 保存, 取消 of the edit-dialog base
    QToolButton* m_toolButtonApprove;
    QToolButton* m_toolButtonUnApprove;
    QToolButton* m_toolButtonPrint;
    QToolButton* m_toolButtonAddNote;
    QToolButton* m_toolButtonAlert = nullptr;
    QToolButton* m_toolButtonTerminate = nullptr;
    QToolButton* m_toolButtonAppendDtl;
    QToolButton* m_toolButtonDeleteDtl;
    QToolButton* m_toolButtonCopyPrice;
    QToolButton* m_toolButtonImportDtl;
    QToolButton* m_toolButtonExportDtl;
    QMenu* m_popupMenuImport;
    QPushButton* m_buttonSelectHandler;
    TDBEdit* m_dbEditBillDate = nullptr;
    QPlainTextEdit* m_codeBox;
    QLabel* m_codeHint;
    TSumDBGrid* m_lineGrid;
    TSumDBGrid* m_sumGrid;
    TSumDBGrid* m_costDtlGrid;
    TSumDBGrid* m_costSumGrid;
    QWidget* m_tabDtl;
    QWidget* m_tabSum;
    QWidget* m_tabCostDtl;
    QWidget* m_tabCostSum;
    std::vector<std::pair<QString, TClientDataSet*>> m_linesPrintDetails;
    std::vector<TStockRecord> m_prefetched;
    QHash<QString, std::vector<int>> m_exact; // upper-case code → records
    int m_stockQueries = 0;
    bool m_sizedToScreen = false;
    int m_screenHeightShare = 85;
};
