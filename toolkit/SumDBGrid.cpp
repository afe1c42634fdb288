/*
 * Shows a data set in a table view built from the grid's own column list, with totals of chosen
 * columns in labels on a separate panel. Column changes run from m_columns to the model and then
 * to the header's sizes. The cursor runs both ways between view and data set, m_syncing stopping
 * the echo. Typing marks the cell's editor and puts the row into edit at once; the text reaches
 * the field when the editor commits or HandOverTyped runs. Widths are fitted to a bounded sample
 * of rows, then widened from a zero timer that gathers changes.
 */
#include "toolkit/SumDBGrid.h"

#include "toolkit/FieldValueReader.h"
#include "toolkit/GridTitleHeader.h"

#include "platform/base/DisplayFormat.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ColumnValues.h"
#include "platform/data/DataSetRoutines.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/dbctrls/DBControlError.h"
#include "platform/dbctrls/DataSetModel.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ErrorHandler.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Errors of the data-aware controls go where every other user error goes.
const bool s_controlErrorsRouted = [] {
    // Initialising the constant is what installs the handler, so it is in place without a grid
    // having been made.
    SetDBControlErrorHandler([](const std::exception& e) { HandleApplicationError(e); });
    return true;
}();

const QColor CurrentRowTint(255, 255, 200);
constexpr int IndicatorWidth = 12;

bool IsSummable(const TField* f) {
    return IsNumericType(f->DataType());
}
bool IsIntegerField(const TField* f) {
    return IsIntegerType(f->DataType());
}

// An editor holds text the user typed since it showed its field.
constexpr const char* TypedProperty = "kvoTyped";

bool IsTyped(const QWidget* Editor) {
    return Editor && Editor->property(TypedProperty).toBool();
}

// Reads what the user sees in the editor, not what the field holds. The user property is the
// fallback for editors that are neither combo box nor line edit; a null editor, or one without
// such a property, gives an empty text.
QString EditorText(const QWidget* Editor) {
    if (const auto* combo = qobject_cast<const QComboBox*>(Editor)) return combo->currentText();
    if (const auto* line = qobject_cast<const QLineEdit*>(Editor)) return line->text();
    // An editor of another delegate: the value it edits is its user property.
    const QMetaProperty value = Editor ? Editor->metaObject()->userProperty() : QMetaProperty();
    return value.isValid() ? value.read(Editor).toString() : QString();
}

} // namespace

// Paints cells as the grid's description asks (page hook, current-row tint, check boxes) and
// edits them with a line edit, with an ellipsis button where the column asks for one.
class TSumDBGrid::TCellDelegate : public QStyledItemDelegate {
public:
    explicit TCellDelegate(TSumDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Fills the grid's shared canvas with the cell's defaults, lets OnDrawColumnCell change font
    // and colours there, and only then paints from the canvas. Nothing may be painted before the
    // hook has run, or its choices would come too late.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TColumn* column = m_grid->Columns(index.column());
        TField* field = column ? column->Field() : nullptr;
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = index == m_grid->currentIndex() && m_grid->hasFocus();
        const QPalette& pal = option.palette;

        TGridCanvas& canvas = m_grid->m_canvas;
        canvas.Font = option.font;
        canvas.BrushColor =
            selected ? pal.color(QPalette::Highlight) : (column ? column->Color() : Qt::white);
        canvas.FontColor = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);

        if (m_grid->OnDrawColumnCell) {
            TClientDataSet* ds = m_grid->DataSet();
            const int state = (selected ? gdSelected : 0) | (focused ? gdFocused : 0);
            const auto fire = [&] {
                m_grid->OnDrawColumnCell(m_grid, option.rect, index.column(), column, state);
            };
            // The hook is page code and may raise; the cell is then still painted, with whatever
            // the canvas holds. WithDisplayRow puts the data set on the painted row for the call,
            // so field values the hook reads belong to this cell and not to the current row.
            RunGuarded([&] {
                if (ds && index.row() < ds->DisplayRowCount())
                    ds->WithDisplayRow(index.row(), fire);
                else
                    fire();
            });
        }
        // The tint gives way to any other colour: it applies only while both the column and the
        // canvas are still white, so a background chosen by the column or by the hook stays
        // visible on the current row.
        if (index.row() == m_grid->CurrentRow() && !selected && !focused && column &&
            column->Color() == QColor(Qt::white) && canvas.BrushColor == QColor(Qt::white))
            canvas.BrushColor = CurrentRowTint;

        painter->save();
        painter->fillRect(option.rect, canvas.BrushColor);
        if (field && field->DataType() == ftBoolean) {
            // A one-time request: it suppresses the check box of one boolean cell and is cleared
            // here, so the next boolean cell is drawn again unless the hook sets it anew.
            if (m_grid->IgnoreDrawingCurrentCell) {
                m_grid->IgnoreDrawingCurrentCell = false;
            } else {
                QStyleOptionButton box;
                box.state = QStyle::State_Enabled;
                box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                                   : QStyle::State_Off;
                const QRect indicator =
                    m_grid->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, m_grid);
                box.rect = QRect(QPoint(0, 0), indicator.size());
                box.rect.moveCenter(option.rect.center());
                m_grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_grid);
            }
        } else {
            painter->setFont(canvas.Font);
            painter->setPen(canvas.FontColor);
            const auto align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
            const QString text = index.data(Qt::DisplayRole).toString();
            // Two pixels stay free on each side, hence the 4 taken off for eliding. CellToolTip
            // subtracts the same 4 to decide whether a text is cut, so the two must change
            // together.
            painter->drawText(option.rect.adjusted(2, 0, -2, 0), int(align) | Qt::TextSingleLine,
                              option.fontMetrics.elidedText(text, Qt::ElideRight, option.rect.width() - 4));
        }
        if (focused) {
            painter->setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event && event->type() == QEvent::ToolTip)
            if (const QString tip = m_grid->CellToolTip(index); !tip.isEmpty()) {
                QToolTip::showText(event->globalPos(), tip, view);
                return true;
            }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // Check boxes change through the grid's CellClick and Space handling only.
        if (index.flags() & Qt::ItemIsUserCheckable) return false;
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    // A pick list wins over everything else: such a column gets an editable combo and returns
    // early, with neither the length limit nor the ellipsis button. Both paths end in Watch,
    // without which typing in the editor would go unnoticed and setModelData would not write it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        TColumn* column = m_grid->Columns(index.column());
        if (column && !column->PickList().isEmpty()) {
            // Its text is the combo's current text, read and written as any editor's value.
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->addItems(column->PickList());
            Watch(combo);
            return combo;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Typing stops at the field's width, as in the bound edits (a text already longer is not
        // cut by the editor: the field refuses it if it is written back).
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && column)
            if (const TField* f = column->Field(); f && IsStringType(f->DataType()) && f->Size() > 0)
                line->setMaxLength(std::max(f->Size(), int(index.data(Qt::EditRole).toString().size())));
        if (auto* line = qobject_cast<QLineEdit*>(editor);
            line && column && column->ButtonStyle() == TColumn::TButtonStyle::Ellipsis) {
            QAction* button =
                line->addAction(m_grid->style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                QLineEdit::TrailingPosition);
            button->setText(u"…"_s);
            TSumDBGrid* grid = m_grid;
            ConnectGuarded(button, &QAction::triggered, grid, [grid] {
                if (grid->OnEditButtonClick) grid->OnEditButtonClick(grid);
            });
        }
        Watch(editor);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // The field shown again is no typing.
        m_loading = true;
        QStyledItemDelegate::setEditorData(editor, index);
        m_loading = false;
        editor->setProperty(TypedProperty, false);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // An editor nobody typed into holds its field's own text, and one already handed over
        // holds nothing new: writing it would put the row into edit for nothing.
        if (!IsTyped(editor)) return;
        // While the flag is up, DropStaleTyping and HandOverTyped leave the editor alone, though
        // the write may change the data set's state. The former value is put back instead of
        // false, because a caller further up may already hold the flag.
        const bool busy = m_grid->m_cellBusy;
        m_grid->m_cellBusy = true;
        QStyledItemDelegate::setModelData(editor, model, index);
        m_grid->m_cellBusy = busy;
        editor->setProperty(TypedProperty, false);
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        // Esc in a cell holding typing drops nothing without a word: the window gets the key,
        // whose close asks about it (a page keeps the typing).
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            if (auto* editor = qobject_cast<QWidget*>(object); IsTyped(editor)) {
                // Sent, not posted: sendEvent returns once the window has handled the key, so the
                // event may live on the stack. Returning true keeps the base filter from closing
                // the editor and losing its text; an editor without typing falls through to that
                // base handling.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(m_grid->window(), &esc);
                return true;
            }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Every change of the editor's text but the grid's own showing of the field is typing.
    void Watch(QWidget* editor) const {
        // Recorded before any signal is connected, because CellTyped acts only for the editor held
        // here. TSumDBGrid::edit also compares with it, and so hooks up only editors that a
        // different delegate made.
        m_grid->m_cellEditor = editor;
        const auto typed = [this, editor] {
            if (!m_loading) m_grid->CellTyped(editor);
        };
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            QObject::connect(combo, &QComboBox::editTextChanged, editor, typed);
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            QObject::connect(line, &QLineEdit::textChanged, editor, typed);
    }

    TSumDBGrid* m_grid;
    mutable bool m_loading = false;
};

