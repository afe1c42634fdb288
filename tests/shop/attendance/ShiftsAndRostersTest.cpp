// Shifts and monthly rosters against the stand-in server: a new shift's times and the hour and
// minute checks on both sides; the roster dialog showing a shop's stored month after a
// head-office user switched to it, and a save there changing only the day changed; unknown shift
// names and the rights refused before anything is stored.

#include "tests/shop/attendance/AttendanceFixture.h"

#include "tests/erp/workspace/ImportSheet.h"
#include "toolkit/ExcelHooks.h"

#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "platform/data/ClientDataSet.h"
#include "shop/attendance/DmWorkClass.h"
#include "shop/attendance/FormWorkPlanEdit.h"
#include "tests/support/Widgets.h"
#include "toolkit/SumDBGrid.h"

#include "shop/attendance/FrameWorkClassBrowse.h"
#include "shop/attendance/FrameWorkPlanBrowse.h"
#include "shop/attendance/MonthBar.h"
#include "toolkit/SumDBGrid.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include <QComboBox>
#include <QLineEdit>
#include <QStyleOptionViewItem>

#include <memory>

using namespace kvo::test;

// Adds nothing to the attendance fixture; it gives these tests their own suite name. The company,
// shops, users, shifts and rosters they count on come from TAttendanceTest.
class ShiftsAndRosters : public TAttendanceTest {};

