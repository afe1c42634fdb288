/*
 * Builds the scrolling board and lays its panels out in rows. Open walks the rows from the top:
 * Place makes or reuses a panel and gives it its height and position, the panel's own Open fetches
 * its data, and NextRow moves m_top down. Widths are kept apart from this: m_places remembers each
 * panel's side, and LayOutWidth works out the horizontal geometry from it, both while placing and
 * whenever the viewport is resized.
 */
#include "erp/workspace/FrameErpBriefReport.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/PageAlign.h"
#include "erp/workspace/FrameBriefHandler.h"
#include "erp/workspace/FrameBriefHighPeriodAlert.h"
#include "erp/workspace/FrameBriefLowQuantityAlert.h"
#include "erp/workspace/FrameBriefMember.h"
#include "erp/workspace/FrameBriefPerformNode.h"
#include "erp/workspace/FrameBriefProductBrand.h"
#include "erp/workspace/FrameBriefProductBrandAndName.h"
#include "erp/workspace/FrameBriefProductType.h"
#include "erp/workspace/FrameBriefTotalAndProfit.h"
#include "erp/workspace/FrameBriefUnApproveBill.h"
#include "platform/base/Errors.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"

#include <QDate>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString Caption = u"运营简报"_s;
// Panels share the window's width, two to a row or one across it, a gap between them; below
// the least width the board scrolls sideways.
constexpr int RowGap = 20, ColumnGap = 20, LeastWidth = 2 * 420 + ColumnGap;

// The main window stops repainting while the panels fill, and starts again on every way out.
class TNoRepaint {
public:
    // Takes the top-level window, not just the widget given; a null widget makes the guard do
    // nothing.
    explicit TNoRepaint(QWidget* W) : m_window(W ? W->window() : nullptr) {
        if (m_window) m_window->setUpdatesEnabled(false);
    }
    ~TNoRepaint() {
        // The QPointer turns null if the window was destroyed in the meantime.
        if (m_window) m_window->setUpdatesEnabled(true);
    }
    // A copy's destructor would switch repainting back on too early.
    TNoRepaint(const TNoRepaint&) = delete;
    TNoRepaint& operator=(const TNoRepaint&) = delete;

private:
    QPointer<QWidget> m_window;
};

} // namespace

TFrameErpBriefReport::TFrameErpBriefReport(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    // The month comes from the server's clock, so the page cannot be made before login. It is read
    // once here, and later calls of Open reuse it.
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    const QDate today = ::DmGlobal->RapidServerTime().date();
    m_yy = today.year();
    m_mm = today.month();
    QFrame* title = MakeTitlePanel(this, Caption, this, [] { ::DmGlobal->ShowHelpDoc(Caption); });
    m_scrollBox1 = MakeNamed<QScrollArea>(this, u"ScrollBox1"_s);
    m_scrollBox1->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget();
    m_content->setObjectName(u"ScrollBoxContent"_s);
    m_scrollBox1->setWidget(m_content);
    // The content's size is set by hand in Place and LayOutWidth, so the scroll area must not
    // resize it.
    m_scrollBox1->setWidgetResizable(false);
    // The board is taller than any window: its scroll bar stays, so its width does not flip.
    m_scrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The viewport is watched because its width, without the scroll bar, is what the board fills.
    m_scrollBox1->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(m_scrollBox1, 1);
    AlignClient(this);
}

// Panels not made yet are null and skipped. The list is written out by hand, so it has to follow
// the order in Open.
QList<TFrameBriefPanel*> TFrameErpBriefReport::Panels() const {
    QList<TFrameBriefPanel*> out;
    for (TFrameBriefPanel* p : std::initializer_list<TFrameBriefPanel*>{
             m_lowQuantity, m_highPeriod, m_member, m_unApproveBill, m_performNode, m_totalAndProfit,
             m_handler, m_productType, m_productBrandAndName, m_productBrand})
        if (p) out << p;
    return out;
}

// Leaves m_top at the bottom of the row just laid. From 0, a row of 209 has its panels at y 20 and
// moves m_top to 229, so the next row's stand at 249.
void TFrameErpBriefReport::NextRow(int Height) {
    m_top += Height + RowGap;
}

