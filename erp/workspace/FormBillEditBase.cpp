/*
 * Base dialog for stock and sales bills: a head, its lines, a summary tab and two cost tabs over a
 * TDmBillModule. The constructor builds the widgets without data; a dialog calls BindModule, then
 * Open. User actions go to the module or its data sets, after which InnerSetButtonState works out
 * the buttons from the head's state and the pending changes. Lines come from pickers, from an
 * Excel import or from the code box, which reads the stock for its codes in bulk before looking
 * them up one by one. Summary and cost tabs are filled when they are shown.
 */
#include "erp/workspace/FormBillEditBase.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/masterdata/FormSelectEmployee.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "erp/workspace/DmBillModule.h"
#include "erp/workspace/DmChannelStock.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormFreightInfo.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormNoteEdit.h"
#include "erp/workspace/FormPickUniqueCode.h"
#include "erp/workspace/FormSelectDepot.h"
#include "erp/workspace/FormSelectIndent.h"
#include "erp/workspace/FormSelectStock.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"
#include "toolkit/DBDateTimePicker.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormPrint.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// These texts are compared with the head's State field as stored, so they have to match the data
// to the letter. Approval leaves an order in OpenState and other bills in DoneState, as
// InnerSetButtonState expects.
const QString UnapprovedState = u"未审核"_s;
const QString DoneState = u"已完成"_s;
const QString OpenState = u"未执行"_s;
// Thrown as an EKvoError when an input or pick dialog is dismissed. Inside ProcessCodeBox the
// throw ends the run with the current code still in the box.
const QString Cancelled = u"本次选择操作被取消"_s;
// Doubles as the mark for "no refusal on show": InnerSetButtonState compares the label with this
// text to decide whether CodeBoxReady has to run again.
const QString CodeHint = u"输入框可以粘贴多行唯一码（后面几位）"_s;
const QString PaleStyle = u"background-color: #FFFFD9;"_s; // $D9FFFF

// Runs a key handler on the code box before the box sees the key; true swallows it.
class TKeyFilter : public QObject {
public:
    // Installing an event filter does not hand over its ownership. Both users pass the watched
    // widget as Parent, so Qt deletes the filter together with the widget it serves.
    TKeyFilter(QObject* Parent, std::function<bool(QKeyEvent*)> Handler)
        : QObject(Parent), m_handler(std::move(Handler)) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        // False hands the event on to the widget. The test also makes the cast below valid, as a
        // KeyPress event is a QKeyEvent.
        if (Event->type() != QEvent::KeyPress) return false;
        return m_handler(static_cast<QKeyEvent*>(Event));
    }

private:
    std::function<bool(QKeyEvent*)> m_handler;
};

} // namespace

// Works on one summary row that is open for editing; FillCostTabs calls it before the Post, again
// after each record added to the row, so the last call sees the full totals. With OutTotal 200,
// FirstInTotal 150 and InTotal 160 the two profits are 50 and 40.
void SaleProfits(TClientDataSet* s) {
    const Currency out = FieldMoney(s->FieldByName(u"OutTotal"_s));
    const Currency first = out - FieldMoney(s->FieldByName(u"FirstInTotal"_s));
    const Currency in = out - FieldMoney(s->FieldByName(u"InTotal"_s));
    SetFieldMoney(s->FieldByName(u"FirstInProfitTotal"_s), first);
    SetFieldMoney(s->FieldByName(u"InProfitTotal"_s), in);
    // Nothing sold for money gives no base for a rate, so the profits are set and the two rate
    // fields are left as they are.
    if (out.isZero()) return;
    s->FieldByName(u"FirstInProfitRate"_s)->setAsFloat(PercentRate(first, out).toDouble());
    s->FieldByName(u"InProfitRate"_s)->setAsFloat(PercentRate(in, out).toDouble());
}

// One editor shared by all dialogs of the program. The function-local static is built on first
// use, so SetAlertEditor can be called without regard to the order in which static objects are set
// up. Until then the std::function is empty, which its users test for.
struct TBillAlertEditorHolder {
    static TFormBillEditBase::TAlertEditor& Editor() {
        static TFormBillEditBase::TAlertEditor editor;
        return editor;
    }
};

void TFormBillEditBase::SetAlertEditor(TAlertEditor Editor) {
    TBillAlertEditorHolder::Editor() = std::move(Editor);
}

// The base is initialised before m_spec, so Spec.HeadSource is read before Spec is moved from. No
// module is known yet: BuildLayout may create the data sources but cannot give them data sets.
TFormBillEditBase::TFormBillEditBase(QWidget* Parent, TBillDialogSpec Spec)
    : TFormEditBase(Parent, QString(), Spec.HeadSource), m_spec(std::move(Spec)) {
    SetEnterAsTab(m_spec.EnterAsTab);
    SetOneCloseQuestion(true);
    BuildLayout();
}

TFormBillEditBase::~TFormBillEditBase() = default;

void TFormBillEditBase::showEvent(QShowEvent* Event) {
    TFormEditBase::showEvent(Event);
    if (m_sizedToScreen) return;
    // Set once for the dialog's life, so a later show keeps the size the user has given it.
    m_sizedToScreen = true;
    const QScreen* s = screen();
    if (!s) return;
    // Wider and taller than the least the head needs, with room to spare around it; around the
    // same centre, and whole on the screen.
    const QRect room = ScreenRoom(s);
    const QSize frame = frameGeometry().size() - size();
    // The share is of the screen, the result is the inner size, hence the frame is taken off. A
    // room 1366 wide gives 1229, one 1920 wide would give 1728 and is capped at 1280. The std::max
    // below lets the dialog grow to this but not shrink.
    const QSize want(std::min(room.width() * 90 / 100, 1280) - frame.width(),
                     room.height() * m_screenHeightShare / 100 - frame.height());
    // Taken before the resize, which keeps the top left corner and so shifts the centre. The move
    // adds the difference back: a dialog that became 200 wider goes 100 to the left.
    const QPoint centre = frameGeometry().center();
    resize(std::max(width(), want.width()), std::max(height(), want.height()));
    move(pos() + centre - frameGeometry().center());
    KeepOnScreen();
}

void TFormBillEditBase::BuildLayout() {
    // Relies on the base having set a QVBoxLayout; the insert positions 1 and 3 below count on the
    // order of its items too.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    // The title panel: the state in white bold type on red at its right.
    m_labelState = Make<QLabel>(u"LabelState"_s);
    m_labelState->setStyleSheet(
        u"color: white; background-color: red; font-weight: bold; padding: 2px 8px;"_s);
    if (auto* title = findChild<QFrame*>(u"PanelTitle"_s); title && title->layout())
        title->layout()->addWidget(m_labelState);
    m_panelDiscribe = Make<QLabel>(u"PanelDiscribe"_s);
    m_panelDiscribe->setText(u"【说明】"_s);
    m_panelDiscribe->setWordWrap(true);
    m_panelDiscribe->setStyleSheet(u"color: purple;"_s);
    layout->insertWidget(1, m_panelDiscribe);

    // This order fixes the indexes InnerSetButtonState uses: 0 append, 1 delete, 2 save, 3 cancel.
    // The buttons are the base's own and are found by object name, so a renamed one would leave a
    // null pointer here.
    const char* strip[] = {"ToolButtonAppend", "ToolButtonDelete", "ToolButtonSave", "ToolButtonCancel"};
    for (int i = 0; i < 4; ++i)
        m_stripButtons[i] = findChild<QToolButton*>(QString::fromLatin1(strip[i]));
    m_toolButtonApprove = AddToolButton(
        u"ToolButtonApprove"_s, u"审核 F3"_s, [this] { SpeedButtonApproveClick(); }, Qt::Key_F3);
    m_toolButtonUnApprove =
        AddToolButton(u"ToolButtonUnApprove"_s, u"反审核"_s, [this] { SpeedButtonUnApproveClick(); });
    m_toolButtonPrint = AddToolButton(
        u"ToolButtonPrint"_s, u"打印 F4"_s, [this] { SpeedButtonPrintClick(); }, Qt::Key_F4);
    m_toolButtonAddNote =
        AddToolButton(u"ToolButtonAddNote"_s, u"添加备注"_s, [this] { ToolButtonAddNoteClick(); });
    // The alert and terminate buttons exist only where the spec asks for them, so their pointers
    // are tested before use.
    if (m_spec.Alert)
        m_toolButtonAlert =
            AddToolButton(u"ToolButtonAlert"_s, u"提醒"_s, [this] { ToolButtonAlertClick(); });
    if (m_spec.Order)
        m_toolButtonTerminate =
            AddToolButton(u"ToolButtonTerminate"_s, u"强制完成"_s, [this] { ToolButtonTerminateClick(); });

    // The head's fields, the family's and the handler's.
    auto* panelHead = Make<QWidget>(u"PanelHead"_s);
    m_headGrid = new QGridLayout(panelHead);
    m_headGrid->setContentsMargins(4, 2, 4, 2);
    // The description inserted at 1 has already moved the base's second item to 2, so 3 puts the
    // head right behind that item. Doing the two insertions the other way round would give another
    // order.
    layout->insertWidget(3, panelHead);
    m_buttonSelectHandler =
        HeadPicker(u"ButtonSelectHandler"_s, u"F6"_s, Qt::Key_F6, [this] { ButtonSelectHandlerClick(); });

    // 明细: its toolbar with the code box, the line grid with its sums.
    QTabWidget* pages = PageControl();
    m_tabDtl = Make<QWidget>(u"TabSheetDtl"_s);
    auto* dtl = new QVBoxLayout(m_tabDtl);
    auto* dtlBar = new QHBoxLayout;
    auto* toolBar2 = Make<QToolBar>(u"ToolBar2"_s, m_tabDtl);
    auto tool = [&](const QString& name, const QString& caption, std::function<void()> click) {
        QToolButton* b = MakeToolButton(name, caption, std::move(click), toolBar2);
        toolBar2->addWidget(b);
        return b;
    };
    m_toolButtonAppendDtl =
        tool(u"ToolButtonAppendDtl"_s, u"添加明细 F5"_s, [this] { ToolButtonAppendDtlClick(); });
    BindKey(Qt::Key_F5, m_toolButtonAppendDtl);
    // The line goes with what is being typed into it.
    m_toolButtonDeleteDtl = MakeToolButton(
        u"ToolButtonDeleteDtl"_s, u"删除明细"_s, [this] { ToolButtonDeleteDtlClick(); }, toolBar2,
        TTyped::Drop);
    toolBar2->addWidget(m_toolButtonDeleteDtl);
    m_toolButtonCopyPrice =
        tool(u"ToolButtonCopyPrice"_s, u"复制价格"_s, [this] { ToolButtonCopyPriceClick(); });
    m_popupMenuImport = new QMenu(this);
    m_popupMenuImport->setObjectName(u"PopupMenuImport"_s);
    ConnectGuarded(m_popupMenuImport->addAction(u"导入Excel文件"_s), &QAction::triggered, this,
                   [this] { MenuImportClick(); });
    ConnectGuarded(m_popupMenuImport->addAction(u"下载Excel示例文件"_s), &QAction::triggered, this,
                   [this] { MenuDownloadClick(); });
    m_toolButtonImportDtl = tool(u"ToolButtonImportDtl"_s, u"导入明细"_s, [this] {
        // Checked before the menu opens, so a missing choice is told before the user picks an
        // entry. The import entry checks again when it is clicked.
        CheckImportChoices();
        if (IsEditing(CdsLines())) CdsLines()->Post();
        m_popupMenuImport->exec(
            m_toolButtonImportDtl->mapToGlobal(QPoint(0, m_toolButtonImportDtl->height())));
    });
    m_toolButtonExportDtl =
        tool(u"ToolButtonExportDtl"_s, u"导出明细"_s, [this] { ToolButtonExportClick(); });
    dtlBar->addWidget(toolBar2);
    m_codeBox = Make<QPlainTextEdit>(u"MemoUniqueCode"_s, m_tabDtl);
    m_codeBox->setFixedHeight(m_codeBox->fontMetrics().lineSpacing() * 2 + 10);
    m_codeBox->setMaximumWidth(260);
    m_codeBox->setToolTip(u"输入框可以粘贴多行唯一码（后面几位）"_s);
    // Tab leaves the box as it leaves any other control.
    m_codeBox->setTabChangesFocus(true);
    m_codeBox->installEventFilter(new TKeyFilter(m_codeBox, [this](QKeyEvent* k) {
        // A code being typed, pasted or processed needs the head's choices; keys that leave the
        // box (Esc, Tab) or move about in it do not. Enter processes the box.
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Control characters do not count as typing: Ctrl+C carries U+0003 and Backspace U+0008,
        // neither printable, so copying and deleting stay possible without the head's choices.
        // Paste is therefore asked for by its key sequence below.
        const bool typed = !k->text().isEmpty() && k->text().at(0).isPrint();
        if (!enter && !typed && !k->matches(QKeySequence::Paste)) return false;
        // A scanner sends its code and its Enter before anyone reads a message box, and the Enter
        // would close it: a missing choice is said beside the box and stays said, while what was
        // scanned stays in the box, a code per line, until the choice is made and Enter pressed.
        if (!CodeBoxReady()) {
            // A refused Enter ends the code on its line, but adds no blank line: the next ones
            // would push the code out of the two-line box's sight.
            return enter && m_codeBox->textCursor().block().text().trimmed().isEmpty();
        }
        // Other keys go on to the box, which inserts them itself. Enter is swallowed after
        // processing, so it adds no line break to the text ProcessCodeBox has just put back.
        if (!enter) return false;
        // ProcessCodeBox rethrows what stopped it, and Qt does not support exceptions leaving an
        // event filter, hence the guard.
        RunGuarded([&] { ProcessCodeBox(); });
        return true;
    }));
    dtlBar->addWidget(m_codeBox);
    m_codeHint = Make<QLabel>(u"LabelUniqueCodeHint"_s, m_tabDtl);
    m_codeHint->setText(CodeHint);
    m_codeHint->setStyleSheet(u"color: purple;"_s);
    dtlBar->addWidget(m_codeHint);
    dtlBar->addStretch();
    dtl->addLayout(dtlBar);
    m_dsLines = new TDataSource(this);
    m_dsLines->setObjectName(m_spec.LineSource);
    m_lineGrid = Make<TSumDBGrid>(u"SumDBGrid1"_s, m_tabDtl);
    m_lineGrid->setDataSource(m_dsLines);
    m_lineGrid->AutoSort = false;
    dtl->addLayout(WithSumPanel(m_lineGrid, u"PanelSum"_s), 1);
    pages->addTab(m_tabDtl, u"明细"_s);

    // 汇总 and the cost tabs: a grid each with its export.
    auto page = [&](const QString& name, const QString& caption, TSumDBGrid*& grid, const QString& gridName,
                    TDataSource*& source, const QString& sourceName) {
        QWidget* tab = Make<QWidget>(name);
        auto* v = new QVBoxLayout(tab);
        auto* bar = Make<QToolBar>(name + u"ToolBar"_s, tab);
        bar->addWidget(MakeToolButton(
            name + u"Export"_s, u"导出明细"_s, [this] { ToolButtonExportClick(); }, bar));
        v->addWidget(bar);
        source = new TDataSource(this);
        source->setObjectName(sourceName);
        grid = Make<TSumDBGrid>(gridName, tab);
        grid->setDataSource(source);
        grid->setReadOnly(true);
        grid->AutoSort = false;
        v->addLayout(WithSumPanel(grid, name + u"PanelSum"_s), 1);
        pages->addTab(tab, caption);
        return tab;
    };
    m_tabSum = page(u"TabSheetSum"_s, u"汇总"_s, m_sumGrid, u"SumDBGridSum"_s, m_dsSum, u"DsSum"_s);
    m_tabCostDtl = page(u"TabSheetCostDtl"_s, u"成本明细"_s, m_costDtlGrid, u"SumDBGridCostDtl"_s,
                        m_dsCostDtl, u"DsCostDtl"_s);
    m_tabCostSum = page(u"TabSheetCostSum"_s, u"成本汇总"_s, m_costSumGrid, u"SumDBGridCostSum"_s,
                        m_dsCostSum, u"DsCostSum"_s);
    // The tabs are addressed by number: 0 lines, 1 summary, 2 cost detail, 3 cost summary.
    // SetCostTabsVisible, ExportShortName and ToolButtonExportClick count on this, so further tabs
    // belong behind these four. The cost tabs stay hidden until SetCostTabsVisible shows them.
    pages->setTabVisible(2, false);
    pages->setTabVisible(3, false);
    // Connected after the tabs are in, because QTabWidget emits currentChanged as soon as the
    // first tab is added.
    ConnectGuarded(pages, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });

    SetFooterFields({{u"制单人:"_s, u"ModifyUser"_s},
                     {u"制单时间:"_s, u"ModifyTime"_s},
                     {u"审核人:"_s, u"ApproveUser"_s},
                     {u"审核时间:"_s, u"Approvetime"_s}});
    // A line that goes into edit or is posted changes whether the bill counts as changed, so the
    // buttons follow the state of the lines' source.
    connect(m_dsLines, &TDataSource::stateChanged, this, [this] { InnerSetButtonState(); });
}