TEST_F(ShiftsAndRosters, ANewShiftReadsHalfPastEightToHalfPastFiveAndItsTimesAreCheckedOnBothSides) {
    TDmWorkClass dm(Global.get());
    dm.Open();
    TClientDataSet* cds = dm.CdsWorkClass();
    // Two shifts are stored at the start; the later counts of 3 are these two and the night shift
    // added here.
    ASSERT_EQ(cds->RecordCount(), 2);
    cds->Append();
    EXPECT_EQ(cds->FieldByName(u"FromH"_s)->AsInteger(), 8);
    EXPECT_EQ(cds->FieldByName(u"FromM"_s)->AsInteger(), 30);
    EXPECT_EQ(cds->FieldByName(u"ToH"_s)->AsInteger(), 17);
    EXPECT_EQ(cds->FieldByName(u"ToM"_s)->AsInteger(), 30);
    cds->FieldByName(u"WorkClassName"_s)->setAsString(u"夜班"_s);

    const struct {
        const char16_t* field;
        int value;
        QString error;
    } cases[] = {{u"FromH", 24, u"上班时间中的时必须介于0至23之间"_s},
                 {u"ToH", 24, u"下班时间中的时必须介于0至23之间"_s},
                 {u"FromM", 60, u"上班时间中的分必须介于0至59之间"_s},
                 {u"ToM", 60, u"下班时间中的分必须介于0至59之间"_s},
                 {u"FromH", -1, u"上班时 不能小于零"_s},
                 {u"FromH", 0, u"<no error>"_s},
                 {u"ToM", 59, u"<no error>"_s}};
    for (const auto& c : cases) {
        // A refused Post leaves the row open, an accepted one closes it. The five refusals
        // therefore run on the inserted row, FromH = 0 is posted, and ToM = 59 is the first case
        // that needs Edit.
        if (cds->State() != dsInsert && cds->State() != dsEdit) cds->Edit();
        const QString field = QString::fromUtf16(c.field);
        const int before = cds->FieldByName(field)->AsInteger();
        cds->FieldByName(field)->setAsInteger(c.value);
        EXPECT_EQ(ErrorOf([&] { cds->Post(); }), c.error) << field.toStdString() << "=" << c.value;
        if (c.error != u"<no error>") {
            // Put the good value back, or the next case would fail on this field instead of its
            // own. Accepted values stay: after the loop the row reads 0:30 to 17:59.
            cds->FieldByName(field)->setAsInteger(before);
        }
    }
    // A night shift from 22:00 to 06:00 is kept as it is.
    cds->Edit();
    for (const auto& [f, v] : {std::pair{u"FromH", 22}, {u"FromM", 0}, {u"ToH", 6}, {u"ToM", 0}})
        cds->FieldByName(QString::fromUtf16(f))->setAsInteger(v);
    // There is no Post before this call, so the open edit must be posted on the way. Otherwise the
    // server would get the last posted times, 0:30 to 17:59, and not 22:0-6:0.
    dm.SetWorkClass(false);
    EXPECT_EQ(ServerColumn(u"SELECT FromH || ':' || FromM || '-' || ToH || ':' || ToM FROM WorkClass "
                           "WHERE WorkClassName = '夜班'"_s),
              QStringList{u"22:0-6:0"_s});

    // The server checks again whatever the client sends, and a second shift of one name.
    TClientDataSet raw;
    // A bare data set filled from the server has none of TDmWorkClass's checks, so its Post takes
    // hour 30 and the server is the one to refuse it.
    raw.setData(UnpackVariant(Global->RIOErpWeb()->GetWorkClass(Global->LoginId())).toByteArray());
    // Sends the whole change log each time. The inserted row is still in it after a refusal, so
    // correcting the row and sending again repeats the insert with the new values.
    const auto send = [&] { Global->RIOErpWeb()->SetWorkClass(Global->LoginId(), PackVariant(raw.Delta())); };
    raw.Append();
    raw.FieldByName(u"WorkClassId"_s)->setAsString(u"{C1000000-0000-4000-8000-000000000009}"_s);
    raw.FieldByName(u"WorkClassName"_s)->setAsString(u"早班"_s);
    raw.FieldByName(u"FromH"_s)->setAsInteger(30);
    raw.Post();
    EXPECT_EQ(ErrorOf(send), u"上班时间中的时必须介于0至23之间"_s);
    raw.Edit();
    // The hour is made valid and the name a taken one, so only the check on names can refuse this
    // second attempt.
    raw.FieldByName(u"FromH"_s)->setAsInteger(7);
    raw.FieldByName(u"WorkClassName"_s)->setAsString(u"日班"_s);
    raw.Post();
    EXPECT_TRUE(ErrorOf(send).startsWith(u"班次名称不能重复"_s)) << ErrorOf(send).toStdString();
    EXPECT_EQ(ServerColumn(u"SELECT COUNT(*) FROM WorkClass"_s), QStringList{u"3"_s});

    // A shift the rosters name stays: deleting it is refused and the list is as before.
    dm.Open();
    // 日班 is used by the stored rosters, which is what the refusal below depends on.
    ASSERT_TRUE(cds->Locate(u"WorkClassName"_s, u"日班"_s));
    cds->Delete();
    EXPECT_EQ(ErrorOf([&] { dm.SetWorkClass(true); }),
              u"无法保存数据，错误：班次已经用于排班计划，不能删除"_s);
    // Delete had left two rows on the client. Three again means the refused save also brought the
    // client's list back, besides leaving the table alone.
    EXPECT_EQ(cds->RecordCount(), 3);
    EXPECT_EQ(ServerColumn(u"SELECT COUNT(*) FROM WorkClass"_s), QStringList{u"3"_s});
}

