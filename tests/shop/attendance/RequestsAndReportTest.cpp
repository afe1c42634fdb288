// Attendance requests, the monthly report and the home page against the stand-in server: only
// the author edits his request, a refusal needs a note (in the dialog and on the server), an
// approval completes it; the report's day states and minutes from rosters, clock-ins and approved
// requests, a shop user's rows limited to his shop even through raw calls; the home page's entries
// and the clock-in host registration.

#include "tests/shop/attendance/AttendanceFixture.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "shop/FrameWorkManager.h"
#include "shop/attendance/DmWorkException.h"
#include "shop/attendance/DmWorkStatistic.h"
#include "shop/attendance/FormWorkExceptionApprove.h"
#include "shop/attendance/FormWorkHostEdit.h"
#include "shop/attendance/FrameWorkClassBrowse.h"
#include "shop/attendance/FrameWorkExceptionBrowse.h"
#include "shop/attendance/FrameWorkStatisticCenter.h"
#include "shop/attendance/FrameWorkStatisticDetail.h"
#include "shop/attendance/FrameWorkStatisticSum.h"
#include "shop/attendance/MonthBar.h"
#include "tests/support/Widgets.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormExportData.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <httplib.h>

using namespace kvo::test;

class RequestsAndReport : public TAttendanceTest {
protected:
    // A request of the signed-in user, saved; its number.
    QString NewRequest(const QString& Type, const QDate& From, const QDate& To) {
        TDmWorkException dm(Global.get());
        dm.Open(u"考勤申请单"_s, QString());
        TClientDataSet* cds = dm.CdsWorkException();
        cds->Append();
        cds->FieldByName(u"WorkExceptionType"_s)->setAsString(Type);
        cds->FieldByName(u"FromDate"_s)->setAsDate(From);
        cds->FieldByName(u"ToDate"_s)->setAsDate(To);
        dm.SetWorkException(false);
        return dm.SerialNo();
    }
    // A month of the past without demo rows: 李明 at 步行街店 and 赵强 at 赛格店 on a shift of
    // 09:00 to 18:00; Clocks per day of 李明 ("HH:mm" texts).
    QDate PlanTestMonth(const std::vector<std::pair<int, QStringList>>& Clocks) {
        const QDate month = ThisMonth().addMonths(-3);
        ServerExec(u"INSERT INTO WorkClass (CompanyCode, WorkClassId, WorkClassName, FromH, FromM, ToH, ToM) "
                   "VALUES ('10000', '{C2000000-0000-4000-8000-000000000001}', '测班', 9, 0, 18, 0)"_s);
        const auto plan = [&](const QString& node, const QString& employee, int day) {
            ServerExec(
                u"INSERT INTO WorkPlan (CompanyCode, NodeId, WorkDate, EmployeeName, WorkClassId) VALUES "
                "('10000', ?, ?, ?, '{C2000000-0000-4000-8000-000000000001}')"_s,
                {node, QDateTime(month.addDays(day - 1), QTime(0, 0)), employee});
        };
        const auto clock = [&](const QString& node, const QString& employee, int day, const QString& hhmm) {
            ServerExec(
                u"INSERT INTO WorkClockIn (CompanyCode, NodeId, EmployeeName, ClockTime) "
                "VALUES ('10000', ?, ?, ?)"_s,
                {node, employee, QDateTime(month.addDays(day - 1), QTime::fromString(hhmm, u"HH:mm"_s))});
        };
        for (const auto& [day, times] : Clocks) {
            plan(dc::WalkNodeId, dc::ShopAssistant, day);
            for (const QString& t : times)
                clock(dc::WalkNodeId, dc::ShopAssistant, day, t);
        }
        plan(dc::SegNodeId, dc::SegAssistant, 1);
        clock(dc::SegNodeId, dc::SegAssistant, 1, u"08:58"_s);
        clock(dc::SegNodeId, dc::SegAssistant, 1, u"18:02"_s);
        return month;
    }
    // The report's rows: "D 员工 状态 late early" per day row, in the server's order.
    static QStringList DayRows(TClientDataSet& Rows) {
        QStringList out;
        for (Rows.First(); !Rows.Eof(); Rows.Next())
            out << u"%1 %2 %3 %4 %5"_s.arg(
                Rows.FieldByName(u"D"_s)->AsString(), Rows.FieldByName(u"EmployeeName"_s)->AsString(),
                Rows.FieldByName(u"State"_s)->AsString(), Rows.FieldByName(u"OnDutyAfter"_s)->AsString(),
                Rows.FieldByName(u"OffDutyBefore"_s)->AsString());
        return out;
    }
};

