/*
 * Shows a data set as a searchable list beside a tree of groups and passes picked rows to
 * OnSelect, removing each from the list. A derived picker sets the data set with SetResultDataSet,
 * fills it through CopyRows with change logging off, then calls ShowRows, which switches logging
 * on. From then on a pick or a hidden row is a logged deletion, and done takes those back so the
 * data set is complete again after closing. Search text is applied as a filter through the tree,
 * and both views are refreshed after rows are removed.
 */
#include "toolkit/FormSelectBase.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/expr/LikePattern.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FormSetGroup.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/QueryText.h"
#include "toolkit/SumDBGrid.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

TFormSelectBase::TFormSelectBase(QWidget* Parent, TSelectLayout Layout)
    : TFormBase(Parent), m_layout(Layout) {
    m_dsResult = new TDataSource(this);
    m_dsResult->setObjectName(u"DsResult"_s);

    auto* layout = m_root = new QVBoxLayout(this);
    layout->addWidget(MakeTitlePanel(this, QString(), this, [this] { Help(); }));

    auto* body = new QHBoxLayout;
    auto* panelLeft = m_panelLeft = Make<QFrame>(u"PanelLeft"_s);
    auto* left = new QVBoxLayout(panelLeft);
    left->setContentsMargins(0, 0, 0, 0);
    if (m_layout.GroupButton) {
        // Without a key the grouping is the picker's own (or the one stored under its name).
        auto* group = MakeToolButton(
            u"SpeedButtonGroup"_s, u"分组"_s, [this] { SpeedButtonGroupClick(); }, panelLeft);
        left->addWidget(group, 0, Qt::AlignLeft);
    }
    m_tree = Make<TDBTreeView>(u"DBTreeView1"_s, panelLeft);
    m_tree->setMaxLimit(0);
    m_tree->setDataSource(m_dsResult);
    // The grid is created further down. The callback reads m_grid when it runs, so the tree must
    // not report a change before the constructor has got that far.
    m_tree->OnChange = [this](TDBTreeView*, QTreeWidgetItem* node) {
        if (node) node->setExpanded(true);
        m_grid->Refresh();
    };
    left->addWidget(m_tree, 1);
    // The tree of groups needs little room; the list beside it takes the rest.
    panelLeft->setFixedWidth(170);
    panelLeft->setVisible(m_layout.GroupTree);
    body->addWidget(panelLeft);

    auto* right = new QVBoxLayout;
    auto* panelQuery = Make<QFrame>(QString::fromUtf16(m_layout.QueryPanelName));
    m_editContent = Make<QLineEdit>(
        u"EditContent"_s, &QLineEdit::textChanged, [this] { EditContentChange(); }, panelQuery);
    auto* query = new QHBoxLayout(panelQuery);
    query->setContentsMargins(0, 0, 0, 0);
    query->addWidget(MakeLabel(panelQuery, u"查找:"_s));
    query->addWidget(m_editContent, 1);
    panelQuery->setVisible(m_layout.Search);
    right->addWidget(panelQuery);
    m_grid = Make<TSumDBGrid>(u"SumDBGrid1"_s);
    m_grid->setReadOnly(true);
    m_grid->AutoSort = true;
    m_grid->setDataSource(m_dsResult);
    m_grid->OnDblClick = [this](TSumDBGrid*) { BitBtnSelectClick(); };
    right->addWidget(m_grid, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    auto* panel1 = Make<QFrame>(u"Panel1"_s);
    QPushButton* select = MakeButton(
        QString::fromUtf16(m_layout.SelectName), QString::fromUtf16(m_layout.SelectCaption),
        [this] { BitBtnSelectClick(); }, panel1);
    select->setDefault(true);
    QPushButton* close = MakeButton(
        QString::fromUtf16(m_layout.CloseName), QString::fromUtf16(m_layout.CloseCaption),
        [this] { BitBtnCancelClick(); }, panel1);
    m_buttonSelectAll = MakeButton(
        u"ButtonSelectAll"_s, u"全部选择"_s, [this] { ButtonSelectAllClick(); }, panel1);
    m_buttonSelectAll->setVisible(m_layout.SelectAll);
    auto* buttons = m_buttons = new QHBoxLayout(panel1);
    buttons->setContentsMargins(0, 0, 0, 0);
    if (m_layout.Refresh) {
        QPushButton* refresh = MakeButton(
            u"ButtonRefresh"_s, u"刷新"_s, [this] { Refresh(); }, panel1);
        buttons->addWidget(refresh);
    }
    buttons->addWidget(m_buttonSelectAll);
    buttons->addStretch();
    buttons->addWidget(select);
    buttons->addWidget(close);
    layout->addWidget(panel1);
    resize(820, 560);
}

void TFormSelectBase::AddButton(QPushButton* Button) {
    Button->setParent(m_buttons->parentWidget());
    // Goes directly after the select-all button and before the stretch, which keeps it at the
    // left. Adding A and then B therefore gives the order B, A.
    m_buttons->insertWidget(m_buttons->indexOf(m_buttonSelectAll) + 1, Button);
}

// The tree is a child widget and still exists here, because children are deleted later by the base
// destructor. An exception must not leave a destructor, as that would end the program.
TFormSelectBase::~TFormSelectBase() {
    if (!m_layout.GroupingKey || !::DmGlobal) return;
    try {
        personal_settings::SavePageSettings(personal_settings::ErpStore(*::DmGlobal),
                                            QString::fromUtf16(m_layout.GroupingKey), m_tree);
    } catch (...) {
        // A picker always closes; its grouping is simply not kept this time.
    }
}

QString TFormSelectBase::GroupingOr(const QString& Default) const {
    if (!m_layout.GroupingKey) return Default;
    const QString stored =
        personal_settings::ErpStore(SignedIn())
            .GetPersonal(personal_settings::GroupFieldsApp, QString::fromUtf16(m_layout.GroupingKey));
    // A stored value made of blanks counts as none, so the default is used for it too.
    return stored.trimmed().isEmpty() ? Default : stored;
}

void TFormSelectBase::SpeedButtonGroupClick() {
    if (!m_layout.GroupingKey || !m_cdsResult || !m_cdsResult->Active()) return;
    if (TFormSetGroup::Choose(this, m_cdsResult, m_tree)) m_grid->Refresh();
}

QLabel* TFormSelectBase::AddTopNote(const QString& Name) {
    QLabel* label = MakeLabel(this, QString(), Name);
    label->setStyleSheet(u"color: red;"_s);
    label->setWordWrap(true);
    label->hide();
    // Position 1 is just below the title panel, so a second note lands above the first. A note
    // starts hidden, and its owner has to set the text and show it.
    m_root->insertWidget(1, label);
    return label;
}

// Throws when nobody is signed in, so callers can use the reference without a test of their own.
TDmGlobal& TFormSelectBase::SignedIn() {
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    return *::DmGlobal;
}

// The pointer is kept and still used by done when the dialog closes, so the data set has to live
// until then.
void TFormSelectBase::SetResultDataSet(TClientDataSet* DataSet) {
    m_cdsResult = DataSet;
    m_dsResult->setDataSet(DataSet);
}

void TFormSelectBase::SetCaption(const QString& Caption) {
    setWindowTitle(Caption);
    if (auto* title = findChild<QLabel*>(u"LabelTitle"_s)) title->setText(Caption);
}

void TFormSelectBase::SetOnlyOnce(bool On) {
    m_onlyOnce = On;
    // Selecting everything contradicts a single pick, so the button is hidden in that mode even if
    // the layout asks for it.
    m_buttonSelectAll->setVisible(m_layout.SelectAll && !On);
}

// Needs a data set to have been set, as the pointer is not tested. Filter and sort order are
// dropped first, so the new rows are not added under those of the previous showing.
void TFormSelectBase::RestartRows() {
    TClientDataSet* ds = m_cdsResult;
    const TQuietScope quiet(ds);
    ds->setFiltered(false);
    ds->setIndexFieldNames(QString());
    if (ds->Active()) {
        // What was picked or hidden goes with the rest: a new fill starts clean.
        ds->MergeChangeLog();
        // Logging is off while the rows are emptied; otherwise the removals would count as
        // changes, and done would bring the old rows back.
        ds->setLogChanges(false);
        ds->EmptyDataSet();
    } else {
        ds->CreateDataSet();
    }
    ds->setLogChanges(false);
}

// Reads through a cursor of its own, so the source's current row does not move. Take sees that
// cursor on the row in question and must leave it there, because the loop itself advances it.
void TFormSelectBase::CopyRows(TClientDataSet* Source, const std::function<bool(TClientDataSet* Row)>& Take) {
    RestartRows();
    TClientDataSet* ds = m_cdsResult;
    const TQuietScope quiet(ds);
    TClientDataSet from;
    from.CloneCursor(Source, true);
    std::vector<std::pair<TField*, const TField*>> copy;
    // Fields are paired by name once, before the loop. With A, B, C in the result and B, C, D in
    // the source, B and C are copied and A stays unset.
    for (TField* f : *ds->Fields())
        if (const TField* source = from.FindField(f->FieldName())) copy.emplace_back(f, source);
    for (from.First(); !from.Eof(); from.Next()) {
        if (!Take(&from)) continue;
        ds->Append();
        for (const auto& [to, source] : copy)
            to->setValue(source->Value());
        ds->Post();
    }
}

void TFormSelectBase::ShowRows(const QString& GroupFields, const QString& SortFields) {
    // What was copied in is the list's starting point: a close undoes the picks only.
    m_cdsResult->MergeChangeLog();
    m_cdsResult->setLogChanges(true);
    m_tree->setGroupFields(GroupFields);
    m_grid->setSortFields(SortFields);
    m_cdsResult->First();
    m_grid->AutoColWidth();
    // Has to follow AutoColWidth, since it adds up the column widths set there.
    FitWidthToColumns();
    if (m_layout.Search)
        m_editContent->setFocus();
    else
        m_grid->setFocus();
}

void TFormSelectBase::FitWidthToColumns() {
    // As wide as the list's columns need, within the screen: none is cut at the right while
    // the screen has room.
    int columns = 0;
    for (int c = 0; c < m_grid->ColumnCount(); ++c)
        if (!m_grid->isColumnHidden(c)) columns += m_grid->columnWidth(c);
    const int grid = columns + m_grid->verticalHeader()->sizeHint().width() +
                     m_grid->verticalScrollBar()->sizeHint().width() + 2 * m_grid->frameWidth() + 4;
    const QMargins margins = m_root->contentsMargins();
    const int spacing = std::max(0, m_root->spacing());
    // For example, 700 pixels of columns, a 20 pixel row header, a 16 pixel scroll bar and a frame
    // of 1 give a grid of 742. Margins of 9 on both sides, the 170 pixel tree and a spacing of 6
    // bring that to 936. The tree is tested with isHidden because isVisible is false for any child
    // until the dialog is shown.
    const int want = margins.left() + margins.right() + grid +
                     (m_panelLeft->isHidden() ? 0 : m_panelLeft->width() + spacing);
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // The window frame is taken off the screen's room because resize sets the width without it.
    // With no screen known, the wanted width is not limited.
    const int room = s ? ScreenRoom(s).width() - (frameGeometry().width() - width()) : want;
    // A list that needs less than the present width leaves the dialog as it is.
    if (want > width()) resize(std::min(want, room), height());
    KeepOnScreen();
}

void TFormSelectBase::HideRow(const QString& Field, const QString& Value) {
    TClientDataSet* ds = m_cdsResult;
    if (!ds || !ds->Active()) return;
    {
        const TQuietScope quiet(ds);
        // Removes at most the first matching row, and a value that is not found changes nothing.
        // Once ShowRows has run, the removal is logged like a pick, so the row returns when the
        // dialog closes.
        if (ds->Locate(Field, Value)) ds->Delete();
        ds->First();
    }
    RefreshView();
}

void TFormSelectBase::HideRows(const std::function<bool(TClientDataSet*)>& Match) {
    TClientDataSet* ds = m_cdsResult;
    if (!ds || !ds->Active()) return;
    {
        const TQuietScope quiet(ds);
        // Deleting makes the following row current, so the cursor is advanced only past rows that
        // stay. Calling Next after a deletion would skip the second of two adjacent matches.
        for (ds->First(); !ds->Eof();)
            if (Match(ds))
                ds->Delete();
            else
                ds->Next();
        ds->First();
    }
    RefreshView();
}

void TFormSelectBase::RefreshView() {
    m_tree->Refresh();
    m_grid->Refresh();
}

void TFormSelectBase::EditContentChange() {
    const QString t = m_editContent->text().trimmed();
    // What was typed is matched as it is: its quotes and Like wildcards are text.
    m_tree->setDatasetFilter(
        t.isEmpty() ? QString()
                    : SearchCondition(query_text::QuoteLiteral(u"%"_s + kvo::expr::EscapeLike(t) + u"%"_s)));
    m_grid->Refresh();
}

// Returns false when there is nothing to pick and throws for a disabled row. OnSelect runs while
// the row is still current and before it is deleted, so a handler that throws leaves the row in
// the list.
bool TFormSelectBase::PickCurrent() {
    TClientDataSet* ds = m_cdsResult;
    if (!ds || !ds->Active() || ds->IsEmpty()) return false;
    if (RowDisabled()) throw EKvoError(u"不能选择被禁用的数据"_s);
    if (OnSelect) OnSelect(ds);
    ds->Delete();
    return true;
}

void TFormSelectBase::BitBtnSelectClick() {
    // An empty list either closes the dialog as cancelled or does nothing, depending on the
    // layout. After a successful pick the dialog closes in single-pick mode and otherwise stays
    // open for the next one.
    if (!PickCurrent()) {
        if (m_layout.EmptyPickCloses) reject();
        return;
    }
    if (m_onlyOnce) {
        accept();
        return;
    }
    RefreshView();
}

void TFormSelectBase::ButtonSelectAllClick() {
    if (m_onlyOnce || !m_layout.SelectAll) return;
    TClientDataSet* ds = m_cdsResult;
    if (!ds || !ds->Active()) return;
    // Refreshes the views however the method ends, including when a pick throws and the dialog
    // stays open with fewer rows.
    struct Finally {
        TFormSelectBase* form;
        ~Finally() { form->RefreshView(); }
    } finally{this};
    // The rows the search and the tree show, from the first on.
    ds->First();
    // A pick deletes its row and so brings up the next one; only a skipped row needs Next. If the
    // layout does not skip disabled rows, the first one makes PickCurrent throw and stops the
    // loop, with the earlier picks already handed on.
    while (!ds->IsEmpty() && !ds->Eof()) {
        if (m_layout.SelectAllSkipsDisabled && RowDisabled()) {
            ds->Next();
            continue;
        }
        PickCurrent();
    }
    accept();
}

void TFormSelectBase::BitBtnCancelClick() {
    reject();
}

// Up and Down move the data set's cursor directly, so the list can be walked while the focus stays
// in the search box. Enter goes through RunGuarded because a pick can throw. Combinations with
// Ctrl or Alt, and other keys, are left to the base class.
bool TFormSelectBase::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    if (!(Modifiers & (Qt::ControlModifier | Qt::AltModifier)) && m_cdsResult && m_cdsResult->Active()) {
        switch (Key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            RunGuarded([this] { BitBtnSelectClick(); });
            return true;
        case Qt::Key_Up:
            m_cdsResult->Prior();
            return true;
        case Qt::Key_Down:
            m_cdsResult->Next();
            return true;
        default:
            break;
        }
    }
    return TFormBase::FormKeyDown(Key, Modifiers);
}

// Accepting and rejecting both pass through here. Undoing the logged deletions restores the rows
// in the data set but does not take back what OnSelect has already received.
void TFormSelectBase::done(int Result) {
    if (m_cdsResult && m_cdsResult->Active() && m_cdsResult->ChangeCount() > 0) {
        const TQuietScope quiet(m_cdsResult);
        m_cdsResult->CancelUpdates();
    }
    TFormBase::done(Result);
}