namespace {

// The indicator column: a narrow strip that marks the current row with an arrow (a row number
// would not fit it and means nothing once the rows are sorted or grouped).
class TIndicatorHeader : public QHeaderView {
public:
    explicit TIndicatorHeader(TSumDBGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        opt.text.clear();
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        if (logicalIndex != m_grid->CurrentRow()) return;
        const QPoint c = rect.center();
        // Half the arrow's height, held between 2 and 4 pixels: a row 9 pixels high gives 3, one
        // of 20 pixels gives 4.
        const int s = std::max(2, std::min(4, rect.height() / 3));
        const QPolygon arrow({QPoint(c.x() - s / 2, c.y() - s), QPoint(c.x() - s / 2, c.y() + s),
                              QPoint(c.x() + s / 2 + 1, c.y())});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::WindowText));
        painter->drawPolygon(arrow);
        painter->restore();
    }

private:
    TSumDBGrid* m_grid;
};

} // namespace

TSumDBGrid::TSumDBGrid(QWidget* parent) : QTableView(parent) {
    m_model = new TDataSetModel(this);
    m_header = new TGridTitleHeader(this);
    // The header asks by logical index, which equals the index in the column list because user
    // moves of sections are undone below. An index without a column gets the grid's own font.
    m_header->TitleFontOf = [this](int logical) {
        const TColumn* c = Columns(logical);
        return c ? c->TitleFont() : font();
    };
    setHorizontalHeader(m_header);
    setModel(m_model);
    m_delegate = new TCellDelegate(this);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // The view must not sort by itself: a click on a title reaches TitleClick, which sorts the
    // data set, and the header's arrow is set by ShowSortIndicator.
    setSortingEnabled(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalHeader(new TIndicatorHeader(this));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(IndicatorWidth);
    verticalHeader()->setHighlightSections(true);
    m_header->installEventFilter(this);
    m_header->viewport()->installEventFilter(this);

    ConnectGuarded(m_header, &QHeaderView::sectionClicked, this,
                   [this](int logical) { TitleClick(Columns(logical)); });
    // After a drag from 1 to 3 the header has already moved the section. It is moved back from 3
    // to 1 with signals blocked, so this handler is not entered again, and ColumnMoved(1, 3) then
    // reorders m_columns and the model. Index, model column and on-screen position thus stay the
    // same number.
    connect(m_header, &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        // The column list keeps the on-screen order itself: undo the header's own move and
        // move the column instead.
        {
            const QSignalBlocker block(m_header);
            m_header->moveSection(to, from);
        }
        RunGuarded([&] { ColumnMoved(from, to); });
    });
    // Only a width dragged by the user counts as chosen and is then spared by later fits; sizes
    // set by ApplyColumnGeometry arrive here too and are told apart by m_applyingGeometry. A
    // hidden column keeps the width it had when shown.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_applyingGeometry) return;
        if (TColumn* c = Columns(logical); c && c->m_visible) {
            c->m_width = size;
            c->m_widthChosen = true;
        }
        PlaceSumLabels();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceSumLabels(); });
    // The order matters: cached number widths belong to the old contents and go first, the columns
    // are fitted and sized, and only then is the current cell placed. ValuesChanged(-1, -1) stands
    // for all rows and leaves the sums and any widening to the timer.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_numberWidths.clear();
        FitColumns(false);
        ApplyColumnGeometry();
        SyncCurrentFromDataSet();
        ValuesChanged(-1, -1);
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { ValuesChanged(from.row(), to.row()); });
    connect(m_model, &TDataSetModel::defaultColumnsRebuilt, this, [this] { RebuildDefaultColumns(); });
    connect(m_model, &QAbstractItemModel::headerDataChanged, m_header,
            [this] { m_header->updateGeometry(); });
    ConnectGuarded(this, &QAbstractItemView::clicked, this,
                   [this](const QModelIndex& index) { CellClick(Columns(index.column())); });
    ConnectGuarded(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (OnDblClick) OnDblClick(this);
    });
}

TSumDBGrid::~TSumDBGrid() {
    if (TDataSource* source = m_model->DataSource()) source->RemoveTypedHolder(this);
    // Sum labels belong to the panel; they go when the grid goes.
    for (auto& label : m_sumLabels)
        delete label;
}

TDataSource* TSumDBGrid::DataSource() const {
    return m_model->DataSource();
}

void TSumDBGrid::setDataSource(TDataSource* source) {
    // Everything tied to the former source is undone before the new one is taken, so setting the
    // same source twice does not connect the slots twice.
    if (TDataSource* old = m_model->DataSource()) {
        disconnect(old, nullptr, this, nullptr);
        old->RemoveTypedHolder(this);
    }
    m_model->setDataSource(source);
    if (source) {
        source->AddTypedHolder(this);
        connect(source, &TDataSource::scrolled, this, &TSumDBGrid::SyncCurrentFromDataSet);
        // Leaving edit or insert state by a cancel arrives here, and DropStaleTyping then closes a
        // cell editor whose text no longer has a row in edit to go to.
        connect(source, &TDataSource::stateChanged, this, [this] {
            viewport()->update();
            DropStaleTyping();
        });
    }
}

TClientDataSet* TSumDBGrid::DataSet() const {
    return m_model->DataSet();
}

// ----------------------------------------------------------------------------- columns

TColumn* TSumDBGrid::Columns(int index) const {
    return (index >= 0 && index < int(m_columns.size())) ? m_columns[size_t(index)].get() : nullptr;
}

QStringList TSumDBGrid::VisibleFieldNames() const {
    QStringList out;
    for (const auto& c : m_columns)
        if (c->Visible()) out.append(c->FieldName());
    return out;
}

TColumn* TSumDBGrid::AddColumn(const QString& fieldName) {
    TColumn* c = AppendColumn(fieldName);
    PushColumns();
    return c;
}

// The model gets the list once, after the last name, instead of once for each column as repeated
// calls of AddColumn would do.
void TSumDBGrid::AddColumns(const QStringList& fieldNames) {
    if (fieldNames.isEmpty()) return;
    for (const QString& f : fieldNames)
        AppendColumn(f);
    PushColumns();
}

// The first column added by hand throws away the default columns, so TColumn pointers taken from
// them before are invalid afterwards. The caller has to call PushColumns, since the model does not
// know the new column yet.
TColumn* TSumDBGrid::AppendColumn(const QString& fieldName) {
    if (!m_persistent) {
        m_columns.clear();
        m_persistent = true;
    }
    m_columns.push_back(std::make_unique<TColumn>(this, fieldName));
    TColumn* c = m_columns.back().get();
    if (const TField* f = c->Field())
        c->m_width = qBound(40, fontMetrics().horizontalAdvance(f->DisplayLabel()) + m_cellPadding, 300);
    return c;
}

// The flag is dropped first, because RebuildDefaultColumns returns at once while the list counts
// as the page's own.
void TSumDBGrid::ClearColumns() {
    m_persistent = false;
    m_columns.clear();
    m_model->setColumns({});
    RebuildDefaultColumns();
}

// Follows the model's default columns but reuses the TColumn of the same field name, so widths,
// titles and other settings survive a rebuild. A reused entry is moved out and leaves null behind,
// which the search skips; a name that comes twice therefore gets a fresh column the second time.
// Columns not taken over are destroyed on return.
void TSumDBGrid::RebuildDefaultColumns() {
    if (m_persistent) return;
    std::vector<std::unique_ptr<TColumn>> old;
    old.swap(m_columns);
    for (const TModelColumn& mc : m_model->Columns()) {
        std::unique_ptr<TColumn> c;
        for (auto& o : old)
            if (o && o->m_fieldName.compare(mc.FieldName, Qt::CaseInsensitive) == 0) {
                c = std::move(o);
                break;
            }
        if (!c) {
            c = std::make_unique<TColumn>(this, mc.FieldName);
            if (const TField* f = c->Field())
                c->m_width =
                    qBound(40, fontMetrics().horizontalAdvance(f->DisplayLabel()) + m_cellPadding, 300);
        }
        m_columns.push_back(std::move(c));
    }
    FitColumns(false);
    ApplyColumnGeometry();
}

