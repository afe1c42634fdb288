#pragma once

// What a user should see on any page or dialog of the client, checked the same way by the tests
// of the whole program: Chinese words only, nothing cut (labels, buttons, boxes, grid cells, numbers
// above all), no title spread over a page, and room on a 1366 × 768 screen. KVO_SCREENSHOT_DIR,
// when set, receives pictures.

#include "platform/data/Field.h"
#include "platform/dbctrls/DBText.h"
#include "platform/ui/ScreenRoom.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QSize>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kvo::test {

// A maximised main window on a 1366 × 768 screen leaves the pages this much room below its
// title bar and toolbar.
inline const QSize PageArea(1366, 620);
// The desktop's panel at the foot of that screen (the offscreen screen keeps it through
// SetScreenPanel, platform/ui/ScreenRoom.h).
inline constexpr int TaskBar = 40;
// What a dialog's own area gets on that screen: below its title bar, above the desktop's panel.
inline const QSize DialogRoom(1366, 768 - TaskBar - 30);

// Latin words a user may read: names the shops know things by (programs, codes, models in the
// examples the pages give), the examples' placeholder, key names.
inline const QSet<QString> AllowedLatin = {u"IIF"_s, u"PRIOR"_s,  u"Html"_s, u"Pro"_s,   u"Plus"_s, u"xxx"_s,
                                           u"OA"_s,  u"Excel"_s,  u"IMEI"_s, u"MEID"_s,  u"SMS"_s,  u"VIP"_s,
                                           u"DSO"_s, u"iPhone"_s, u"Mate"_s, u"Enter"_s, u"Esc"_s,  u"Ctrl"_s,
                                           u"Del"_s, u"QQ"_s,     u"Wifi"_s, u"WIFI"_s,  u"xls"_s};

inline QString PlainText(const QString& Text) {
    if (!Qt::mightBeRichText(Text)) return Text;
    QTextDocument doc;
    doc.setHtml(Text);
    return doc.toPlainText();
}

// What a user reads on a widget and the widgets inside it that show.
inline QStringList VisibleTexts(QWidget* Root) {
    QStringList out;
    const auto add = [&](const QString& t) {
        if (!t.trimmed().isEmpty()) out << PlainText(t).remove(u'&');
    };
    QList<QWidget*> widgets = Root->findChildren<QWidget*>();
    widgets.prepend(Root);
    for (QWidget* w : widgets) {
        if (w != Root && !w->isVisibleTo(Root)) continue;
        // A data-aware label shows data (user names, codes), not the program's words.
        if (qobject_cast<TDBText*>(w)) continue;
        if (w->isWindow()) add(w->windowTitle());
        if (auto* l = qobject_cast<QLabel*>(w)) add(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            add(b->text());
            if (auto* tb = qobject_cast<QToolButton*>(w); tb && tb->menu())
                for (QAction* a : tb->menu()->actions())
                    add(a->text());
        }
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w)) add(e->placeholderText());
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                add(t->tabText(i));
        if (auto* v = qobject_cast<QTableView*>(w); v && v->model())
            for (int c = 0; c < v->model()->columnCount(); ++c)
                if (!v->isColumnHidden(c)) add(v->model()->headerData(c, Qt::Horizontal).toString());
        if (auto* t = qobject_cast<QTreeWidget*>(w); t && !t->isHeaderHidden())
            for (int c = 0; c < t->columnCount(); ++c)
                add(t->headerItem()->text(c));
    }
    for (QMenu* m : Root->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            add(a->text());
    return out;
}

// The texts holding a Latin word outside the allow-list.
inline QStringList EnglishIn(QWidget* Root) {
    static const QRegularExpression word(u"[A-Za-z]{2,}"_s);
    QStringList bad;
    for (const QString& t : VisibleTexts(Root))
        for (const auto& m : word.globalMatch(t))
            if (!AllowedLatin.contains(m.captured())) {
                bad << t;
                break;
            }
    return bad;
}

