/*
 * Builds the edit controls of a record from a set of field definitions and lays them out on tab
 * pages in a grid three columns wide. CreateControls does this once: for each definition it works
 * out whether the user may see and change the field, makes the control for its type and assigns it
 * a grid cell, while images and attachments go to a strip at the side. ArrangeControls turns the
 * cells into pixels, then and at every resize of a page. The definitions, permissions, data source
 * and records module must be in place before CreateControls, which reads them and passes them on
 * to the controls.
 */
#include "crm/form/FrameControlsCreator.h"

#include "core/DmGlobal.h"
#include "core/DmModulesPermission.h"
#include "crm/data/DmRecords.h"
#include "crm/form/ControlTypeAttachment.h"
#include "crm/form/ControlTypeComboBox.h"
#include "crm/form/ControlTypeDate.h"
#include "crm/form/ControlTypeEdit.h"
#include "crm/form/ControlTypeHtml.h"
#include "crm/form/ControlTypeImage.h"
#include "crm/form/ControlTypeLine.h"
#include "crm/form/ControlTypeListBox.h"
#include "crm/form/ControlTypeMemo.h"
#include "crm/form/ControlTypeModule.h"
#include "crm/form/ControlTypeRefer.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComponentName.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Single-line and date formula columns.
const QColor FormulaColor(255, 255, 217);

// The columns of a definition row, read once per row.
struct TRow {
    QString FieldName, DisplayLabel, DataType, ControlType, DefaultValue, SplitType, SplitCaption;
    // ColWidth counts columns of the three-column grid and RowHeight counts grid rows; neither is
    // in pixels.
    int ColWidth = 1, RowHeight = 1, Sequence = 0;
    bool IsRequired = false;
};

} // namespace

TFrameControlsCreator::TFrameControlsCreator(QWidget* Owner) : QWidget(Owner) {
    setObjectName(UniqueComponentName(u"FrameControlsCreator"_s));
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(u"PageControl"_s);
    m_pageControl->tabBar()->setMouseTracking(true);
    m_scrollBoxGraphic = new QScrollArea(this);
    m_scrollBoxGraphic->setObjectName(u"ScrollBoxGraphic"_s);
    m_scrollBoxGraphic->setFixedWidth(128);
    m_scrollBoxGraphic->setFrameShape(QFrame::NoFrame);
    m_scrollBoxGraphic->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBoxGraphic->setWidgetResizable(true);
    m_graphicBox = new QWidget(m_scrollBoxGraphic);
    m_graphicList = new QVBoxLayout(m_graphicBox);
    m_graphicList->setContentsMargins(0, 0, 0, 0);
    m_graphicList->setSpacing(0);
    // Keeps the buttons together at the top. It must stay the last entry, which is why
    // CreateControls inserts each button at count() - 1.
    m_graphicList->addStretch(1);
    m_scrollBoxGraphic->setWidget(m_graphicBox);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pageControl, 1);
    auto* graphic = new QVBoxLayout;
    graphic->setContentsMargins(0, 20, 18, 0);
    graphic->addWidget(m_scrollBoxGraphic);
    row->addLayout(graphic);
}

TFrameControlsCreator::~TFrameControlsCreator() = default;

// Prefers the records module's global and otherwise searches from this frame. The result of that
// search is dereferenced at once, so without a records module the frame needs an owner that leads
// to one.
TDmGlobal& TFrameControlsCreator::Global() const {
    return m_dmRecords ? m_dmRecords->Global() : *OwningGlobal(const_cast<TFrameControlsCreator*>(this));
}

void TFrameControlsCreator::AddPage(const QString& Caption) {
    const int n = int(m_pages.size()) + 1;
    auto* area = new QScrollArea(m_pageControl);
    area->setObjectName(u"TabSheet%1"_s.arg(n));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->verticalScrollBar()->setFixedWidth(10);
    // ArrangePage sets the size of the box itself; a resizable area would force the box to its own
    // size.
    area->setWidgetResizable(false);
    auto* box = new QWidget(area);
    box->setObjectName(u"ScrollBox%1"_s.arg(n));
    area->setWidget(box);
    // The viewport is watched rather than the area, because ArrangePage divides the viewport's
    // width, and that also changes when the vertical scroll bar comes or goes.
    area->viewport()->installEventFilter(this);
    m_pageControl->addTab(area, Caption);
    m_pageControl->setCurrentWidget(area);
    m_pages.append({area, box, {}});
}