TEST_F(RequestsAndReport, OnlyTheAuthorEditsHisRequestAndARefusalNeedsANote) {
    SignInAs(dc::ShopAssistant, ShopPassword);
    const QDate today = Global->RapidServerTime().date();
    {
        // A new request: the user's shop and name, today twice, 未审核, no number yet.
        TDmWorkException dm(Global.get());
        dm.Open(u"考勤申请单"_s, QString());
        TClientDataSet* cds = dm.CdsWorkException();
        cds->Append();
        EXPECT_EQ(cds->FieldByName(u"NodeName"_s)->AsString(), dc::WalkNodeName);
        EXPECT_EQ(cds->FieldByName(u"EmployeeName"_s)->AsString(), dc::ShopAssistant);
        EXPECT_EQ(cds->FieldByName(u"FromDate"_s)->AsDate(), today);
        EXPECT_EQ(cds->FieldByName(u"ToDate"_s)->AsDate(), today);
        EXPECT_EQ(cds->FieldByName(u"State"_s)->AsString(), u"未审核"_s);
        EXPECT_EQ(cds->FieldByName(u"SerialNo"_s)->AsString(), QString());
        cds->FieldByName(u"WorkExceptionType"_s)->setAsString(u"事假"_s);
        cds->FieldByName(u"FromDate"_s)->setAsDate(today.addDays(1));
        EXPECT_EQ(ErrorOf([&] { cds->Post(); }), u"结束日期不能小于开始日期"_s);
        EXPECT_EQ(cds->State(), dsInsert);
    }
    const QString serial = NewRequest(u"事假"_s, today, today);
    ASSERT_TRUE(serial.startsWith(u"KQSQ"_s)) << serial.toStdString();
    EXPECT_EQ(ServerColumn(u"SELECT EmployeeName || ' ' || NodeId || ' ' || State FROM WorkException WHERE "
                           "SerialNo = ?"_s,
                           {serial}),
              QStringList{dc::ShopAssistant + u' ' + dc::WalkNodeId + u" 未审核"_s});

    // Another user, even an administrator, edits it neither here nor through a raw change set.
    SignInAs(dc::Admin, AdminPassword);
    {
        TDmWorkException dm(Global.get());
        dm.Open(u"考勤申请单"_s, serial);
        TClientDataSet* cds = dm.CdsWorkException();
        ASSERT_EQ(cds->RecordCount(), 1);
        EXPECT_EQ(ErrorOf([&] { cds->Edit(); }), u"不能编辑其它员工的单据"_s);
        TClientDataSet raw;
        raw.setData(UnpackVariant(Global->RIOErpWeb()->GetWorkException(Global->LoginId(),
                                                                        FilterEquals(u"SerialNo"_s, serial)))
                        .toByteArray());
        raw.Edit();
        raw.FieldByName(u"SubmitNote"_s)->setAsString(u"改了"_s);
        raw.Post();
        EXPECT_EQ(ErrorOf([&] {
                      Global->RIOErpWeb()->SetWorkException(Global->LoginId(), PackVariant(raw.Delta()));
                  }),
                  u"不能编辑其它员工的单据"_s);

        // 不同意 without a note: refused by the dialog and by the server.
        TFormWorkExceptionApprove approve(nullptr);
        EXPECT_EQ(ErrorOf([&] { approve.BitBtnOkClick(); }), u"请选择审批结果"_s);
        approve.findChild<QRadioButton*>(u"RadioButtonUnAgree"_s)->setChecked(true);
        approve.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(u"   "_s);
        EXPECT_EQ(ErrorOf([&] { approve.BitBtnOkClick(); }), u"不同意的情况下，请填写备注"_s);
        EXPECT_EQ(ErrorOf([&] {
                      Global->RIOErpWeb()->ApproveWorkException(Global->LoginId(), serial, u"不同意"_s,
                                                                u" "_s);
                  }),
                  u"不同意的情况下，请填写备注"_s);
        EXPECT_EQ(ServerColumn(u"SELECT State FROM WorkException WHERE SerialNo = ?"_s, {serial}),
                  QStringList{u"未审核"_s});
        approve.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(u"人手不够"_s);
        approve.BitBtnOkClick();
        dm.ApproveWorkException(approve.ApproveResult(), approve.ApproveNote());
        EXPECT_EQ(cds->FieldByName(u"State"_s)->AsString(), u"已完成"_s);
        EXPECT_EQ(cds->FieldByName(u"ApproveResult"_s)->AsString(), u"不同意"_s);
        EXPECT_EQ(cds->FieldByName(u"ApproveNote"_s)->AsString(), u"人手不够"_s);
    }

    // Completed, the author edits it no more; un-approving opens it again.
    SignInAs(dc::ShopAssistant, ShopPassword);
    {
        TDmWorkException own(Global.get());
        own.Open(u"考勤申请单"_s, serial);
        EXPECT_EQ(ErrorOf([&] { own.CdsWorkException()->Edit(); }), u"不能编辑已审核的单据"_s);
    }
    SignInAs(dc::Admin, AdminPassword);
    TDmWorkException back(Global.get());
    back.Open(u"考勤申请单"_s, serial);
    back.UnApproveWorkException();
    EXPECT_EQ(back.CdsWorkException()->FieldByName(u"State"_s)->AsString(), u"未审核"_s);
    EXPECT_EQ(back.CdsWorkException()->FieldByName(u"ApproveResult"_s)->AsString(), QString());
}