// Labels and buttons that show less than their text: a caption cut off, a hint squeezed.
inline QStringList Clipped(QWidget* Root) {
    QStringList out;
    for (QWidget* w : Root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(Root) || qobject_cast<TDBText*>(w)) continue;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            const bool cut = l->wordWrap() ? l->height() < l->heightForWidth(l->width())
                                           : l->width() < l->minimumSizeHint().width();
            if (cut) out << PlainText(l->text());
        }
        // A column narrower than its title.
        if (auto* v = qobject_cast<QTableView*>(w); v && v->model())
            for (int c = 0; c < v->model()->columnCount(); ++c) {
                const QString title = v->model()->headerData(c, Qt::Horizontal).toString().section(u'|', -1);
                if (!v->isColumnHidden(c) &&
                    v->columnWidth(c) < v->fontMetrics().horizontalAdvance(title) + 4)
                    out << title;
            }
        // A combo box narrower than the text it shows.
        if (auto* b = qobject_cast<QComboBox*>(w); b && !b->currentText().isEmpty()) {
            QStyleOptionComboBox option;
            option.initFrom(b);
            option.editable = b->isEditable();
            const QRect field =
                b->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, b);
            if (field.width() < b->fontMetrics().horizontalAdvance(b->currentText()) + 2 &&
                b->toolTip() != b->currentText())
                out << b->currentText();
        }
        // Tabs that do not all fit their bar (some behind its scroll arrows).
        if (auto* t = qobject_cast<QTabBar*>(w); t && t->count() > 0) {
            int tabs = 0;
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i)) tabs += t->tabRect(i).width();
            if (tabs > t->width()) out << t->tabText(t->count() - 1);
        }
        // An ellipsis button is as narrow as its dots.
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty() && b->text() != u"…")
            if (b->width() < b->minimumSizeHint().width()) out << b->text();
        // A box narrower than the value it shows (a mobile, an amount, a name cut at an edge);
        // combo boxes are measured above.
        if (auto* e = qobject_cast<QLineEdit*>(w);
            e && !e->displayText().isEmpty() && !qobject_cast<QComboBox*>(e->parentWidget())) {
            QStyleOptionFrame option;
            option.initFrom(e);
            option.rect = e->contentsRect();
            option.lineWidth =
                e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e) : 0;
            option.midLineWidth = 0;
            option.state |= QStyle::State_Sunken;
            const QRect text = e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e);
            const QMargins margins = e->textMargins();
            // The box keeps two pixels at each side of its text.
            if (e->fontMetrics().horizontalAdvance(e->displayText()) >
                text.width() - margins.left() - margins.right() - 4)
                out << e->displayText();
        }
    }
    return out;
}

// Rows above a page's body that spread over it (a page before its first query keeps its title
// and query bar at the top).
inline QStringList Spread(QWidget* Root) {
    QStringList out;
    for (QFrame* f : Root->findChildren<QFrame*>(u"PanelTitle"_s))
        if (f->isVisibleTo(Root) && f->height() > f->sizeHint().height() + 2)
            if (auto* title = f->findChild<QLabel*>(u"LabelTitle"_s)) out << title->text();
    return out;
}

// Cells of a grid showing less than their text: only a text column at the widest a column gets
// may cut its text, and then the cell offers its whole text as a tooltip; a number is never cut.
inline QStringList CutCells(QWidget* Root) {
    QStringList out;
    for (TSumDBGrid* v : Root->findChildren<TSumDBGrid*>()) {
        if (!v->isVisibleTo(Root) || !v->model()) continue;
        const QAbstractItemModel* m = v->model();
        const int rows = m->rowCount();
        for (int c = 0; c < m->columnCount(); ++c) {
            if (v->isColumnHidden(c)) continue;
            const TField* f = v->Columns(c) ? v->Columns(c)->Field() : nullptr;
            const bool number = f && IsNumericType(f->DataType());
            const int room = v->columnWidth(c) - 4;
            for (int r = 0; r < (number ? rows : std::min(rows, 50)); ++r) {
                const QModelIndex i = m->index(r, c);
                const QString text = i.data(Qt::DisplayRole).toString();
                if (text.isEmpty() || v->fontMetrics().horizontalAdvance(text) <= room) continue;
                if (number || v->columnWidth(c) < TSumDBGrid::KMaxAutoWidth || v->CellToolTip(i) != text)
                    out << m->headerData(c, Qt::Horizontal).toString() + u": "_s + text;
            }
        }
    }
    return out;
}

