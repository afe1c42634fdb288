#pragma once

// What a user should see on any page or dialog of the client, checked the same way by the tests
// of the whole program: Chinese words only, nothing cut (labels, buttons, boxes, grid cells, numbers
// above all), no title spread over a page, and room on a 1366 × 768 screen. KVO_SCREENSHOT_DIR,
// when set, receives pictures.

#include "platform/data/Field.h"
#include "platform/dbctrls/DBText.h"
#include "toolkit/Column.h"
#include "toolkit/SumDBGrid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QSize>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kvo::test {

// A maximised main window on a 1366 × 768 screen leaves the pages this much room below its
// title bar and toolbar.
inline const QSize PageArea(1366, 620);
// What a dialog's own area gets on that screen: below its title bar, above the desktop's panel.
inline const QSize DialogRoom(1366, 768 - 40 - 30);

// Latin words a user may read: names the shops know things by (programs, codes, models in the
// examples the pages give), the examples' placeholder, key names.
inline const QSet<QString> AllowedLatin = {u"Pro"_s,    u"Plus"_s, u"xxx"_s,   u"OA"_s,  u"Excel"_s,
                                           u"IMEI"_s,   u"MEID"_s, u"SMS"_s,   u"VIP"_s, u"DSO"_s,
                                           u"iPhone"_s, u"Mate"_s, u"Enter"_s, u"Esc"_s, u"Ctrl"_s,
                                           u"Del"_s,    u"QQ"_s,   u"Wifi"_s,  u"xls"_s};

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

inline void Shoot(QWidget* W, const QString& Name) {
    const QString dir = qEnvironmentVariable("KVO_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    W->grab().save(QDir(dir).filePath(Name + u".png"_s));
}

// A dialog as it shows: in Chinese, nothing cut, and neither its size nor the least its layout
// takes more than the room a 1366 × 768 screen leaves it.
inline void ExpectDialogReadsWhole(QWidget& Dialog) {
    EXPECT_EQ(EnglishIn(&Dialog), QStringList());
    EXPECT_EQ(Clipped(&Dialog), QStringList());
    EXPECT_EQ(CutCells(&Dialog), QStringList());
    for (const QSize s : {Dialog.size(), Dialog.minimumSizeHint()})
        EXPECT_TRUE(s.width() <= DialogRoom.width() && s.height() <= DialogRoom.height())
            << s.width() << " × " << s.height();
}

} // namespace kvo::test