// Takes the member pointer by reference, so a panel is created once, as a child of the content,
// and reused on later openings. The geometry set here holds only the top and height; LayOutWidth
// supplies the left edge and the width from the side recorded first. The content only grows here,
// and Open sets its final height.
template <typename T> T* TFrameErpBriefReport::Place(T*& Panel, TSide Side, int Height) {
    if (!Panel) Panel = new T(m_content);
    m_places[Panel] = Side;
    Panel->setGeometry(0, m_top + RowGap, 0, Height);
    m_content->resize(m_content->width(), std::max(m_content->height(), m_top + RowGap + Height + RowGap));
    LayOutWidth();
    Panel->show();
    return Panel;
}

int TFrameErpBriefReport::BoardWidth() const {
    // At least 860: a viewport of 700 still gets a board of 860.
    return std::max(LeastWidth, m_scrollBox1->viewport()->width());
}

// Changes horizontal positions only and keeps each panel's top and height. At a width of 1000 the
// halves are 490 wide with the right one at 510; the wide left panel gets 588 and the narrow right
// one 392 at 608. Right-hand panels are placed from the right edge, so a pixel lost in halving an
// odd width goes into the gap.
void TFrameErpBriefReport::LayOutWidth() {
    const int width = BoardWidth();
    const int half = (width - ColumnGap) / 2;
    const int narrow = (width - ColumnGap) * 2 / 5;
    m_content->resize(width, m_content->height());
    for (auto it = m_places.cbegin(); it != m_places.cend(); ++it) {
        QWidget* panel = it.key();
        const QRect r = panel->geometry();
        switch (it.value()) {
        case TSide::Left:
            panel->setGeometry(0, r.y(), half, r.height());
            break;
        case TSide::Right:
            panel->setGeometry(width - half, r.y(), half, r.height());
            break;
        case TSide::Across:
            panel->setGeometry(0, r.y(), width, r.height());
            break;
        case TSide::WideLeft:
            panel->setGeometry(0, r.y(), width - ColumnGap - narrow, r.height());
            break;
        case TSide::NarrowRight:
            panel->setGeometry(width - narrow, r.y(), narrow, r.height());
            break;
        }
    }
}

bool TFrameErpBriefReport::eventFilter(QObject* Watched, QEvent* Event) {
    // The event is only observed and still goes on to the viewport. Before the first Open there
    // are no places, so just the content is resized.
    if (Watched == m_scrollBox1->viewport() && Event->type() == QEvent::Resize) LayOutWidth();
    return QWidget::eventFilter(Watched, Event);
}

void TFrameErpBriefReport::Open() {
    THourGlass busy;
    const TNoRepaint quiet(this);
    TDmErpPermission* rights = ::DmGlobal->DmErpPermission();
    // Starts again at the top, so a repeated opening moves the existing panels instead of adding
    // rows below them.
    m_top = 0;
    Place(m_lowQuantity, TSide::Left, 209)->Open();
    Place(m_highPeriod, TSide::Right, 209)->Open();
    NextRow(209);
    // The members' ten columns beside the unfinished bills' two.
    Place(m_member, TSide::WideLeft, 226)->Open();
    Place(m_unApproveBill, TSide::NarrowRight, 226)->Open();
    NextRow(226);
    // NextRow stands inside the branch, so a row without the right leaves no hole and the
    // following rows move up.
    if (rights->CheckPermission(u"门店绩效考核"_s, u"查看"_s, QString(), false)) {
        Place(m_performNode, TSide::Across, 209)->Open(m_yy, m_mm);
        NextRow(209);
    }
    if (rights->CheckPermission(u"销售报表"_s, u"查看"_s, QString(), false)) {
        Place(m_totalAndProfit, TSide::Across, 246)->Open(m_yy, m_mm);
        NextRow(246);
    }
    Place(m_handler, TSide::Left, 246)->Open(m_yy, m_mm);
    Place(m_productType, TSide::Right, 246)->Open(m_yy, m_mm);
    NextRow(246);
    Place(m_productBrandAndName, TSide::Left, 246)->Open(m_yy, m_mm);
    Place(m_productBrand, TSide::Right, 246)->Open(m_yy, m_mm);
    NextRow(246);
    // Place never shrinks the content, so the height is fixed here: 1522 with all six rows, 1027
    // without the two that need a right.
    m_content->resize(BoardWidth(), m_top + RowGap);
    LayOutWidth();
}