// ------------------------------------------------------------------------------- parts

void TFormBillEditBase::BindModule(TDmBillModule* Module) {
    m_bill = Module;
    m_stock = new TDmStock(Module);
    m_dsLines->setDataSet(Module->CdsLines());
    m_dsSum->setDataSet(Module->CdsSum());
    DataSource()->setDataSet(Module->CdsHead());
    // A bill of its head alone shows no tabs.
    if (!Module->CdsLines()) PageControl()->hide();
}

TClientDataSet* TFormBillEditBase::CdsHead() const {
    return m_bill->CdsHead();
}

TClientDataSet* TFormBillEditBase::CdsLines() const {
    return m_bill->CdsLines();
}

// Gives an empty text when the head is closed or has no row, so callers can treat "no bill" and
// "not filled in" alike.
QString TFormBillEditBase::HeadText(const QString& Field) const {
    TClientDataSet* head = CdsHead();
    if (!head->Active() || head->IsEmpty()) return QString();
    return head->FieldByName(Field)->AsString();
}

// The spec may name a head field of its own for the shop whose rights count; otherwise it is the
// module's node field. Printing, exporting and importing pass the result to CheckPermission.
QString TFormBillEditBase::RightsNode() const {
    return HeadText(m_spec.RightNodeField.isEmpty() ? m_bill->NodeField() : m_spec.RightNodeField);
}

bool TFormBillEditBase::HeadOfficeUser() const {
    return m_bill->Global().NodeId().compare(RootNodeId, Qt::CaseInsensitive) == 0;
}

bool TFormBillEditBase::OwnBill() const {
    const QString node = HeadText(m_bill->NodeField());
    // The test for an empty node comes first, so a bill without a shop is nobody's own, even if
    // the user's node id were empty as well.
    return !node.isEmpty() && node.compare(m_bill->Global().NodeId(), Qt::CaseInsensitive) == 0;
}

bool TFormBillEditBase::Own(TBillNodeRule Rule) const {
    switch (Rule) {
    case TBillNodeRule::Own:
        return OwnBill();
    case TBillNodeRule::OwnOrHeadOffice:
        return OwnBill() || HeadOfficeUser();
    case TBillNodeRule::HeadOffice:
        return HeadOfficeUser();
    case TBillNodeRule::Any:
        return true;
    }
    // Reached only by a value outside the enum, which is refused.
    return false;
}

bool TFormBillEditBase::Editing() const {
    return m_bill && (IsEditing(CdsHead()) || IsEditing(CdsLines()));
}

// Counts open edits of head and lines but posted changes of the head alone; InnerSetButtonState
// adds the lines' ChangeCount itself.
bool TFormBillEditBase::Changed() const {
    if (!m_bill || !CdsHead()->Active()) return false;
    return Editing() || CdsHead()->ChangeCount() > 0;
}

// Asks whether the user would lose something. A row put into edit with no value altered still
// counts as untouched here, since Modified is asked and not the edit state, whereas Changed
// already answers true for it.
bool TFormBillEditBase::Untouched() const {
    if (!m_bill || !CdsHead()->Active()) return true;
    // Codes scanned into the box and not yet looked up are the user's too.
    if (!m_codeBox->toPlainText().trimmed().isEmpty()) return false;
    const TClientDataSet* lines = CdsLines();
    return !CdsHead()->Modified() && CdsHead()->ChangeCount() == 0 &&
           (!lines || (!lines->Modified() && lines->ChangeCount() == 0));
}

void TFormBillEditBase::DropChanges() {
    // Edits still open are given up first; CancelUpdates then takes back what had been posted.
    if (IsEditing(CdsLines())) CdsLines()->Cancel();
    if (IsEditing(CdsHead())) CdsHead()->Cancel();
    CdsHead()->CancelUpdates();
    // Codes waiting in the box go with the rest of what the user dropped.
    m_codeBox->clear();
}

// The field decides the control: BillDate gets the date picker whatever the name, other fields a
// plain edit. The minimum width is that of twelve digits 8 in the control's font plus 12 pixels.
TDBEdit* TFormBillEditBase::HeadEdit(const QString& Name, const QString& Field, bool ReadOnly) {
    TDBEdit* e = Field == u"BillDate" ? MakeDB<TDBDateTimePicker>(Name, Field) : MakeDB<TDBEdit>(Name, Field);
    // Room for what a head shows: a number, a date, a mobile, a name.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(12, u'8')) + 12);
    if (ReadOnly) {
        e->setReadOnly(true);
        e->setStyleSheet(PaleStyle);
    }
    // Kept for Open, which locks the date according to the user's rights, and for SetFocusFirst.
    // Both allow for a head without this field.
    if (Field == u"BillDate") m_dbEditBillDate = e;
    return e;
}

// A field takes three grid columns: label, control and one left empty. Column 0 uses grid columns
// 0 and 1, Column 2 uses 6 and 7. A control with a button shares its cell through a nested layout,
// which PrintedHeadFields has to look into. Only the control's column stretches.
void TFormBillEditBase::AddHeadField(int Row, int Column, const QString& Caption, QWidget* Control,
                                     QWidget* Button) {
    auto* label = new QLabel(Caption, Control->parentWidget());
    label->setBuddy(Control);
    m_headGrid->addWidget(label, Row, Column * 3);
    if (Button) {
        auto* cell = new QHBoxLayout;
        cell->setSpacing(0);
        cell->addWidget(Control, 1);
        cell->addWidget(Button);
        m_headGrid->addLayout(cell, Row, Column * 3 + 1);
    } else {
        m_headGrid->addWidget(Control, Row, Column * 3 + 1);
    }
    m_headGrid->setColumnStretch(Column * 3 + 1, 1);
}

QPushButton* TFormBillEditBase::HeadPicker(const QString& Name, const QString& Caption, int Key,
                                           std::function<void()> Click) {
    QPushButton* b = MakeButton(Name, Caption, std::move(Click));
    b->setMaximumWidth(b->sizeHint().width());
    // Tab passes over the button and goes from field to field; from the keyboard the button is
    // reached by the key bound to it.
    b->setFocusPolicy(Qt::NoFocus);
    BindKey(Key, b);
    return b;
}

// Span counts grid columns, not fields. The note starts at column 1, so to end under the control
// of a third field, at column 7, it needs a Span of 7.
TDBMemo* TFormBillEditBase::AddHeadNote(int Row, int Span) {
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    m_headGrid->addWidget(new QLabel(u"备注"_s, this), Row, 0);
    m_headGrid->addWidget(note, Row, 1, 1, Span);
    return note;
}

