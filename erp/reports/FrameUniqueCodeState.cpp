/*
 * Looks up unique codes, typed or pasted one to a line, and lists what is known of each.
 * SpeedButtonFastFilterClick takes the lines from the top and gives each to QueryUniqueCode, which
 * finds the codes with that ending, lets the user choose among several and asks the server for the
 * state of the one taken. Each answer becomes a row of one in-memory list; codes not found or
 * asked twice get a marked row from AppendMarked. The grid, the history dialog, sorting and export
 * all work on that list. Painting and dialogs run events in mid-query, so a flag keeps a second
 * query out.
 */
#include "erp/reports/FrameUniqueCodeState.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/reports/FormUniqueCodeHistory.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormPickUniqueCode.h"
#include "erp/workspace/StockFields.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/PageBody.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormSetSort.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace stock_fields;

namespace {

// The marker of a code that only shops the user does not read hold.
const QString OtherShops = u"其它门店"_s;

// The fields the state answer gives, copied as they come (prices empty included).
const QStringList Answered = {
    u"State"_s,           u"ProductCode"_s, u"ProductType"_s, u"ProductBrand"_s,  u"ProductUnit"_s,
    u"ShopProductName"_s, u"NodeName"_s,    u"DepotName"_s,   u"InPartnerName"_s, u"InBillDate"_s,
    u"OutPartnerName"_s,  u"OutBillType"_s, u"Note"_s,        u"Remark"_s,        u"FirstInPrice"_s,
    u"InPrice"_s,         u"OutPrice"_s,    u"Handler"_s};

// Lets pending repaints through while a query runs. User input is held back, so no click or key
// press is handled in the middle of a line.
void LetStatePaint() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TFrameUniqueCodeState::TFrameUniqueCodeState(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    m_dmStock = new TDmStock(this);
    // Sequence, UniqueCode and OutBillDate are set by the code itself; the other fields are filled
    // from the names in Answered, so each of those names must be declared here.
    m_cds = DeclareDataSet(this, u"CdsUniqueCodeSate"_s,
                           {Int(u"Sequence", u"序号"),
                            Text(u"UniqueCode", u"唯一码", 30),
                            Text(u"State", u"状态", 30),
                            Text(u"ProductCode", u"商品编码", 30),
                            Text(u"ProductType", u"商品类别", 30),
                            Text(u"ProductBrand", u"商品品牌", 30),
                            Text(u"ProductUnit", u"单位", 10),
                            Text(u"ShopProductName", u"商品全称", 100),
                            Text(u"NodeName", u"门店", 60),
                            Text(u"DepotName", u"仓库", 30),
                            Text(u"InPartnerName", u"供货商", 60),
                            Text(u"OutPartnerName", u"批发商", 60),
                            Date(u"InBillDate", u"入库日期"),
                            Date(u"OutBillDate", u"出库日期"),
                            Text(u"OutBillType", u"出库类别", 30),
                            Text(u"Note", u"备注", 300),
                            Text(u"Remark", u"明细摘要", 300),
                            Amount(u"InPrice", u"考核价"),
                            Amount(u"OutPrice", u"销售价"),
                            Amount(u"FirstInPrice", u"成本价"),
                            Text(u"Handler", u"经手人", 30)});
    for (const char16_t* f : {u"Sequence", u"InBillDate", u"OutBillDate"})
        m_cds->FieldByName(QString::fromUtf16(f))->setAlignment(taCenter);
    // Opened empty at once, because the button states are read from it at the end of this
    // constructor, before any query.
    m_cds->CreateDataSet();
    m_cds->setLogChanges(false);
    m_ds = new TDataSource(this);
    m_ds->setObjectName(u"DsUniqueCodeState"_s);
    m_ds->setDataSet(m_cds);

    m_labelDiscribe = MakeNamed<QLabel>(this, u"LabelDiscribe"_s);
    m_labelDiscribe->setWordWrap(true);
    m_labelDiscribe->setStyleSheet(u"color: purple;"_s);
    QFrame* panelTitle = MakeTitlePanel(this, u"唯一码查询"_s, this, [this] { SpeedButtonShowHelpClick(); });

    auto* panelQuery = MakeNamed<QFrame>(this, u"PanelQuery"_s);
    m_memo = MakeNamed<QPlainTextEdit>(panelQuery, u"MemoUniqueCode"_s);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // One line high, although the box accepts many lines; NoWrap keeps each code on a line of its
    // own.
    m_memo->setFixedHeight(m_memo->fontMetrics().height() + 12);
    m_memo->installEventFilter(this);
    // Every change of the codes hides the answer to the old ones.
    ConnectGuarded(m_memo, &QPlainTextEdit::textChanged, this, [this] { m_pageControl1->hide(); });
    auto* search = MakeToolButton(panelQuery, u"SpeedButtonFastFilter"_s, u"查询"_s, this,
                                  [this] { SpeedButtonFastFilterClick(); });
    auto* hint = MakeLabel(panelQuery, u"输入框可以粘贴多行唯一码（后面几位）"_s, u"LabelFastInputHint"_s);
    auto* queryRow = new QHBoxLayout(panelQuery);
    queryRow->addWidget(m_memo, 1);
    queryRow->addWidget(search);
    queryRow->addWidget(hint);

    // The text handler connected above uses this widget, so the box's text must not be changed
    // before this point.
    m_pageControl1 = MakeNamed<QTabWidget>(this, u"PageControl1"_s);
    auto* sheet = MakeNamed<QWidget>(m_pageControl1, u"TabSheet1"_s);
    m_pageControl1->addTab(sheet, u"明细"_s);
    auto* toolBar = MakeNamed<QToolBar>(sheet, u"ToolBar1"_s);
    m_open = MakeToolButton(toolBar, u"ToolButtonOpen"_s, u"打开"_s, this, [this] { ToolButtonOpenClick(); });
    m_sort = MakeToolButton(toolBar, u"ToolButtonSort"_s, u"排序"_s, this, [this] { ToolButtonSortClick(); });
    m_export =
        MakeToolButton(toolBar, u"ToolButtonExport"_s, u"导出"_s, this, [this] { ToolButtonExportClick(); });
    for (QToolButton* b : {m_open, m_sort, m_export})
        toolBar->addWidget(b);
    m_grid = MakeNamed<TSumDBGrid>(sheet, u"SumDBGrid1"_s);
    m_grid->setReadOnly(true);
    m_grid->AutoSort = true;
    m_grid->setDataSource(m_ds);
    for (const char16_t* c :
         {u"Sequence",    u"UniqueCode",   u"State",       u"ShopProductName", u"InBillDate",
          u"OutBillDate", u"NodeName",     u"DepotName",   u"InPartnerName",   u"OutPartnerName",
          u"OutBillType", u"Note",         u"Remark",      u"FirstInPrice",    u"InPrice",
          u"OutPrice",    u"ProductBrand", u"ProductType", u"ProductCode",     u"Handler"})
        m_grid->AddColumn(QString::fromUtf16(c));
    // Goes through the button, whose click does nothing while it is disabled, so a double click
    // can do no more than the button.
    m_grid->OnDblClick = [this](TSumDBGrid*) {
        if (!m_cds->IsEmpty()) m_open->click();
    };
    // Codes that are not in the system, and codes asked twice, in red.
    m_grid->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        // The texts must be the same as those QueryUniqueCode passes to AppendMarked. Codes held
        // only by other shops are red as well.
        const QString state = m_cds->FieldByName(u"State"_s)->AsString();
        if (state == u"非法" || state == u"重复" || state == OtherShops) grid->Canvas().FontColor = Qt::red;
    };
    auto* panelSum = MakeNamed<QFrame>(sheet, u"PanelSum"_s);
    panelSum->setFixedHeight(22);
    m_grid->setDisplayPanel(panelSum);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->addWidget(toolBar);
    sheetLayout->addWidget(m_grid, 1);
    sheetLayout->addWidget(panelSum);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labelDiscribe);
    layout->addWidget(panelTitle);
    layout->addWidget(panelQuery);
    AddPageBody(layout, m_pageControl1);
    // Stays hidden until a query has finished.
    m_pageControl1->hide();
    m_grid->AutoColWidth();
    InnerSetButtonState();
    // Without the global module there is no description to fetch, and the label stays empty.
    if (::DmGlobal) m_labelDiscribe->setText(m_dmStock->Global().GetModuleDiscribe(u"唯一码查询"_s));
}

