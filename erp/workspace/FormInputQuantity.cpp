/*
 * Asks for the quantity and price of a picked product, or for its unique codes in place of a plain
 * quantity. The caller sets HasUniqueCode, HasAuxCode and HasPrice and may fill the stock list
 * before showing the dialog, because LayOut reads them in showEvent to choose the panels. Typing,
 * pasting, importing and moving over from stock all feed one in-memory dataset, m_codes, where
 * blanks and repeats may stand for a while. ButtonOkClick tidies that dataset, checks quantity and
 * price, and only then stores the results and accepts; cancelling leaves the stored quantity and
 * price as they were.
 */
#include "erp/workspace/FormInputQuantity.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/workspace/DmChannelStock.h"
#include "erp/workspace/DmStock.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"
#include "toolkit/Column.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormImportData.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// HasUniqueCode and HasAuxCode are compared with these texts as whole strings, so the caller must
// set exactly this wording.
const QString WithCodes = u"有唯一码"_s;
const QString WithAux = u"有附加码"_s;

// The hourglass while the dialog works, back on every path.
struct TWaitCursor {
    // Qt stacks override cursors, so each set needs its own restore; tying the pair to a scope
    // keeps them matched when a check throws.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Builds every panel whatever the product needs, since the caller's settings arrive only after
// construction; LayOut shows the right ones later.
TFormInputQuantity::TFormInputQuantity(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormInputQuantity"_s);
    setWindowTitle(u"确认数量"_s);

    // The row's place first, then the codes.
    m_codes = new TClientDataSet(this);
    m_codes->setObjectName(u"CdsUniqueCode"_s);
    TField* sequence = m_codes->AddField(ftInteger, u"Sequence"_s, 0, fkCalculated);
    sequence->setDisplayLabel(u"序号"_s);
    sequence->setReadOnly(true);
    sequence->setAlignment(taCenter);
    DeclareFields(m_codes,
                  {{u"UniqueCode", u"唯一码", ftWideString, 60}, {u"AuxCode", u"附加码", ftWideString, 60}});
    m_codes->OnCalcFields = [this](TDataSet*) {
        // A row being appended shows after the others.
        const int recNo = m_codes->RecNo();
        // With three rows stored, a row that has no position yet gets 3 + 1 = 4.
        m_codes->FieldByName(u"Sequence"_s)->setAsInteger(recNo > 0 ? recNo : m_codes->RecordCount() + 1);
    };
    // The fields and the calculation handler are in place before the dataset is created, so a
    // further column belongs above this call.
    m_codes->CreateDataSet();
    m_source = new TDataSource(this);
    m_source->setDataSet(m_codes);

    auto* left = new QVBoxLayout;
    left->addWidget(
        MakeTitlePanel(this, u"确认数量"_s, this, [] { ::DmGlobal->ShowHelpDoc(u"确认数量"_s); }));

    PanelQuantity = Make<QWidget>(u"PanelQuantity"_s);
    auto* q = new QHBoxLayout(PanelQuantity);
    q->setContentsMargins(0, 0, 0, 0);
    q->addWidget(MakeLabel(PanelQuantity, u"数量"_s));
    EditQuantity = Make<QSpinBox>(u"EditQuantity"_s, PanelQuantity);
    EditQuantity->setRange(0, 9999);
    q->addWidget(EditQuantity, 1);
    left->addWidget(PanelQuantity);

    PanelCodes = Make<QWidget>(u"PanelCodes"_s);
    auto* c = new QVBoxLayout(PanelCodes);
    c->setContentsMargins(0, 0, 0, 0);
    DBGridUniqueCode = Make<TSumDBGrid>(u"DBGridUniqueCode"_s, PanelCodes);
    DBGridUniqueCode->setOptions(DBGridUniqueCode->Options() | dgEditing);
    DBGridUniqueCode->setDataSource(m_source);
    c->addWidget(DBGridUniqueCode, 1);
    ButtonDelete = MakeButton(
        u"ButtonDelete"_s, u"删除"_s, [this] { ButtonDeleteClick(); }, PanelCodes);
    // The check goes along as a callback because it looks at the import dialog's own columns; the
    // second callback redraws the grid with the new rows.
    ButtonImport = MakeButton(
        u"ButtonImport"_s, u"导入"_s,
        [this] {
            ::DmGlobal->ImportData(
                m_codes, QString(), [this] { CheckImportColumns(); },
                [this] { DBGridUniqueCode->Refresh(); });
        },
        PanelCodes);
    ButtonPaste = MakeButton(
        u"ButtonPaste"_s, u"粘贴剪贴板文本"_s, [this] { ButtonPasteClick(); }, PanelCodes);
    c->addLayout(ButtonRow({ButtonDelete, ButtonImport, ButtonPaste}, Qt::AlignLeft));
    left->addWidget(PanelCodes, 1);

    PanelPrice = Make<QWidget>(u"PanelPrice"_s);
    auto* p = new QHBoxLayout(PanelPrice);
    p->setContentsMargins(0, 0, 0, 0);
    p->addWidget(MakeLabel(PanelPrice, u"单价"_s));
    EditPrice = Make<QLineEdit>(u"EditPrice"_s, PanelPrice);
    p->addWidget(EditPrice, 1);
    left->addWidget(PanelPrice);
    EditPrice->setText(m_price.toString(2));
    // Leaving the price box shows the price as it will be taken.
    BindExit(EditPrice, [this] { EditPrice->setText(PriceText()); });

    ButtonOk = MakeButton(u"ButtonOk"_s, u"确定 F2"_s, [this] { ButtonOkClick(); });
    ButtonCancel = MakeButton(u"ButtonCancel"_s, u"取消 Esc"_s, [this] { reject(); });
    left->addLayout(ButtonRow({ButtonOk, ButtonCancel}));
    BindKey(Qt::Key_F2, ButtonOk);
    BindKey(Qt::Key_Escape, ButtonCancel);

    PanelStock = Make<QWidget>(u"PanelStock"_s);
    auto* s = new QVBoxLayout(PanelStock);
    s->addWidget(MakeLabel(PanelStock, u"库内唯一码 "_s));
    ListBoxStock = Make<QListWidget>(u"ListBoxStock"_s, PanelStock);
    // Several codes can be selected at once, and ButtonAddCodeClick moves them all in one go.
    ListBoxStock->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBoxStock->setFlow(QListView::TopToBottom);
    ListBoxStock->setWrapping(true);
    ConnectGuarded(ListBoxStock, &QListWidget::itemDoubleClicked, this, [this] { ButtonAddCodeClick(); });
    s->addWidget(ListBoxStock, 1);
    ButtonAddCode = MakeButton(
        u"ButtonAddCode"_s, u"<< 添加唯一码"_s, [this] { ButtonAddCodeClick(); }, PanelStock);
    QPushButton* all = MakeButton(
        u"LabelSelectAll"_s, u"  全选  "_s, [this] { SelectAllClick(); }, PanelStock);
    all->setFlat(true);
    s->addLayout(ButtonRow({ButtonAddCode, all}, Qt::AlignLeft));
    // Hidden until FillCodes has run; a product without a stock list never shows this side.
    PanelStock->hide();

    auto* root = new QHBoxLayout(this);
    root->addLayout(left, 1);
    root->addWidget(PanelStock, 1);
}

TFormInputQuantity::~TFormInputQuantity() = default;

// The boxes show the values as soon as they are given.
void TFormInputQuantity::SetQuantity(int Value) {
    // The value is kept as given and only the box is limited: 12000 shows as 9999, while
    // Quantity() answers 12000 until OK stores what was entered.
    m_quantity = Value;
    EditQuantity->setValue(std::clamp(Value, 0, 9999));
}

void TFormInputQuantity::SetPrice(Currency Value) {
    // The full value is kept and the box shows it with two decimals; OK replaces it with the
    // rounded price read back from the box.
    m_price = Value;
    EditPrice->setText(Value.rounded(2).toString(2));
}

// ------------------------------------------------------------------------------- stock codes

void TFormInputQuantity::FillCodes(TClientDataSet* In) {
    // Each fill replaces the former list. Records without a unique code are skipped, as there is
    // nothing to move over for them.
    ListBoxStock->clear();
    for (In->First(); !In->Eof(); In->Next())
        if (const QString code = In->FieldByName(u"UniqueCode"_s)->AsString(); !code.isEmpty())
            ListBoxStock->addItem(code);
    // LayOut sets the panel's visibility again on every show, so without this flag it would hide a
    // list filled before the dialog opened.
    m_stockFilled = true;
    PanelStock->show();
}

namespace {

// The product's records in stock at the shop, narrowed to a depot or customer when given.
QString CodesFilter(const QString& NodeId, const QString& ProductId, const QString& Field,
                    const QString& Value) {
    QString filter = u"(InRemainQuantity > 0) and "_s + FilterEquals(u"NodeId"_s, NodeId) + u" and "_s +
                     FilterEquals(u"ProductId"_s, ProductId);
    // An empty depot or customer adds no condition, so the list then covers the whole shop.
    if (!Value.isEmpty()) filter += u" and "_s + FilterEquals(Field, Value);
    return filter;
}

} // namespace

void TFormInputQuantity::FillStockUniqueCode(const QString& NodeId, const QString& DepotId,
                                             const QString& ProductId) {
    // The stock module lives only for this call; FillCodes copies the codes out as text before it
    // goes.
    TDmStock stock(::DmGlobal);
    stock.OpenIn(CodesFilter(NodeId, ProductId, u"DepotId"_s, DepotId));
    FillCodes(stock.CdsIn());
}

void TFormInputQuantity::FillChannelStockUniqueCode(const QString& NodeId, const QString& PartnerId,
                                                    const QString& ProductId) {
    TDmChannelStock stock(::DmGlobal);
    stock.OpenChannelIn(CodesFilter(NodeId, ProductId, u"PartnerId"_s, PartnerId));
    FillCodes(stock.CdsChannelIn());
}

// Lists what is still on the right, in list order; codes already moved to the grid are gone from
// it.
QStringList TFormInputQuantity::StockCodes() const {
    QStringList out;
    for (int i = 0; i < ListBoxStock->count(); ++i)
        out << ListBoxStock->item(i)->text();
    return out;
}

// Appends one row per selected code. Repeats of codes already in the grid are not looked for here;
// SettleColumn drops them on OK.
void TFormInputQuantity::ButtonAddCodeClick() {
    const QList<QListWidgetItem*> chosen = ListBoxStock->selectedItems();
    for (QListWidgetItem* item : chosen) {
        m_codes->Append();
        m_codes->FieldByName(u"UniqueCode"_s)->setAsString(item->text());
        m_codes->Post();
    }
    // Deleting a QListWidgetItem also takes it out of its list. It happens after the loop, so if a
    // row fails to post, all the selected items are still listed.
    qDeleteAll(chosen);
}

void TFormInputQuantity::SelectAllClick() {
    ListBoxStock->selectAll();
}

// ------------------------------------------------------------------------------- the grid

void TFormInputQuantity::ButtonDeleteClick() {
    // Without a current row there is no code to name in the question and nothing to delete.
    if (m_codes->IsEmpty()) return;
    const QString code = m_codes->FieldByName(u"UniqueCode"_s)->AsString();
    if (MessageBoxQuestion(u"确定要删除唯一码 "_s + code + u" 吗？"_s)) m_codes->Delete();
}

// For "A1<tab><tab>B2 C3" the tabs become two blanks, then one, giving "A1 B2 C3"; the first blank
// is at 2, the rest is "B2 C3", and its own blank cuts it to "B2". The result is A1 with B2, and
// C3 is ignored. A line with one word gives an empty additional code.
TFormInputQuantity::TPastedLine TFormInputQuantity::ParsePastedLine(const QString& Line) {
    QString line = Line;
    line.replace(u'\t', u' ');
    line.replace(u"  "_s, u" "_s);
    line = line.trimmed();
    const qsizetype blank = line.indexOf(u' ');
    if (blank < 0) return {line, QString()};
    // Longer runs of blanks can survive the single replacing pass; trimming the remainder removes
    // those left before the second word.
    QString aux = line.mid(blank + 1).trimmed();
    const qsizetype second = aux.indexOf(u' ');
    if (second >= 0) aux = aux.left(second).trimmed();
    return {line.left(blank).trimmed(), aux};
}

void TFormInputQuantity::PasteText(const QString& Text) {
    // Both refusals come before the first row is appended, so a refused paste leaves the grid
    // unchanged.
    if (HasUniqueCode != WithCodes) throw EKvoError(u"商品不需要唯一码"_s);
    if (Text.isEmpty()) throw EKvoError(u"剪贴板中没有文本"_s);
    TWaitCursor wait;
    for (const QString& raw : Text.split(u'\n')) {
        // Text with Windows line ends keeps a carriage return after the split; it would otherwise
        // travel with the line.
        const TPastedLine line = ParsePastedLine(QString(raw).remove(u'\r'));
        // Blank lines, such as the one after a final line break, add no row.
        if (line.Code.isEmpty()) continue;
        m_codes->Append();
        m_codes->FieldByName(u"UniqueCode"_s)->setAsString(line.Code);
        // A second word is dropped when the product has no additional codes.
        if (HasAuxCode == WithAux) m_codes->FieldByName(u"AuxCode"_s)->setAsString(line.AuxCode);
        m_codes->Post();
    }
}

// Throws when a needed column is absent; the additional code's column is demanded only when the
// product has such codes. Without a current import dialog there is nothing to check.
void TFormInputQuantity::CheckImportColumns() const {
    const TFormImportData* import = TFormImportData::Current();
    if (!import) return;
    if (import->FindCol(u"唯一码"_s) < 0) throw EKvoError(u"导入的数据中欠缺列：唯一码"_s);
    if (HasAuxCode == WithAux && import->FindCol(u"附加码"_s) < 0)
        throw EKvoError(u"导入的数据中欠缺列：附加码"_s);
}

void TFormInputQuantity::ButtonPasteClick() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    PasteText(clipboard ? clipboard->text() : QString());
}