namespace {
void ShowSortIndicator(TSumDBGrid* Grid);
} // namespace

// Every change of the column list's membership or order by the page or the user ends here. The
// model must have its columns before the geometry is applied, as ApplyColumnGeometry stops at the
// model's column count.
void TSumDBGrid::PushColumns() {
    std::vector<TModelColumn> list;
    for (const auto& c : m_columns)
        list.push_back(TModelColumn{c->m_fieldName, c->m_title, c->m_readOnly});
    m_model->setColumns(std::move(list));
    ApplyColumnGeometry();
    // A moved column takes its arrow along.
    ShowSortIndicator(this);
}

// Carries visibility and width from the columns to the header. The guard flag keeps the resulting
// resize signals from marking each width as chosen by the user. Sum labels come last because they
// are placed from the final section positions.
void TSumDBGrid::ApplyColumnGeometry() {
    m_applyingGeometry = true;
    for (int i = 0; i < int(m_columns.size()) && i < m_model->columnCount(); ++i) {
        const TColumn* c = m_columns[size_t(i)].get();
        setColumnHidden(i, !c->m_visible);
        if (c->m_visible) m_header->resizeSection(i, c->m_width);
    }
    m_applyingGeometry = false;
    m_header->updateGeometry();
    PlaceSumLabels();
}

// Called for a change inside one column, so the model's list is patched and not replaced. A column
// that is not in the list has a negative index and is ignored.
void TSumDBGrid::ColumnChanged(TColumn* column) {
    const int i = column->Index();
    if (i < 0) return;
    if (i < m_model->columnCount()) {
        m_model->setColumnTitle(i, column->m_title);
        m_model->setColumnReadOnly(i, column->m_readOnly);
    }
    ApplyColumnGeometry();
    m_header->viewport()->update();
    viewport()->update();
}

void TSumDBGrid::MoveColumn(int from, int to) {
    const int n = int(m_columns.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    // The target is the index the column has afterwards, so no correction is needed for the
    // removal: moving 0 to 2 in A B C D first leaves B C D and then gives B C A D.
    auto moved = std::move(m_columns[size_t(from)]);
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, std::move(moved));
    // A moved column list is the grid's own from now on, as when columns are added.
    m_persistent = true;
    PushColumns();
}

void TSumDBGrid::ColumnMoved(int from, int to) {
    // Tells TitleClick that the click belonging to this drag is not a request to sort.
    m_moving = true;
    MoveColumn(from, to);
}

