#include "toolkit/FormEditBase.h"

#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBText.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"
#include "toolkit/SumDBGrid.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A page of the body inside its scroll area: as tall as its rows need at least at the width
// it gets (hints wrapped), so a memo takes only the room left and the page scrolls only when
// even that does not fit.
class TBodyPage : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int Width) const override {
        return layout() ? layout()->totalMinimumHeightForWidth(Width) : -1;
    }
};

} // namespace

TFormEditBase::TFormEditBase(QWidget* Parent, const QString& Caption, const QString& SourceName)
    : TFormBase(Parent), m_caption(Caption) {
    setWindowTitle(Caption);
    m_dataSource = new TDataSource(this);
    m_dataSource->setObjectName(SourceName);

    m_panelTitle = MakeTitlePanel(this, Caption, this, [this] { SpeedButtonShowHelpClick(); });

    m_toolBar = Make<QToolBar>(u"ToolBar1"_s);
    m_toolButtonAppend = AddToolButton(
        u"ToolButtonAppend"_s, u"新建 F1"_s, [this] { ToolButtonAppendClick(); }, Qt::Key_F1);
    // 删除 and 取消 drop what is being typed: a value the field would refuse must not stop them.
    m_toolButtonDelete = MakeToolButton(
        u"ToolButtonDelete"_s, u"删除"_s, [this] { ToolButtonDeleteClick(); }, m_toolBar, TTyped::Drop);
    m_toolBar->addWidget(m_toolButtonDelete);
    m_toolButtonSave = AddToolButton(
        u"ToolButtonSave"_s, u"保存 F2"_s, [this] { ToolButtonSaveClick(); }, Qt::Key_F2);
    m_toolButtonCancel = MakeToolButton(
        u"ToolButtonCancel"_s, u"取消"_s, [this] { ToolButtonCancelClick(); }, m_toolBar, TTyped::Drop);
    m_toolBar->addWidget(m_toolButtonCancel);
    SetEnterAsTab(true);

    m_pageControl = Make<QTabWidget>(u"PageControl1"_s);
    m_body = m_pageControl;

    auto* panelFooter = Make<QFrame>(u"PanelFooter"_s);
    m_footerRows = new QVBoxLayout(panelFooter);
    m_footerRows->setContentsMargins(0, 0, 0, 0);
    m_footerRow = new QHBoxLayout;
    m_footerRows->addLayout(m_footerRow);
    m_footerRow->addWidget(FooterStamp(u"修改:"_s, u"ModifyUser"_s, u"ModifyTime"_s), 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panelTitle);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_pageControl, 1);
    layout->addWidget(panelFooter);

    connect(m_dataSource, &TDataSource::stateChanged, this, [this] { InnerSetButtonState(); });
    connect(m_dataSource, &TDataSource::focusControl, this, [this](TField* f) { FocusField(f); });
    InnerSetButtonState();
}

TFormEditBase::~TFormEditBase() {
    // A dialog that goes without being closed (the program told to end) drops what was typed, as
    // 否 does: the data set it edits (a shared cache, perhaps) is not left in edit for the next
    // reader to post. Nothing of the dialog, half gone by now, hears of it.
    for (TDataSource* source : findChildren<TDataSource*>())
        source->OwnerGoing();
    TClientDataSet* ds = m_dataSource->DataSet();
    if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) return;
    try {
        ds->Cancel();
    } catch (const std::exception&) {
        // Going anyway: what it could not drop is dropped with the data set's next reload.
    }
}

TClientDataSet* TFormEditBase::DataSet() const {
    return m_dataSource->DataSet();
}

void TFormEditBase::SetAppendVisible(bool Visible) {
    m_appendVisible = Visible;
    SetControlVisible(m_toolButtonAppend, Visible);
}

QToolButton* TFormEditBase::AddToolButton(const QString& Name, const QString& Caption,
                                          std::function<void()> Click, int Key) {
    QToolButton* b = MakeToolButton(Name, Caption, std::move(Click), m_toolBar);
    m_toolBar->addWidget(b);
    if (Key) BindKey(Key, b);
    return b;
}

TDBText* TFormEditBase::FooterText(const QString& Field, QWidget* Stamp) {
    auto* text = MakeDB<TDBText>(u"DBText"_s + Field, Field, Stamp);
    // A stamp keeps the room of a name or a time while it is empty: the dialog does not widen
    // when a save or an approval fills it.
    const bool time = Field.endsWith(u"Time"_s, Qt::CaseInsensitive);
    text->setMinimumWidth(
        text->fontMetrics().horizontalAdvance(time ? u"0000-00-00 00:00:00"_s : u"国国国国国"_s));
    return text;
}