// ------------------------------------------------------------------------------- OK

QString TFormInputQuantity::PriceText() const {
    const auto price = Currency::fromString(EditPrice->text().trimmed());
    return (price ? *price : Currency()).rounded(2).toString(2);
}

// Walks the rows once, writing back each normalised code before comparing it, so two spellings
// that normalise alike count as repeats. For A, B, A the third row is deleted, the count falls to
// 2 and the loop ends with row at 3. An empty code stops the walk with the message, and changes
// made up to then stay.
void TFormInputQuantity::SettleColumn(const QString& Field, const QString& Empty) {
    QSet<QString> seen;
    // By position: deleting the last row moves the cursor back onto a row already seen.
    for (int row = 1; row <= m_codes->RecordCount();) {
        m_codes->setRecNo(row);
        TField* f = m_codes->FieldByName(Field);
        const QString code = NormalizeUniqueCode(f->AsString());
        if (code != f->AsString()) {
            m_codes->Edit();
            f->setAsString(code);
            m_codes->Post();
        }
        if (code.isEmpty()) {
            DBGridUniqueCode->setFocus();
            throw EKvoError(Empty);
        }
        if (seen.contains(code)) {
            // The row number stays put after a delete, because the next row has moved into this
            // position.
            m_codes->Delete();
            continue;
        }
        seen.insert(code);
        ++row;
    }
}