void TFrameControlsCreator::CreateControls() {
    // A second call does nothing. A call without definitions returns before the flag is set, so
    // the controls can still be built later.
    if (m_created || !m_cdsFields) return;
    m_created = true;
    // Hidden until the controls have been arranged, so they are not seen piling up at their
    // initial positions.
    m_pageControl->hide();
    TDmGlobal& g = Global();
    const bool admin = g.IsSa() || g.IsAssistant();
    TClientDataSet permissions;
    if (m_cdsPermissions && m_cdsPermissions->Active()) permissions.CloneCursor(m_cdsPermissions, true);
    // A missing or closed permission set is not the same as one without a row for the field: the
    // first shows every field read-only, the second hides the field. Neither applies to
    // administrators and assistants.
    const bool withRights = m_cdsPermissions && m_cdsPermissions->Active();

    // r is the grid row where the current band of controls starts, c the next free column in it
    // and h the height of its tallest control so far. Closing a band adds h to r and sets h to 0,
    // so the next band starts below the tallest control.
    int r = 0, c = 0, h = 0;
    TClientDataSet rows;
    // Cloned, like the permissions, so that walking the rows does not move the record of the
    // shared set.
    rows.CloneCursor(m_cdsFields, true);
    // Looked up once before the loop; a field object gives the value of whatever row its set
    // stands on.
    TField* fFieldName = rows.FieldByName(u"FieldName"_s);
    TField* fLabel = rows.FieldByName(u"DisplayLabel"_s);
    TField* fDataType = rows.FieldByName(u"DataType"_s);
    TField* fControl = rows.FieldByName(u"ControlType"_s);
    TField* fDefault = rows.FieldByName(u"DefaultValue"_s);
    TField* fSplit = rows.FieldByName(u"SplitType"_s);
    TField* fCaption = rows.FieldByName(u"SplitCaption"_s);
    TField* fColWidth = rows.FieldByName(u"ColWidth"_s);
    TField* fRowHeight = rows.FieldByName(u"RowHeight"_s);
    TField* fRequired = rows.FieldByName(u"IsRequired"_s);
    TField* fSequence = rows.FieldByName(u"Sequence"_s);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TRow row;
        row.FieldName = fFieldName->AsString();
        row.DisplayLabel = fLabel->AsString();
        row.DataType = fDataType->AsString();
        row.ControlType = fControl->AsString();
        row.DefaultValue = fDefault->AsString();
        row.SplitType = fSplit->AsString();
        row.SplitCaption = fCaption->AsString();
        row.ColWidth = fColWidth->AsInteger();
        row.RowHeight = fRowHeight->AsInteger();
        row.IsRequired = fRequired->AsBoolean();
        row.Sequence = fSequence->AsInteger();
        // Leading blanks are allowed, so "  =A*B" is a formula too. For administrators and under
        // field permissions such a field is read-only even where changing it is granted.
        const bool isFormula = row.DefaultValue.trimmed().startsWith(u'=');

        bool visible = false, modifiable = false;
        if (admin) {
            visible = true;
            modifiable = !isFormula;
        } else if (!withRights) {
            visible = true;
        } else if (row.DataType != u"模板类型") {
            // A field with no permission row keeps both flags false and is hidden.
            if (permissions.Locate(u"FieldName"_s, row.FieldName, TLocateOptions(loCaseInsensitive))) {
                visible = permissions.FieldByName(u"CanBrowse"_s)->AsBoolean();
                modifiable = permissions.FieldByName(u"CanModify"_s)->AsBoolean() && !isFormula;
            }
        } else {
            // The rights of a template field are those of the module named between the first
            // braces of its default value: in "ab{Orders}" open is 2 and close 9, so mid(3, 6)
            // gives "Orders". Missing or empty braces leave the field hidden.
            const qsizetype open = row.DefaultValue.indexOf(u'{');
            const qsizetype close = row.DefaultValue.indexOf(u'}', open + 1);
            const QString module = open >= 0 && close > open
                                       ? row.DefaultValue.mid(open + 1, close - open - 1).trimmed()
                                       : QString();
            if (!module.isEmpty()) {
                visible = g.DmModulesPermission()->HasModulePermission(module, u"查看"_s);
                modifiable = g.DmModulesPermission()->HasModulePermission(module, u"编辑"_s);
            }
        }

        // These fields leave the loop before the layout code: they take no grid cell and their
        // SplitType is not looked at.
        if (row.ControlType == u"图片框" || row.ControlType == u"附件框") {
            if (!visible) continue;
            // The cast gives both branches of the conditional one type; pointers to two different
            // derived classes have none in common by themselves.
            TControlTypeBlob* button =
                row.ControlType == u"图片框"
                    ? static_cast<TControlTypeBlob*>(new TControlTypeImage(m_graphicBox))
                    : new TControlTypeAttachment(m_graphicBox);
            button->setObjectName(row.FieldName);
            button->setFixedHeight(36);
            m_graphicList->insertWidget(m_graphicList->count() - 1, button);
            button->SetCaption(row.DisplayLabel);
            button->SetReadOnly(!modifiable);
            button->SetDmRecords(m_dmRecords);
            button->SetDataSource(m_dataSource);
            m_graphics.append(button);
            continue;
        }

        // The first field that reaches this point opens a page whatever its SplitType, since each
        // later branch and the controls need one. Any other split asked for by that field is then
        // passed over.
        if (m_pages.isEmpty() || row.SplitType == u"分页") {
            AddPage(u' ' + row.SplitCaption + u' ');
            r = c = h = 0;
        } else if (row.SplitType == u"空出一列" || row.SplitType == u"空出二列") {
            // Skipped columns may run into the next band: from c = 2, skipping two gives 4, so the
            // band is closed and c becomes 1.
            c += row.SplitType == u"空出一列" ? 1 : 2;
            if (c >= 3) {
                c %= 3;
                r += h;
                h = 0;
            }
        } else if (row.SplitType == u"空出一行") {
            c = 0;
            // One row more than a plain line break: a band at row 4 that is 2 high is followed by
            // row 7 instead of 6.
            r += h + 1;
            h = 0;
        } else if (row.SplitType == u"换行") {
            c = 0;
            r += h;
            h = 0;
        } else if (row.SplitType == u"分隔线") {
            // The line takes a full-width grid row of its own: after a band at row 4 that is 2
            // high it lies at 6 and the next controls start at 7. It is made even when the field
            // that brings it is hidden.
            c = 0;
            r += h;
            auto* line = new TControlTypeLine(m_pages.last().Box);
            line->setObjectName(u"Line%1"_s.arg(row.FieldName));
            line->SetCaption(u' ' + row.SplitCaption);
            line->SetRow(r);
            line->SetCol(0);
            line->SetRowHeight(1);
            line->SetColWidth(3);
            m_pages.last().Controls.append(line);
            r += 1;
            h = 0;
        }

        // Stays null for a hidden field, which still goes through the placement below. Its cells
        // remain blank, so the other controls keep the same places for every user.
        TControlType* control = nullptr;
        if (visible) {
            QWidget* box = m_pages.last().Box;
            const QString& type = row.ControlType;
            if (type == u"标准下拉框" || type == u"固定下拉框") {
                auto* combo = new TControlTypeComboBox(box);
                combo->SetDropDownList(type == u"固定下拉框");
                combo->SetDefaultValue(row.DefaultValue);
                combo->SetDataSource(m_dataSource);
                combo->SetDataField(row.FieldName);
                combo->SetReadOnly(!modifiable);
                combo->SetCaption(row.DisplayLabel);
                combo->SetBold(row.IsRequired);
                control = combo;
            } else if (type == u"多项选择框") {
                auto* list = new TControlTypeListBox(box);
                list->SetDataSource(m_dataSource);
                list->SetDataField(row.FieldName);
                list->SetReadOnly(!modifiable);
                list->SetDefaultValue(row.DefaultValue);
                list->SetCaption(row.DisplayLabel);
                list->SetBold(row.IsRequired);
                control = list;
            } else if (type == u"多行文本框") {
                control = new TControlTypeMemo(box);
                control->SetDataSource(m_dataSource);
                control->SetDataField(row.FieldName);
                control->SetReadOnly(!modifiable);
                control->SetCaption(row.DisplayLabel);
                control->SetBold(row.IsRequired);
            } else if (type == u"日期下拉框") {
                auto* date = new TControlTypeDate(box);
                date->SetDataSource(m_dataSource);
                date->SetDataField(row.FieldName);
                date->SetReadOnly(!modifiable);
                date->SetFormat(u"yyyy-MM-dd"_s);
                date->SetCaption(row.DisplayLabel);
                date->SetBold(row.IsRequired);
                // Tinted to show that the date comes from a formula.
                if (isFormula) date->SetColor(FormulaColor);
                control = date;
            } else if (type == u"查询引用框") {
                auto* refer = new TControlTypeRefer(box);
                refer->SetDmRecords(m_dmRecords);
                refer->SetDataSource(m_dataSource);
                refer->SetDataField(row.FieldName);
                refer->SetReadOnly(!modifiable);
                refer->SetDefaultValue(row.DefaultValue);
                refer->SetCaption(row.DisplayLabel);
                control = refer;
            } else if (type == u"模板数据框") {
                auto* related = new TControlTypeModule(box);
                related->SetDmRecords(m_dmRecords);
                related->SetDataSource(m_dataSource);
                related->SetDefaultValue(row.DefaultValue);
                related->SetCaption(row.DisplayLabel);
                control = related;
            } else if (type == u"Html框") {
                control = new TControlTypeHtml(box);
                control->SetDataSource(m_dataSource);
                control->SetDataField(row.FieldName);
                control->SetReadOnly(!modifiable);
                control->SetCaption(row.DisplayLabel);
            } else {
                // Also takes any control type not named above, so an unknown or empty type still
                // gives an editor. The formula colour is kept to the single-line type.
                control = new TControlTypeEdit(box);
                control->SetDataSource(m_dataSource);
                control->SetDataField(row.FieldName);
                control->SetReadOnly(!modifiable);
                control->SetCaption(row.DisplayLabel);
                control->SetBold(row.IsRequired);
                if (isFormula && type == u"单行文本框") control->SetColor(FormulaColor);
            }
            // The plain field name; a separator made for the same row has "Line" before it, so the
            // two can be told apart.
            control->setObjectName(row.FieldName);
        }

        // A control that does not fit in the rest of the band starts a new one: with r = 0, h = 2
        // and c = 2, a width of 2 would end at 4, so it goes to row 2, column 0, and leaves c at
        // 2.
        if (c + row.ColWidth > 3) {
            r += h;
            h = 0;
            c = 0;
        }
        if (control) {
            control->SetCol(c);
            control->SetRow(r);
            control->SetColWidth(row.ColWidth);
            control->SetRowHeight(row.RowHeight);
            m_pages.last().Controls.append(control);
        }
        h = std::max(h, row.RowHeight);
        c += row.ColWidth;
    }

    // Trimmed because the caption was padded with blanks when the page was added. A lone page with
    // a caption keeps its tab.
    if (m_pages.size() == 1 && m_pageControl->tabText(0).trimmed().isEmpty()) m_pageControl->tabBar()->hide();
    if (m_graphics.isEmpty()) m_scrollBoxGraphic->hide();
    // AddPage makes each new page current, so the last one would be in front otherwise.
    if (!m_pages.isEmpty()) m_pageControl->setCurrentIndex(0);
    ArrangeControls();
    m_pageControl->show();
}