// Grids whose columns reach beyond their room, so what stands at the right is cut off until the
// user scrolls (a page or dialog meant to be read at a glance: a picker, a brief, the till): the
// grid's name, how wide its columns are and the room it has.
inline QStringList CutAtTheRight(QWidget* Root) {
    QStringList out;
    for (TSumDBGrid* v : Root->findChildren<TSumDBGrid*>()) {
        if (!v->isVisibleTo(Root) || !v->model() || v->model()->columnCount() == 0) continue;
        int columns = 0;
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (!v->isColumnHidden(c)) columns += v->columnWidth(c);
        if (columns > v->viewport()->width())
            out << u"%1: %2 > %3"_s.arg(v->objectName()).arg(columns).arg(v->viewport()->width());
    }
    return out;
}

// What a grid, a list or a memo shows at the least to be of use: three rows under its titles,
// three lines of text. A control the form keeps smaller on purpose (a maximum height) is held to
// that height instead.
inline constexpr int UsableRows = 3;

inline QString NameOf(const QWidget* W) {
    QString name = W->objectName();
    for (const QWidget* p = W->parentWidget(); name.isEmpty() && p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            name = p->objectName() + u"/"_s + QString::fromLatin1(W->metaObject()->className());
    return name.isEmpty() ? QString::fromLatin1(W->metaObject()->className()) : name;
}

// The height one row of a view takes.
inline int RowHeightOf(const QAbstractItemView* V) {
    if (auto* t = qobject_cast<const QTableView*>(V)) return t->verticalHeader()->defaultSectionSize();
    if (V->model() && V->model()->rowCount() > 0)
        if (const int h = V->sizeHintForRow(0); h > 0) return h;
    return V->fontMetrics().height() + 4;
}

// Grids, lists and memos squeezed below what UsableRows says: their name, the height they show
// and the height they need.
inline QStringList Squeezed(QWidget* Root) {
    QStringList out;
    for (QAbstractScrollArea* a : Root->findChildren<QAbstractScrollArea*>()) {
        if (!a->isVisibleTo(Root) || a->objectName().startsWith(u"qt_"_s) || qobject_cast<QHeaderView*>(a))
            continue;
        int need = 0;
        if (auto* v = qobject_cast<QAbstractItemView*>(a))
            need = UsableRows * RowHeightOf(v);
        else if (qobject_cast<QPlainTextEdit*>(a) || qobject_cast<QTextEdit*>(a))
            need = UsableRows * a->fontMetrics().lineSpacing();
        else
            continue;
        const int chrome = a->height() - a->viewport()->height();
        if (a->maximumHeight() < QWIDGETSIZE_MAX) need = std::min(need, a->maximumHeight() - chrome);
        if (a->viewport()->height() < need)
            out << u"%1: %2 < %3"_s.arg(NameOf(a)).arg(a->viewport()->height()).arg(need);
    }
    return out;
}

// What a user works with: buttons, boxes, lists, grids, memos, links.
inline bool IsControl(const QWidget* W) {
    if (W->objectName().startsWith(u"qt_"_s) || qobject_cast<const QHeaderView*>(W)) return false;
    const QWidget* p = W->parentWidget();
    // The parts of a composite control (a combo box's edit, a tab bar's scroll arrows, a spin
    // box's edit) go with it.
    if (p && (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
              qobject_cast<const QTabBar*>(p)))
        return false;
    if (qobject_cast<const QAbstractButton*>(W) || qobject_cast<const QLineEdit*>(W) ||
        qobject_cast<const QComboBox*>(W) || qobject_cast<const QAbstractSpinBox*>(W) ||
        qobject_cast<const QAbstractItemView*>(W) || qobject_cast<const QPlainTextEdit*>(W) ||
        qobject_cast<const QTextEdit*>(W))
        return true;
    auto* l = qobject_cast<const QLabel*>(W);
    return l && l->text().contains(u"<a "_s);
}

// Controls a user cannot reach: cut off by the window's edge or by a panel's, and no scroll area
// that would bring them into view; or squeezed to nothing.
inline QStringList OutOfReach(QWidget* Root) {
    QStringList out;
    for (QWidget* w : Root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(Root) || !IsControl(w)) continue;
        QRect r(QPoint(0, 0), w->size());
        bool reached = !r.isEmpty() && r.height() >= 8 && r.width() >= 8;
        QWidget* child = w;
        for (QWidget* p = w->parentWidget(); reached && p && child != Root;
             child = p, p = p->parentWidget()) {
            r.translate(child->pos());
            // What a scroll area holds (a page, a cell's editor) is reached by scrolling, as far as
            // its bars go.
            auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
            if (area && area->viewport() == p) {
                const bool across = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
                const bool down = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
                if ((!across && (r.left() < 0 || r.right() >= p->width())) ||
                    (!down && (r.top() < 0 || r.bottom() >= p->height())))
                    reached = false;
                r = QRect(0, 0, std::min(r.width(), p->width()), std::min(r.height(), p->height()));
                continue;
            }
            // A pixel of a frame's edge is no loss.
            if (!p->rect().adjusted(-1, -1, 1, 1).contains(r)) reached = false;
        }
        if (!reached) out << NameOf(w);
    }
    return out;
}

