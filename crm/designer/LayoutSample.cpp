/*
 * Turns a layout choice into a small form picture and paints it. The three static functions
 * describe the picture as a TSpec in grid columns and rows, and SetSpec stores one and sizes the
 * widget to it. CellRect and BandRect convert grid places to pixels for painting, for the size
 * hint and for FieldRect, so a measured place is also the drawn one. Vertical places start from
 * Top, which moves down when the spec has tabs.
 */
#include "crm/designer/LayoutSample.h"

#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int Margin = 8;
constexpr int ColumnWidth = 120;
constexpr int RowPitch = 24;
// The 4 pixels taken off are the gap between rows; RowHeightSample subtracts the same, so a tall
// cell ends level with an ordinary one in its last row.
constexpr int CellHeight = RowPitch - 4;
constexpr int CaptionWidth = 36;
constexpr int TabHeight = 20;

const QColor CurrentFill(255, 255, 192);
const QColor CurrentLine(0, 81, 162);
const QColor BandColor(160, 160, 160);

} // namespace

// 姓名 fills row 0 and 性别 opens row 1; each type then decides where 民族 lands. An unknown type falls
// to the last branch, directly right of 性别.
TLayoutSample::TSpec TLayoutSample::SplitTypeSample(const QString& SplitType) {
    TSpec s;
    const TCell name{u"姓名"_s, 0, 0, 3};
    const TCell sex{u"性别"_s, 0, 1};
    const auto nation = [](int Col, int Row) { return TCell{u"民族"_s, Col, Row, 1, 0, true}; };
    // Returns before 姓名 and 性别 are added, because the picture shows the second page, where 民族
    // stands alone.
    if (SplitType == u"分页") {
        s.Tabs = {u"基本信息"_s, u"附加情况"_s};
        s.ActiveTab = 1;
        s.Cells = {nation(0, 0)};
        return s;
    }
    s.Cells = {name, sex};
    if (SplitType == u"分隔线") {
        // The band occupies row 2, which pushes 民族 down to row 3.
        s.Bands = {{2, u" 分隔名"_s}};
        s.Cells << nation(0, 3);
    } else if (SplitType == u"空出一列") {
        s.Cells << TCell{QString(), 1, 1} << nation(2, 1);
    } else if (SplitType == u"空出二列") {
        // Two blanks fill the row: no room is left, so 民族 starts the next one.
        s.Cells << TCell{QString(), 1, 1} << TCell{QString(), 2, 1} << nation(0, 2);
    } else if (SplitType == u"空出一行") {
        s.Cells << TCell{QString(), 0, 2, 3} << nation(0, 3);
    } else if (SplitType == u"换行") {
        s.Cells << nation(0, 2);
    } else {
        s.Cells << nation(1, 1);
    }
    return s;
}

TLayoutSample::TSpec TLayoutSample::ColWidthSample(int ColWidth) {
    TSpec s;
    // 列D starts at column 0 of its own row, so clamping to 1..3 keeps it inside the picture: 0
    // becomes 1 and 5 becomes 3.
    s.Cells = {{u"列A"_s, 0, 0},
               {u"列B"_s, 1, 0},
               {u"列C"_s, 2, 0},
               {u"列D"_s, 0, 1, std::clamp(ColWidth, 1, 3), 0, true}};
    return s;
}

TLayoutSample::TSpec TLayoutSample::RowHeightSample(int RowHeight) {
    const int rows = std::max(1, RowHeight);
    TSpec s;
    // With RowHeight 2 the memo is 2 * 24 - 4 = 44 pixels high from row 1, and 日期 follows on row
    // 3.
    s.Cells = {{u"姓名"_s, 0, 0},
               {u"电话"_s, 1, 0},
               {u"地址"_s, 2, 0},
               {u"备注"_s, 0, 1, 3, rows * RowPitch - 4, true},
               {u"日期"_s, 0, 1 + rows}};
    return s;
}

TLayoutSample::TLayoutSample(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"ImageSample"_s);
}