// Every check throws and leaves the dialog open. The rows tidied before a failing check stay
// tidied.
void TFormInputQuantity::ButtonOkClick() {
    PostTabAndProcess();
    TWaitCursor wait;
    // A row still being entered is posted first, so that it is tidied and counted with the others.
    if (m_codes->State() == dsEdit || m_codes->State() == dsInsert) m_codes->Post();
    // Rows with neither code go first.
    m_codes->First();
    // Only kept rows call Next: a delete already brings the following row under the cursor, and
    // moving on as well would skip it. A row with just an additional code stays, so that a product
    // with unique codes gets the message about the missing one.
    while (!m_codes->Eof()) {
        if (m_codes->FieldByName(u"UniqueCode"_s)->AsString().trimmed().isEmpty() &&
            m_codes->FieldByName(u"AuxCode"_s)->AsString().trimmed().isEmpty())
            m_codes->Delete();
        else
            m_codes->Next();
    }
    const bool codes = HasUniqueCode == WithCodes;
    if (codes) SettleColumn(u"UniqueCode"_s, u"唯一码不能空白"_s);
    // This pass also deletes whole rows, so the count is taken after it. With (A,1), (B,1), (A,2),
    // already normalised, the first pass removes the third row and this one the second, leaving a
    // quantity of 1.
    if (HasAuxCode == WithAux) SettleColumn(u"AuxCode"_s, u"附加码不能空白"_s);
    if (codes) EditQuantity->setValue(std::min(m_codes->RecordCount(), 9999));

    // The rows are counted directly, not read from the box, which stops at 9999; 10000 codes are
    // therefore refused and not cut down.
    const int quantity = codes ? m_codes->RecordCount() : EditQuantity->value();
    if (quantity < 1 || quantity > 9999) {
        // The quantity box is hidden while codes are entered and cannot take the focus then.
        if (PanelQuantity->isVisible()) EditQuantity->setFocus();
        throw EKvoError(u"请输入正确的数量"_s);
    }
    const auto typed = Currency::fromString(EditPrice->text().trimmed());
    // Unreadable text becomes -1, so the range check below refuses it. Zero passes, and the limit
    // is tested on the rounded price.
    const Currency price = (typed ? *typed : Currency::fromInt(-1)).rounded(2);
    if (price < Currency() || price >= Currency::fromInt(1000000)) {
        EditPrice->setFocus();
        throw EKvoError(u"请输入正确的单价"_s);
    }
    // Reached only when everything has passed, so a refused OK leaves the earlier results in
    // place.
    m_quantity = quantity;
    m_price = price;
    if (codes && quantity > 1) ShowMessage(u"共 "_s + QString::number(quantity) + u" 个有效的唯一码"_s);
    accept();
}