// Grids that show a text cut while their columns leave room at the right it could have taken.
inline QStringList CutWithRoomLeft(QWidget* Root) {
    QStringList out;
    for (TSumDBGrid* v : Root->findChildren<TSumDBGrid*>()) {
        if (!v->isVisibleTo(Root) || !v->model()) continue;
        const QAbstractItemModel* m = v->model();
        int columns = 0;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!v->isColumnHidden(c)) columns += v->columnWidth(c);
        if (v->viewport()->width() - columns < 24) continue;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (v->isColumnHidden(c)) continue;
            for (int r = 0; r < std::min(m->rowCount(), 50); ++r)
                if (const QString cut = v->CellToolTip(m->index(r, c)); !cut.isEmpty()) {
                    out << m->headerData(c, Qt::Horizontal).toString() + u": "_s + cut;
                    break;
                }
        }
    }
    return out;
}

// Pages of a dialog that scroll although the screen leaves the dialog room to show them whole.
inline QStringList ScrollsWithRoomLeft(QWidget& Dialog) {
    QStringList out;
    for (QScrollArea* a : Dialog.findChildren<QScrollArea*>()) {
        if (!a->isVisibleTo(&Dialog) || !a->widget()) continue;
        const int hidden = a->widget()->height() - a->viewport()->height();
        if (hidden > 0 && Dialog.height() + hidden <= DialogRoom.height())
            out << u"%1: %2 more"_s.arg(NameOf(a)).arg(hidden);
    }
    return out;
}

inline void Shoot(QWidget* W, const QString& Name) {
    const QString dir = qEnvironmentVariable("KVO_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    W->grab().save(QDir(dir).filePath(Name + u".png"_s));
}

// A dialog usable in the room a 1366 × 768 screen leaves it: neither its size nor the least its
// layout takes beyond that room, its grids and memos with their rows, every control in reach, no
// page scrolling while the screen had room for it.
inline void ExpectDialogUsable(QWidget& Dialog) {
    EXPECT_EQ(Squeezed(&Dialog), QStringList());
    EXPECT_EQ(OutOfReach(&Dialog), QStringList());
    EXPECT_EQ(ScrollsWithRoomLeft(Dialog), QStringList());
    for (const QSize s : {Dialog.size(), Dialog.minimumSizeHint()})
        EXPECT_TRUE(s.width() <= DialogRoom.width() && s.height() <= DialogRoom.height())
            << s.width() << " × " << s.height();
}

// A dialog as it shows: in Chinese, nothing cut, and usable in the room of a 1366 × 768 screen.
inline void ExpectDialogReadsWhole(QWidget& Dialog) {
    EXPECT_EQ(EnglishIn(&Dialog), QStringList());
    EXPECT_EQ(Clipped(&Dialog), QStringList());
    EXPECT_EQ(CutCells(&Dialog), QStringList());
    ExpectDialogUsable(Dialog);
}

} // namespace kvo::test