QWidget* TFormEditBase::FooterStamp(const QString& Caption, const QString& UserField,
                                    const QString& TimeField) {
    auto* stamp = new QWidget(m_footerRow->parentWidget());
    auto* row = new QHBoxLayout(stamp);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(Caption, stamp));
    row->addWidget(FooterText(UserField, stamp));
    row->addWidget(FooterText(TimeField, stamp));
    row->addStretch();
    return stamp;
}

QString TFormEditBase::BoundField(const QWidget* Control) const {
    for (const TBoundControl& c : m_controls)
        if (c.Widget == Control) return c.Field;
    return QString();
}

QStringList TFormEditBase::ShownFields() const {
    QStringList out;
    for (const TBoundControl& c : m_controls)
        if (c.Widget && c.Widget->isVisibleTo(this) && !out.contains(c.Field)) out.append(c.Field);
    return out;
}

void TFormEditBase::InsertFooterStamp(const QString& Caption, const QString& UserField,
                                      const QString& TimeField) {
    m_footerRow->insertWidget(0, FooterStamp(Caption, UserField, TimeField), 1);
}

void TFormEditBase::SetFooterFields(const std::vector<TFooterField>& Fields) {
    while (QLayoutItem* item = m_footerRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* stamp = new QWidget(m_footerRow->parentWidget());
    auto* row = new QHBoxLayout(stamp);
    row->setContentsMargins(0, 0, 0, 0);
    for (const TFooterField& f : Fields) {
        row->addWidget(new QLabel(f.Caption, stamp));
        row->addWidget(FooterText(f.Field, stamp));
        row->addSpacing(16);
    }
    row->addStretch();
    m_footerRow->addWidget(stamp, 1);
}

void TFormEditBase::AddFooterRow(const std::vector<TFooterField>& Fields) {
    auto* stamp = new QWidget(m_footerRow->parentWidget());
    auto* row = new QHBoxLayout(stamp);
    row->setContentsMargins(0, 0, 0, 0);
    for (const TFooterField& f : Fields) {
        row->addWidget(new QLabel(f.Caption, stamp));
        row->addWidget(MakeDB<TDBText>(u"DBText"_s + f.Field, f.Field, stamp));
        row->addSpacing(16);
    }
    row->addStretch();
    m_footerRows->addWidget(stamp);
}

void TFormEditBase::SetCaption(const QString& Caption) {
    m_caption = Caption;
    setWindowTitle(Caption);
    if (auto* title = m_panelTitle->findChild<QLabel*>(u"LabelTitle"_s)) title->setText(Caption);
}

void TFormEditBase::SetToolButtonCaption(const QString& Name, const QString& Caption) {
    if (auto* b = m_toolBar->findChild<QToolButton*>(Name)) b->setText(Caption);
}

void TFormEditBase::SetBody(QWidget* Body) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The old body's layout item is handed back to the caller.
    delete layout->replaceWidget(m_body, Body);
    layout->setStretchFactor(Body, 1);
    m_body->hide();
    m_body = Body;
}

void TFormEditBase::RegisterControl(QWidget* Control, const QString& Field, std::function<void()> Commit) {
    m_controls.push_back({Control, Field, std::move(Commit)});
}

QGridLayout* TFormEditBase::BodyGrid(const QString& TabName, const QString& TabCaption) {
    // The page scrolls when it is taller than the screen leaves room for.
    auto* area = Make<QScrollArea>(TabName + u"Scroll"_s);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = Make<TBodyPage>(TabName, area);
    area->setWidget(page);
    m_pageControl->addTab(area, TabCaption);
    auto* grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);
    return grid;
}

QLabel* TFormEditBase::AddField(QGridLayout* Grid, const QString& Label, QWidget* Control,
                                const QString& Hint, bool Bold) {
    int row = Grid->rowCount();
    Grid->setRowStretch(row - 1, 0);
    auto* caption = new QLabel(Label, Grid->parentWidget());
    caption->setBuddy(Control);
    if (Bold) {
        QFont f = caption->font();
        f.setBold(true);
        caption->setFont(f);
    }
    Grid->addWidget(caption, row, 0);
    Grid->addWidget(Control, row, 1);
    if (!Hint.isEmpty()) Grid->addWidget(MakeHint(Grid, Hint), ++row, 1);
    Grid->setRowStretch(row + 1, 1);
    return caption;
}

void TFormEditBase::AddRow(QGridLayout* Grid, QWidget* Control, int Column, int ColumnSpan,
                           Qt::Alignment Alignment, bool Stretch) {
    // The empty row the fields keep at the end takes the control, so no stretched gap is left
    // above it.
    int row = Grid->rowCount() - 1;
    for (int c = 0; c < Grid->columnCount(); ++c)
        if (Grid->itemAtPosition(row, c)) {
            ++row;
            break;
        }
    Grid->setRowStretch(row, Stretch ? 1 : 0);
    Grid->addWidget(Control, row, Column, 1, ColumnSpan, Alignment);
    if (!Stretch) Grid->setRowStretch(row + 1, 1);
}