// Asks only when at least one row holds a unique code; answering no returns without closing.
void TFormInputQuantity::reject() {
    if (HasUniqueCode == WithCodes) {
        // A code still in the cell editor is written to its row first, otherwise it would not be
        // counted.
        DBGridUniqueCode->CommitEdit();
        int codes = 0;
        const TField* code = m_codes->FieldByName(u"UniqueCode"_s);
        for (int row = 0; row < m_codes->DisplayRowCount(); ++row)
            m_codes->WithDisplayRow(row, [&] { codes += code->AsString().trimmed().isEmpty() ? 0 : 1; });
        if (codes > 0 &&
            !MessageBoxQuestion(u"已经输入了 "_s + QString::number(codes) + u" 个唯一码，确定要放弃吗？"_s))
            return;
    }
    TFormBase::reject();
}

// ------------------------------------------------------------------------------- keys

int TFormInputQuantity::GridColumn(const QString& Field) const {
    const TColumn* c = DBGridUniqueCode->FindColumnByName(Field);
    return c ? c->Index() : -1;
}

// The base form gets each key first, and combinations with Ctrl or Alt are left alone. Returning
// true ends the key's handling here; false lets it go on to the focused control.
bool TFormInputQuantity::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    if (TFormBase::FormKeyDown(Key, Modifiers)) return true;
    if (Modifiers & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QWidget* focus = QApplication::focusWidget();
    // The open cell editor is a child of the grid, so focus inside it counts as being in the grid
    // too.
    const bool inGrid = focus && (focus == DBGridUniqueCode || DBGridUniqueCode->isAncestorOf(focus));
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        if (inGrid)
            RunGuarded([this] { GridEnter(); });
        else
            focusNextChild();
        return true;
    }
    // A code typed into the empty grid starts its first row; the key then goes into its cell.
    if (inGrid && focus == DBGridUniqueCode && m_codes->IsEmpty() && Key >= Qt::Key_Space &&
        Key <= Qt::Key_AsciiTilde)
        RunGuarded([this] { AppendCodeRow(); });
    return false;
}