// Switching the wrap off and on makes the label work out its height again for the new width.
void TFrameUniqueCodeState::resizeEvent(QResizeEvent* Event) {
    m_labelDiscribe->setWordWrap(false);
    m_labelDiscribe->setWordWrap(true);
    QWidget::resizeEvent(Event);
}

bool TFrameUniqueCodeState::eventFilter(QObject* Watched, QEvent* Event) {
    // Enter asks, as the button does, and puts no line break into the box.
    if (Watched == m_memo && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // QueryUniqueCode throws when the user cancels, and Qt does not support exceptions
            // passing through its event delivery, so the call is wrapped. Line breaks in pasted
            // text do not arrive as Enter keys and remain in the box.
            RunGuarded([this] { SpeedButtonFastFilterClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFrameUniqueCodeState::SpeedButtonShowHelpClick() {
    m_dmStock->Global().ShowHelpDoc(u"唯一码查询"_s);
}

// Opening, sorting and exporting need at least one row, so the three buttons share one condition.
// Call it after the list has changed.
void TFrameUniqueCodeState::InnerSetButtonState() {
    const bool rows = !m_cds->IsEmpty();
    for (QToolButton* b : {m_open, m_sort, m_export})
        b->setEnabled(rows);
    LetStatePaint();
}

void TFrameUniqueCodeState::SpeedButtonFastFilterClick() {
    // The painting below and the choice dialog run events while a query is under way; a second run
    // would empty the list the first one is still filling.
    if (m_querying) return;
    m_querying = true;
    // The destructor clears the flag on every way out, including the exception of a cancelled
    // choice. Otherwise no further query could start.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_querying};
    // Each run starts a new list, so the numbering begins at 1 again and repeats are noticed
    // within one run only.
    m_cds->EmptyDataSet();
    const THourGlass hourGlass;
    LetStatePaint();
    // Line by line from the top: a line looked up leaves the box, so a refusal leaves that line
    // and those after it for the next try.
    for (QStringList lines = m_memo->toPlainText().split(u'\n'); !m_memo->toPlainText().isEmpty();) {
        // Blanks and line breaks out, upper case, the last 30 characters (the scanner's prefix
        // goes); fewer than 3 characters say too little to look for.
        const QString code = NormalizeUniqueCode(lines.constFirst());
        // A line that is too short gets no row in the list but leaves the box like the others.
        if (code.size() >= 3) QueryUniqueCode(code);
        // Must come after the look-up: an exception above skips this line and so keeps the code in
        // the box.
        lines.removeFirst();
        // With "A1234" and "B5678" in the box, it holds "B5678" after the first turn and nothing
        // after the second, which ends the loop. Setting the text also triggers the change
        // handler, which hides the tabs.
        m_memo->setPlainText(lines.join(u'\n'));
        // The widths are fitted only while the list is short, to spare the work on long pastes;
        // the call after the loop fits them to all rows.
        if (m_cds->RecordCount() <= 4) m_grid->AutoColWidth();
        LetStatePaint();
    }
    m_memo->setFocus();
    m_grid->AutoColWidth();
    InnerSetButtonState();
    // Has to come after the last change of the box, since every change hides the tabs.
    m_pageControl1->show();
}

// Adds a row that carries only the code, its mark and the reason; the other fields stay empty.
void TFrameUniqueCodeState::AppendMarked(const QString& Code, const QString& State, const QString& Note) {
    // Counted before Append, so the new row is not included: with 4 rows present it becomes number
    // 5.
    const int sequence = m_cds->RecordCount() + 1;
    m_cds->Append();
    m_cds->FieldByName(u"Sequence"_s)->setAsInteger(sequence);
    m_cds->FieldByName(u"UniqueCode"_s)->setAsString(Code);
    m_cds->FieldByName(u"State"_s)->setAsString(State);
    m_cds->FieldByName(u"Note"_s)->setAsString(Note);
    m_cds->Post();
}

// Called only when the look-up in the user's own shops has found nothing, so a record found here
// must belong to another shop.
bool TFrameUniqueCodeState::HeldByOtherShops(const QString& Code) {
    // The exact code's records are answered in every shop (a code's trail); one column says
    // whether there are any.
    TDmGlobal& g = m_dmStock->Global();
    TClientDataSet answer;
    answer.setData(UnpackVariant(g.RIOErpWeb()->GetInStock(g.LoginId(), FilterEquals(u"UniqueCode"_s, Code),
                                                           u"UniqueCode"_s))
                       .toByteArray());
    return !answer.IsEmpty();
}

// Adds exactly one row to the list or throws. The order matters: first the full code is settled,
// then repeats are sorted out, and only then is the server asked for the state.
void TFrameUniqueCodeState::QueryUniqueCode(const QString& Code) {
    const QString code = Code.trimmed();
    // Every in-record whose code ends with the characters given, the characters taken as typed.
    m_dmStock->OpenIn(FilterLike(u"UniqueCode"_s, code, TLikeMatch::Suffix));
    TClientDataSet* in = m_dmStock->CdsIn();
    if (in->IsEmpty()) {
        // The look-up reads the user's shops: a code only other shops hold is said to be there,
        // nothing more of it shown.
        if (HeldByOtherShops(code))
            AppendMarked(code, OtherShops, u"该唯一码不在您的门店中"_s);
        else
            AppendMarked(code, u"非法"_s, u"系统中不存在该唯一码"_s);
        return;
    }
    TFormPickUniqueCode pick(this);
    for (in->First(); !in->Eof(); in->Next())
        pick.AddUniqueCode(in->FieldByName(u"UniqueCode"_s)->AsString());
    QString taken;
    // One code is taken without asking. If "1234" was typed and both "A001234" and "B001234"
    // exist, the user has to choose.
    if (pick.Codes().size() == 1) {
        taken = pick.Codes().constFirst();
    } else {
        // Cancelling, or accepting without a code, ends the whole run and not just this line.
        if (ExecModal(pick) != QDialog::Accepted || pick.UniqueCode().isEmpty())
            throw EKvoError(u"本次查询操作被取消"_s);
        taken = pick.UniqueCode();
    }
    // Compares the full code taken, not the characters typed, so "1234" and later "001234" are
    // recognised as the same code if both lead to "A001234". Letter case is ignored.
    for (m_cds->First(); !m_cds->Eof(); m_cds->Next())
        if (m_cds->FieldByName(u"UniqueCode"_s)->AsString().compare(taken, Qt::CaseInsensitive) == 0) {
            // The search runs from the top, so a third request for a code also names the row of
            // the first one.
            const int earlier = m_cds->FieldByName(u"Sequence"_s)->AsInteger();
            AppendMarked(taken, u"重复"_s, u"该唯一码重复查询，序号: "_s + QString::number(earlier));
            return;
        }
    TDmGlobal& g = m_dmStock->Global();
    TClientDataSet answer;
    // Asked only once the code is known to be new in the list, so a repeat costs no state request.
    answer.setData(UnpackVariant(g.RIOErpWeb()->GetUniqueCodeState(g.LoginId(), taken)).toByteArray());
    // Taken before Append for the same reason as in AppendMarked.
    const int sequence = m_cds->RecordCount() + 1;
    m_cds->Append();
    m_cds->FieldByName(u"Sequence"_s)->setAsInteger(sequence);
    m_cds->FieldByName(u"UniqueCode"_s)->setAsString(taken);
    // If the answer is empty, the row is still added, with just its number and code.
    if (!answer.IsEmpty()) {
        // Values are copied as they are, so an empty price stays empty and does not become 0. A
        // field missing from the answer is skipped.
        for (const QString& f : Answered)
            if (const TField* from = answer.FindField(f)) m_cds->FieldByName(f)->setValue(from->Value());
        // The out-date is copied only when it has a value; otherwise the field remains unset.
        if (const TField* out = answer.FindField(u"OutBillDate"_s); out && !out->IsNull())
            m_cds->FieldByName(u"OutBillDate"_s)->setValue(out->Value());
    }
    m_cds->Post();
}

void TFrameUniqueCodeState::ToolButtonOpenClick() {
    if (m_cds->IsEmpty()) return;
    const QString state = m_cds->FieldByName(u"State"_s)->AsString();
    // These two marks have no history to show: the code is unknown, or it belongs to shops the
    // user does not read. A row marked 重复 does open, as it holds the full code.
    if (state == u"非法" || state == OtherShops) return;
    TFormUniqueCodeHistory history(this, &m_dmStock->Global());
    history.Open(m_cds->FieldByName(u"UniqueCode"_s)->AsString());
    ExecModal(history);
}

void TFrameUniqueCodeState::ToolButtonSortClick() {
    TFormSetSort::Choose(this, m_cds, m_grid);
}

void TFrameUniqueCodeState::ToolButtonExportClick() {
    // As every export: the right on the page first.
    TDmGlobal& g = m_dmStock->Global();
    // Stands before the export so that a refusal raised here keeps any data from being written.
    g.DmErpPermission()->CheckPermission(u"唯一码查询"_s, u"导出"_s, QString(), true);
    g.ExportData(m_grid, u"唯一码查询"_s);
}