TEST_F(RequestsAndReport, DayStatesAndMinutesFollowRostersClockInsAndApprovedRequests) {
    const QDate month = PlanTestMonth({{1, {u"08:55"_s, u"18:05"_s}},
                                       {2, {u"09:12"_s, u"18:00"_s}},
                                       {3, {u"09:00"_s, u"17:53"_s}},
                                       {4, {u"09:12"_s, u"17:53"_s}},
                                       {5, {u"08:50"_s}},
                                       {6, {}},
                                       {7, {}},
                                       {8, {u"09:00"_s, u"12:00"_s, u"18:00"_s}},
                                       {9, {}},
                                       {10, {}},
                                       {11, {u"09:30"_s}}});
    // An approved business trip covers day 6; a sick leave still waiting does not change day 7;
    // approved sick leave and holiday on days 9 and 10; a refused personal leave leaves day 11
    // (clocked in, never out) absent.
    const auto request = [&](const QString& serial, const QString& type, int day, const QVariant& result,
                             const QString& state) {
        const QDateTime at(month.addDays(day - 1), QTime(0, 0));
        ServerExec(u"INSERT INTO WorkException (CompanyCode, SerialNo, BillType, NodeId, EmployeeName, "
                   "WorkExceptionType, FromDate, ToDate, ApproveResult, State) VALUES "
                   "('10000', ?, '考勤申请单', ?, ?, ?, ?, ?, ?, ?)"_s,
                   {serial, dc::WalkNodeId, dc::ShopAssistant, type, at, at, result, state});
    };
    request(u"T1"_s, u"出差"_s, 6, u"同意"_s, u"已完成"_s);
    request(u"T2"_s, u"病假"_s, 7, QVariant(), u"未审核"_s);
    request(u"T3"_s, u"病假"_s, 9, u"同意"_s, u"已完成"_s);
    request(u"T4"_s, u"休假"_s, 10, u"同意"_s, u"已完成"_s);
    request(u"T5"_s, u"事假"_s, 11, u"不同意"_s, u"已完成"_s);

    TDmWorkStatistic dm(Global.get());
    dm.Open(month.year(), month.month());
    TClientDataSet& rows = *dm.CdsWorkStatistic();
    // Shops in name order (步行街店 before 赛格店), then employees and days.
    EXPECT_EQ(DayRows(rows), (QStringList{u"1 李明 出勤 0 0"_s, u"2 李明 迟到 12 0"_s, u"3 李明 早退 0 7"_s,
                                          u"4 李明 迟到早退 12 7"_s, u"5 李明 旷工 0 "_s, u"6 李明 出差  "_s,
                                          u"7 李明 旷工  "_s, u"8 李明 出勤 0 0"_s, u"9 李明 病假  "_s,
                                          u"10 李明 休假  "_s, u"11 李明 旷工 30 "_s, u"1 赵强 出勤 0 0"_s}));

    // The summary counts them per employee.
    TFrameWorkStatisticCenter centre(nullptr);
    centre.MonthBar()->SetMonth(month.year(), month.month());
    centre.Open();
    TClientDataSet* sum = centre.SumPage()->CdsResult();
    ASSERT_TRUE(sum->Locate(u"EmployeeName"_s, dc::ShopAssistant));
    const std::pair<const char16_t*, QString> expected[] = {
        {u"ArriveLate", u"2"_s},       {u"LeaveEarly", u"2"_s}, {u"Absent", u"3"_s},
        {u"BusinessTrip", u"1"_s},     {u"Personal", u""_s},    {u"Sick", u"1"_s},
        {u"Holiday", u"1"_s},          {u"Normal", u"2"_s},     {u"SumOnDutyAfter", u"24"_s},
        {u"SumOffDutyBefore", u"14"_s}};
    for (const auto& [field, value] : expected)
        EXPECT_EQ(sum->FieldByName(QString::fromUtf16(field))->AsString(), value)
            << QString::fromUtf16(field).toStdString();
    centre.PageControl1()->setCurrentIndex(1);
    EXPECT_EQ(centre.DetailPage()->CdsResult()->RecordCount(), 12);
}