void TFrameControlsCreator::ArrangePage(TPage& Page) {
    const int w = Page.Area->viewport()->width();
    // Whole pixels: a viewport 500 wide gives 166, so column 2 starts at 332 and a control over
    // all three columns is 498 wide.
    const int third = w / 3;
    int bottom = 0;
    for (TControlType* c : std::as_const(Page.Controls)) {
        // The 16 pixels are a margin above the first grid row; the same is added below the lowest
        // control.
        const int top = c->Row() * TControlType::GridRowHeight + 16;
        const int height = c->RowHeight() * TControlType::GridRowHeight;
        c->setGeometry(third * c->Col(), top, third * c->ColWidth(), height);
        bottom = std::max(bottom, top + height);
    }
    // A box higher than the viewport is what makes the page scroll. A page without controls ends
    // up 16 high.
    Page.Box->resize(w, bottom + 16);
}

void TFrameControlsCreator::ArrangeControls() {
    for (TPage& p : m_pages)
        ArrangePage(p);
}

bool TFrameControlsCreator::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Resize)
        for (TPage& p : m_pages)
            if (p.Area->viewport() == Watched) {
                // A resize of one page is a resize of them all.
                ArrangeControls();
                // A viewport belongs to one page only, so there is nothing more to look for.
                break;
            }
    // The resize is only observed: the base class returns false, and the viewport goes on to
    // handle the event itself.
    return QWidget::eventFilter(Watched, Event);
}

