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
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString Caption = u"运营简报"_s;
constexpr int HalfWidth = 590, RightLeft = 610, FullWidth = 1200, RowGap = 20;

// The main window stops repainting while the panels fill, and starts again on every way out.
class TNoRepaint {
public:
    explicit TNoRepaint(QWidget* W) : m_window(W ? W->window() : nullptr) {
        if (m_window) m_window->setUpdatesEnabled(false);
    }
    ~TNoRepaint() {
        if (m_window) m_window->setUpdatesEnabled(true);
    }
    TNoRepaint(const TNoRepaint&) = delete;
    TNoRepaint& operator=(const TNoRepaint&) = delete;

private:
    QPointer<QWidget> m_window;
};

} // namespace

TFrameErpBriefReport::TFrameErpBriefReport(QWidget* Owner) : QWidget(Owner) {
    AssignUniqueComponentName(this);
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
    m_scrollBox1->setWidgetResizable(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(m_scrollBox1, 1);
    AlignClient(this);
}

QList<TFrameBriefPanel*> TFrameErpBriefReport::Panels() const {
    QList<TFrameBriefPanel*> out;
    for (TFrameBriefPanel* p : std::initializer_list<TFrameBriefPanel*>{
             m_lowQuantity, m_highPeriod, m_member, m_unApproveBill, m_performNode, m_totalAndProfit,
             m_handler, m_productType, m_productBrandAndName, m_productBrand})
        if (p) out << p;
    return out;
}

void TFrameErpBriefReport::NextRow(int Height) {
    m_top += Height + RowGap;
}

template <typename T> T* TFrameErpBriefReport::Place(T*& Panel, int Left, int Width, int Height) {
    if (!Panel) Panel = new T(m_content);
    Panel->setGeometry(Left, m_top + RowGap, Width, Height);
    Panel->show();
    m_content->resize(FullWidth, std::max(m_content->height(), m_top + RowGap + Height + RowGap));
    return Panel;
}

void TFrameErpBriefReport::Open() {
    THourGlass busy;
    const TNoRepaint quiet(this);
    TDmErpPermission* rights = ::DmGlobal->DmErpPermission();
    m_top = 0;
    Place(m_lowQuantity, 0, HalfWidth, 209)->Open();
    Place(m_highPeriod, RightLeft, HalfWidth, 209)->Open();
    NextRow(209);
    Place(m_member, 0, HalfWidth, 226)->Open();
    Place(m_unApproveBill, RightLeft, HalfWidth, 226)->Open();
    NextRow(226);
    if (rights->CheckPermission(u"门店绩效考核"_s, u"查看"_s, QString(), false)) {
        Place(m_performNode, 0, FullWidth, 209)->Open(m_yy, m_mm);
        NextRow(209);
    }
    if (rights->CheckPermission(u"销售报表"_s, u"查看"_s, QString(), false)) {
        Place(m_totalAndProfit, 0, FullWidth, 246)->Open(m_yy, m_mm);
        NextRow(246);
    }
    Place(m_handler, 0, HalfWidth, 246)->Open(m_yy, m_mm);
    Place(m_productType, RightLeft, HalfWidth, 246)->Open(m_yy, m_mm);
    NextRow(246);
    Place(m_productBrandAndName, 0, HalfWidth, 246)->Open(m_yy, m_mm);
    Place(m_productBrand, RightLeft, HalfWidth, 246)->Open(m_yy, m_mm);
    NextRow(246);
    m_content->resize(FullWidth, m_top + RowGap);
}