// The report asks no right anywhere: a shop user without any right on it opens it and exports it.
// The server answers the rows of the shops he may see (his own and the further shops he was
// given), the page keeps his own shop's; the head office reads every shop.
TEST_F(RequestsAndReport, EveryUserOpensAndExportsTheReportOfTheShopsHeMaySee) {
    const QDate month = PlanTestMonth({{1, {u"08:55"_s, u"18:05"_s}}, {2, {u"09:12"_s, u"18:00"_s}}});
    ASSERT_TRUE(ServerColumn(u"SELECT ModuleName FROM ErpPermission WHERE EmployeeName = ? AND ModuleName = "
                             "'考勤报表'"_s,
                             {dc::ShopAssistant})
                    .isEmpty());
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    const auto raw = [&] {
        TClientDataSet rows;
        rows.setData(
            UnpackVariant(li->RIOErpWeb()->GetWorkStatistic(li->LoginId(), month.year(), month.month()))
                .toByteArray());
        return DayRows(rows);
    };
    EXPECT_EQ(raw(), (QStringList{u"1 李明 出勤 0 0"_s, u"2 李明 迟到 12 0"_s}));
    // A further shop is his to see: its rows come too.
    ServerExec(u"UPDATE Employee SET MoreNodeId = ? WHERE CompanyCode = ? AND EmployeeName = ?"_s,
               {dc::SegNodeId, dc::CompanyCode, dc::ShopAssistant});
    EXPECT_EQ(raw(), (QStringList{u"1 李明 出勤 0 0"_s, u"2 李明 迟到 12 0"_s, u"1 赵强 出勤 0 0"_s}));
    // The head office reads every shop.
    TClientDataSet all;
    all.setData(
        UnpackVariant(Global->RIOErpWeb()->GetWorkStatistic(Global->LoginId(), month.year(), month.month()))
            .toByteArray());
    EXPECT_EQ(all.RecordCount(), 3);

    // His page opens and exports his own shop's rows.
    li.reset();
    SignInAs(dc::ShopAssistant, ShopPassword);
    InstallExcelHooks(*Global);
    TFrameWorkStatisticCenter centre(nullptr);
    centre.MonthBar()->SetMonth(month.year(), month.month());
    centre.Open();
    ASSERT_EQ(centre.SumPage()->CdsResult()->RecordCount(), 1);
    EXPECT_EQ(centre.SumPage()->CdsResult()->FieldByName(u"EmployeeName"_s)->AsString(), dc::ShopAssistant);
    QString dir = makeTempDir();
    Dialogs = [&](QDialog& d) {
        auto* form = qobject_cast<TFormExportData*>(&d);
        if (!form) return 0;
        form->TargetFolder = dir;
        form->FormShow();
        form->ButtonOkClick();
        return d.result();
    };
    EXPECT_EQ(ErrorOf([&] { centre.SumPage()->ToolButtonExportClick(); }), u"<no error>"_s);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
    centre.PageControl1()->setCurrentIndex(1);
    EXPECT_EQ(centre.DetailPage()->CdsResult()->RecordCount(), 2);
    dir = makeTempDir();
    EXPECT_EQ(ErrorOf([&] { centre.DetailPage()->ToolButtonExportClick(); }), u"<no error>"_s);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
}

