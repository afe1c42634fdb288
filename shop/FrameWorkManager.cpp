/*
 * Opens the attendance pages and the clock-in area dialog from the entries of a home tree.
 * ShowEntry matches the clicked text against the captions given to the constructor and calls one
 * handler. Each page is created in Pages() when its member is still null, then opened again on
 * every click. The members are plain pointers that nothing here resets, so a page has to live as
 * long as this frame.
 */
#include "shop/FrameWorkManager.h"

#include "core/DmGlobal.h"
#include "platform/ui/ModalSeam.h"
#include "shop/attendance/FormWorkHostEdit.h"
#include "shop/attendance/FrameWorkClassBrowse.h"
#include "shop/attendance/FrameWorkExceptionBrowse.h"
#include "shop/attendance/FrameWorkPlanBrowse.h"
#include "shop/attendance/FrameWorkStatisticCenter.h"

#include <QStackedWidget>

using namespace Qt::StringLiterals;

TFrameWorkManager::TFrameWorkManager(QWidget* Owner)
    : TFrameHomeTree(Owner, u"FrameWorkManager"_s,
                     {{u"初始化"_s, {u"考勤区域"_s, u"班次"_s}},
                      {u"考勤"_s, {u"排班计划"_s, u"考勤申请单"_s, u"考勤报表"_s}}}) {}

// Matching is exact, so a caption changed in the constructor must change here as well; an unknown
// text is ignored.
void TFrameWorkManager::ShowEntry(const QString& Text) {
    if (Text == u"考勤区域")
        ShowWorkHostEdit();
    else if (Text == u"班次")
        ShowWorkClassBrowse();
    else if (Text == u"排班计划")
        ShowWorkPlanBrowse();
    else if (Text == u"考勤申请单")
        ShowWorkExceptionBrowse();
    else if (Text == u"考勤报表")
        ShowWorkStatisticCenter();
}

void TFrameWorkManager::ShowWorkHostEdit() {
    TFormWorkHostEdit dialog(this, *::DmGlobal);
    ExecModal(dialog);
}

void TFrameWorkManager::ShowWorkClassBrowse() {
    if (!m_frameWorkClassBrowse) m_frameWorkClassBrowse = new TFrameWorkClassBrowse(Pages());
    m_frameWorkClassBrowse->Open();
    BringToFront(m_frameWorkClassBrowse);
}

void TFrameWorkManager::ShowWorkPlanBrowse() {
    // Made once; every click loads its month again (never a paint).
    if (!m_frameWorkPlanBrowse) m_frameWorkPlanBrowse = new TFrameWorkPlanBrowse(Pages());
    // Brought to the front before Open, the reverse of the other pages here: if loading the month
    // raises, the user is already on the plan page.
    BringToFront(m_frameWorkPlanBrowse);
    m_frameWorkPlanBrowse->Open();
}

void TFrameWorkManager::ShowWorkExceptionBrowse() {
    if (!m_frameWorkExceptionBrowse) m_frameWorkExceptionBrowse = new TFrameWorkExceptionBrowse(Pages());
    m_frameWorkExceptionBrowse->Open();
    BringToFront(m_frameWorkExceptionBrowse);
}

void TFrameWorkManager::ShowWorkStatisticCenter() {
    if (!m_frameWorkStatisticCenter) m_frameWorkStatisticCenter = new TFrameWorkStatisticCenter(Pages());
    m_frameWorkStatisticCenter->Open();
    BringToFront(m_frameWorkStatisticCenter);
}