TColumn* TSumDBGrid::FindColumnByName(const QString& fieldName) const {
    const QString name = fieldName.trimmed();
    if (name.isEmpty()) return nullptr;
    for (const auto& c : m_columns)
        if (c->m_fieldName.compare(name, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

TColumn* TSumDBGrid::FindColumnByTitle(const QString& titleCaption) const {
    for (const auto& c : m_columns)
        if (c->TitleCaption().compare(titleCaption, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

int TSumDBGrid::SelectedIndex() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : (m_columns.empty() ? -1 : 0);
}

// Moves only the column. With m_syncing up, currentChanged does not move the data set's cursor,
// yet OnColEnter still fires, since it is called before that flag is tested. Without a current
// record the first row is used; with no rows nothing happens.
void TSumDBGrid::setSelectedIndex(int index) {
    if (index < 0 || index >= m_model->columnCount()) return;
    const int row = qMax(0, CurrentRow());
    if (row < m_model->rowCount()) {
        const bool was = m_syncing;
        m_syncing = true;
        setCurrentIndex(m_model->index(row, index));
        m_syncing = was;
    }
}

TColumn* TSumDBGrid::SelectedColumn() const {
    return Columns(SelectedIndex());
}

TField* TSumDBGrid::SelectedField() const {
    const TColumn* c = SelectedColumn();
    return c ? c->Field() : nullptr;
}

void TSumDBGrid::setReadOnly(bool on) {
    m_readOnly = on;
    // Two settings make the model read-only, this one and a missing dgEditing option. setOptions
    // combines them the same way, so neither call can undo the other's effect.
    m_model->setReadOnly(on || !(m_options & dgEditing));
    viewport()->update();
}

void TSumDBGrid::setOptions(TGridOptions options) {
    m_options = options;
    m_model->setReadOnly(m_readOnly || !(options & dgEditing));
    horizontalHeader()->setVisible(options & dgTitles);
    verticalHeader()->setVisible(options & dgIndicator);
    setShowGrid(options & (dgColLines | dgRowLines));
    setSelectionBehavior((options & dgRowSelect) ? QAbstractItemView::SelectRows
                                                 : QAbstractItemView::SelectItems);
    viewport()->update();
    PlaceSumLabels();
}

int TSumDBGrid::CurrentRow() const {
    const TClientDataSet* ds = DataSet();
    return ds ? ds->CurrentDisplayRow() : -1;
}

// ----------------------------------------------------------------------------- cursor

void TSumDBGrid::SyncCurrentFromDataSet() {
    const int row = CurrentRow();
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0) {
        viewport()->update();
        return;
    }
    int col = currentIndex().isValid() ? currentIndex().column() : 0;
    while (col < m_model->columnCount() - 1 && isColumnHidden(col))
        ++col;
    const bool was = m_syncing;
    m_syncing = true;
    setCurrentIndex(m_model->index(row, col));
    m_syncing = was;
    verticalHeader()->viewport()->update();
}

void TSumDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.column() != previous.column() && current.isValid()) {
        RunGuarded([this] {
            if (OnColEnter) OnColEnter(this);
        });
    }
    // Stops when the change came from the data set itself or stays within the row. If MoveToRow
    // fails, for instance because the row left behind cannot be posted, the view is returned to
    // the data set's row by a timer, after this change of the current cell has ended.
    if (m_syncing || !current.isValid() || current.row() == CurrentRow()) return;
    // The user moved to another row: the data set follows (posting the row left behind).
    if (!RunGuarded([&] { m_model->MoveToRow(current.row()); }))
        QTimer::singleShot(0, this, [this] { SyncCurrentFromDataSet(); });
    viewport()->update();
    verticalHeader()->viewport()->update();
}

// ----------------------------------------------------------------------------- sorting

namespace {

// The title of the first column of the sort shows its direction.
void ShowSortIndicator(TSumDBGrid* Grid) {
    // Only the first sort item can be shown, as the header has a single arrow. If the sort is
    // empty or names a field without a column here, the arrow is hidden instead of staying on a
    // former column.
    const std::vector<kvo::data::SortTextItem> items = kvo::data::parseSortText(Grid->SortFields());
    const TColumn* c = items.empty() ? nullptr : Grid->FindColumnByName(items.front().fieldName);
    QHeaderView* header = Grid->horizontalHeader();
    if (!c || c->Index() < 0) {
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicator(c->Index(), items.front().descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
}

} // namespace

void TSumDBGrid::setSortFields(const QString& text) {
    TClientDataSet* ds = DataSet();
    // Without a data set the text is dropped, not kept for a later one.
    if (!ds) return;
    QString value = text;
    value.replace(u';', u',');
    m_sortFields = value;
    // An item without a direction ascends.
    kvo::data::sortDataSetBy(ds, kvo::data::parseSortText(value));
    ShowSortIndicator(this);
}

// The page's handler comes first and runs even when the grid itself will not sort. With at most
// one row, without AutoSort or without a column the sort is skipped. A pending move flag uses up
// exactly one click.
void TSumDBGrid::TitleClick(TColumn* column) {
    if (OnTitleClick) OnTitleClick(this, column);
    TClientDataSet* ds = DataSet();
    if (!AutoSort || !ds || !column || ds->RecordCount() <= 1) return;
    if (m_moving) {
        m_moving = false;
        return;
    }
    m_moving = false;
    // Clicks alternate: the first on Code gives "Code asc", the second finds that very text and
    // gives "Code desc", the third starts again. A sort set elsewhere as plain "Code" does not
    // match, so the next click gives "Code asc".
    const QString asc = column->FieldName() + u" asc"_s;
    const TQuietScope quiet(ds, qsControlsOnly);
    setSortFields(m_sortFields.compare(asc, Qt::CaseInsensitive) == 0 ? column->FieldName() + u" desc"_s
                                                                      : asc);
}

// ----------------------------------------------------------------------------- sums

void TSumDBGrid::setSumFields(const QString& text) {
    TClientDataSet* ds = DataSet();
    if (m_sumsFollowRows) m_sumFields = text; // shown at the rows' next change at the latest
    // Outside browsing the call changes no label, and the new text is lost unless the sums follow
    // the rows, in which case the line above has kept it.
    if (!ds || ds->State() != dsBrowse) return;
    m_sumFields = text;
    CreateSumLabels();
    CalcSums();
    PlaceSumLabels();
}

void TSumDBGrid::setDisplayPanel(QWidget* panel) {
    m_panel = panel;
    CreateSumLabels();
    CalcSums();
    PlaceSumLabels();
}

void TSumDBGrid::Refresh() {
    viewport()->update();
    m_header->viewport()->update();
    CreateSumLabels();
    CalcSums();
    PlaceSumLabels();
}

QLabel* TSumDBGrid::SumLabel(const QString& fieldName) const {
    if (!m_panel) return nullptr;
    // Labels are found by their object name, "SumLabel" followed by the field name in the same
    // letter case. Only direct children count, so labels deeper inside the panel are not taken for
    // this grid's.
    return m_panel->findChild<QLabel*>(u"SumLabel"_s + fieldName, Qt::FindDirectChildrenOnly);
}

// Makes one label for each sum field the data set knows; unknown and blank names are passed over.
// Texts and positions are not set here, so callers follow with the summing and with
// PlaceSumLabels.
void TSumDBGrid::CreateSumLabels() {
    TClientDataSet* ds = DataSet();
    if (!m_panel || !ds) return;
    QStringList wanted;
    if (!m_sumFields.trimmed().isEmpty()) {
        m_sumFields.replace(u';', u',');
        for (const auto& raw : m_sumFields.split(u',')) {
            const QString name = raw.trimmed();
            if (!name.isEmpty() && ds->FindField(name)) wanted << name;
        }
    }
    // The same fields keep their labels (a refresh only sets their texts again).
    bool same = int(m_sumLabels.size()) == wanted.size();
    // Reuse requires the same panel and the same names in the same order. A single difference
    // rebuilds the whole set, which keeps the index in m_sumLabels equal to the index in the list
    // of names.
    for (size_t i = 0; same && i < m_sumLabels.size(); ++i)
        same = m_sumLabels[i] && m_sumLabels[i]->parent() == m_panel &&
               m_sumLabels[i]->objectName() == u"SumLabel"_s + wanted[qsizetype(i)];
    if (same) return;
    for (auto& label : m_sumLabels)
        delete label;
    m_sumLabels.clear();
    for (const QString& name : wanted) {
        auto* label = new QLabel(m_panel);
        label->setObjectName(u"SumLabel"_s + name);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(m_panel->font());
        const int h = label->fontMetrics().height() + 2;
        // Parked outside the panel at x -1000, since the label is shown at once while its column's
        // position is applied only later by PlaceSumLabels.
        label->setGeometry(-1000, (m_panel->height() - h) / 2, 60, h);
        label->show();
        m_sumLabels.emplace_back(label);
    }
}

QString TSumDBGrid::SumText(TField* field, int64_t raw) const {
    const Currency sum = Currency::fromRaw(raw);
    // The raw total is scaled by Currency::Scale even for integer fields, so a sum of 12 arrives
    // as 12 times Scale. The result is plain digits without a format, which SumValueAsInteger can
    // read back.
    if (IsIntegerField(field)) return QString::number(raw / Currency::Scale);
    const QString& format = field->DisplayFormat();
    if (kvo::IsMaskedFormat(format)) return u"*"_s;
    if (format.isEmpty()) return kvo::DefaultCurrencyText(sum);
    return kvo::FormatFloat(format, sum);
}

void TSumDBGrid::setSumRatio(const QString& Field, const QString& Numerator, const QString& Denominator) {
    // One ratio per field, compared without regard to case: setting it again replaces the former
    // numerator and denominator.
    std::erase_if(m_sumRatios,
                  [&](const TSumRatio& r) { return r.field.compare(Field, Qt::CaseInsensitive) == 0; });
    m_sumRatios.push_back({Field, Numerator, Denominator});
    CalcSums();
}

void TSumDBGrid::setSumMaskedWhenNull(const QString& Field) {
    if (!m_sumMaskedWhenNull.contains(Field, Qt::CaseInsensitive)) m_sumMaskedWhenNull << Field;
    CalcSums();
}

// Three outcomes: nullopt means the field has no ratio and SetSumTexts shows its plain sum; an
// empty text means the ratio cannot be formed, as a field is missing or the denominator's total is
// zero; anything else is the text to show.
std::optional<QString> TSumDBGrid::RatioText(TField* field) const {
    const auto r = std::find_if(m_sumRatios.begin(), m_sumRatios.end(), [&](const TSumRatio& r) {
        return r.field.compare(field->FieldName(), Qt::CaseInsensitive) == 0;
    });
    if (r == m_sumRatios.end()) return std::nullopt;
    if (kvo::IsMaskedFormat(field->DisplayFormat())) return u"*"_s;
    TClientDataSet* ds = DataSet();
    TField* numerator = ds->FindField(r->numerator);
    TField* denominator = ds->FindField(r->denominator);
    if (!numerator || !denominator) return QString();
    const Currency below = Currency::fromRaw(ds->SumColumn(denominator));
    if (below.isZero()) return QString();
    // The rate is taken from the two totals, not from the rows' rates. With rows of 1 to 10 and 90
    // to 100 it is the rate of 91 to 110, while adding up the column's own percentages would give
    // a meaningless figure.
    const Currency rate = PercentRate(Currency::fromRaw(ds->SumColumn(numerator)), below);
    return field->DisplayFormat().isEmpty() ? kvo::DefaultCurrencyText(rate)
                                            : kvo::FormatFloat(field->DisplayFormat(), rate);
}

void TSumDBGrid::CalcSums() {
    TClientDataSet* ds = DataSet();
    if (!m_panel || !ds || m_sumFields.trimmed().isEmpty()) return;
    // The page's after-scroll handler runs once at the end, as after any move of the cursor.
    TQuietScope quiet(ds, DataSource(), qsAfterScrollOnce);
    SetSumTexts();
}

// Needs a data set and labels from CreateSumLabels; both callers check for the data set. It writes
// the texts and may widen columns, but takes no quiet scope of its own, which lets WidenToValues
// use it without setting off another round of row changes.
void TSumDBGrid::SetSumTexts() {
    TClientDataSet* ds = DataSet();
    for (size_t i = 0; i < m_sumLabels.size(); ++i) {
        QLabel* label = m_sumLabels[i];
        if (!label) continue;
        TField* f = ds->FindField(label->objectName().mid(8));
        // The 8 cut off is the length of "SumLabel". The rest must equal the field's name
        // including letter case; otherwise, and for fields that are not numeric, the label gets no
        // text.
        if (!f || f->FieldName() != label->objectName().mid(8) || !IsSummable(f)) continue;
        // One pass over the column in the store (no cursor movement, no page handler per row).
        int values = 0;
        if (const std::optional<QString> rate = RatioText(f))
            label->setText(*rate);
        else if (const int64_t sum = ds->SumColumn(f, &values);
                 values < ds->DisplayRowCount() &&
                 m_sumMaskedWhenNull.contains(f->FieldName(), Qt::CaseInsensitive))
            label->setText(u"*"_s);
        else
            label->setText(SumText(f, sum));
        // The sum is a number too: its column is never narrower than it.
        if (TColumn* c = FindColumnByName(f->FieldName()); c && c->m_visible) {
            if (const int need = SumTextWidth(i, label->text()); need > c->m_width) {
                c->m_width = need;
                ApplyColumnGeometry();
            }
        }
    }
}

// Must run again whenever a column's position or size changes or the view scrolls sideways, since
// the labels lie on another widget and do not follow the header by themselves.
void TSumDBGrid::PlaceSumLabels() {
    if (!m_panel || !DataSet() || m_sumFields.trimmed().isEmpty()) return;
    // The panel is not a child of the grid, so the distance is taken through global coordinates.
    // If the viewport begins 12 pixels right of the panel, a column at 80 puts its label at 12 +
    // 80 + 4 = 96.
    const int offset = m_panel->mapFromGlobal(viewport()->mapToGlobal(QPoint(0, 0))).x();
    for (int i = 0; i < int(m_columns.size()); ++i) {
        QLabel* label = SumLabel(m_columns[size_t(i)]->m_fieldName);
        if (!label) continue;
        const int h = label->fontMetrics().height() + 2;
        const int y = (m_panel->height() - h) / 2;
        if (isColumnHidden(i) || i >= m_model->columnCount()) {
            label->move(-1000, y);
            continue;
        }
        const int pos = columnViewportPosition(i);
        // The position is that of the column's left edge, so a column only partly scrolled out
        // loses its label as well.
        if (pos < 0) {
            // Scrolled out of view at the left.
            label->move(-1000, y);
            continue;
        }
        label->setGeometry(offset + pos + 4, y, columnWidth(i) - 4, h);
    }
}

// Reads the number back from the label's text, so it is what the user sees. It returns -1 without
// panel, source or data set and 0 when the field has no label; a text that is no plain int, such
// as "*" or an empty one, raises.
int TSumDBGrid::SumValueAsInteger(const QString& fieldName) const {
    if (!m_panel || !DataSource() || !DataSet()) return -1;
    const QLabel* label = SumLabel(fieldName);
    if (!label) return 0;
    bool ok = false;
    const int v = label->text().toInt(&ok);
    if (!ok) throw EConvertError(u"'"_s + label->text() + u"' 不是有效的整数"_s);
    return v;
}

Currency TSumDBGrid::SumValueAsCurrency(const QString& fieldName) const {
    if (!m_panel || !DataSource() || !DataSet()) return Currency::fromInt(-1);
    const QLabel* label = SumLabel(fieldName);
    if (!label) return Currency();
    QString text = label->text();
    // Group separators from the display format are taken out first, so "1,234.50" is read as
    // 1234.50. The returns for a missing panel or label match those of SumValueAsInteger.
    text.remove(u',');
    const auto v = Currency::fromString(text);
    if (!v) throw EConvertError(u"'"_s + label->text() + u"' 不是有效的数值"_s);
    return *v;
}

// ----------------------------------------------------------------------------- widths

void TSumDBGrid::AutoColWidth() {
    // True fits every column again, including those whose width the user or the page had chosen.
    FitColumns(true);
}

std::vector<int> TSumDBGrid::SampleRows(int Rows) {
    // The rows a user sees first, then rows spread evenly over the rest: widths follow the
    // content at a bounded cost, whatever the number of rows.
    std::vector<int> rows;
    const int head = std::min(Rows, KSampleRows / 2);
    rows.reserve(size_t(std::min(Rows, KSampleRows)));
    for (int r = 0; r < head; ++r)
        rows.push_back(r);
    // With 10 rows and a KSampleRows of 4 the head is rows 0 and 1, 8 rows are left and 2 are
    // spread over them: 2 + 4 - 1 = 5 and 2 + 8 - 1 = 9. When all rows fit the sample, each is
    // returned once. The product is formed in 64 bits so that it cannot overflow with many rows.
    const int rest = Rows - head;
    const int spread = std::min(rest, KSampleRows - head);
    // Each the last of its stretch, so the last row is always measured.
    for (int k = 0; k < spread; ++k)
        rows.push_back(head + int(qint64(k + 1) * rest / spread) - 1);
    return rows;
}

// Works in passes: titles give the least width, sampled rows raise it up to KMaxAutoWidth, and
// numbers are then widened to their extreme values without that cap. Only the columns marked in
// fit are written back. The results are full widths, which the steps at the end may narrow or
// stretch.
void TSumDBGrid::FitColumns(bool All) {
    std::vector<bool> fit(m_columns.size(), false);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const TColumn* c = m_columns[i].get();
        // Without All, a column is fitted only until it has once been fitted to rows or given a
        // width; a grid opened empty is therefore fitted again when rows arrive.
        fit[i] = All || (!c->m_fitted && !c->m_widthChosen);
    }
    if (std::none_of(fit.begin(), fit.end(), [](bool b) { return b; })) return;
    TClientDataSet* ds = DataSet();
    std::vector<int> widths(m_columns.size(), 0);
    std::vector<int> wanted(m_columns.size(), -1);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        QString title = m_columns[i]->TitleCaption();
        // In a title such as "A|B" the part before the bar is the band's, so only "B" has to fit
        // into this column.
        if (title.contains(u'|')) title = title.mid(title.indexOf(u'|') + 1).trimmed();
        widths[i] = QFontMetrics(m_columns[i]->TitleFont()).horizontalAdvance(title) + m_cellPadding;
    }
    const int rows = ds ? ds->DisplayRowCount() : 0;
    if (rows > 0) {
        // WithDisplayRow runs for many rows below; the scope keeps controls and page handlers
        // quiet meanwhile.
        TQuietScope quiet(ds, DataSource());
        const QFontMetrics fm(font());
        // A text cannot be wider than its length times the widest character: texts that could
        // not widen their column are not measured. Stored texts are read in place and sized by
        // their characters' advances (each character measured once); the text found widest in
        // a column is measured as a whole at the end.
        const int widest = qMax(fm.maxWidth(), fm.horizontalAdvance(u'国'));
        // The widest text found so far in one column, with its estimated width. The reader is
        // present only for plain text fields; other fields go through CellText, which yields the
        // formatted text.
        struct Measured {
            size_t index;
            TField* field;
            std::optional<TFieldValueReader> reader;
            int approx = 0;
            QString text;
        };
        std::vector<Measured> columns;
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (TField* f = fit[i] ? m_columns[i]->Field() : nullptr) {
                columns.push_back({i, f, {}, 0, {}});
                if (IsPlainText(f)) columns.back().reader.emplace(f);
            }
        QHash<char16_t, int> advance;
        const auto approxWidth = [&](QStringView text) {
            int w = 0;
            for (QChar ch : text) {
                // Half of a surrogate pair has no width of its own, so a text containing one is
                // measured whole instead of being summed by characters.
                if (ch.isSurrogate()) return int(fm.horizontalAdvance(text.toString()));
                auto it = advance.constFind(ch.unicode());
                if (it == advance.constEnd()) it = advance.insert(ch.unicode(), fm.horizontalAdvance(ch));
                w += *it;
            }
            return w;
        };
        QString buffer;
        const std::function<void()> measure = [&] {
            for (Measured& c : columns) {
                // The width a text must beat. With a widest character of 14 and a padding of 10, a
                // text of 5 characters needs at most 80 and is skipped below a limit of 90. A
                // column that has reached the cap cannot grow, so it is no longer read.
                const int limit = qMax(widths[c.index], c.approx);
                if (limit >= KMaxAutoWidth) continue;
                // Declared outside the expression because text is only a view into it, or into
                // buffer, and must not outlive the string it points to.
                QString shown;
                const QStringView text =
                    c.reader ? c.reader->Text(buffer).trimmed()
                             : QStringView(shown = TDataSetModel::CellText(c.field).trimmed());
                if (int(text.size()) * widest + m_cellPadding <= limit) continue;
                const int w = approxWidth(text) + m_cellPadding;
                if (w > c.approx) {
                    c.approx = w;
                    c.text = text.toString();
                }
            }
        };
        for (int row : SampleRows(rows))
            ds->WithDisplayRow(row, measure);
        std::vector<Measured*> cut;
        for (Measured& c : columns)
            if (!c.text.isEmpty()) {
                // The estimate adds up single advances, while the drawn text may be kerned or
                // joined; the winner is therefore measured once as a whole. Only the capped value
                // becomes the width, and the uncapped one decides whether the column counts as
                // cut.
                const int whole = fm.horizontalAdvance(c.text) + m_cellPadding;
                widths[c.index] = qMax(widths[c.index], qMin(whole, KMaxAutoWidth));
                if (m_roomToCutTexts && whole > KMaxAutoWidth) cut.push_back(&c);
            }
        // Texts cut at the cap: how wide they would be whole, measured over the same sample, for
        // the room the other columns may leave them.
        if (!cut.empty()) {
            // The first pass stopped reading a column at the cap, so its widest text may not have
            // been met. This pass has no such stop; it starts from the cap and keeps the largest
            // width over the same rows.
            const std::function<void()> measureWhole = [&] {
                for (Measured* c : cut) {
                    QString shown;
                    const QStringView text =
                        c->reader ? c->reader->Text(buffer).trimmed()
                                  : QStringView(shown = TDataSetModel::CellText(c->field).trimmed());
                    if (int(text.size()) * widest + m_cellPadding <= wanted[c->index]) continue;
                    wanted[c->index] = std::max(wanted[c->index], approxWidth(text) + m_cellPadding);
                }
            };
            for (Measured* c : cut)
                wanted[c->index] = KMaxAutoWidth;
            for (int row : SampleRows(rows))
                ds->WithDisplayRow(row, measureWhole);
        }
    }
    // A band title wider than its columns widens the band's last column.
    QString band;
    int bandWidth = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const QString title = m_columns[i]->TitleCaption();
        if (!title.contains(u'|')) {
            band.clear();
            bandWidth = 0;
            continue;
        }
        const QString name = title.left(title.indexOf(u'|')).trimmed();
        if (name == band) {
            bandWidth += widths[i];
            continue;
        }
        if (!band.isEmpty() && i > 0) {
            const int need = QFontMetrics(m_columns[i - 1]->TitleFont()).horizontalAdvance(band) + 18;
            if (need > bandWidth) widths[i - 1] += need - bandWidth;
        }
        band = name;
        bandWidth = widths[i];
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (!fit[i]) continue;
        // Numbers: their widest value over every row, not only the sample's.
        widths[i] = std::max(widths[i], NumberWidth(m_columns[i].get()));
        // m_fullWidth remembers the fitted width while m_width may later be narrowed or stretched;
        // ShrinkToWidth and GiveRoomToCutTexts start from it each time. A wanted width of -1 means
        // that no text was cut.
        m_columns[i]->m_width = m_columns[i]->m_fullWidth = widths[i];
        m_columns[i]->m_wantedWidth = wanted[i] > widths[i] ? wanted[i] : -1;
        // Fitted to rows: new rows leave it alone (a column fitted to its title only waits for them).
        if (rows > 0) m_columns[i]->m_fitted = true;
    }
    ApplyColumnGeometry();
    // Each of these steps returns at once unless its mode is on, and the order is kept in
    // resizeEvent too. Extra room for cut texts comes last and gives way to both a grid fitted to
    // its width and an expanding column.
    ShrinkToWidth();
    if (!m_expandField.isEmpty()) ExpandColumn();
    GiveRoomToCutTexts();
}

void TSumDBGrid::setRoomToCutTexts(bool On) {
    m_roomToCutTexts = On;
    GiveRoomToCutTexts();
}

void TSumDBGrid::GiveRoomToCutTexts() {
    if (!m_roomToCutTexts || m_fitToWidth || !m_expandField.isEmpty()) return;
    std::vector<TColumn*> cut;
    std::vector<int> widths;
    int used = 0;
    for (const auto& c : m_columns) {
        if (!c->m_visible) continue;
        // Cut columns are counted at their fitted width and not at the width they have now.
        // Repeated calls therefore do not add up, and a narrower window takes the extra room back.
        if (c->m_wantedWidth > 0 && !c->m_widthChosen && c->m_fullWidth > 0) {
            cut.push_back(c.get());
            widths.push_back(c->m_fullWidth);
            used += c->m_fullWidth;
        } else {
            used += c->m_width;
        }
    }
    if (cut.empty()) return;
    // Equal shares of the room, each up to its whole width.
    int room = viewport()->width() - used;
    // With a room of 100 and two columns lacking 20 and 200, the first round offers 50 each: 20
    // and 50 are taken and 30 remain. The second round gives those 30 to the other column. A share
    // of at least 1 pixel makes every round progress, so the loop ends.
    while (room > 0) {
        int open = 0;
        for (size_t i = 0; i < cut.size(); ++i)
            if (widths[i] < cut[i]->m_wantedWidth) ++open;
        if (open == 0) break;
        const int share = std::max(1, room / open);
        for (size_t i = 0; i < cut.size() && room > 0; ++i) {
            const int add = std::min({share, cut[i]->m_wantedWidth - widths[i], room});
            if (add <= 0) continue;
            widths[i] += add;
            room -= add;
        }
    }
    bool changed = false;
    for (size_t i = 0; i < cut.size(); ++i)
        if (cut[i]->m_width != widths[i]) {
            cut[i]->m_width = widths[i];
            changed = true;
        }
    if (changed) ApplyColumnGeometry();
}

int TSumDBGrid::TextWidth(const QString& text) const {
    return fontMetrics().horizontalAdvance(text) + m_cellPadding;
}

// Sums are set anew after each change of rows, so a label's measured width is kept and reused
// while text, font and padding are the same. A changed number of labels discards all entries, as
// they are tied to labels by index only.
int TSumDBGrid::SumTextWidth(size_t Label, const QString& Text) {
    if (m_sumWidths.size() != m_sumLabels.size()) m_sumWidths.assign(m_sumLabels.size(), TSumWidth());
    TSumWidth& w = m_sumWidths[Label];
    if (w.width < 0 || w.text != Text || w.padding != m_cellPadding || w.font != font())
        w = {Text, font(), m_cellPadding, TextWidth(Text)};
    return w.width;
}

// The width the column's numbers need, without a cap, since a cut number would read as another
// number. 0 means there is nothing to measure here: no field, no rows, or a field that is masked
// or not numeric. WidenToValues takes 0 as the sign to measure the cells as texts.
int TSumDBGrid::NumberWidth(const TColumn* column) {
    TField* f = column->Field();
    TClientDataSet* ds = DataSet();
    if (!f || !ds || !ds->Active() || !IsNumericType(f->DataType()) || f->DataType() == ftBoolean ||
        TDataSetModel::IsMasked(f))
        return 0;
    const int rows = ds->DisplayRowCount();
    if (rows == 0) return 0;
    // Posted rows keep their widths until they change; a row being edited is measured anew.
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
    const uint64_t generation = ds->ChangeGeneration();
    auto cached = std::find_if(m_numberWidths.begin(), m_numberWidths.end(),
                               [&](const TNumberWidth& w) { return w.field == f->FieldName(); });
    // The kept width holds only while both the change generation and the number of shown rows
    // match, and it is not used during an edit.
    if (!editing && cached != m_numberWidths.end() && cached->generation == generation &&
        cached->rows == rows)
        return cached->width;
    // The widest text is the largest value's or the smallest's; a calculated column over very many
    // rows is read through its sample.
    std::vector<int> measured;
    if (f->FieldKind() == fkData || rows <= 20000) {
        // Read in shown order, so an index into the values is also the display row handed to
        // WithDisplayRow below. Nulls are passed over; if there are only nulls, both indexes stay
        // -1 and nothing is measured.
        const TColumnValues values = ds->ReadColumn(f, TColumnOrder::Shown);
        int least = -1, most = -1;
        const bool floats = values.kind == TColumnValues::Kind::Float;
        const auto less = [&](size_t a, size_t b) {
            return floats ? values.floats[a] < values.floats[b] : values.integers[a] < values.integers[b];
        };
        for (size_t i = 0; i < values.size(); ++i) {
            if (values.isNull(i)) continue;
            if (least < 0 || less(i, size_t(least))) least = int(i);
            if (most < 0 || less(size_t(most), i)) most = int(i);
        }
        // Both ends are needed because of the sign: between -1000 and 999 the smaller value has
        // the longer text.
        for (int r : {least, most})
            if (r >= 0) measured.push_back(r);
    } else {
        measured = SampleRows(rows);
    }
    int width = 0;
    for (int r : measured)
        ds->WithDisplayRow(r,
                           [&] { width = std::max(width, TextWidth(TDataSetModel::CellText(f).trimmed())); });
    if (cached == m_numberWidths.end())
        cached = m_numberWidths.insert(m_numberWidths.end(), {f->FieldName()});
    *cached = {f->FieldName(), editing ? 0 : generation, editing ? -1 : rows, width};
    return width;
}

// Collects changes until control returns to the event loop, so that thousands of changed cells
// cost one pass. Negative arguments mean all rows; otherwise the range grows to cover both, so 5
// to 7 and then 2 to 3 become 2 to 7.
void TSumDBGrid::ValuesChanged(int from, int to) {
    if (from < 0 || to < 0) {
        m_changedAll = true;
    } else {
        // -1 stands for no range yet and has to be tested, since a plain minimum would keep it.
        m_changedFrom = m_changedFrom < 0 ? from : std::min(m_changedFrom, from);
        m_changedTo = std::max(m_changedTo, to);
    }
    if (m_widenPending) return;
    m_widenPending = true;
    QTimer::singleShot(0, this, [this] { RunGuarded([this] { WidenToValues(); }); });
}

void TSumDBGrid::WidenToValues() {
    const bool all = m_changedAll;
    const int from = m_changedFrom, to = m_changedTo;
    // Reset before any work is done: a change that arrives during the pass then starts a new timer
    // instead of being lost.
    m_widenPending = m_changedAll = false;
    m_changedFrom = m_changedTo = -1;
    TClientDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // Summing reads the store without moving the cursor or telling a view: no quiet scope, whose
    // end would be a change of the rows again.
    if (m_sumsFollowRows && m_panel && !m_sumFields.trimmed().isEmpty()) {
        CreateSumLabels();
        SetSumTexts();
        PlaceSumLabels();
    }
    const int rows = ds->DisplayRowCount();
    if (rows == 0 || (!all && from < 0)) return;
    std::vector<int> measured;
    // A range longer than the sample is replaced by the sample over all rows, which bounds the
    // cost. A shorter range is cut at the last row, because rows may have gone since the change
    // was reported.
    if (all || to - from >= KSampleRows) {
        measured = SampleRows(rows);
    } else {
        for (int r = from; r <= std::min(to, rows - 1); ++r)
            measured.push_back(r);
    }
    bool changed = false;
    for (const auto& c : m_columns) {
        TField* f = c->m_visible ? c->Field() : nullptr;
        if (!f || TDataSetModel::IsMasked(f)) continue;
        // Numbers widen their column even when the user or page chose its width; for texts the
        // chosen width is respected below. Nothing is narrowed in this pass.
        int need = NumberWidth(c.get());
        const bool text = need == 0;
        if (text) {
            // Texts keep a width the page or the user chose, and the cap of fitted columns.
            if (c->m_widthChosen || f->DataType() == ftBoolean) continue;
            for (int r : measured)
                ds->WithDisplayRow(
                    r, [&] { need = std::max(need, TextWidth(TDataSetModel::CellText(f).trimmed())); });
            need = std::min(need, KMaxAutoWidth);
        }
        // A text a fitting grid narrowed widens what it would take; the grid narrows it again.
        int& full = text && m_fitToWidth && c->m_fullWidth >= 0 ? c->m_fullWidth : c->m_width;
        if (need > full) {
            full = need;
            changed = true;
        }
    }
    if (!changed) return;
    // Sizes go out first, then the grid's modes correct them, as after a fit. When no column grew,
    // all of this is skipped and the layout stays still.
    ApplyColumnGeometry();
    ShrinkToWidth();
    GiveRoomToCutTexts();
}

// True only when the shown text is the stored one: a getter hook, a display format or a calculated
// field would make the two differ. FitColumns relies on it to read texts in place, ShrinkToWidth
// to pick the columns it may narrow.
bool TSumDBGrid::IsPlainText(const TField* Field) {
    switch (Field->DataType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftGuid:
        return Field->FieldKind() == fkData && !Field->OnGetText && Field->DisplayFormat().isEmpty();
    default:
        return false;
    }
}

QString TSumDBGrid::CellToolTip(const QModelIndex& Index) const {
    // A text the cell shows cut is offered whole.
    const QString text = Index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || Index.column() >= int(m_columns.size())) return QString();
    return fontMetrics().horizontalAdvance(text) > columnWidth(Index.column()) - 4 ? text : QString();
}