QLabel* TFormEditBase::MakeHint(QGridLayout* Grid, const QString& Hint) {
    auto* hint = new QLabel(Hint, Grid->parentWidget());
    hint->setWordWrap(true);
    hint->setStyleSheet(u"color: purple;"_s);
    return hint;
}

QLabel* TFormEditBase::AddHint(QGridLayout* Grid, const QString& Hint) {
    QLabel* hint = MakeHint(Grid, Hint);
    AddRow(Grid, hint, 1, 1);
    return hint;
}

QLabel* TFormEditBase::AddBand(QGridLayout* Grid, const QString& Caption) {
    const int row = Grid->rowCount();
    Grid->setRowStretch(row - 1, 0);
    auto* band = new QLabel(Caption, Grid->parentWidget());
    band->setStyleSheet(u"background: #dfe8f6; font-weight: bold;"_s);
    Grid->addWidget(band, row, 0, 1, 2);
    Grid->setRowStretch(row + 1, 1);
    return band;
}

void TFormEditBase::Open(TDataModule* Module) {
    m_module = Module;
    m_dataSource->setDataSet(Module->MainDataSet());
    Refill();
    if (m_pageControl->count() > 0) m_pageControl->setCurrentIndex(0);
    FocusFirst();
    InnerSetButtonState();
}

// ------------------------------------------------------------------------------- state

bool TFormEditBase::Editing() const {
    const TClientDataSet* ds = DataSet();
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

bool TFormEditBase::Changed() const {
    return Editing() || (DataSet() && DataSet()->Active() && DataSet()->ChangeCount() > 0);
}

bool TFormEditBase::Untouched() const {
    const TClientDataSet* ds = DataSet();
    return !ds || !ds->Active() || (!ds->Modified() && ds->ChangeCount() == 0);
}

void TFormEditBase::InnerSetButtonState() {
    const bool changed = Changed();
    const TClientDataSet* ds = DataSet();
    m_toolButtonAppend->setEnabled(ds && !changed);
    const bool changeable = ds && RowChangeable();
    m_toolButtonDelete->setEnabled(ds && !changed && ds->Active() && !ds->IsEmpty() && changeable);
    m_toolButtonSave->setEnabled(changed && changeable);
    m_toolButtonCancel->setEnabled(changed && changeable);
}

void TFormEditBase::CommitControls() {
    bool inGrid = false;
    for (QWidget* w = focusWidget(); w && w != this && !inGrid; w = w->parentWidget())
        inGrid = qobject_cast<TSumDBGrid*>(w) != nullptr;
    if (!inGrid) PostTabAndProcess();
    HandOverTyped();
}

void TFormEditBase::HandOverTyped() {
    for (const TBoundControl& c : m_controls)
        if (c.Widget && c.Commit) c.Commit();
    for (TSumDBGrid* grid : findChildren<TSumDBGrid*>())
        grid->HandOverTyped();
}

void TFormEditBase::CommitControl(QWidget* Control) {
    for (const TBoundControl& c : m_controls)
        if (c.Widget == Control && c.Commit) c.Commit();
}

void TFormEditBase::FocusField(TField* Field) {
    for (const TBoundControl& c : m_controls) {
        if (!c.Widget || c.Field.compare(Field->FieldName(), Qt::CaseInsensitive) != 0) continue;
        // Every tab page and scroll area the control sits in shows it.
        for (QWidget* w = c.Widget->parentWidget(); w && w != this; w = w->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->widget(i)->isAncestorOf(c.Widget)) tabs->setCurrentIndex(i);
            if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(c.Widget);
        }
        c.Widget->setFocus();
        return;
    }
}

void TFormEditBase::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    FitBody();
}