TEST_F(ShiftsAndRosters, AHeadOfficeUserSwitchingToAShopSeesItsRosterAndASaveChangesOnlyTheDayChanged) {
    const QDate month = ThisMonth();
    // StoredRoster gives sorted lines of date, employee and shift, one for each planned day, so
    // two months can be compared as plain lists.
    const QStringList before = StoredRoster(dc::WalkNodeId, month);
    ASSERT_FALSE(before.isEmpty());
    // 李明 rests on Sundays: the first Sunday of the month becomes a working day.
    QDate sunday = month;
    // Qt numbers Sunday 7. ThisMonth is the first of the month, so at most six steps are taken and
    // the date stays inside it.
    while (sunday.dayOfWeek() != 7)
        sunday = sunday.addDays(1);

    TFormWorkPlanEdit dialog(nullptr);
    // Opened on the head office first, so that the shop's rows can only come from the switch made
    // by NodeSelected below. The two Locate calls before it prove that the shop's employee is not
    // there yet.
    dialog.Open(month.year(), month.month(), RootNodeId);
    TClientDataSet* grid = dialog.CdsResult();
    ASSERT_TRUE(grid->Locate(u"EmployeeName"_s, dc::Assistant));
    EXPECT_FALSE(grid->Locate(u"EmployeeName"_s, dc::ShopAssistant));

    dialog.NodeSelected(dc::WalkNodeId, dc::WalkNodeName);
    EXPECT_FALSE(dialog.Modified()) << "the shop's stored month, nothing changed yet";
    // Besides checking that the row is there, Locate makes it the current one, and the loop below
    // reads its day fields.
    ASSERT_TRUE(grid->Locate(u"EmployeeName"_s, dc::ShopAssistant));
    EXPECT_FALSE(grid->Locate(u"EmployeeName"_s, dc::Assistant));
    int planned = 0;
    for (int d = 1; d <= month.daysInMonth(); ++d)
        if (!grid->FieldByName(u"Day"_s + QString::number(d))->AsString().isEmpty()) ++planned;
    // One filled cell for each stored line: the grid shows the shop's month as stored, with no day
    // lost or made up.
    EXPECT_EQ(planned, before.size());

    grid->Edit();
    grid->FieldByName(u"Day"_s + QString::number(sunday.day()))->setAsString(u"正班"_s);
    grid->Post();
    // The save goes through the button's own handler, so the flags below show what a user's save
    // leaves behind: DataChanged is set for the caller and Modified is cleared.
    dialog.SpeedButtonSaveClick();
    EXPECT_TRUE(dialog.DataChanged());
    EXPECT_FALSE(dialog.Modified());

    QStringList expected = before;
    expected << sunday.toString(u"yyyy-MM-dd"_s) + u' ' + dc::ShopAssistant + u" 正班"_s;
    // The new line was appended at the end. As lines begin with an ISO date, sorting puts it at
    // its day, the order StoredRoster answers in.
    expected.sort();
    EXPECT_EQ(StoredRoster(dc::WalkNodeId, month), expected);
    EXPECT_FALSE(StoredRoster(RootNodeId, month).isEmpty()) << "the head office's month is untouched";
}