void TSumDBGrid::MaxExpandColWidth(const QString& fieldName) {
    // Kept: the column takes the rest again once the grid has its width, and after every fit.
    m_expandField = fieldName;
    ExpandColumn();
}

// Only stretches: with 800 pixels of room and 500 used by the others, a target of 200 becomes 300,
// but one already wider is left alone. Marking the width as chosen keeps ordinary fits from
// pulling the column back.
void TSumDBGrid::ExpandColumn() {
    TColumn* target = FindColumnByName(m_expandField);
    if (!target) return;
    int others = 0;
    for (const auto& c : m_columns)
        if (c.get() != target && c->m_visible) others += c->m_width;
    // The rows' own room: the indicator column and a shown scroll bar are outside it.
    const int w = viewport()->width() - others;
    if (w > target->m_width) {
        target->m_width = w;
        target->m_widthChosen = true;
        ApplyColumnGeometry();
    }
}

void TSumDBGrid::setFitToWidth(bool On) {
    m_fitToWidth = On;
    ShrinkToWidth();
}

// Narrows plain text columns until the visible columns fit the view. Numbers, other kinds and
// columns with a chosen width keep theirs. Each call starts from the full widths, so a wider
// window gives the texts their room back.
void TSumDBGrid::ShrinkToWidth() {
    if (!m_fitToWidth) return;
    // The rows' room, less a scroll bar the rows will need.
    int room = viewport()->width();
    const int rows = m_model ? m_model->rowCount() : 0;
    // A scroll bar that is not shown yet but will be needed is subtracted in advance; otherwise
    // the columns would fit now and be too wide once it appears.
    if (!verticalScrollBar()->isVisible() &&
        rows * verticalHeader()->defaultSectionSize() > viewport()->height())
        room -= verticalScrollBar()->sizeHint().width();
    if (room <= 0) return;
    struct TText {
        TColumn* column;
        int full, least;
    };
    std::vector<TText> texts;
    int fixed = 0, widest = 0;
    for (const auto& c : m_columns) {
        if (!c->m_visible) continue;
        // A column that was never fitted has no full width yet; its present one is taken as such
        // before it is narrowed for the first time.
        if (c->m_fullWidth < 0) c->m_fullWidth = c->m_width;
        const TField* f = c->Field();
        if (f && !c->m_widthChosen && IsPlainText(f)) {
            QString title = c->TitleCaption();
            if (title.contains(u'|')) title = title.mid(title.indexOf(u'|') + 1).trimmed();
            // A text column is not narrowed below its own title, without the band part. Taking the
            // smaller of this and the full width keeps the limit from widening a column that is
            // narrower already.
            const int least = QFontMetrics(c->TitleFont()).horizontalAdvance(title) + m_cellPadding;
            texts.push_back({c.get(), c->m_fullWidth, std::min(c->m_fullWidth, least)});
            widest = std::max(widest, c->m_fullWidth);
        } else {
            fixed += c->m_width;
        }
    }
    // The largest cap on the texts' widths that fits the room (the texts' titles in any case).
    const auto used = [&](int Cap) {
        int w = fixed;
        for (const TText& t : texts)
            w += std::min(t.full, std::max(Cap, t.least));
        return w;
    };
    int cap = widest;
    // The total never falls as the cap rises, so it can be searched by halving. With 200 pixels
    // fixed, 500 of room and texts of 300 and 100 with short titles, the cap becomes 200: 200 +
    // 200 + 100 = 500.
    if (used(cap) > room) {
        int low = 0, high = widest;
        while (low < high) {
            // Rounded up on purpose: with low and high one apart, rounding down would choose low
            // again and the loop would not end. If even 0 does not fit, the texts keep their title
            // widths and the grid scrolls.
            const int mid = (low + high + 1) / 2;
            if (used(mid) <= room)
                low = mid;
            else
                high = mid - 1;
        }
        cap = low;
    }
    bool changed = false;
    for (const TText& t : texts) {
        const int w = std::min(t.full, std::max(cap, t.least));
        changed = changed || w != t.column->m_width;
        t.column->m_width = w;
    }
    if (changed) ApplyColumnGeometry();
}