// An approved request changes the day of the roster it covers, whichever shop's roster that is:
// 李明 of 步行街店 rostered on day 3 at 赛格店 is on his trip there, not absent.
TEST_F(RequestsAndReport, AnApprovedRequestCountsOnTheRosterOfAnyShopItCovers) {
    const QDate month = PlanTestMonth({{1, {u"08:55"_s, u"18:05"_s}}, {2, {}}});
    ServerExec(u"INSERT INTO WorkPlan (CompanyCode, NodeId, WorkDate, EmployeeName, WorkClassId) VALUES "
               "('10000', ?, ?, ?, '{C2000000-0000-4000-8000-000000000001}')"_s,
               {dc::SegNodeId, QDateTime(month.addDays(2), QTime(0, 0)), dc::ShopAssistant});
    // His requests are his own shop's bills; one trip covers days 2 and 3, another employee's
    // approved leave of day 3 changes nothing of his.
    const auto request = [&](const QString& serial, const QString& employee, const QString& node,
                             const QString& type, int from, int to) {
        ServerExec(u"INSERT INTO WorkException (CompanyCode, SerialNo, BillType, NodeId, EmployeeName, "
                   "WorkExceptionType, FromDate, ToDate, ApproveResult, State) VALUES "
                   "('10000', ?, '考勤申请单', ?, ?, ?, ?, ?, '同意', '已完成')"_s,
                   {serial, node, employee, type, QDateTime(month.addDays(from - 1), QTime(0, 0)),
                    QDateTime(month.addDays(to - 1), QTime(0, 0))});
    };
    request(u"X1"_s, dc::ShopAssistant, dc::WalkNodeId, u"出差"_s, 2, 3);
    request(u"X2"_s, dc::SegAssistant, dc::SegNodeId, u"事假"_s, 3, 3);
    TClientDataSet rows;
    rows.setData(
        UnpackVariant(Global->RIOErpWeb()->GetWorkStatistic(Global->LoginId(), month.year(), month.month()))
            .toByteArray());
    QStringList shown;
    for (rows.First(); !rows.Eof(); rows.Next())
        shown << u"%1 %2 %3 %4"_s.arg(
            rows.FieldByName(u"NodeName"_s)->AsString(), rows.FieldByName(u"D"_s)->AsString(),
            rows.FieldByName(u"EmployeeName"_s)->AsString(), rows.FieldByName(u"State"_s)->AsString());
    EXPECT_EQ(shown, (QStringList{u"步行街店 1 李明 出勤"_s, u"步行街店 2 李明 出差"_s,
                                  u"赛格店 3 李明 出差"_s, u"赛格店 1 赵强 出勤"_s}));
}

TEST_F(RequestsAndReport, TheDemoMonthHasEveryKindOfDay) {
    const QDate last = ThisMonth().addMonths(-1);
    TDmWorkStatistic dm(Global.get());
    dm.Open(last.year(), last.month());
    QSet<QString> states;
    TClientDataSet* rows = dm.CdsWorkStatistic();
    for (rows->First(); !rows->Eof(); rows->Next())
        states.insert(rows->FieldByName(u"State"_s)->AsString());
    for (const QString& s : {u"出勤"_s, u"迟到"_s, u"早退"_s, u"旷工"_s, u"事假"_s})
        EXPECT_TRUE(states.contains(s)) << s.toStdString();
}

TEST_F(RequestsAndReport, TheHomePageOpensItsEntriesAndRegistersTheClockInHost) {
    TFrameWorkManager home(nullptr);
    home.Open(u"考勤"_s);
    EXPECT_EQ(home.CurrentPage(), nullptr);
    home.Open(u"没有"_s);
    EXPECT_EQ(home.TreeViewModuleName()->currentItem()->text(0), u"考勤"_s);
    home.Open(u"班次"_s);
    ASSERT_NE(home.FrameWorkClassBrowse(), nullptr);
    EXPECT_EQ(home.CurrentPage(), home.FrameWorkClassBrowse());
    home.Open(u"考勤报表"_s);
    ASSERT_NE(home.FrameWorkStatisticCenter(), nullptr);
    EXPECT_EQ(home.CurrentPage(), home.FrameWorkStatisticCenter());

    // The clock-in area: saved by a user with 编辑 on 考勤区域, the PC marked in the settings file.
    Dialogs = [](QDialog& d) {
        if (auto* f = qobject_cast<TFormWorkHostEdit*>(&d)) f->SpeedButtonOkClick();
        return d.result();
    };
    home.Open(u"考勤区域"_s);
    EXPECT_EQ(ReadConfig(u"KvoMain"_s, u"WorkHost"_s), u"True"_s);
    EXPECT_EQ(ServerColumn(u"SELECT NodeId || ' ' || HostName FROM WorkWifiHost"_s),
              QStringList{RootNodeId + u' ' + GetLocalComputerName()});

    // A shop user without the right: refused before anything is sent.
    WriteConfig(u"KvoMain"_s, u"WorkHost"_s, QString());
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFormWorkHostEdit dialog(nullptr, *Global);
    EXPECT_NE(ErrorOf([&] { dialog.SpeedButtonOkClick(); }), u"<no error>"_s);
    EXPECT_EQ(ReadConfig(u"KvoMain"_s, u"WorkHost"_s), QString());
    EXPECT_EQ(ServerColumn(u"SELECT COUNT(*) FROM WorkWifiHost WHERE NodeId = ?"_s, {dc::WalkNodeId}),
              QStringList{u"0"_s});
}