TEST_F(ShiftsAndRosters, AnUnknownShiftNameAndMissingRightsAreRefusedBeforeAnythingIsStored) {
    const QDate month = ThisMonth();
    const QStringList before = StoredRoster(dc::WalkNodeId, month);
    {
        TFormWorkPlanEdit dialog(nullptr);
        dialog.Open(month.year(), month.month(), dc::WalkNodeId);
        TClientDataSet* grid = dialog.CdsResult();
        ASSERT_TRUE(grid->Locate(u"EmployeeName"_s, dc::ShopAssistant));
        grid->Edit();
        // The blanks around the name are deliberate: the message quotes 夜班X without them, so the
        // name is trimmed before it is looked up.
        grid->FieldByName(u"Day1"_s)->setAsString(u"  夜班X "_s);
        grid->Post();
        EXPECT_EQ(ErrorOf([&] { dialog.SpeedButtonSaveClick(); }), u"班次名称不正确: 夜班X"_s);
        EXPECT_TRUE(dialog.Modified()) << "the grid keeps the user's input";
    }
    EXPECT_EQ(StoredRoster(dc::WalkNodeId, month), before);

    // 李明 may neither save nor delete a roster, and no user of a shop plans another shop.
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    TClientDataSet days;
    days.FieldDefs()->Add(u"D"_s, ftInteger);
    days.FieldDefs()->Add(u"EmployeeName"_s, ftWideString, 30);
    days.FieldDefs()->Add(u"WorkClassId"_s, ftWideString, 40);
    days.CreateDataSet();
    // With change logging off the row is plain data and not a logged insert, so Data carries just
    // the day, the employee and the shift's id.
    days.setLogChanges(false);
    days.Append();
    days.FieldByName(u"D"_s)->setAsInteger(1);
    days.FieldByName(u"EmployeeName"_s)->setAsString(dc::ShopAssistant);
    days.FieldByName(u"WorkClassId"_s)->setAsString(u"{B1000000-0000-4000-8000-000000000001}"_s);
    days.Post();
    const QVariant data = PackVariant(QVariant(days.Data()));
    const auto save = [&](const QString& node, const QVariant& d) {
        return ErrorOf([&] {
            li->RIOErpWeb()->SetWorkPlan(li->LoginId(), node, month.year(), month.month(), dc::ShopAssistant,
                                         d);
        });
    };
    EXPECT_EQ(save(dc::WalkNodeId, data), u"没有排班计划的权限"_s);
    // A null variant in place of the rows is the request to delete the month; it needs a right too
    // and gets the same refusal.
    EXPECT_EQ(save(dc::WalkNodeId, QVariant()), u"没有排班计划的权限"_s);
    Grant(dc::ShopAssistant, u"排班计划"_s, "1110000");
    // The grant already counts for the open session li: the refusal is now about the shop and no
    // longer about the missing right.
    EXPECT_EQ(save(dc::SegNodeId, data), u"不能编辑其它门店的排班计划"_s);
    EXPECT_EQ(StoredRoster(dc::WalkNodeId, month), before);
    EXPECT_EQ(save(dc::WalkNodeId, data), u"<no error>"_s);
    // A save replaces the shop's whole month. Only day 1 was sent, so that one line is left of all
    // the days planned before.
    EXPECT_EQ(StoredRoster(dc::WalkNodeId, month),
              QStringList{month.toString(u"yyyy-MM-dd"_s) + u' ' + dc::ShopAssistant + u" 日班"_s});
    // His rows only: the other shops' rosters are not his to read.
    TClientDataSet seen;
    // GetWorkPlan takes no shop, so narrowing the rows to his own is up to the server, which knows
    // him by the login id.
    seen.setData(UnpackVariant(li->RIOErpWeb()->GetWorkPlan(li->LoginId(), month.year(), month.month()))
                     .toByteArray());
    for (seen.First(); !seen.Eof(); seen.Next())
        EXPECT_EQ(seen.FieldByName(u"NodeId"_s)->AsString(), dc::WalkNodeId);

    // The dialog asks 编辑 itself, before anything is sent, and keeps the input.
    Grant(dc::ShopAssistant, u"排班计划"_s, "1000000");
    // The dialog works for the user signed in on Global, so li's separate session would not put it
    // under his rights.
    SignInAs(dc::ShopAssistant, ShopPassword);
    const QStringList stored = StoredRoster(dc::WalkNodeId, month);
    TFormWorkPlanEdit dialog(nullptr);
    dialog.Open(month.year(), month.month(), dc::WalkNodeId);
    TClientDataSet* grid = dialog.CdsResult();
    ASSERT_TRUE(grid->Locate(u"EmployeeName"_s, dc::ShopAssistant));
    grid->Edit();
    grid->FieldByName(u"Day2"_s)->setAsString(u"日班"_s);
    grid->Post();
    // Opening the dialog has called the server already. Clearing here leaves only what the save
    // click sends.
    ClearCalls();
    EXPECT_TRUE(ErrorOf([&] { dialog.SpeedButtonSaveClick(); }).contains(u"权限"_s));
    EXPECT_FALSE(Calls().join(u' ').contains(u"SetWorkPlan"_s));
    EXPECT_TRUE(dialog.Modified());
    EXPECT_EQ(StoredRoster(dc::WalkNodeId, month), stored);
}

TEST_F(ShiftsAndRosters, TheGridHasADayPerDayOfTheMonthTitledWithItsWeekday) {
    // 1 January 2017 was a Sunday. The title puts the weekday before the bar and the day's number
    // after it.
    EXPECT_EQ(TFormWorkPlanEdit::DayTitle(2017, 1, 1), u"周日|1"_s);
    EXPECT_EQ(TFormWorkPlanEdit::DayTitle(2017, 1, 2), u"周一|2"_s);
    {
        // Each day offers the shift names in name order; the employee's column offers nothing.
        TFormWorkPlanEdit dialog(nullptr);
        dialog.Open(2017, 1, dc::WalkNodeId);
        EXPECT_EQ(dialog.ShiftNames(), (QStringList{u"日班"_s, u"正班"_s}));
        auto* grid = dialog.findChild<TSumDBGrid*>(u"SumDBGrid1"_s);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->itemDelegateForColumn(0), nullptr);
        // The employee is in column 0, so day d is in column d and 31 is the last day of January.
        QAbstractItemDelegate* day = grid->itemDelegateForColumn(31);
        ASSERT_NE(day, nullptr);
        std::unique_ptr<QWidget> editor(
            day->createEditor(grid->viewport(), QStyleOptionViewItem(), QModelIndex()));
        auto* combo = qobject_cast<QComboBox*>(editor.get());
        ASSERT_NE(combo, nullptr);
        // One entry stands ahead of the shift names, so the two shifts are items 1 and 2.
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(1), u"日班"_s);
        EXPECT_EQ(combo->itemText(2), u"正班"_s);
    }
    // A leap February, a plain one and a month of 31 days. For 2016-02 the field Day29 must exist
    // and Day30 must not.
    for (const auto& [y, m, days] : {std::tuple{2016, 2, 29}, {2017, 2, 28}, {2017, 1, 31}}) {
        TFormWorkPlanEdit dialog(nullptr);
        dialog.Open(y, m, dc::WalkNodeId);
        EXPECT_TRUE(dialog.CdsResult()->FindField(u"Day"_s + QString::number(days)));
        EXPECT_FALSE(dialog.CdsResult()->FindField(u"Day"_s + QString::number(days + 1)));
    }
}