void TSumDBGrid::AvgColWidth() {
    if (m_columns.empty()) return;
    // Whole pixels, at least 1: a grid 833 wide with 8 columns gives 800 / 8 - 1 = 99. Hidden
    // columns count in the division, and all widths are then marked as chosen so that later fits
    // leave them.
    const int w = qMax(1, (width() - 33) / int(m_columns.size()) - 1);
    for (auto& c : m_columns) {
        c->m_width = w;
        c->m_widthChosen = true;
    }
    ApplyColumnGeometry();
}

// ----------------------------------------------------------------------------- clicks and keys

void TSumDBGrid::CellClick(TColumn* column) {
    if (OnCellClick) OnCellClick(this, column);
    if (!column || column->IsReadOnly()) return;
    TField* f = SelectedField();
    // The selected field is compared with the clicked column's, as the page's handler may have
    // moved the selection; a check box other than the clicked one must not change.
    if (!f || f->DataType() != ftBoolean || column->Field() != f) return;
    TClientDataSet* ds = DataSet();
    if (!ds) return;
    // Setting the field needs the row in edit or insert state, so a browsing data set is switched
    // first. A null counts as not checked and becomes true.
    if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
    f->setAsBoolean(f->IsNull() ? true : !f->AsBoolean());
}

// Writes an open cell editor back and closes it. commitData goes through the delegate, so an
// editor without typing leaves the field untouched; NoHint keeps the view from opening a
// neighbouring cell.
void TSumDBGrid::CommitEdit() {
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TSumDBGrid::HoldsTyped() const {
    // The editor still open at the current cell (one closed waits for its deletion meanwhile).
    return state() == QAbstractItemView::EditingState && m_cellEditor &&
           indexWidget(currentIndex()) == m_cellEditor && IsTyped(m_cellEditor);
}

// Runs on every change of the text, with the first one putting the row into edit. The mark is set
// before the early return, so text that changes while the grid is busy still counts as typed.
void TSumDBGrid::CellTyped(QWidget* Editor) {
    Editor->setProperty(TypedProperty, true);
    if (m_cellBusy || Editor != m_cellEditor) return;
    TDataSource* source = DataSource();
    const QModelIndex cell = currentIndex();
    bool editing = false;
    // Moving and starting the edit report state changes back to the grid; the flag keeps
    // DropStaleTyping from closing the very editor that caused them.
    m_cellBusy = true;
    const bool ran = RunDBControlAction([&] {
        // The row leaves browsing now, as a keystroke in a data-aware edit makes it: the
        // dialog's 保存 and 取消 wake and a close asks about it.
        m_model->MoveToRow(cell.row());
        editing = source && source->Edit();
    });
    m_cellBusy = false;
    if (ran && editing) return;
    // The row may not change: what was typed goes with the editor.
    Editor->setProperty(TypedProperty, false);
    // MoveToRow or Edit may already have replaced the editor, so it is closed only if it still
    // sits in the cell. The mark was cleared first so that closing cannot write the refused text.
    if (indexWidget(cell) == Editor) closeEditor(Editor, QAbstractItemDelegate::RevertModelCache);
}

// The base opens and fills the editor before the notify signal is connected here, so the first
// showing of the value is not taken for typing. The delegate of this grid has already recorded its
// editors, and they return early.
bool TSumDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!QTableView::edit(index, trigger, event)) return false;
    QWidget* editor = indexWidget(index);
    if (!editor || editor == m_cellEditor) return true;
    // Made by a page's own delegate (a drop-down of names): its value's change is typing, as in
    // the grid's own editors, so the row goes into edit and a save or a close finds it.
    m_cellEditor = editor;
    editor->setProperty(TypedProperty, false);
    const QMetaProperty value = editor->metaObject()->userProperty();
    // The signal is known only at run time, so the slot is looked up by its text. Renaming
    // ForeignEditorChanged without this string would give -1, and typing in such editors would no
    // longer be noticed.
    const int slot = metaObject()->indexOfMethod("ForeignEditorChanged()");
    if (value.hasNotifySignal() && slot >= 0)
        connect(editor, value.notifySignal(), this, metaObject()->method(slot));
    return true;
}