// Each page of the attendance tells what it is for in the system's own words.
TEST_F(RequestsAndReport, EachAttendancePageShowsItsModulesDescription) {
    TFrameWorkManager home(nullptr);
    const std::pair<QString, QString> pages[] = {
        {u"排班计划"_s, u"定义指定的月份中，各个员工的上班日期与休息日期。"_s},
        {u"考勤申请单"_s,
         u"如有特殊情况导致无法打卡，请录入考勤申请单，这样在考勤报表中将不会提现为旷工。"_s},
        {u"考勤报表"_s, u"当天没有签到或签退计入旷工。考勤申请单会更改当天的考勤状态。"_s}};
    for (const auto& [entry, text] : pages) {
        home.Open(entry);
        ASSERT_NE(home.CurrentPage(), nullptr) << entry.toStdString();
        auto* label = home.CurrentPage()->findChild<QLabel*>(u"LabelDiscribe"_s);
        ASSERT_NE(label, nullptr) << entry.toStdString();
        EXPECT_EQ(label->text(), text) << entry.toStdString();
    }
}

// A phone clocks in through the platform's gateway: only on the network of the employee's own
// shop, that is from the address its clock-in host last reported from, and only while the host
// keeps reporting.
TEST_F(RequestsAndReport, APhoneClocksInOnlyOnItsShopsNetworkWhileItsHostReports) {
    Dialogs = [](QDialog& d) {
        if (auto* f = qobject_cast<TFormWorkHostEdit*>(&d)) f->SpeedButtonOkClick();
        return d.result();
    };
    TFrameWorkManager home(nullptr);
    home.Open(u"考勤区域"_s); // this PC, the head office's host, with its first report
    const QString shopIp =
        ServerColumn(u"SELECT WanIp FROM WorkWifiHost WHERE NodeId = ?"_s, {RootNodeId}).value(0);
    ASSERT_FALSE(shopIp.isEmpty());

    const auto clockIn = [&](const QString& Employee, const QString& Ip) {
        httplib::Client http("127.0.0.1", (*Server)->port());
        const std::string body = QJsonDocument(QJsonObject{{u"CompanyCode"_s, dc::CompanyCode},
                                                           {u"EmployeeName"_s, Employee},
                                                           {u"WanIp"_s, Ip}})
                                     .toJson()
                                     .toStdString();
        const auto r = http.Post("/admin/clock-in",
                                 {{"Authorization", "Bearer " + (*Server)->adminToken().toStdString()}}, body,
                                 "application/json");
        if (!r) return u"<no answer>"_s;
        return r->status == 200 ? u"ok"_s
                                : QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
                                      .object()
                                      .value(u"error"_s)
                                      .toString();
    };
    const auto clocks = [&] {
        return ServerColumn(u"SELECT COUNT(*) FROM WorkClockIn WHERE EmployeeName = ?"_s, {dc::Admin})
            .value(0);
    };
    const QString before = clocks();
    const struct {
        QString employee, ip, answer;
    } refused[] = {
        {dc::Admin, u"10.9.8.7"_s, u"不在门店的打卡范围内"_s},  // another network
        {dc::ShopAssistant, shopIp, u"不在门店的打卡范围内"_s}, // an employee of a shop without a host
        {u"nobody"_s, shopIp, u"没有这个员工：nobody"_s},
        {QString(), shopIp, u"需要 CompanyCode、EmployeeName 和 WanIp"_s},
    };
    for (const auto& c : refused)
        EXPECT_EQ(clockIn(c.employee, c.ip), c.answer) << c.employee.toStdString();
    EXPECT_EQ(clocks(), before);

    EXPECT_EQ(clockIn(dc::Admin, shopIp), u"ok"_s);
    EXPECT_EQ(clocks(), QString::number(before.toInt() + 1));
    EXPECT_EQ(
        ServerColumn(u"SELECT NodeId FROM WorkClockIn WHERE EmployeeName = ? ORDER BY Id DESC LIMIT 1"_s,
                     {dc::Admin}),
        QStringList{RootNodeId});

    // A host silent for an hour no longer opens its network; its next heartbeat does again.
    ServerExec(u"UPDATE WorkWifiHost SET ReportTime = ?"_s, {QDateTime::currentDateTime().addSecs(-3600)});
    EXPECT_EQ(clockIn(dc::Admin, shopIp), u"门店的打卡电脑不在线"_s);
    Global->RIOErpWeb()->SetWorkWifiWanIp(Global->LoginId(), GetMacAddress(), GetLocalComputerName());
    EXPECT_EQ(clockIn(dc::Admin, shopIp), u"ok"_s);
    EXPECT_EQ(clocks(), QString::number(before.toInt() + 2));
}