TEST_F(ShiftsAndRosters, ThePageCountsTheDaysOfEachShiftPerShopAndEmployeeAndStepsAcrossYears) {
    TFrameWorkPlanBrowse page(nullptr);
    page.Open();
    TClientDataSet* rows = page.CdsResult();
    ASSERT_TRUE(rows->Locate(u"EmployeeName"_s, dc::ShopAssistant));
    const QDate month = ThisMonth();
    const int days = StoredRoster(dc::WalkNodeId, month).size();
    EXPECT_EQ(rows->FieldByName(u"SumDays"_s)->AsInteger(), days);
    TField* first = rows->FieldByName(u"WorkClass0"_s);
    EXPECT_EQ(rows->FieldByName(u"NodeName"_s)->AsString(), dc::WalkNodeName);
    // The shift columns are numbered, with the shift's name as their label. Which number 日班 gets
    // is not assumed: if WorkClass0 is another shift, WorkClass1 is read.
    EXPECT_EQ(first->DisplayLabel() == u"日班" ? first->AsInteger()
                                               : rows->FieldByName(u"WorkClass1"_s)->AsInteger(),
              days);

    // An empty month shows the three fixed columns only; December steps on to January.
    page.MonthBar()->SetMonth(2017, 12);
    page.MonthBar()->Step(1);
    EXPECT_EQ(page.MonthBar()->EditYM()->text(), u"2018年1月"_s);
    EXPECT_EQ(rows->RecordCount(), 0);
    // The month's fields are rebuilt at each step while the data set stays the same, so rows can
    // still be used here but first, a field of the earlier month, cannot.
    EXPECT_FALSE(rows->FindField(u"WorkClass0"_s));
    page.MonthBar()->Step(-1);
    EXPECT_EQ(page.MonthBar()->EditYM()->text(), u"2017年12月"_s);
}

TEST_F(ShiftsAndRosters, DeletingAShopsMonthRemovesItsRosterAndClosesTheDialog) {
    const QDate month = ThisMonth();
    ASSERT_FALSE(StoredRoster(dc::WalkNodeId, month).isEmpty());
    TFormWorkPlanEdit dialog(nullptr);
    dialog.Open(month.year(), month.month(), dc::WalkNodeId);
    // Answers holds the replies for the question boxes to come. No is given first, to show that a
    // declined delete stores nothing and the dialog can be used again.
    Answers = {QMessageBox::No};
    dialog.SpeedButtonDeleteClick();
    EXPECT_FALSE(StoredRoster(dc::WalkNodeId, month).isEmpty()) << "declined";
    Answers = {QMessageBox::Yes};
    dialog.SpeedButtonDeleteClick();
    EXPECT_TRUE(dialog.DataChanged());
    EXPECT_EQ(StoredRoster(dc::WalkNodeId, month), QStringList());
    EXPECT_FALSE(StoredRoster(RootNodeId, month).isEmpty());
    EXPECT_EQ(Questions, (QStringList{u"确定要删除数据吗？"_s, u"确定要删除数据吗？"_s}));
}