void TSumDBGrid::ForeignEditorChanged() {
    auto* editor = qobject_cast<QWidget*>(sender());
    // Changes the view makes when it shows the field again are left out through m_showingField, as
    // are late signals of an editor already replaced.
    if (!editor || m_showingField || editor != m_cellEditor) return;
    CellTyped(editor);
}

// The base may refill an open editor from the model, which fires its change signal. The flag marks
// that time, and its former value is restored because these calls can be nested.
void TSumDBGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QList<int>& roles) {
    const bool showing = m_showingField;
    m_showingField = true;
    QTableView::dataChanged(topLeft, bottomRight, roles);
    m_showingField = showing;
}

// Puts the typed text into the field while the editor stays open. Clearing the mark afterwards
// keeps setModelData from writing the same text again when the editor closes; if the row cannot go
// into edit, the mark stays.
void TSumDBGrid::HandOverTyped() {
    if (m_cellBusy || !HoldsTyped()) return;
    QWidget* editor = m_cellEditor;
    const QModelIndex cell = currentIndex();
    TClientDataSet* ds = DataSet();
    TField* field = m_model->FieldAt(cell.column());
    // Only into the row the cell shows: the data set is on it whenever the cell was typed into.
    if (!ds || !field || cell.row() != ds->CurrentDisplayRow()) return;
    m_cellBusy = true;
    // Lowers the flag on every way out, including the early return below and an exception from
    // Edit or setText. Left up, it would block all later typing and handing over.
    struct Done {
        bool& busy;
        ~Done() { busy = false; }
    } done{m_cellBusy};
    if (!DataSource()->Edit()) return;
    field->setText(EditorText(editor));
    editor->setProperty(TypedProperty, false);
}