TEST_F(RequestsAndReport, TheListShowsTheUnfinishedRequestsFirstAndTheDayLinksSelectByStart) {
    {
        TFrameWorkExceptionBrowse page(nullptr);
        page.Open();
        TClientDataSet* rows = page.DmWorkException()->CdsWorkException();
        // The demo's waiting sick leave of 李明, drawn red.
        ASSERT_EQ(rows->RecordCount(), 1);
        EXPECT_EQ(rows->FieldByName(u"WorkExceptionType"_s)->AsString(), u"病假"_s);
        EXPECT_EQ(rows->FieldByName(u"NodeName"_s)->AsString(), dc::WalkNodeName);
        EXPECT_EQ(static_cast<TFrameBrowseBase&>(page).RowFontColor(), QColor(Qt::red));
        // Both demo requests started within 90 days; none starts today or later.
        page.QueryLink(u"Label90Days"_s);
        EXPECT_EQ(rows->RecordCount(), 2);
        page.QueryLink(u"Label1Days"_s);
        EXPECT_EQ(rows->RecordCount(), 0);
    }
    const QDate nextWeek = Global->RapidServerTime().date().addDays(7);
    SignInAs(dc::ShopAssistant, ShopPassword);
    NewRequest(u"出差"_s, nextWeek, nextWeek);
    SignInAs(dc::Admin, AdminPassword);
    TFrameWorkExceptionBrowse again(nullptr);
    again.Open();
    again.QueryLink(u"Label1Days"_s);
    EXPECT_EQ(again.DmWorkException()->CdsWorkException()->RecordCount(), 1);
}

// Enter in 考勤区域 goes on to the next control, whichever has the focus: it never presses 保存,
// so one Enter registers nothing; 保存 itself still does.
TEST_F(RequestsAndReport, EnterInTheClockInAreaMovesOnAndRegistersNothing) {
    WriteConfig(u"KvoMain"_s, u"WorkHost"_s, QString());
    TFormWorkHostEdit dialog(nullptr, *Global);
    ShowActive(&dialog);
    auto* name = Child<QLineEdit>(&dialog, "EditNodeName");
    auto* save = Child<QPushButton>(&dialog, "SpeedButtonOk");
    for (QWidget* focused : {static_cast<QWidget*>(name), static_cast<QWidget*>(save)}) {
        focused->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), focused);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QWidget* target = QApplication::focusWidget();
            QTest::keyClick(target ? target : &dialog, key);
        }
        EXPECT_NE(QApplication::focusWidget(), focused) << "the focus moved on";
    }
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_EQ(ReadConfig(u"KvoMain"_s, u"WorkHost"_s), QString());
    EXPECT_EQ(ServerColumn(u"SELECT COUNT(*) FROM WorkWifiHost"_s), QStringList{u"0"_s});
    save->click();
    EXPECT_EQ(ReadConfig(u"KvoMain"_s, u"WorkHost"_s), u"True"_s);
    EXPECT_EQ(ServerColumn(u"SELECT COUNT(*) FROM WorkWifiHost"_s), QStringList{u"1"_s});
}