void TFormEditBase::FitBody() {
    // Grows the dialog until its longest page shows whole (hints wrap to their width), as far
    // as the screen allows with room to spare; beyond that the page scrolls.
    if (!layout()) return;
    layout()->activate();
    int missing = 0;
    for (int i = 0; i < m_pageControl->count(); ++i) {
        auto* area = qobject_cast<QScrollArea*>(m_pageControl->widget(i));
        QWidget* page = area ? area->widget() : nullptr;
        if (!page || !page->layout()) continue;
        // Never narrower than the page, with room for its scroll bar.
        area->setMinimumWidth(page->minimumSizeHint().width() +
                              area->verticalScrollBar()->sizeHint().width());
        // The least height the page's rows take at the width they get (hints wrapped); a memo
        // takes what is left.
        const int width = area->viewport()->width();
        const int needed = page->layout()->hasHeightForWidth()
                               ? page->layout()->totalMinimumHeightForWidth(width)
                               : page->layout()->totalMinimumSize().height();
        missing = std::max(missing, needed - area->viewport()->height());
    }
    if (missing > 0) {
        int height = this->height() + missing;
        // As tall as the page needs, the rest of it scrolling: a dialog never fills a large
        // screen (some of what lies below stays in view), but on a small one it takes the room
        // below its title bar, since at 1366 × 768 a field reached only by scrolling while the
        // screen had room for it is a field a clerk misses.
        if (const QScreen* s = screen()) {
            // Before the desktop framed it, the title bar is still to come.
            const int frame = std::max(int(frameGeometry().height() - this->height()), TitleBarHeight);
            const int room = ScreenRoom(s).height();
            height = std::min({height, room - frame, std::max(room * 85 / 100, SmallScreenDialogHeight)});
        }
        if (height > this->height()) resize(width(), height);
    }
    // Placed for its first size, a grown dialog could reach below the screen's bottom.
    KeepOnScreen();
}

// ------------------------------------------------------------------------------- buttons

void TFormEditBase::ToolButtonAppendClick() {
    struct Finally {
        TFormEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    DataSet()->Append();
    FocusFirst();
}

void TFormEditBase::ToolButtonSaveClick() {
    CommitControls();
    struct Finally {
        TFormEditBase* form;
        ~Finally() { form->InnerSetButtonState(); }
    } finally{this};
    const THourGlass hourGlass;
    m_module->TakeSavedCode(m_module->Save(false));
    Refill();
    m_dataChanged = true;
    QCoreApplication::processEvents();
    if (m_closeAfterSave && !m_inCloseQuery) done(Accepted);
}

void TFormEditBase::ToolButtonDeleteClick() {
    if (!MessageBoxQuestion(u"确定要删除数据吗？"_s)) return;
    try {
        DeleteRows();
        m_module->Save(true);
        m_dataChanged = true;
    } catch (...) {
        InnerSetButtonState();
        done(Rejected);
        throw;
    }
    InnerSetButtonState();
    done(Accepted);
}

void TFormEditBase::DeleteRows() {
    DataSet()->Delete();
}

void TFormEditBase::ToolButtonCancelClick() {
    if (!MessageBoxQuestion(u"确定要取消对数据的修改吗？"_s)) {
        // The user keeps his changes: the dialog stays open on them.
        InnerSetButtonState();
        return;
    }
    // A row the server holds stays on show as it was last loaded, when the dialog says so.
    TClientDataSet* row = DataSet();
    const bool keep = m_keepSavedOnCancel && row && row->Active() && !row->IsEmpty() &&
                      row->State() != dsInsert && row->UpdateStatus() != usInserted;
    try {
        DropChanges();
    } catch (...) {
        InnerSetButtonState();
        done(Rejected);
        throw;
    }
    InnerSetButtonState();
    if (!keep) done(Rejected);
}

void TFormEditBase::DropChanges() {
    if (Editing()) DataSet()->Cancel();
    DataSet()->CancelUpdates();
}

void TFormEditBase::SpeedButtonShowHelpClick() {
    if (m_module)
        m_module->Global().ShowHelpDoc(m_caption);
    else if (::DmGlobal)
        ::DmGlobal->ShowHelpDoc(m_caption);
}

// ------------------------------------------------------------------------------- closing

bool TFormEditBase::CloseQuery() {
    if (m_oneCloseQuestion ? !Changed() && Untouched() : !Editing()) return true;
    m_inCloseQuery = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_inCloseQuery};
    try {
        if (m_oneCloseQuestion) {
            CommitControls();
            if (!Untouched()) {
                const QMessageBox::StandardButton answer = MessageBoxShow(
                    QMessageBox::Question, u"是否保存数据？"_s,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
                if (answer == QMessageBox::Yes) {
                    ToolButtonSaveClick();
                    // What a save does not take (codes still in a bill's box) keeps the dialog open.
                    return !Changed() && Untouched();
                }
                if (answer != QMessageBox::No) return false;
            }
            DropChanges();
            InnerSetButtonState();
            return true;
        }
        if (MessageBoxQuestion(u"是否保存数据？"_s)) {
            ToolButtonSaveClick();
        } else {
            ToolButtonCancelClick();
        }
    } catch (...) {
        HandleCurrentException();
        return false;
    }
    // Declining to cancel as well keeps the dialog open: the row is still being edited.
    return !Editing();
}

void TFormEditBase::done(int Result) {
    if (m_inCloseQuery) return; // a button closing from within the close question: the question decides
    if (!CloseQuery()) return;
    TFormBase::done(Result);
}