// Takes the first control of the first page, in definition order, whose editor exists, is enabled
// and accepts focus. If there is none, the page control gets the focus; other pages are not
// searched.
void TFrameControlsCreator::FocusFirstControl() {
    if (m_pages.isEmpty()) return;
    m_pageControl->setCurrentIndex(0);
    for (TControlType* c : std::as_const(m_pages.first().Controls))
        if (QWidget* editor = c->Editor();
            editor && editor->isEnabled() && editor->focusPolicy() != Qt::NoFocus) {
            editor->setFocus();
            return;
        }
    m_pageControl->setFocus();
}

QList<TControlType*> TFrameControlsCreator::PageControls(int Page) const {
    // An index out of range gives an empty list instead of failing on the access.
    return Page >= 0 && Page < m_pages.size() ? m_pages[Page].Controls : QList<TControlType*>();
}

QList<TControlType*> TFrameControlsCreator::GraphicControls() const {
    return m_graphics;
}

QList<TControlType*> TFrameControlsCreator::Controls() const {
    QList<TControlType*> all;
    for (const TPage& p : m_pages)
        all += p.Controls;
    // The side strip comes last, so a search through this list meets the page controls first.
    return all + m_graphics;
}

// The case of the name does not matter and the first match wins. Separator lines are given no data
// field, and the test for an empty one keeps such controls from matching an empty FieldName.
TControlType* TFrameControlsCreator::ControlOfField(const QString& FieldName) const {
    for (TControlType* c : Controls())
        if (!c->DataField().isEmpty() && c->DataField().compare(FieldName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

// Describes the pages for printing in the order the controls were made. Only column and width are
// passed on, not rows; hidden fields have no control and so are absent, and the side strip is left
// out.
QList<TStylePage> TFrameControlsCreator::StylePages() const {
    QList<TStylePage> pages;
    for (const TPage& p : m_pages) {
        TStylePage page;
        for (TControlType* c : p.Controls) {
            TStyleControl s;
            s.Col = c->Col();
            s.ColWidth = c->ColWidth();
            if (auto* related = qobject_cast<TControlTypeModule*>(c)) {
                s.kind = TStyleControl::Kind::Related;
                // The name the print dialog gives the related records' detail band.
                s.Caption = related->Caption();
                // Refers to the control's own data set, so the result should not be used after the
                // controls are gone.
                s.ReferDataSet = related->ReferDataSource()->DataSet();
                s.SumFields = related->SumFields();
            } else if (qobject_cast<TControlTypeLine*>(c) || qobject_cast<TControlTypeHtml*>(c)) {
                // Separators and Html boxes are reported with their position but without a
                // caption.
                s.kind = TStyleControl::Kind::Other;
            } else {
                s.kind = TStyleControl::Kind::Input;
                s.Caption = c->Caption();
            }
            page.Controls.append(s);
        }
        pages.append(page);
    }
    return pages;
}