void TFormInputQuantity::AppendCodeRow() {
    // A row still open is posted before the next one is appended.
    if (m_codes->State() == dsEdit || m_codes->State() == dsInsert) m_codes->Post();
    m_codes->Append();
    DBGridUniqueCode->setSelectedIndex(GridColumn(u"UniqueCode"_s));
}

// With additional codes Enter goes from UniqueCode to AuxCode and then to UniqueCode of the next
// row; without them it goes straight down. From the sequence number it goes to the code in the
// same row, and in any other column it stays.
void TFormInputQuantity::GridEnter() {
    TSumDBGrid* grid = DBGridUniqueCode;
    // The typed text is committed before the current cell is read and moved.
    grid->CommitEdit();
    const QModelIndex at = grid->currentIndex();
    if (m_codes->IsEmpty() || !at.isValid()) {
        AppendCodeRow();
        return;
    }
    const TColumn* column = grid->Columns(at.column());
    const QString field = column ? column->FieldName() : QString();
    const bool aux = HasAuxCode != u"无附加码";
    const int code = GridColumn(u"UniqueCode"_s);
    if (field == u"Sequence") {
        grid->setSelectedIndex(code);
    } else if (field == u"UniqueCode" && aux) {
        grid->setSelectedIndex(GridColumn(u"AuxCode"_s));
    } else if (field == (aux ? u"AuxCode" : u"UniqueCode")) {
        if (at.row() >= grid->model()->rowCount() - 1)
            AppendCodeRow();
        else
            grid->setCurrentIndex(grid->model()->index(at.row() + 1, code));
    }
}