// Builds the head shared by the shipping bills and returns the parts a dialog may want to treat on
// its own. It uses rows 0 to 2 with three fields each, so a dialog's further fields go below. The
// three callbacks are moved into their buttons.
TShippingHead TFormBillEditBase::AddShippingHead(std::function<void()> SelectDepot,
                                                 std::function<void()> SelectPartner,
                                                 std::function<void()> SelectIndent) {
    TShippingHead h;
    h.SelectDepot = HeadPicker(u"ButtonSelectDepot"_s, u"F7"_s, Qt::Key_F7, std::move(SelectDepot));
    h.SelectPartner = HeadPicker(u"ButtonSelectPartner"_s, u"F8"_s, Qt::Key_F8, std::move(SelectPartner));
    h.SelectIndent = MakeButton(u"ButtonSelectIndent"_s, u"…"_s, std::move(SelectIndent));
    h.SelectIndent->setFixedWidth(28);
    h.SelectIndent->setFocusPolicy(Qt::NoFocus);

    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), m_buttonSelectHandler);
    AddHeadField(1, 0, u"仓库"_s, HeadEdit(u"DBEditDepotName"_s, u"DepotName"_s, true), h.SelectDepot);
    AddHeadField(1, 1, u"往来单位"_s, HeadEdit(u"DBEditPartnerName"_s, u"PartnerName"_s, true),
                 h.SelectPartner);
    TDBEdit* indent = HeadEdit(u"DBEditIndentSerialNo"_s, u"IndentSerialNo"_s, true);
    // The edit is read-only, so it would ignore Delete and Backspace; the watcher turns them into
    // dropping the link to the order.
    WatchOrderField(indent);
    AddHeadField(1, 2, u"订单编号"_s, indent, h.SelectIndent);
    // AddHeadField does not return its label, so it is read back from the grid: field column 2 has
    // its label at 2 * 3 = 6. The freight row below does the same at 0 and 3.
    h.IndentRow = {m_headGrid->itemAtPosition(1, 6)->widget(), indent, h.SelectIndent};

    h.FreightCompany = MakeDB<TDBComboBox>(u"DBComboBoxFreightCompanyName"_s, u"FreightCompanyName"_s);
    h.FreightCompany->setFreeText(true);
    TDBEdit* freightNo = HeadEdit(u"DBEditFreightSerialNo"_s, u"FreightSerialNo"_s, false);
    QPushButton* express =
        MakeButton(u"SpeedButtonExpressInfo"_s, u"快递进度"_s, [this] { SpeedButtonExpressInfoClick(); });
    AddHeadField(2, 0, u"快递公司"_s, h.FreightCompany);
    AddHeadField(2, 1, u"快递单号"_s, freightNo, express);
    h.FreightRow = {m_headGrid->itemAtPosition(2, 0)->widget(), h.FreightCompany,
                    m_headGrid->itemAtPosition(2, 3)->widget(), freightNo, express};
    AddHeadField(2, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    return h;
}

// Once the menu exists, SpeedButtonPrintClick pops it up instead of printing at once. ExpressStyle
// names the template PrintExpressForm loads, so that method needs this call first. The label
// button joins the summary tab's toolbar, found by the name BuildLayout gave it.
void TFormBillEditBase::AddShippingPrintMenu(bool Labels, const QString& ExpressStyle) {
    m_expressStyle = ExpressStyle;
    m_printMenu = new QMenu(this);
    m_printMenu->setObjectName(u"PopupMenuPrint"_s);
    ConnectGuarded(m_printMenu->addAction(u"打印单据"_s), &QAction::triggered, this,
                   [this] { MenuItemPrintBillClick(); });
    ConnectGuarded(m_printMenu->addAction(u"打印快递单"_s), &QAction::triggered, this,
                   [this] { MenuItemPrintExpressClick(); });
    if (!Labels) return;
    if (auto* sumBar = findChild<QToolBar*>(u"TabSheetSumToolBar"_s))
        sumBar->addWidget(MakeToolButton(
            u"ToolButtonPrintLabel"_s, u"打印标签"_s, [this] { ToolButtonPrintLabelClick(); }, sumBar));
}

// A text of fewer than 11 characters is taken as the end of a code, a longer one as the whole
// code. So 45678 finds codes ending in it, while 11 characters must match in full. StockMatches
// splits at the same length; the two limits have to change together, or codes fetched one way
// would be searched for the other way.
QString TFormBillEditBase::UniqueCodeMatch(const QString& Code) {
    return Code.size() < 11 ? FilterLike(u"UniqueCode"_s, Code, TLikeMatch::Suffix)
                            : FilterEquals(u"UniqueCode"_s, Code);
}