TEST_F(ShiftsAndRosters, AShiftImportOnlyAddsNamesNeitherHeldNorRepeated) {
    InstallExcelHooks(*Global);
    const QString dir = makeTempDir();
    TFrameWorkClassBrowse page(nullptr);
    page.Open();
    const QStringList titles{u"班次名称"_s, u"上班时"_s, u"上班分"_s, u"下班时"_s, u"下班分"_s};
    // A row of 0 marks a refusal that concerns the sheet as a whole, so the row number is not
    // compared.
    const struct {
        QList<QStringList> rows;
        QString refusal;
        int row;
    } cases[] = {
        {{{u"上班时"_s}, {u"9"_s}}, u"导入的数据中欠缺列：班次名称"_s, 0},
        {{titles, {u"早班"_s, u"7"_s, u"0"_s, u"15"_s, u"0"_s}, {u"日班"_s, u"9"_s, u"0"_s, u"18"_s, u"0"_s}},
         u"班次名称不能重复，数据库中已存在相同的记录"_s,
         2},
        {{titles,
          {u"早班"_s, u"7"_s, u"0"_s, u"15"_s, u"0"_s},
          {u"中班"_s, u"11"_s, u"0"_s, u"19"_s, u"0"_s},
          {u"晚班"_s, u"15"_s, u"0"_s, u"23"_s, u"0"_s},
          {u"早班"_s, u"7"_s, u"0"_s, u"15"_s, u"0"_s}},
         u"班次名称不能重复，与第1行重复"_s,
         4},
    };
    int n = 0;
    for (const auto& c : cases) {
        const TImportResult r = ImportSheet(&page, c.rows, dir + u"/s%1.xlsx"_s.arg(++n), Dialogs);
        EXPECT_EQ(r.Refusal, c.refusal);
        if (c.row) {
            // Rows are counted from the first one below the titles: 日班 is in row 2 of its sheet,
            // and the repeated 早班 in row 4 names row 1.
            EXPECT_EQ(r.Row, c.row) << c.refusal.toStdString();
        }
        // Still the two stored shifts: a refused sheet adds nothing, not even the good rows above
        // the bad one.
        EXPECT_EQ(ServerColumn(u"SELECT COUNT(*) FROM WorkClass"_s), QStringList{u"2"_s});
    }
    const TImportResult ok = ImportSheet(
        &page,
        {titles, {u"早班"_s, u"7"_s, u"0"_s, u"15"_s, u"0"_s}, {u"夜班"_s, u"22"_s, u"0"_s, u"6"_s, u"0"_s}},
        dir + u"/ok.xlsx"_s, Dialogs);
    EXPECT_EQ(ok.Refusal, QString());
    // Sorted by starting hour, 7, 8, 9 and 22, the two imported shifts stand around the two that
    // were there.
    EXPECT_EQ(
        ServerColumn(u"SELECT WorkClassName || ' ' || FromH || '-' || ToH FROM WorkClass ORDER BY FromH"_s),
        (QStringList{u"早班 7-15"_s, u"正班 8-17"_s, u"日班 9-18"_s, u"夜班 22-6"_s}));
}

// 导出明细 writes the shop's month under its name, and only for a user with the export right.
TEST_F(ShiftsAndRosters, TheRosterExportsItsShopsMonthOnlyWithTheExportRight) {
    const QDate month = ThisMonth();
    QStringList exported;
    const auto hook = [&](TDmGlobal& global) {
        // Stands in for the real export and only notes the name it is given, so the list shows
        // whether the dialog got past its check of the right.
        global.Hooks.ExportData = [&](TDmGlobal&, QWidget*, const QString& name) {
            exported << name;
            return true;
        };
    };
    const auto exportRoster = [&] {
        TFormWorkPlanEdit dialog(nullptr);
        dialog.Open(month.year(), month.month(), dc::WalkNodeId);
        return ErrorOf([&] { dialog.ToolButtonExportDtlClick(); });
    };
    const QString name = u"排班计划%1年%2月(%3)"_s.arg(month.year()).arg(month.month()).arg(dc::WalkNodeName);
    hook(*Global);
    EXPECT_EQ(exportRoster(), u"<no error>"_s);
    EXPECT_EQ(exported, QStringList{name});

    Grant(dc::ShopAssistant, u"排班计划"_s, "1000000");
    SignInAs(dc::ShopAssistant, ShopPassword);
    // The hook belongs to the TDmGlobal it was set on, so it is set again after each sign-in.
    hook(*Global);
    EXPECT_TRUE(exportRoster().contains(u"权限"_s));
    EXPECT_EQ(exported, QStringList{name});
    // Differs from the refused grant in its fifth digit alone, and with it the export goes
    // through.
    Grant(dc::ShopAssistant, u"排班计划"_s, "1000100");
    SignInAs(dc::ShopAssistant, ShopPassword);
    hook(*Global);
    EXPECT_EQ(exportRoster(), u"<no error>"_s);
    EXPECT_EQ(exported, (QStringList{name, name}));
}