void TSumDBGrid::DropStaleTyping() {
    // During the grid's own writes and row moves the state may change for a moment; only changes
    // from outside may drop the typing.
    if (m_cellBusy || !HoldsTyped()) return;
    const TDataSetState state = DataSource() ? DataSource()->State() : dsInactive;
    if (state == dsEdit || state == dsInsert) return;
    // Cancelled: the cell shows its field again instead of offering the dropped text later.
    QWidget* editor = m_cellEditor;
    editor->setProperty(TypedProperty, false);
    closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// Returns true when the key is used up. Ctrl+Delete and Insert are swallowed even without a data
// set. Down on the last row is swallowed too, except while a row is being inserted.
bool TSumDBGrid::KeyDown(int key, Qt::KeyboardModifiers shift) {
    TClientDataSet* ds = DataSet();
    if (key == Qt::Key_Delete && (shift & Qt::ControlModifier)) return true;
    if (key == Qt::Key_Insert) return true;
    if (key == Qt::Key_Down && ds && ds->State() != dsInsert && ds->RecNo() == ds->RecordCount()) return true;
    // An empty list has no row for the page's keys; the key goes on (Esc still closes a dialog).
    if (!ds || ds->IsEmpty()) return false;
    // Passed to the page's handler by reference: setting it to 0 is how the handler claims the
    // key.
    int k = key;
    if (OnKeyDown) OnKeyDown(this, k, shift);
    return k == 0;
}

void TSumDBGrid::keyPressEvent(QKeyEvent* event) {
    bool swallowed = false;
    // A key whose handler raised is accepted as well, so the view does not act on it after the
    // error.
    if (!RunGuarded([&] { swallowed = KeyDown(event->key(), event->modifiers()); }) || swallowed) {
        event->accept();
        return;
    }
    // Space acts as a click on the selected cell, so a check box toggles by the same path as with
    // the mouse. While a cell is being edited the key is left to the base handling.
    if (event->key() == Qt::Key_Space && state() != QAbstractItemView::EditingState) {
        TColumn* column = SelectedColumn();
        if (SelectedField() && column) {
            RunGuarded([&] { CellClick(column); });
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TSumDBGrid::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    if (OnMouseMove) RunGuarded([&] { OnMouseMove(this, event); });
}

void TSumDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The order follows the end of FitColumns. The labels are placed explicitly because a resize
    // that changes no column width does not reach them otherwise.
    ShrinkToWidth();
    if (!m_expandField.isEmpty()) ExpandColumn();
    GiveRoomToCutTexts();
    PlaceSumLabels();
}

bool TSumDBGrid::eventFilter(QObject* watched, QEvent* event) {
    // A press on the title row starts a new click: a move flag left from an earlier drag
    // must not cancel its sort.
    if ((watched == m_header || watched == m_header->viewport()) && event->type() == QEvent::MouseButtonPress)
        m_moving = false;
    return QTableView::eventFilter(watched, event);
}

// The panel is made beside the grid, as a child of the same parent, and is at least 20 pixels
// high. Sums are set to follow the rows first, so that sum fields named later are kept even when
// the data set is not browsing.
QFrame* MakeSumPanel(TSumDBGrid* Grid, const QString& Name) {
    auto* panel = new QFrame(Grid->parentWidget());
    panel->setObjectName(Name);
    panel->setFixedHeight(std::max(20, Grid->fontMetrics().height() + 4));
    Grid->setSumsFollowRows(true);
    Grid->setDisplayPanel(panel);
    return panel;
}

// The layout returned has no parent; the caller has to install it. The grid's stretch of 1 gives
// it all spare height above the fixed panel, and without margins or spacing the totals sit
// directly below their columns.
QVBoxLayout* WithSumPanel(TSumDBGrid* Grid, const QString& PanelName) {
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(Grid, 1);
    box->addWidget(MakeSumPanel(Grid, PanelName));
    return box;
}