void TFormBillEditBase::AddDeliveryTab(const TDeliveryTab& Spec) {
    m_deliverySpec = Spec;
    const char16_t* money = u"###,###,###,##0.00";
    // Without an edit format of its own the price is declared with a null one.
    const char16_t* moneyEdit = Spec.PriceEditFormat ? u"############0.00" : nullptr;
    QStringList names; // the table reads the names while it declares the fields
    for (const QString& n :
         {u"BillType"_s, u"SerialNo"_s, u"BillDate"_s, u"Quantity"_s, u"Price"_s, u"Total"_s})
        names << Spec.Prefix + n;
    // The pointers lead into the strings held by the list, so it must not change until
    // DeclareDataSet has returned. With the prefix Out, name(0) is OutBillType and name(5) is
    // OutTotal.
    auto name = [&names](int i) { return reinterpret_cast<const char16_t*>(names[i].utf16()); };
    m_cdsDelivery = DeclareDataSet(this, u"Cds"_s + Spec.Name,
                                   {{name(0), u"单据类别", ftWideString, 30, fsRequired},
                                    {name(1), u"单据编号", ftWideString, 30, fsKey},
                                    {name(2), u"单据日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                    {u"ProductType", u"商品类别", ftWideString, 30},
                                    {u"ShopProductName", u"商品全称", ftWideString, 100},
                                    {u"UniqueCode", u"唯一码", ftWideString, 30},
                                    {name(3), u"数量", ftInteger},
                                    {name(4), Spec.PriceLabel, ftBCD, 4, 0, money, moneyEdit},
                                    {name(5), u"金额", ftBCD, 4, 0, money, moneyEdit}});
    auto* source = new TDataSource(this);
    source->setObjectName(u"Ds"_s + Spec.Name);
    source->setDataSet(m_cdsDelivery);
    m_tabDelivery =
        AddGridTab(u"TabSheet"_s + Spec.Name, u"发货记录"_s, source, &m_deliveryGrid, Spec.Export);
    // Read anew each time the tab comes up, not when the bill opens. PageControl1Change hears the
    // same signal but does nothing for this tab.
    ConnectGuarded(PageControl(), &QTabWidget::currentChanged, this, [this] {
        if (PageControl()->currentWidget() == m_tabDelivery) OpenDeliveryRecords();
    });
}

void TFormBillEditBase::OpenDeliveryRecords() {
    const TDeliveryRecords kind = DeliveryKind();
    FillDeliveryRecords(m_bill->Global(), this, m_cdsDelivery, m_bill->SerialNo(), kind,
                        m_deliverySpec.Prefix);
    // Called between the reading and the sums and widths, so that changes a dialog makes to the
    // rows here are still counted and fitted. With the prefix Out the sums are OutQuantity and
    // OutTotal.
    DeliveryRecordsRead(m_cdsDelivery);
    m_deliveryGrid->setSumFields(u"%1Quantity;%1Total"_s.arg(m_deliverySpec.Prefix));
    m_deliveryGrid->AutoColWidth();
}

void TFormBillEditBase::AddShopContactFooter() {
    AddFooterRow({{u"门店地址:"_s, u"NodeAddr"_s}, {u"门店电话:"_s, u"NodeTel"_s}});
}

void TFormBillEditBase::SetCodeBoxVisible(bool Visible) {
    m_codeBox->setVisible(Visible);
    m_codeBox->setHidden(!Visible);
    m_codeHint->setHidden(!Visible);
}

// Describes cost tabs without profit: Profit stays unset, and FillCostTabs then skips that step.
// The fields are more than the columns: OutPrice, OutTotal and InBillDate, for instance, are
// declared and filled but not among the columns listed here. A dialog may change the result before
// it passes it to SetCostTabs.
TBillCostTabs TFormBillEditBase::StockCostTabs(const char16_t* OutPriceLabel) {
    const char16_t* price = OutPriceLabel;
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* moneyEdit = u"############0.00";
    const char16_t* days = u"##,###,###,##0 天";
    TBillCostTabs t;
    t.DtlFields = {{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"UniqueCode", u"唯一码", ftWideString, 30},
                   {u"OutQuantity", u"数量", ftInteger},
                   {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money, moneyEdit},
                   {u"InPrice", u"考核价", ftBCD, 4, 0, money, moneyEdit},
                   {u"OutPrice", price, ftBCD, 4, 0, money, moneyEdit},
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
                   {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money, moneyEdit},
                   {u"FirstInTotal", u"成本金额", ftBCD, 4, 0, money, moneyEdit},
                   {u"InPrice", u"考核价", ftBCD, 4, 0, money, moneyEdit},
                   {u"InTotal", u"考核金额", ftBCD, 4, 0, money, moneyEdit},
                   {u"OutPrice", price, ftBCD, 4, 0, money, moneyEdit},
                   {u"OutTotal", u"销售金额", ftBCD, 4, 0, money, moneyEdit}};
    t.DtlColumns = {u"ProductType"_s,      u"ShopProductName"_s, u"UniqueCode"_s,
                    u"OutQuantity"_s,      u"FirstInPrice"_s,    u"InPrice"_s,
                    u"FirstPartnerName"_s, u"FirstInBillDate"_s, u"FirstPeriod"_s};
    t.SumColumns = {u"ProductType"_s, u"ShopProductName"_s, u"OutQuantity"_s, u"FirstInPrice"_s,
                    u"InPrice"_s,     u"FirstInTotal"_s,    u"InTotal"_s,     u"ProductUnit"_s};
    t.SumSumFields = u"OutQuantity;FirstInTotal;InTotal"_s;
    // These lists mask the summary tab. For the detail tab FillCostTabs names the two price fields
    // itself.
    t.CostMasked = {u"FirstInPrice"_s, u"FirstInTotal"_s};
    t.AssessMasked = {u"InPrice"_s, u"InTotal"_s};
    return t;
}

// Like StockCostTabs, but with the sale price, the profits and their rates. The labels of shop
// date and age are the caller's, as they differ between kinds of bill. No edit formats are given.
TBillCostTabs TFormBillEditBase::SaleCostTabs(const char16_t* InDateLabel, const char16_t* PeriodLabel) {
    const char16_t* money = u"###,###,###,##0.00";
    const char16_t* days = u"##,###,###,##0 天";
    TBillCostTabs t;
    t.DtlFields = {{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"UniqueCode", u"唯一码", ftWideString, 30},
                   {u"OutQuantity", u"数量", ftInteger},
                   {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money},
                   {u"InPrice", u"考核价", ftBCD, 4, 0, money},
                   {u"OutPrice", u"销售价", ftBCD, 4, 0, money},
                   {u"FirstPartnerName", u"上游供货商", ftWideString, 60},
                   {u"FirstInBillDate", u"总部入库日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"FirstPeriod", u"总部库龄", ftInteger, 0, 0, days},
                   {u"InBillDate", InDateLabel, ftDateTime, 0, 0, u"yyyy-mm-dd"},
                   {u"Period", PeriodLabel, ftInteger, 0, 0, days}};
    t.SumFields = {{u"ProductType", u"商品类别", ftWideString, 30},
                   {u"ShopProductName", u"商品全称", ftWideString, 100},
                   {u"ProductCode", u"商品编码", ftWideString, 30, fsHidden},
                   {u"ProductUnit", u"商品单位", ftWideString, 10, fsHidden},
                   {u"OutQuantity", u"数量", ftInteger},
                   {u"FirstInPrice", u"成本价", ftBCD, 4, 0, money},
                   {u"FirstInTotal", u"成本金额", ftBCD, 4, 0, money},
                   {u"InPrice", u"考核价", ftBCD, 4, 0, money},
                   {u"InTotal", u"考核金额", ftBCD, 4, 0, money},
                   {u"OutPrice", u"销售价", ftBCD, 4, 0, money},
                   {u"OutTotal", u"销售金额", ftBCD, 4, 0, money},
                   {u"FirstInProfitTotal", u"成本毛利金额", ftBCD, 4, 0, money},
                   {u"InProfitTotal", u"考核毛利金额", ftBCD, 4, 0, money},
                   {u"FirstInProfitRate", u"成本毛利率", ftFloat, 0, 0, u"######0.0%"},
                   {u"InProfitRate", u"考核毛利率", ftFloat, 0, 0, u"######0.0%"}};
    t.DtlColumns = {u"ProductType"_s,     u"ShopProductName"_s, u"UniqueCode"_s, u"OutQuantity"_s,
                    u"FirstInPrice"_s,    u"InPrice"_s,         u"OutPrice"_s,   u"FirstPartnerName"_s,
                    u"FirstInBillDate"_s, u"FirstPeriod"_s,     u"InBillDate"_s, u"Period"_s};
    t.SumColumns = {u"ProductType"_s,   u"ShopProductName"_s,
                    u"OutQuantity"_s,   u"FirstInPrice"_s,
                    u"FirstInTotal"_s,  u"InPrice"_s,
                    u"InTotal"_s,       u"OutPrice"_s,
                    u"OutTotal"_s,      u"FirstInProfitTotal"_s,
                    u"InProfitTotal"_s, u"FirstInProfitRate"_s,
                    u"InProfitRate"_s};
    // The two rates are left out: percentages of different rows cannot be added up.
    t.SumSumFields = u"OutQuantity;FirstInTotal;InTotal;OutTotal;FirstInProfitTotal;InProfitTotal"_s;
    // Profit and rate are masked along with the cost, since the cost follows from them: a sale of
    // 200 with a profit of 50 means a cost of 150. The same goes for the assessment figures below.
    t.CostMasked = {u"FirstInPrice"_s, u"FirstInTotal"_s, u"FirstInProfitTotal"_s, u"FirstInProfitRate"_s};
    t.AssessMasked = {u"InPrice"_s, u"InTotal"_s, u"InProfitTotal"_s, u"InProfitRate"_s};
    t.Profit = SaleProfits;
    return t;
}

void TFormBillEditBase::SetCopyPriceVisible(bool Visible) {
    SetControlVisible(m_toolButtonCopyPrice, Visible);
}

// Declares the two tables and rebuilds the grids' columns; the rows come with FillCostTabs. Tabs
// is moved into m_costTabs first, as the declarations and the later filling both read it from
// there.
void TFormBillEditBase::SetCostTabs(TBillCostTabs Tabs) {
    m_costTabs = std::move(Tabs);
    m_cdsCostDtl = stock_fields::Declare(this, u"CdsCostDtl"_s, m_costTabs.DtlFields);
    m_cdsCostSum = stock_fields::Declare(this, u"CdsCostSum"_s, m_costTabs.SumFields);
    m_dsCostDtl->setDataSet(m_cdsCostDtl);
    m_dsCostSum->setDataSet(m_cdsCostSum);
    for (auto [grid, columns] : {std::pair{m_costDtlGrid, &m_costTabs.DtlColumns},
                                 std::pair{m_costSumGrid, &m_costTabs.SumColumns}}) {
        grid->ClearColumns();
        for (const QString& c : *columns)
            grid->AddColumn(c);
    }
}

// A cost tab appears only once SetCostTabs has declared its table, so that call has to come first.
void TFormBillEditBase::SetCostTabsVisible(bool Visible) {
    PageControl()->setTabVisible(2, Visible && m_cdsCostDtl);
    PageControl()->setTabVisible(3, Visible && m_cdsCostSum);
}

void TFormBillEditBase::SetLineColumns(const QStringList& Columns, const QStringList& ReadOnly,
                                       const QStringList& Bold) {
    m_lineGrid->ClearColumns();
    for (const QString& c : Columns) {
        TColumn* col = m_lineGrid->AddColumn(c);
        if (ReadOnly.contains(c)) col->setReadOnly(true);
        if (Bold.contains(c)) col->setTitleBold(true);
    }
}

void TFormBillEditBase::SetSumColumns(const QStringList& Columns) {
    m_sumGrid->ClearColumns();
    for (const QString& c : Columns)
        m_sumGrid->AddColumn(c);
}

// Works on the line and summary grids together; a grid that does not have the column is passed
// over.
void TFormBillEditBase::ShowColumn(const QString& Field, bool Visible) {
    for (TSumDBGrid* g : {m_lineGrid, m_sumGrid})
        if (TColumn* c = g->FindColumnByName(Field)) c->setVisible(Visible);
}

void TFormBillEditBase::ShowLineTool(const QString& Name, bool Visible) {
    if (auto* button = findChild<QToolButton*>(Name)) SetControlVisible(button, Visible);
}

// ------------------------------------------------------------------------------- open

void TFormBillEditBase::Open(const QString& BillType, const QString& SerialNo) {
    SetCaption(BillType);
    if (CdsLines()) {
        // The grid takes the lines once, after the head: it fits its columns to them then.
        TQuietScope quiet(CdsLines(), qsControlsOnly);
        m_bill->Open(BillType, SerialNo);
    } else {
        m_bill->Open(BillType, SerialNo);
    }
    TFormEditBase::Open(m_bill);
    QStringList hidden;
    // A figure group applies to the bill types it lists. If the user lacks the right to view it,
    // its fields are masked wherever head, lines or summary have them, and the names are collected
    // for the module as well.
    for (const TBillDialogSpec::TPriceFigure& f : m_spec.PriceFigures)
        if (f.BillTypes.contains(BillType) && !MaySee(f.Module)) {
            for (TClientDataSet* ds : {CdsHead(), CdsLines(), m_bill->CdsSum()})
                if (ds) Mask(ds, f.Fields);
            hidden << f.Fields;
        }
    m_bill->SetHiddenFigures(hidden);
    // An empty number asks for a new bill.
    if (SerialNo.isEmpty()) ToolButtonAppendClick();
    InnerSetButtonState();
    m_lineGrid->setSumFields(u"Quantity;Total"_s);
    m_lineGrid->setSortFields(u"ProductType;ShopProductName"_s);
    // Comes before SetFocusFirst, so that a code box hidden by the dialog at this point is not
    // given the focus.
    ShapeDialog();
    // The date can be edited without asking when the spec says so. Otherwise the right to edit
    // decides, asked for the bill's shop or, with an empty node, for none in particular. The last
    // argument false makes CheckPermission answer, so its result is used here.
    if (m_dbEditBillDate && !m_spec.BillDateOpen) {
        const QString node = m_spec.BillDateRightOnNode ? RightsNode() : QString();
        const bool may =
            m_bill->Global().DmErpPermission()->CheckPermission(u"单据日期"_s, u"编辑"_s, node, false);
        m_dbEditBillDate->setReadOnly(!may);
    }
    m_panelDiscribe->setText(m_bill->Global().GetModuleDiscribe(BillType));
    SetFocusFirst();
}

void TFormBillEditBase::SetFocusFirst() {
    // isHidden tells whether the box was hidden on purpose. isVisible would also be false while
    // the dialog itself is not on screen yet, and the box would lose its turn.
    if (!m_codeBox->isHidden())
        m_codeBox->setFocus();
    else if (m_dbEditBillDate)
        m_dbEditBillDate->setFocus();
}

void TFormBillEditBase::LocateUniqueCode(const QString& UniqueCode) {
    m_bill->LocateCode(UniqueCode);
}

// ------------------------------------------------------------------------------- button state

void TFormBillEditBase::InnerSetButtonState() {
    TFormEditBase::InnerSetButtonState();
    // Without a module or an open head there is no state to judge by, and the rules below would
    // read from nothing.
    if (!m_bill || !CdsHead()->Active()) return;
    // A refusal beside the code box goes once its choice is made.
    if (m_codeHint->text() != CodeHint) CodeBoxReady();
    // Splits the buttons in two groups: save and cancel need pending changes, while deleting,
    // approving, its reversal, terminating and adding a note need a bill without any, as they act
    // on the bill as it was saved.
    const bool dirty = Changed() || (CdsLines() && CdsLines()->ChangeCount() > 0);
    const bool hasRow = !CdsHead()->IsEmpty();
    const QString state = HeadText(u"State"_s);
    const TBillButtonRules& r = m_spec.Buttons;
    m_stripButtons[0]->setEnabled(!dirty);
    m_stripButtons[1]->setEnabled(!dirty && hasRow && state == UnapprovedState && Own(r.Delete));
    m_stripButtons[2]->setEnabled(dirty && Own(r.Save));
    m_stripButtons[3]->setEnabled(dirty && Own(r.Save));
    m_toolButtonApprove->setEnabled(!dirty && hasRow && state == UnapprovedState && Own(r.Approve));
    // Undoing an approval is offered in the state the approval led to: 未执行 for an order, 已完成 for
    // other bills. An order that has moved on from 未执行 can be neither unapproved nor terminated
    // here.
    const QString approved = m_spec.Order ? OpenState : DoneState;
    m_toolButtonUnApprove->setEnabled(!dirty && hasRow && state == approved && Own(r.UnApprove));
    if (m_toolButtonTerminate)
        m_toolButtonTerminate->setEnabled(!dirty && hasRow && state == OpenState && Own(r.UnApprove));
    // An unapproved bill is still edited and saved as a whole, its note included, so the separate
    // note button starts with the approval.
    m_toolButtonAddNote->setEnabled(!dirty && hasRow && state != UnapprovedState && Own(r.Note));
    m_toolButtonPrint->setEnabled(!dirty || r.PrintWhileDirty);
    if (m_toolButtonAlert) m_toolButtonAlert->setEnabled(!dirty);
    // The lines' tools change lines: only while the bill may change (an approved one, another
    // shop's, one without the right to edit: its guard would refuse after the picker). Their keys
    // follow them, as every key of the dialog follows its button.
    const bool linesOpen = m_bill->Editable();
    for (QToolButton* b :
         {m_toolButtonAppendDtl, m_toolButtonDeleteDtl, m_toolButtonCopyPrice, m_toolButtonImportDtl})
        b->setEnabled(linesOpen);
    m_labelState->setText(state);
    // The red label is for bills that are not finished; it goes for a done bill and for an empty
    // head.
    m_labelState->setHidden(state == DoneState || state.isEmpty());
}

// ------------------------------------------------------------------------------- toolbar

void TFormBillEditBase::ToolButtonSaveClick() {
    // The editor being typed into hands over its value first.
    CommitControls();
    // The destructor runs on a normal end and on an exception alike, so the buttons match the bill
    // after a refused save too. It is declared before the hourglass and therefore runs after that
    // has ended. The other handlers use the same guard.
    struct Finally {
        TFormBillEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    const THourGlass hourGlass;
    m_bill->SetBill(false);
    // Not reached when SetBill throws, so a failed save is not marked as a change. Approving,
    // deleting and the other actions keep this order as well.
    MarkDataChanged();
    m_lineGrid->AutoColWidth();
    m_lineGrid->Refresh();
}

void TFormBillEditBase::ToolButtonDeleteClick() {
    if (!MessageBoxQuestion(u"确定要删除数据吗？"_s)) return;
    // The dialog closes whether the deletion succeeds or not. After a failure it is rejected and
    // the exception goes on to the caller; the change mark is set on success alone.
    try {
        m_bill->DeleteBill();
        MarkDataChanged();
    } catch (...) {
        InnerSetButtonState();
        done(Rejected);
        throw;
    }
    InnerSetButtonState();
    done(Accepted);
}

void TFormBillEditBase::SpeedButtonApproveClick() {
    struct Finally {
        TFormBillEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    // The server approves the bill as saved: one typed on screen since is saved first.
    if (Changed()) throw EKvoError(u"请先保存单据"_s);
    const THourGlass hourGlass;
    // Goes through ApproveBill, which pairs the module's call with the change mark.
    ApproveBill();
    // The tab on show reads what the approval moved (the cost tabs: the stock it issued).
    PageControl1Change();
}

void TFormBillEditBase::ApproveBill() {
    m_bill->Approve();
    MarkDataChanged();
}

void TFormBillEditBase::UnApproveBill() {
    m_bill->UnApprove();
    MarkDataChanged();
}

void TFormBillEditBase::SpeedButtonUnApproveClick() {
    struct Finally {
        TFormBillEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    const THourGlass hourGlass;
    UnApproveBill();
    // The cost tabs show stock records, which a reversed approval changes too, so the tab on show
    // is read again.
    PageControl1Change();
}

void TFormBillEditBase::ToolButtonAddNoteClick() {
    TFormNoteEdit note(this);
    note.SetNote(HeadText(u"Note"_s));
    if (ExecModal(note) != QDialog::Accepted) return;
    struct Finally {
        TFormBillEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    // The button is open only for a bill past 未审核, so the note has a module call of its own and
    // does not go through SetBill.
    m_bill->UpdateNote(note.Note());
    MarkDataChanged();
}

void TFormBillEditBase::ShowAlertEditor(QWidget* Parent, const QString& AppName, const QString& ModuleName,
                                        const QString& PositionId) {
    // The reference declared in the condition is tested as a std::function: while no editor has
    // been set it is empty and the call does nothing.
    if (const TAlertEditor& editor = TBillAlertEditorHolder::Editor())
        editor(Parent, AppName, ModuleName, PositionId);
}

void TFormBillEditBase::ToolButtonAlertClick() {
    if (const TAlertEditor& editor = TBillAlertEditorHolder::Editor())
        editor(this, u"进销存"_s, m_bill->BillType(), HeadText(u"SerialNo"_s));
}

// The present handler is filtered out of the list; QuotedFilterText puts his name into the
// condition as a quoted text. The shop from HandlerNode only sets where the picker starts. Without
// a head row the click is ignored.
void TFormBillEditBase::ButtonSelectHandlerClick() {
    if (!CdsHead()->Active() || CdsHead()->IsEmpty()) return;
    const QString node = HandlerNode();
    const QString current = HeadText(u"Handler"_s);
    TFormSelectEmployee::Choose(
        this,
        [this, current](TClientDataSet* Row) {
            const QString picked = Row->FieldByName(u"EmployeeName"_s)->AsString();
            // Returning before Edit keeps the bill unchanged when the same name comes back;
            // otherwise the save button would light up for nothing.
            if (picked == current) return;
            if (!IsEditing(CdsHead())) CdsHead()->Edit();
            CdsHead()->FieldByName(u"Handler"_s)->setAsString(picked);
        },
        {.Filter = u"(EmployeeName <> "_s + QuotedFilterText(current) + u')', .FocusedNodeId = node});
}

QString TFormBillEditBase::HandlerNode() const {
    return HeadText(m_bill->NodeField());
}

// ------------------------------------------------------------------------------- lines

void TFormBillEditBase::ToolButtonAppendDtlClick() {
    // A missing choice throws here, before the open line is posted and before AddLines shows a
    // picker.
    CheckHeadChoices();
    if (IsEditing(CdsLines())) CdsLines()->Post();
    struct Finally {
        TFormBillEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    AddLines();
}

// Finds the product behind a product code, provided the depot still has stock of it; otherwise
// returns an empty text. The first row is enough, as the rows are filtered to one product code.
// The query replaces the contents of CdsScan, which PrefetchStockCodes also uses; that method
// copies its rows out, so this one may run in the middle of a code box run.
QString TFormBillEditBase::DepotProductOfCode(const QString& Code, const QString& NodeId,
                                              const QString& DepotId) {
    m_stock->OpenScan(FilterEquals(u"ProductCode"_s, Code) + u" and (InRemainQuantity > 0) and "_s +
                      FilterEquals(u"NodeId"_s, NodeId) + u" and "_s + FilterEquals(u"DepotId"_s, DepotId));
    TClientDataSet* in = m_stock->CdsScan();
    if (in->IsEmpty()) return QString();
    in->First();
    return in->FieldByName(u"ProductId"_s)->AsString();
}

// Each row picked while the modal picker is open goes through InputLines, with a zero price and
// the price entry off. Shop and depot are passed on so that the codes in stock there can be
// offered for a product with unique codes.
void TFormBillEditBase::PickDepotStock(const QString& NodeId, const QString& DepotId) {
    TFormSelectStock picker(this);
    picker.Open(NodeId, DepotId);
    picker.OnSelect = [this, NodeId, DepotId](TClientDataSet* Row) {
        InputLines(ProductOf(Row->FieldByName(u"ProductId"_s)->AsString()), Currency(), false, false, NodeId,
                   DepotId);
    };
    ExecModal(picker);
    LinesAdded();
}

// Takes the text first as a unique code among the records PrefetchStockCodes has read, so that
// must have run before. A code already on the bill is not added twice: the text is then tried as a
// product code of the depot. If that finds nothing either, no line is added.
void TFormBillEditBase::LookupDepotCode(const QString& Code, const QString& NodeId, const QString& DepotId) {
    if (const std::optional<TStockRecord> r = PickStockRecord(Code); r && !BillHasCode(r->UniqueCode)) {
        AppendStockLine(*r, Currency());
        return;
    }
    if (const QString product = DepotProductOfCode(Code, NodeId, DepotId); !product.isEmpty())
        InputLines(ProductOf(product), Currency(), false, false, NodeId, DepotId);
}

void TFormBillEditBase::LinesAdded() {
    // Puts the grid on the quantity column, the figure that is typed next.
    if (TColumn* q = m_lineGrid->FindColumnByName(u"Quantity"_s)) m_lineGrid->setSelectedIndex(q->Index());
    m_lineGrid->AutoColWidth();
    m_lineGrid->Refresh();
}

void TFormBillEditBase::ToolButtonDeleteDtlClick() {
    TClientDataSet* lines = CdsLines();
    if (lines->IsEmpty()) return;
    if (!MessageBoxQuestion(u"确定要删除明细数据吗？"_s)) return;
    struct Finally {
        TFormBillEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    lines->Delete();
}

void TFormBillEditBase::ToolButtonCopyPriceClick() {
    TClientDataSet* lines = CdsLines();
    // With a single line there is no other line to copy the price to.
    if (lines->RecordCount() < 2) return;
    if (IsEditing(lines)) lines->Post();
    // A price the user may not see came empty: there is nothing to copy (a 0 would be saved as
    // his change of the others).
    if (lines->FieldByName(u"Price"_s)->IsNull()) return;
    // Product and price are taken before the loop, which moves the cursor off the line they come
    // from.
    const QString product = lines->FieldByName(u"ProductId"_s)->AsString();
    const Currency price = FieldMoney(lines->FieldByName(u"Price"_s));
    if (!MessageBoxQuestion(u"是否把所有 "_s + lines->FieldByName(u"ShopProductName"_s)->AsString() +
                            u" 的价格都设置为 "_s + lines->FieldByName(u"Price"_s)->AsString() + u" ?"_s))
        return;
    const TBookmark here = lines->GetBookmark();
    {
        TQuietScope quiet(lines, qsControlsOnly);
        for (lines->First(); !lines->Eof(); lines->Next()) {
            if (lines->FieldByName(u"ProductId"_s)->AsString() != product) continue;
            // Lines that already have the price are not edited, so they do not count as changed.
            if (FieldMoney(lines->FieldByName(u"Price"_s)) == price) continue;
            lines->Edit();
            SetFieldMoney(lines->FieldByName(u"Price"_s), price);
            lines->Post();
        }
        // Still inside the quiet scope, so the grid sees the cursor back on its line and not the
        // walk through the lines.
        lines->GotoBookmark(here);
    }
    InnerSetButtonState();
}

TPickedProduct TFormBillEditBase::ProductOf(const QString& ProductId) const {
    TDmProduct* products = m_bill->Global().DmProduct();
    // The values are given by position, so their order has to follow that of TPickedProduct.
    return {ProductId,
            products->GetProductCode(ProductId),
            products->GetProductType(ProductId),
            products->GetShopProductName(ProductId),
            products->GetProductUnit(ProductId),
            products->GetHasUniqueCode(ProductId),
            products->GetHasAuxCode(ProductId)};
}

// Asks for quantity, price and codes, then appends the lines. A product with unique codes gets a
// line of quantity 1 per code: three codes make three lines. Other products get one line with the
// quantity entered. StockNode empty means that no codes from stock are offered. Dismissing the
// dialog throws instead of returning, so callers do not go on as if lines had been added.
void TFormBillEditBase::InputLines(const TPickedProduct& Product, Currency Price, bool ShowPrice,
                                   bool AuxCodes, const QString& StockNode, const QString& StockDepot,
                                   const std::function<void(TFormInputQuantity&)>& Prepare,
                                   const std::function<void()>& BeforeAppend) {
    TFormInputQuantity input(this);
    input.SetQuantity(1);
    input.SetPrice(Price);
    input.HasPrice = ShowPrice;
    input.HasUniqueCode = Product.HasUniqueCode;
    // Without AuxCodes the dialog is told that the product has none, whatever the product record
    // says.
    input.HasAuxCode = AuxCodes ? Product.HasAuxCode : u"无附加码"_s;
    if (!StockNode.isEmpty() && Product.HasUniqueCode == u"有唯一码")
        input.FillStockUniqueCode(StockNode, StockDepot, Product.ProductId);
    // Runs after the defaults, so it can override them; SelectOrderLines sets the quantity still
    // open on the order here.
    if (Prepare) Prepare(input);
    if (ExecModal(input) != QDialog::Accepted) throw EKvoError(Cancelled);
    // After the user's OK and before the first Append: if it throws, no line has been added.
    if (BeforeAppend) BeforeAppend();

    TClientDataSet* lines = CdsLines();
    // ProductUnit, Price, UniqueCode and AuxCode are set only where the bill's lines have them;
    // the other fields are required. FillLine comes before the Post, so what it adds belongs to
    // the same new row.
    auto append = [&](int quantity, const QString& code, const QString& aux) {
        lines->Append();
        lines->FieldByName(u"ProductId"_s)->setAsString(Product.ProductId);
        lines->FieldByName(u"ProductCode"_s)->setAsString(Product.ProductCode);
        lines->FieldByName(u"ProductType"_s)->setAsString(Product.ProductType);
        lines->FieldByName(u"ShopProductName"_s)->setAsString(Product.ShopProductName);
        if (TField* unit = lines->FindField(u"ProductUnit"_s)) unit->setAsString(Product.ProductUnit);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        if (TField* price = lines->FindField(u"Price"_s)) SetFieldMoney(price, input.Price());
        if (TField* f = lines->FindField(u"UniqueCode"_s)) f->setAsString(code);
        if (TField* f = lines->FindField(u"AuxCode"_s)) f->setAsString(aux);
        FillLine(lines);
        lines->Post();
    };
    if (Product.HasUniqueCode == u"有唯一码") {
        TClientDataSet* codes = input.CdsUniqueCode();
        for (codes->First(); !codes->Eof(); codes->Next())
            append(1, codes->FieldByName(u"UniqueCode"_s)->AsString(),
                   codes->FieldByName(u"AuxCode"_s)->AsString());
    } else {
        append(input.Quantity(), QString(), QString());
    }
}

// ------------------------------------------------------------------------------- code box

bool TFormBillEditBase::CodeBoxReady() {
    QString refusal;
    try {
        CheckHeadChoices();
    } catch (const EKvoError& e) {
        refusal = e.message();
    }
    m_codeHint->setText(refusal.isEmpty() ? CodeHint : refusal);
    m_codeHint->setStyleSheet(refusal.isEmpty() ? u"color: purple;"_s : u"color: red; font-weight: bold;"_s);
    return refusal.isEmpty();
}

// Looks the box's lines up one after another and takes each off once it is done. If one throws, it
// and those behind it go back into the box: with A, B and C and a failure at B, the box holds B
// and C afterwards and A is on the bill.
void TFormBillEditBase::ProcessCodeBox() {
    CheckHeadChoices();
    if (IsEditing(CdsLines())) CdsLines()->Post();
    QStringList rest = m_codeBox->toPlainText().split(u'\n');
    QStringList codes;
    // The trimmed line is cut to its last 30 characters, and texts of one or two characters are
    // ignored. The loop below must cut in the same way, or it would look for codes that were not
    // prefetched.
    for (const QString& line : rest)
        if (const QString code = line.trimmed().right(30); code.size() > 2) codes << code;
    // Keeps further scans out of the box while dialogs may be open, since its text is replaced at
    // the end.
    m_codeBox->setEnabled(false);
    // Holds rest by reference, so it puts back what is left at the time of the call. It is called
    // on both ways out, so the box is enabled again after a failure as well.
    auto settle = [this, &rest] {
        CodesDone();
        while (!rest.isEmpty() && rest.constLast().trimmed().isEmpty())
            rest.removeLast();
        m_codeBox->setPlainText(rest.join(u'\n'));
        m_codeBox->setEnabled(true);
        m_codeBox->setFocus();
    };
    struct Finally {
        TFormBillEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    try {
        // Hourglass and quiet scope live inside the try block, so both have ended before settle
        // runs, on success and in the catch alike.
        const THourGlass hourGlass;
        // The grid shows the new lines once, at the end.
        TQuietScope quiet(CdsLines(), qsControlsOnly);
        PrepareCodes(codes);
        while (!rest.isEmpty()) {
            const QString code = rest.constFirst().trimmed().right(30);
            if (code.size() > 2) LookupCode(code);
            // Taken off after the lookup returned, so a code whose lookup throws stays first in
            // the list. Lines too short to be codes are dropped here.
            rest.removeFirst();
        }
    } catch (...) {
        // What is not processed yet stays in the box.
        settle();
        throw;
    }
    settle();
    if (CdsLines()->RecordCount() <= 10) m_lineGrid->AutoColWidth();
    m_lineGrid->Refresh();
}

// Reads the stock still left in one depot for the given codes into m_prefetched and indexes it by
// code in m_exact. The results of an earlier run are cleared first, even when there are no codes,
// so StockMatches cannot answer from another depot.
void TFormBillEditBase::PrefetchStockCodes(const QString& NodeId, const QString& DepotId,
                                           const QStringList& Codes) {
    m_prefetched.clear();
    m_exact.clear();
    if (Codes.isEmpty()) return;
    const QString place = u"(InRemainQuantity > 0) and "_s + FilterEquals(u"NodeId"_s, NodeId) + u" and "_s +
                          FilterEquals(u"DepotId"_s, DepotId);
    // Every code of the box in one condition; a box of thousands is read in a few parts.
    constexpr qsizetype PerQuery = 2000;
    QStringList terms;
    QSet<QString> seen;
    for (const QString& c : Codes) {
        // Codes that differ only in case are asked for once; the index below is kept in upper case
        // to match.
        const QString code = c.toUpper();
        if (seen.contains(code)) continue;
        seen.insert(code);
        terms << UniqueCodeMatch(code);
    }
    // Reads 2000 terms at a time: 4500 different codes make three queries, of 2000, 2000 and 500,
    // as mid stops at the end of the list.
    for (qsizetype from = 0; from < terms.size(); from += PerQuery) {
        m_stock->OpenScan(place + u" and ("_s + terms.mid(from, PerQuery).join(u" or "_s) + u')');
        ++m_stockQueries;
        TClientDataSet* in = m_stock->CdsScan();
        // Looked up once per query and not once per row. The order is that in which the record is
        // filled below.
        TField* fields[8] = {in->FieldByName(u"ProductId"_s),    in->FieldByName(u"ProductCode"_s),
                             in->FieldByName(u"ProductType"_s),  in->FieldByName(u"ShopProductName"_s),
                             in->FieldByName(u"ProductUnit"_s),  in->FieldByName(u"UniqueCode"_s),
                             in->FieldByName(u"FirstInPrice"_s), in->FieldByName(u"InPrice"_s)};
        const int rows = in->DisplayRowCount();
        m_prefetched.reserve(m_prefetched.size() + size_t(rows));
        for (int row = 0; row < rows; ++row)
            in->WithDisplayRow(row, [&] {
                m_prefetched.push_back({fields[0]->AsString(), fields[1]->AsString(), fields[2]->AsString(),
                                        fields[3]->AsString(), fields[4]->AsString(), fields[5]->AsString(),
                                        FieldMoney(fields[6]), FieldMoney(fields[7])});
                // Stores positions and not pointers, because the vector may move its records as it
                // grows. A code can have several records, hence a list per code.
                m_exact[m_prefetched.back().UniqueCode.toUpper()].push_back(int(m_prefetched.size() - 1));
            });
    }
}

// Answers from the prefetched records without a query. From 11 characters on the code is looked up
// whole in the index; a shorter one is compared with the end of each record's code, so 0001 can
// give several matches.
std::vector<TStockRecord> TFormBillEditBase::StockMatches(const QString& Code) const {
    std::vector<TStockRecord> out;
    if (Code.size() >= 11) {
        const auto it = m_exact.constFind(Code.toUpper());
        if (it != m_exact.constEnd())
            for (int i : *it)
                out.push_back(m_prefetched[size_t(i)]);
        return out;
    }
    for (const TStockRecord& r : m_prefetched)
        if (r.UniqueCode.endsWith(Code, Qt::CaseInsensitive)) out.push_back(r);
    return out;
}

std::optional<TStockRecord> TFormBillEditBase::PickStockRecord(const QString& Code) {
    return PickAmong(StockMatches(Code));
}

// No match gives an empty result and a single one is taken without asking; with several the user
// chooses.
std::optional<TStockRecord> TFormBillEditBase::PickAmong(const std::vector<TStockRecord>& matches) {
    if (matches.empty()) return std::nullopt;
    if (matches.size() == 1) return matches.front();
    TFormPickUniqueCode pick(this);
    for (const TStockRecord& r : matches)
        pick.AddUniqueCode(r.UniqueCode);
    if (ExecModal(pick) != QDialog::Accepted || pick.UniqueCode().isEmpty()) throw EKvoError(Cancelled);
    for (const TStockRecord& r : matches)
        if (r.UniqueCode.compare(pick.UniqueCode(), Qt::CaseInsensitive) == 0) return r;
    // A choice that is not among the matches is handled like a cancelled one.
    throw EKvoError(Cancelled);
}

bool TFormBillEditBase::BillHasCode(const QString& Code) const {
    // Lines without a UniqueCode field cannot hold a code, and the module is not asked then.
    return CdsLines()->FindField(u"UniqueCode"_s) && m_bill->LinesHave(u"UniqueCode"_s, Code, true);
}

// For a piece found by its unique code, hence quantity 1. Unlike InputLines it asks nothing; the
// price comes from the caller.
void TFormBillEditBase::AppendStockLine(const TStockRecord& Record, Currency Price) {
    TClientDataSet* lines = CdsLines();
    lines->Append();
    lines->FieldByName(u"ProductId"_s)->setAsString(Record.ProductId);
    lines->FieldByName(u"ProductCode"_s)->setAsString(Record.ProductCode);
    lines->FieldByName(u"ProductType"_s)->setAsString(Record.ProductType);
    lines->FieldByName(u"ShopProductName"_s)->setAsString(Record.ShopProductName);
    if (TField* unit = lines->FindField(u"ProductUnit"_s)) unit->setAsString(Record.ProductUnit);
    lines->FieldByName(u"UniqueCode"_s)->setAsString(Record.UniqueCode);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
    if (TField* price = lines->FindField(u"Price"_s)) SetFieldMoney(price, Price); // transfers carry none
    FillLine(lines);
    lines->Post();
}

// ------------------------------------------------------------------------------- partner bills

void TFormBillEditBase::SelectHeadDepot() {
    const QString node = HeadText(u"NodeId"_s);
    if (node.isEmpty()) throw EKvoError(u"请先选择门店"_s);
    // The depot already chosen is hidden, as picking it would change nothing. The two depots for
    // faulty goods are hidden where the shop has them; the name is checked before GetDepotId is
    // asked for its id.
    QStringList hide{HeadText(u"DepotId"_s)};
    TDmDepot* depots = m_bill->Global().DmDepot();
    const QString nodeName = HeadText(u"NodeName"_s);
    for (const QString& name : {u"保修坏品仓"_s, u"非保坏品仓"_s})
        if (depots->IsNameExists(nodeName, name)) hide << depots->GetDepotId(node, name);
    TFormSelectDepot::Choose(
        this, node,
        [this](TClientDataSet* Row) {
            TClientDataSet* head = CdsHead();
            if (!IsEditing(head)) head->Edit();
            head->FieldByName(u"DepotId"_s)->setAsString(Row->FieldByName(u"DepotId"_s)->AsString());
            head->FieldByName(u"DepotName"_s)->setAsString(Row->FieldByName(u"DepotName"_s)->AsString());
        },
        {.Hide = hide});
    InnerSetButtonState();
}

void TFormBillEditBase::TakePartner(TClientDataSet* Row) {
    TClientDataSet* head = CdsHead();
    const QString id = Row->FieldByName(u"AddressBookId"_s)->AsString();
    // The same partner again leaves the head out of edit, so the bill does not become changed. It
    // also keeps the contact details already on the bill.
    if (id.compare(HeadText(u"PartnerId"_s), Qt::CaseInsensitive) == 0) return;
    if (!IsEditing(head)) head->Edit();
    head->FieldByName(u"PartnerId"_s)->setAsString(id);
    // Pairs of head field and address book field. A pair is copied if both sides have the field,
    // so one list serves bills with and without contact details.
    for (const auto& [to, from] : {std::pair{u"PartnerName"_s, u"AddressBookName"_s},
                                   {u"PartnerTel"_s, u"Tel"_s},
                                   {u"PartnerAddr"_s, u"Addr"_s},
                                   {u"LinkMan"_s, u"LinkMan"_s},
                                   {u"Mobile"_s, u"Mobile"_s}})
        if (TField* f = Row->FindField(from); f && head->FindField(to))
            head->FieldByName(to)->setAsString(f->AsString());
}

void TFormBillEditBase::SelectHeadPartner(const QString& Kind) {
    TFormSelectAddressBook::Choose(this, Kind, [this](TClientDataSet* Row) { TakePartner(Row); },
                                   {.OnlyOnce = true, .Hide = {HeadText(u"PartnerId"_s)}});
    InnerSetButtonState();
}

// Sets the partner without a picker, from an id. The address book is asked with the kind as well,
// so an id of another kind finds nothing and throws. The local table lives until TakePartner has
// copied its texts into the head.
void TFormBillEditBase::SetPartnerOfKind(const QString& Kind, const QString& PartnerId) {
    TClientDataSet book;
    book.setData(UnpackVariant(m_bill->Global().RIOErpWeb()->GetAddressBook(
                                   m_bill->Global().LoginId(), Kind,
                                   FilterEquals(u"AddressBookId"_s, PartnerId), QString()))
                     .toByteArray());
    if (book.IsEmpty()) throw EKvoError(u"没有找到相应的往来单位"_s);
    TakePartner(&book);
    InnerSetButtonState();
}

// Adds lines from the open quantities of orders. With PickDepot the depot is asked for at each
// pick and the price entry is off; without it the head's depot is used and the price shown.
// WithStock makes InputLines offer the codes in stock. PartnerField names the head field whose
// value the picker is opened with.
void TFormBillEditBase::SelectOrderLines(const QString& OrderType, bool WithStock, bool AuxCodes,
                                         const QString& PartnerField,
                                         const std::function<QString()>& PickDepot) {
    TClientDataSet* lines = CdsLines();
    if (IsEditing(lines)) lines->Post();
    TFormSelectIndent picker(this);
    // The shop that delivers: the bill's own (a transfer: the sending shop).
    const QString node = HeadText(m_bill->NodeField());
    picker.Open(OrderType, node, HeadText(PartnerField));
    picker.OnSelect = [this, WithStock, AuxCodes, PickDepot, node](TClientDataSet* Row) {
        const QString depot = PickDepot ? PickDepot() : HeadText(u"DepotId"_s);
        // What is needed of the row is read before InputLines opens its dialog, and the callbacks
        // hold copies, so they do not depend on where the picker's cursor stands by then.
        const TPickedProduct p = ProductOf(Row->FieldByName(u"ProductId"_s)->AsString());
        const QString order = Row->FieldByName(u"SerialNo"_s)->AsString();
        const QString handler = Row->FieldByName(u"Handler"_s)->AsString();
        const QString note = Row->FieldByName(u"Note"_s)->AsString();
        const int remain = Row->FieldByName(u"RemainQuantity"_s)->AsInteger();
        TField* price = Row->FindField(u"Price"_s);
        InputLines(
            p, price ? FieldMoney(price) : Currency(), !PickDepot, AuxCodes, WithStock ? node : QString(),
            WithStock ? depot : QString(), [remain](TFormInputQuantity& d) { d.SetQuantity(remain); },
            [this, order, handler, note] {
                TClientDataSet* head = CdsHead();
                if (!IsEditing(head)) head->Edit();
                if (!handler.isEmpty()) head->FieldByName(u"Handler"_s)->setAsString(handler);
                if (!note.isEmpty()) head->FieldByName(u"Note"_s)->setAsString(note);
                const QString linked = head->FieldByName(u"IndentSerialNo"_s)->AsString();
                // A bill delivers one order. The first pick sets the number; a later pick from
                // another order throws here, before InputLines appends a line.
                if (!linked.isEmpty() && linked != order)
                    throw EKvoError(u"只能选择同一订单号的商品: "_s + linked);
                head->FieldByName(u"IndentSerialNo"_s)->setAsString(order);
            });
    };
    ExecModal(picker);
    LinesAdded();
    InnerSetButtonState();
}

void TFormBillEditBase::WatchOrderField(TDBEdit* Field) {
    Field->installEventFilter(new TKeyFilter(Field, [this](QKeyEvent* k) {
        // Stays false if the handler throws, and the key then goes on to the field.
        bool consumed = false;
        RunGuarded([&] { consumed = OrderFieldKeyDown(k->key()); });
        return consumed;
    }));
}

// Tells whether the key is used up. Other keys, and a field already empty, leave it to the edit.
bool TFormBillEditBase::OrderFieldKeyDown(int Key) {
    if (Key != Qt::Key_Delete && Key != Qt::Key_Backspace) return false;
    if (HeadText(u"IndentSerialNo"_s).isEmpty()) return false;
    // A No uses up the key as well, so it does not reach the edit after the question.
    if (!MessageBoxQuestion(u"确定要删除订单编号吗？"_s)) return true;
    TClientDataSet* head = CdsHead();
    if (!IsEditing(head)) head->Edit();
    m_bill->DropOrderLink();
    InnerSetButtonState();
    return true;
}

void TFormBillEditBase::SelectHeadMember(const std::function<void(TClientDataSet*)>& Take) {
    TFormSingleSelectMember::Choose(this, Take);
    InnerSetButtonState();
}

void TFormBillEditBase::TakeHeadMember(TClientDataSet* Member) {
    TClientDataSet* head = CdsHead();
    if (!IsEditing(head)) head->Edit();
    for (const QString& f : {u"MemberId"_s, u"Mobile"_s, u"MemberName"_s})
        head->FieldByName(f)->setAsString(Member->FieldByName(f)->AsString());
    // Posted at once, whereas TakePartner leaves the head in edit. The bill still counts as
    // changed, through the head's ChangeCount.
    head->Post();
}

void TFormBillEditBase::ShowHeadMemberCard() {
    const QString member = HeadText(u"MemberId"_s).trimmed();
    if (member.isEmpty()) throw EKvoError(u"会员手机号不能空白"_s);
    TFormMemberOverView card(this);
    card.Open(member);
    ExecModal(card);
}

void TFormBillEditBase::PrintExpressForm() {
    TFormPrint print(this, &m_bill->Global());
    print.setMasterDataset(CdsHead());
    print.setStyleFileName(m_expressStyle + u".xlt"_s);
    print.setStyleFilterKeyword(m_expressStyle);
    print.setExcelOnly(true);
    ExecModal(print);
}

void TFormBillEditBase::PrintSummaryLabels() {
    TClientDataSet* sum = m_bill->CdsSum();
    if (!sum->Active() || sum->IsEmpty()) return;
    const QString product = sum->FieldByName(u"ProductId"_s)->AsString();
    if (product.isEmpty()) return;
    const int quantity = sum->FieldByName(u"Quantity"_s)->AsInteger();
    if (quantity <= 0) throw EKvoError(u"数量必须大于0"_s);
    // A third of the quantity, rounded up: 6 pieces give 2 copies, 7 give 3, and 1 gives 1.
    const int copies = (quantity + 2) / 3;
    TClientDataSet* products = m_bill->Global().DmProduct()->CdsProduct();
    // Moves the product table to the row, since the print dialog gets that table as its master. A
    // product not found there ends the call before the message.
    if (!products->Locate(u"ProductId"_s, product, loCaseInsensitive)) return;
    ShowMessage(u"请在后续的窗口中, 设定商品“"_s + sum->FieldByName(u"ShopProductName"_s)->AsString() +
                u"”的打印份数"_s);
    TFormPrint print(this, &m_bill->Global());
    print.setMasterDataset(products);
    print.setStyleFileName(u"商品标签.xlt"_s);
    print.setStyleFilterKeyword(u"商品标签"_s);
    print.setCount(copies);
    print.setExcelOnly(true);
    ExecModal(print);
}

void TFormBillEditBase::ShowFreightInfo() {
    const QString company = HeadText(u"FreightCompanyName"_s).trimmed();
    const QString serial = HeadText(u"FreightSerialNo"_s).trimmed();
    if (company.isEmpty() || serial.isEmpty()) throw EKvoError(u"快递公司和快递单号不能空白"_s);
    TFormFreightInfo info(this);
    info.FreightCompanyName = company;
    info.FreightSerialNo = serial;
    ExecModal(info);
}

// ------------------------------------------------------------------------------- tabs

void TFormBillEditBase::PageControl1Change() {
    QWidget* current = PageControl()->currentWidget();
    if (!m_bill || !CdsHead()->Active()) return;
    if (current == m_tabSum) {
        m_bill->GetSum();
        m_sumGrid->setSumFields(m_lineGrid->SumFields());
        m_sumGrid->AutoColWidth();
    } else if (current == m_tabCostDtl || current == m_tabCostSum) {
        FillCostTabs(current == m_tabCostSum);
    }
}

bool TFormBillEditBase::MaySee(const QString& Figure) const {
    return m_bill->Global().DmErpPermission()->CheckPermission(Figure, u"查看"_s, QString(), false);
}

// Replaces the text a field gives out, for display and for editing. Names the data set does not
// have are passed over, so one list serves head, lines and summary.
void TFormBillEditBase::Mask(TClientDataSet* DataSet, const QStringList& Fields) {
    for (const QString& name : Fields)
        if (TField* f = DataSet->FindField(name)) {
            f->setDisplayFormat(u"*"_s);
            f->setEditFormat(u"*"_s);
            f->OnGetText = [](TField*, QString& Text, bool) { Text = u"*"_s; };
        }
}

// Rebuilds one cost tab from the stock records linked to the bill's number: the detail tab row by
// row, the summary grouped by product code. Does nothing for a dialog that has not called
// SetCostTabs.
void TFormBillEditBase::FillCostTabs(bool Summary) {
    if (!m_cdsCostDtl) return;
    // The stock records the bill issued, or (a receiving shop) those it received: a receipt is
    // counted as an issue at its assessment price, its ages to the bill's date; a settlement's
    // are the customer's channel out-records.
    const bool receipts = CostRecords() == TBillCostRecords::Receipts;
    TClientDataSet* out = nullptr;
    if (m_costTabs.FromChannelStock) {
        if (!m_channelStock) m_channelStock = new TDmChannelStock(this);
        m_channelStock->OpenChannelOut(FilterEquals(u"OutSerialNo"_s, HeadText(u"SerialNo"_s)));
        out = m_channelStock->CdsChannelOut();
    } else if (receipts) {
        m_stock->OpenIn(FilterEquals(u"InSerialNo"_s, HeadText(u"SerialNo"_s)));
        out = m_stock->CdsIn();
    } else {
        m_stock->OpenOut(FilterEquals(u"OutSerialNo"_s, HeadText(u"SerialNo"_s)));
        out = m_stock->CdsOut();
    }
    // A receipt's quantity, price and total are read from the In fields but stored in the target's
    // Out fields, so the grids, sums and formats are the same for both kinds.
    const QString quantityField = receipts ? u"InQuantity"_s : u"OutQuantity"_s;
    const QString priceField = receipts ? u"InPrice"_s : u"OutPrice"_s;
    const QString totalField = receipts ? u"InTotal"_s : u"OutTotal"_s;
    const QDateTime billDate = CdsHead()->FieldByName(u"BillDate"_s)->AsDateTime();
    TClientDataSet* target = Summary ? m_cdsCostSum : m_cdsCostDtl;
    if (target->Active()) target->Close();
    // The order is taken off for the filling and set again at the end, so rows do not change place
    // while they are being added and edited.
    target->setIndexFieldNames(QString());
    target->CreateDataSet();
    // The table is for display, so there is no need to keep a log of its changes.
    target->setLogChanges(false);
    // Copies a field only if both tables have it, which lets one list of names serve the different
    // sources.
    auto copy = [&](const QString& name) {
        if (TField* f = target->FindField(name); f && out->FindField(name))
            f->setValue(out->FieldByName(name)->Value());
    };
    // Counts calendar days, not spans of 24 hours: from 23:00 to 01:00 of the next day is 1.
    auto days = [](const QDateTime& from, const QDateTime& to) { return int(from.date().daysTo(to.date())); };
    {
        TQuietScope quiet(target, qsControlsOnly);
        const int rows = out->DisplayRowCount();
        for (int row = 0; row < rows; ++row)
            out->WithDisplayRow(row, [&] {
                if (!Summary) {
                    target->Append();
                    for (const QString& f : {u"ProductType"_s, u"ShopProductName"_s, u"UniqueCode"_s,
                                             u"OutQuantity"_s, u"FirstInPrice"_s, u"InPrice"_s, u"OutPrice"_s,
                                             u"FirstPartnerName"_s, u"FirstInBillDate"_s})
                        copy(f);
                    if (receipts) {
                        target->FieldByName(u"OutQuantity"_s)
                            ->setValue(out->FieldByName(quantityField)->Value());
                        target->FieldByName(u"OutPrice"_s)->setValue(out->FieldByName(priceField)->Value());
                    }
                    // The ages run to the day the goods went out, or to the bill's own date for a
                    // receipt. A missing entry date leaves the age empty instead of counting from
                    // an invalid date.
                    const QDateTime outDate =
                        receipts ? billDate : out->FieldByName(u"OutBillDate"_s)->AsDateTime();
                    if (TField* p = target->FindField(u"FirstPeriod"_s);
                        p && !out->FieldByName(u"FirstInBillDate"_s)->IsNull())
                        p->setAsInteger(days(out->FieldByName(u"FirstInBillDate"_s)->AsDateTime(), outDate));
                    // Shop date and shop age are filled for records of a shop and for channel
                    // stock. For head office records they stay empty.
                    if ((m_costTabs.FromChannelStock ||
                         out->FieldByName(u"NodeId"_s)->AsString().compare(RootNodeId, Qt::CaseInsensitive) !=
                             0) &&
                        !out->FieldByName(u"InBillDate"_s)->IsNull()) {
                        copy(u"InBillDate"_s);
                        if (TField* p = target->FindField(u"Period"_s))
                            p->setAsInteger(days(out->FieldByName(u"InBillDate"_s)->AsDateTime(), outDate));
                    }
                    target->Post();
                    return;
                }
                const QString code = out->FieldByName(u"ProductCode"_s)->AsString();
                // Finds the product's row if an earlier record made one. The product code is the
                // key, so records of the same product at different prices end up in one row.
                if (target->Locate(u"ProductCode"_s, code)) {
                    target->Edit();
                } else {
                    target->Append();
                    for (const QString& f :
                         {u"ProductType"_s, u"ProductCode"_s, u"ProductUnit"_s, u"ShopProductName"_s})
                        copy(f);
                    // Starts at zero so that the addition below works for a new row as for an
                    // existing one.
                    target->FieldByName(u"OutQuantity"_s)->setAsInteger(0);
                }
                const qint64 quantity = target->FieldByName(u"OutQuantity"_s)->AsLargeInt() +
                                        out->FieldByName(quantityField)->AsLargeInt();
                target->FieldByName(u"OutQuantity"_s)->setAsInteger(int(quantity));
                // Target total, target price and source total. The totals add up and the price is
                // worked out again each time as an average: 2 pieces for 20 and then 3 for 45 give
                // a total of 65 over 5 pieces. For a receipt the sale total comes from InTotal.
                for (const auto& [total, price, source] :
                     {std::tuple{u"FirstInTotal"_s, u"FirstInPrice"_s, u"FirstInTotal"_s},
                      {u"InTotal"_s, u"InPrice"_s, u"InTotal"_s},
                      {u"OutTotal"_s, u"OutPrice"_s, totalField}}) {
                    // Kinds without a sale price (channel out-bills) sum what they show.
                    TField* t = target->FindField(total);
                    if (!t) continue;
                    const Currency sum = FieldMoney(t) + FieldMoney(out->FieldByName(source));
                    SetFieldMoney(t, sum);
                    // Quantities can cancel each other out; the price is then left as it was,
                    // since there is nothing to divide by.
                    if (quantity != 0)
                        SetFieldMoney(target->FieldByName(price), AverageAmount(sum, quantity));
                }
                // Needs the totals just added and a row still in edit, so it stands between the
                // loop and the Post.
                if (m_costTabs.Profit) m_costTabs.Profit(target);
                target->Post();
            });
    }
    target->setIndexFieldNames(u"ProductType;ShopProductName"_s);
    target->First();
    TSumDBGrid* grid = Summary ? m_costSumGrid : m_costDtlGrid;
    grid->setSumFields(Summary ? m_costTabs.SumSumFields : u"OutQuantity"_s);
    // Applied after each filling. The detail table has prices but no totals or profits, so a
    // single field is enough there.
    if (!MaySee(u"成本价"_s)) Mask(target, Summary ? m_costTabs.CostMasked : QStringList{u"FirstInPrice"_s});
    if (!MaySee(u"考核价"_s)) Mask(target, Summary ? m_costTabs.AssessMasked : QStringList{u"InPrice"_s});
    grid->AutoColWidth();
    grid->Refresh();
}

// ------------------------------------------------------------------------------- output

void TFormBillEditBase::SpeedButtonPrintClick() {
    if (!m_printMenu) return PrintBill();
    QToolButton* b = PrintButton();
    m_printMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

// Refuses an unapproved bill and a user without the right to print, then offers the tab on show.
// The template's name is made of bill type and tab: the summary tab adds 汇总, the cost tabs 成本 and
// 成本汇总, the line tab nothing.
void TFormBillEditBase::PrintBill() {
    if (HeadText(u"State"_s) == UnapprovedState) throw EKvoError(u"不能打印未审核的单据"_s);
    m_bill->Global().DmErpPermission()->CheckPermission(m_bill->BillType(), u"打印"_s, RightsNode(), true);
    const QString type = m_bill->BillType();
    QWidget* current = PageControl()->currentWidget();
    QString infix;
    TClientDataSet* detail = CdsLines();
    if (current == m_tabSum) {
        infix = u"汇总"_s;
        detail = m_bill->CdsSum();
    } else if (current == m_tabCostDtl) {
        infix = u"成本"_s;
        detail = m_cdsCostDtl;
    } else if (current == m_tabCostSum) {
        infix = u"成本汇总"_s;
        detail = m_cdsCostSum;
    }
    TFormPrint print(this, &m_bill->Global());
    print.setMasterDataset(CdsHead());
    print.setExcelOnly(true);
    // An order's deliveries have no template of their own: the user chooses one for the order.
    if (m_tabDelivery && current == m_tabDelivery) {
        ExecModal(print);
        return;
    }
    print.setStyleFileName(type + infix + u".xlt"_s);
    print.setStyleFilterKeyword(type + infix);
    // A bill type without a template of the company's gets one made from what the dialog shows:
    // the head as laid out, the tab's grid as shown.
    print.setOnCreateExcelStyle([&print] { print.CreateStylesFromDatasets(); });
    print.setMasterFields(PrintedHeadFields());
    TSumDBGrid* grid = current == m_tabSum       ? m_sumGrid
                       : current == m_tabCostDtl ? m_costDtlGrid
                       : current == m_tabCostSum ? m_costSumGrid
                                                 : m_lineGrid;
    // The visible columns go along, so columns hidden in the grid are not named for the print.
    print.AddDetailDataset(u"明细"_s, detail, grid->VisibleFieldNames());
    // The additional tables belong to the lines and are left out when a summary or cost tab is
    // printed.
    if (detail == CdsLines())
        for (const auto& [name, dataSet] : m_linesPrintDetails)
            print.AddDetailDataset(name, dataSet);
    ExecModal(print);
}

QStringList TFormBillEditBase::PrintedHeadFields() const {
    // The head's fields row by row as laid out, then whatever else the dialog shows (the footer).
    QStringList out;
    // Takes a bound field whose control is not hidden within the dialog, and each field once. The
    // check for repeats also matters for a control that spans columns, such as the note, because
    // the grid returns it for each cell it covers.
    auto take = [&](const QWidget* w) {
        const QString field = BoundField(w);
        if (!field.isEmpty() && w->isVisibleTo(this) && !out.contains(field)) out.append(field);
    };
    for (int r = 0; r < m_headGrid->rowCount(); ++r)
        for (int c = 0; c < m_headGrid->columnCount(); ++c) {
            QLayoutItem* item = m_headGrid->itemAtPosition(r, c);
            if (!item) continue;
            if (item->widget()) take(item->widget());
            // A control with a button sits in the nested layout AddHeadField makes, so its cell
            // has no widget of its own.
            if (QLayout* cell = item->layout())
                for (int i = 0; i < cell->count(); ++i)
                    if (cell->itemAt(i)->widget()) take(cell->itemAt(i)->widget());
        }
    for (const QString& field : ShownFields())
        if (!out.contains(field)) out.append(field);
    return out;
}

void TFormBillEditBase::AddLinesPrintDetail(const QString& Name, TClientDataSet* DataSet) {
    // Keeps the pointer, so the data set has to live as long as the dialog can print.
    m_linesPrintDetails.emplace_back(Name, DataSet);
}

QString TFormBillEditBase::ExportShortName(int Tab) const {
    // Tabs 0 and 1, lines and summary, may carry the partner in the file name if the spec says so;
    // the cost tabs and those added later do not.
    return m_bill->ExportShortName(QString(), Tab < 2 && m_spec.ExportWithPartner);
}

void TFormBillEditBase::ToolButtonExportClick() {
    const int tab = PageControl()->currentIndex();
    TSumDBGrid* grids[] = {m_lineGrid, m_sumGrid, m_costDtlGrid, m_costSumGrid};
    // Tabs made by AddGridTab are found by their widget. The four built in BuildLayout are not in
    // that map and go by number; the clamp keeps the index inside the array, also for -1 when
    // there is no current tab.
    TSumDBGrid* grid = m_gridTabs.value(PageControl()->currentWidget());
    if (!grid) grid = grids[std::clamp(tab, 0, 3)];
    m_bill->Global().DmErpPermission()->CheckPermission(m_bill->BillType(), u"导出"_s, RightsNode(), true);
    m_bill->Global().ExportData(grid, ExportShortName(tab));
}

void TFormBillEditBase::CheckImportChoices() {
    if (m_spec.ImportAsksHeadChoices) CheckHeadChoices();
}

void TFormBillEditBase::MenuImportClick() {
    CheckImportChoices();
    if (IsEditing(CdsLines())) CdsLines()->Post();
    // The last argument true makes the check refuse by itself, so no result is looked at. It
    // stands before the import dialog opens.
    m_bill->Global().DmErpPermission()->CheckPermission(m_bill->BillType(), u"编辑"_s, RightsNode(), true);
    // The callback checks the columns through the import dialog that is current at that moment,
    // and does nothing if there is none. A false result skips AfterImport and the refresh.
    const bool done =
        m_bill->Global().ImportData(CdsLines(), m_spec.ImportKeyFields,
                                    [this] {
                                        if (TFormImportData* import = TFormImportData::Current())
                                            CheckImportColumns(import);
                                    },
                                    {});
    if (!done) return;
    AfterImport();
    m_lineGrid->Refresh();
    InnerSetButtonState();
    m_lineGrid->AutoColWidth();
}

// Without its key column an import could not tell its rows apart. A negative result of FindCol
// means that the column is not there.
void TFormBillEditBase::CheckImportColumns(TFormImportData* Import) {
    if (Import->FindCol(m_spec.ImportKeyColumn) < 0)
        throw EKvoError(u"导入的数据中欠缺列："_s + m_spec.ImportKeyColumn);
}

// The counterpart of the check above, for a column that must be absent. The column is focused
// before the throw, so the user sees which one is meant.
void TFormBillEditBase::RefuseImportColumn(TFormImportData* Import, const QString& Caption) {
    const int col = Import->FindCol(Caption);
    if (col < 0) return;
    Import->FocusCol(col);
    throw EKvoError(u"导入的数据中不能存在列："_s + Caption);
}

void TFormBillEditBase::SetSumTabVisible(bool Visible) {
    QTabWidget* pages = PageControl();
    pages->setTabVisible(pages->indexOf(m_tabSum), Visible);
}

// Adds a tab behind the numbered ones and enters its grid in m_gridTabs, through which the export
// finds it. The grid is handed back through Grid if the caller wants it; the source and its data
// set are the caller's.
QWidget* TFormBillEditBase::AddGridTab(const QString& Name, const QString& Caption, TDataSource* Source,
                                       TSumDBGrid** Grid, bool Export) {
    QWidget* tab = Make<QWidget>(Name);
    auto* v = new QVBoxLayout(tab);
    if (Export) {
        auto* bar = Make<QToolBar>(Name + u"ToolBar"_s, tab);
        bar->addWidget(MakeToolButton(
            Name + u"Export"_s, u"导出明细"_s, [this] { ToolButtonExportClick(); }, bar));
        v->addWidget(bar);
    }
    TSumDBGrid* grid = Make<TSumDBGrid>(Name + u"Grid"_s, tab);
    grid->setDataSource(Source);
    grid->setReadOnly(true);
    grid->AutoSort = false;
    v->addLayout(WithSumPanel(grid, Name + u"PanelSum"_s), 1);
    PageControl()->addTab(tab, Caption);
    m_gridTabs.insert(tab, grid);
    if (Grid) *Grid = grid;
    return tab;
}

void TFormBillEditBase::ToolButtonTerminateClick() {
    struct Finally {
        TFormBillEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    const THourGlass hourGlass;
    m_bill->Terminate();
    MarkDataChanged();
}

void TFormBillEditBase::MenuDownloadClick() {
    const QString path = m_bill->Global().DownloadSample(m_bill->BillType() + u".xls"_s);
    // An empty path means that no file was saved, so there is nothing to fill.
    if (!path.isEmpty()) FillSample(path);
}