// A day cell's own drop-down, a shift picked and left open: the pick makes the roster changed at
// once (保存 F2 wakes), and 保存 clicked or the window's X (answered 是) stores it.
TEST_F(ShiftsAndRosters, AShiftPickedInAnOpenDropDownIsSavedByAClickOrAskedAboutByTheClose) {
    const QDate month = ThisMonth();
    const struct {
        const char* ending;
        std::function<void(TFormWorkPlanEdit&)> end;
        QStringList asked;
    } cases[] = {
        {"保存 clicked",
         [](TFormWorkPlanEdit& d) {
             QTest::mouseClick(Child<QToolButton>(&d, "SpeedButtonSave"), Qt::LeftButton);
         },
         {}},
        {"window's X",
         [this](TFormWorkPlanEdit& d) {
             // The answer has to be ready before close, which asks its question while it runs.
             Answers = {QMessageBox::Yes};
             d.close();
         },
         {u"是否保存数据？"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        // Read anew for each case, since the cases build on each other: the first fills the
        // earliest free day, so the second finds the next one.
        const QStringList before = StoredRoster(dc::WalkNodeId, month);
        TFormWorkPlanEdit dialog(nullptr);
        dialog.Open(month.year(), month.month(), dc::WalkNodeId);
        ShowActive(&dialog);
        // A day 李明 rests.
        TClientDataSet* rows = dialog.CdsResult();
        ASSERT_TRUE(rows->Locate(u"EmployeeName"_s, dc::ShopAssistant));
        int day = 1;
        while (day <= month.daysInMonth() &&
               !rows->FieldByName(u"Day"_s + QString::number(day))->AsString().isEmpty())
            ++day;
        ASSERT_LE(day, month.daysInMonth());
        auto* grid = Child<TSumDBGrid>(&dialog, "SumDBGrid1");
        // RecNo counts from 1 and model rows from 0. The column is found by its field name.
        const QModelIndex cell = grid->model()->index(
            rows->RecNo() - 1, grid->FindColumnByName(u"Day"_s + QString::number(day))->Index());
        // A cell scrolled out of view has its rectangle outside the viewport, and the clicks would
        // miss it.
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        auto* pick = qobject_cast<QComboBox*>(QApplication::focusWidget());
        // The focused combo box must lie inside the grid, or the test would go on with some other
        // control of the dialog.
        ASSERT_TRUE(pick && grid->isAncestorOf(pick)) << "the day's drop-down opened";
        const int shift = pick->findText(u"日班"_s);
        ASSERT_GE(shift, 0);
        // The list is opened as a user would, so its items are laid out and the click lands on the
        // shift's own rectangle.
        pick->showPopup();
        QAbstractItemView* list = pick->view();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(shift, 0)).center());
        EXPECT_EQ(pick->currentText(), u"日班"_s);
        EXPECT_TRUE(Child<QToolButton>(&dialog, "SpeedButtonSave")->isEnabled()) << "保存 F2 wakes";
        // From here only what the ending itself asks or reports is counted.
        Questions.clear();
        Errors.clear();
        c.end(dialog);
        Answers.clear();
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(Questions, c.asked);
        QStringList expected = before;
        expected << QDate(month.year(), month.month(), day).toString(u"yyyy-MM-dd"_s) + u' ' +
                        dc::ShopAssistant + u" 日班"_s;
        expected.sort();
        EXPECT_EQ(StoredRoster(dc::WalkNodeId, month), expected);
    }
}