void TLayoutSample::SetSpec(const TSpec& Spec) {
    m_spec = Spec;
    updateGeometry();
    // The minimum has to change before the resize, or a smaller picture would be held at the
    // previous minimum.
    setMinimumSize(sizeHint());
    resize(sizeHint());
    update();
}

int TLayoutSample::Top() const {
    return Margin + (m_spec.Tabs.isEmpty() ? 0 : TabHeight);
}

QRect TLayoutSample::CellRect(const TCell& Cell) const {
    // The 6 pixel gap is taken once per cell, not per column: a span of 1 is 114 wide, a span of 3
    // is 354.
    return QRect(Margin + Cell.Col * ColumnWidth, Top() + Cell.Row * RowPitch, Cell.ColSpan * ColumnWidth - 6,
                 Cell.Height > 0 ? Cell.Height : CellHeight);
}

QRect TLayoutSample::FieldRect(const QString& Caption) const {
    for (const TCell& c : m_spec.Cells)
        if (!c.Caption.isEmpty() && c.Caption == Caption) return CellRect(c).adjusted(CaptionWidth, 0, 0, 0);
    return QRect();
}

QRect TLayoutSample::BandRect(int Index) const {
    if (Index < 0 || Index >= m_spec.Bands.size()) return QRect();
    return QRect(Margin, Top() + m_spec.Bands[Index].Row * RowPitch, 3 * ColumnWidth - 6, CellHeight);
}

QSize TLayoutSample::sizeHint() const {
    // One row is the least height, so an empty spec still gives 8 + 24 + 8 = 40 pixels.
    int bottom = Top() + RowPitch;
    for (const TCell& c : m_spec.Cells)
        bottom = std::max(bottom, CellRect(c).bottom() + 1);
    for (int i = 0; i < m_spec.Bands.size(); ++i)
        bottom = std::max(bottom, BandRect(i).bottom() + 1);
    return QSize(2 * Margin + 3 * ColumnWidth, bottom + Margin);
}

void TLayoutSample::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics fm = p.fontMetrics();
    // Tabs: the active one open onto the page.
    int x = Margin;
    for (int i = 0; i < m_spec.Tabs.size(); ++i) {
        const QRect tab(x, Margin, fm.horizontalAdvance(m_spec.Tabs[i]) + 16, TabHeight);
        p.setPen(Qt::gray);
        p.setBrush(i == m_spec.ActiveTab ? QColor(Qt::white) : QColor(232, 232, 232));
        p.drawRect(tab.adjusted(0, 0, 0, i == m_spec.ActiveTab ? 0 : -1));
        p.setPen(Qt::black);
        p.drawText(tab, Qt::AlignCenter, m_spec.Tabs[i]);
        // The outline reaches one pixel past the rectangle, so the next tab starts just beside it.
        x = tab.right() + 2;
    }
    if (!m_spec.Tabs.isEmpty()) {
        p.setPen(Qt::gray);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(Margin - 4, Top() - 1, width() - 2 * Margin + 6, height() - Top() - Margin / 2));
    }
    for (int i = 0; i < m_spec.Bands.size(); ++i) {
        const QRect band = BandRect(i);
        p.fillRect(band, BandColor);
        p.setPen(Qt::white);
        p.drawText(band, Qt::AlignVCenter | Qt::AlignLeft, m_spec.Bands[i].Caption);
    }
    for (const TCell& c : m_spec.Cells) {
        const QRect cell = CellRect(c);
        if (c.Caption.isEmpty()) {
            p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            continue;
        }
        p.setPen(Qt::black);
        // Uses the height of one row, not the cell's, so the caption of a tall memo stays at its
        // top.
        p.drawText(QRect(cell.left(), cell.top(), CaptionWidth, CellHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   c.Caption);
        const QRect field = cell.adjusted(CaptionWidth, 0, -1, -1);
        p.setPen(c.Current ? QPen(CurrentLine, 2) : QPen(Qt::gray));
        p.setBrush(c.Current ? CurrentFill : QColor(Qt::white));
        p.drawRect(field);
    }
}