// ------------------------------------------------------------------------------- layout

void TFormInputQuantity::LayOut() {
    PanelPrice->setVisible(HasPrice);
    const bool codes = HasUniqueCode != u"无唯一码";
    PanelQuantity->setVisible(!codes);
    PanelCodes->setVisible(codes);
    ButtonPaste->setVisible(codes);
    if (TColumn* aux = DBGridUniqueCode->FindColumnByName(u"AuxCode"_s))
        aux->setVisible(HasAuxCode != u"无附加码");
    m_codes->FieldByName(u"AuxCode"_s)->setVisible(HasAuxCode != u"无附加码");
    PanelStock->setVisible(m_stockFilled);
    // Room for a whole code (an IMEI and more) in each code column.
    const int codeWidth = DBGridUniqueCode->fontMetrics().horizontalAdvance(QString(24, u'8')) + 24;
    // One or two code columns plus 80 for the rest. If an 8 is 7 pixels wide, a column takes 24 *
    // 7 + 24 = 192, and two need 2 * 192 + 80 = 464.
    DBGridUniqueCode->setMinimumWidth(codeWidth * (HasAuxCode != u"无附加码" ? 2 : 1) + 80);
    if (codes) {
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        // The code grid gets nearly the full height: with 1040 available the dialog is 940 tall.
        // Its width only ever grows to the minimum it needs.
        if (screen) resize(std::max(width(), minimumSizeHint().width()), ScreenRoom(screen).height() - 100);
    } else {
        adjustSize();
    }
    // Placed for its first size, the taller dialog would reach below the screen's bottom.
    KeepOnScreen();
    if (!codes)
        EditQuantity->setFocus();
    else if (HasPrice)
        EditPrice->setFocus();
    else
        DBGridUniqueCode->setFocus();
}

void TFormInputQuantity::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    LayOut();
}
