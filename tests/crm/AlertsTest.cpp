// Alerts against the stand-in server: the display texts of cycles and times, the editor's
// defaults, checks and loading, the page's list and delete, and a due alert reaching its
// receivers' messages.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/Global.h"
#include "crm/DmAlert.h"
#include "crm/FormSetAlert.h"
#include "crm/FrameAlertManager.h"
#include "crm/FrameOAMessages.h"
#include "platform/data/ClientDataSet.h"
#include "server/MessageMethods.h"
#include "tests/support/Widgets.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class Alerts : public TMasterDataTest {};

namespace {

QStringList Receivers(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << dc::Admin;
    return out;
}

} // namespace

TEST(AlertTexts, CycleAndTime) {
    const QDateTime sunday(QDate(2017, 5, 7), QTime(9, 5));
    const std::vector<std::pair<QString, QString>> cases = {
        {u"无"_s, u"2017年05月07日 09:05"_s}, {u"每天"_s, u"每天 09:05"_s},
        {u"每周"_s, u"每周日 09:05"_s},       {u"每月"_s, u"每月07日 09:05"_s},
        {u"每年"_s, u"每年05月07日 09:05"_s}, {u"每时"_s, QString()},
    };
    for (const auto& [cycle, text] : cases)
        EXPECT_EQ(TDmAlert::CycleAndTime(cycle, sunday), text) << cycle.toStdString();
    EXPECT_EQ(TDmAlert::CycleAndTime(u"每周"_s, sunday.addDays(1)), u"每周一 09:05"_s);
    // A monthly alert at 9:00 sorts before one at 10:00 on the same day.
    EXPECT_LT(TDmAlert::CycleAndTime(u"每月"_s, QDateTime(QDate(2026, 1, 5), QTime(9, 0))),
              TDmAlert::CycleAndTime(u"每月"_s, QDateTime(QDate(2026, 1, 5), QTime(10, 0))));
}

TEST_F(Alerts, EditorDefaultsChecksAndLoading) {
    Global->SetRapidServerTime(QDateTime(QDate::currentDate(), QTime(15, 0)));
    TFormSetAlert dialog(nullptr);
    const QString id = dialog.New(u"进销存"_s, u"采购入库单"_s, u"CGRK0001"_s);
    EXPECT_EQ(id.size(), 38);
    EXPECT_EQ(Child<QLineEdit>(&dialog, "EditAlertTo")->text(), dc::Admin);
    EXPECT_EQ(Child<QDateEdit>(&dialog, "DateTimePickerDate")->date(), QDate::currentDate());
    EXPECT_EQ(Child<QComboBox>(&dialog, "ComboBoxHour")->currentText(), u"9"_s);
    EXPECT_EQ(Child<QComboBox>(&dialog, "ComboBoxMinute")->currentText(), u"00"_s);
    EXPECT_EQ(Child<QComboBox>(&dialog, "ComboBoxCycle")->currentText(), u"无"_s);
    EXPECT_TRUE(Child<QPushButton>(&dialog, "ButtonOpenLink")->isHidden());

    struct Case {
        QString to, content;
        QDate date;
        QString error;
    };
    const QDate today = QDate::currentDate();
    const std::vector<Case> cases = {
        {QString(), u"对账"_s, today, u"接收人不能空白"_s},
        {Receivers(1001).join(u','), u"对账"_s, today, u"接收人不能超过1000人"_s},
        {dc::Admin, u"   "_s, today, u"提醒内容不能空白"_s},
        {dc::Admin, u"对账"_s, today.addDays(-1), u"提醒时间不能早于今天"_s},
    };
    for (const Case& c : cases) {
        Child<QLineEdit>(&dialog, "EditAlertTo")->setText(c.to);
        Child<QPlainTextEdit>(&dialog, "MemoContent")->setPlainText(c.content);
        Child<QDateEdit>(&dialog, "DateTimePickerDate")->setDate(c.date);
        EXPECT_EQ(ErrorOf([&] { dialog.ButtonSaveClick(); }), c.error);
        EXPECT_FALSE(dialog.DataChanged());
    }
    // 1000 receivers pass the editor (the server keeps each name once); 7:00 today passes at 15:00.
    Child<QLineEdit>(&dialog, "EditAlertTo")->setText(Receivers(1000).join(u','));
    Child<QPlainTextEdit>(&dialog, "MemoContent")->setPlainText(u"  月底对账  "_s);
    Child<QDateEdit>(&dialog, "DateTimePickerDate")->setDate(today);
    Child<QComboBox>(&dialog, "ComboBoxHour")->setCurrentText(u"7"_s);
    Child<QComboBox>(&dialog, "ComboBoxCycle")->setCurrentText(u"每周"_s);
    dialog.ButtonSaveClick();
    EXPECT_TRUE(dialog.DataChanged());
    EXPECT_EQ(Child<QPlainTextEdit>(&dialog, "MemoContent")->toPlainText(), u"月底对账"_s);

    // A stored hour outside the list shows 9.
    (*Server)->db().exec(u"UPDATE Alert SET AlertTime = ?"_s, {QDateTime(today, QTime(6, 10))});
    TFormSetAlert open(nullptr);
    open.Open(id);
    EXPECT_EQ(Child<QComboBox>(&open, "ComboBoxHour")->currentText(), u"9"_s);
    EXPECT_EQ(Child<QComboBox>(&open, "ComboBoxMinute")->currentText(), u"10"_s);
    EXPECT_EQ(Child<QComboBox>(&open, "ComboBoxCycle")->currentText(), u"每周"_s);
    EXPECT_EQ(Child<QLineEdit>(&open, "EditAlertTo")->text(), dc::Admin);
    EXPECT_EQ(Child<QLabel>(&open, "LabelWeekDay")->text(), GetWeekDayName(today));
    EXPECT_FALSE(Child<QPushButton>(&open, "ButtonOpenLink")->isHidden());
    TFormSetAlert missing(nullptr);
    EXPECT_EQ(ErrorOf([&] { missing.Open(u"{00000000-0000-0000-0000-000000000000}"_s); }),
              u"事件提醒不存在"_s);
}

TEST_F(Alerts, PageListsDeletesAndADueAlertReachesItsReceivers) {
    const QDateTime soon = QDateTime::currentDateTime().addSecs(-30);
    Global->RIOSystemWeb()->SetAlert(Global->LoginId(), u"{11111111-2222-4333-8444-555555555555}"_s,
                                     QString(), dc::Admin + u","_s + dc::ShopAssistant, u"盘点"_s, u"每天"_s,
                                     soon, QString(), QString());
    TFrameAlertManager page(nullptr);
    page.Open();
    TClientDataSet* cds = page.DmAlert()->CdsAlert();
    ASSERT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->FieldByName(u"CycleAndTime"_s)->AsString(), u"每天 "_s + soon.toString(u"hh:mm"_s));

    EXPECT_EQ(kvo::server::messages::FireDueAlerts(**Server, (*Server)->db(), QDateTime::currentDateTime()),
              2);
    TFrameOAMessages list(nullptr);
    list.Open();
    ASSERT_EQ(list.CdsResult()->RecordCount(), 1);
    EXPECT_EQ(list.CdsResult()->FieldByName(u"TalkToName"_s)->AsString(), u"系统通知"_s);
    EXPECT_EQ(list.CdsResult()->FieldByName(u"UnReadCount"_s)->AsInteger(), 1);

    Answers = {QMessageBox::Yes};
    page.ToolButtonDeleteClick();
    EXPECT_EQ(Questions.last(), u"确定要删除数据吗?\n事件提醒：每天 "_s + soon.toString(u"hh:mm"_s));
    EXPECT_EQ(cds->RecordCount(), 0);
    TClientDataSet left;
    left.setData(UnpackVariant(Global->RIOSystemWeb()->GetAlert(Global->LoginId(), QString())).toByteArray());
    EXPECT_EQ(left.RecordCount(), 0);
}

TEST_F(Alerts, ThePageFitsItsColumnsToEveryLoadAndTheContentTakesTheRest) {
    const auto set = [&](const QString& id, const QString& to, const QString& content) {
        Global->RIOSystemWeb()->SetAlert(Global->LoginId(), id, QString(), to, content, u"无"_s,
                                         QDateTime(QDate::currentDate().addDays(200), QTime(9, 0)), QString(),
                                         QString());
    };
    set(u"{11111111-2222-4333-8444-555555555551}"_s, dc::Admin + u","_s + dc::ShopAssistant,
        u"盘点步行街店仓"_s);
    // As the main window shows it: a page of the stack already on screen, opened before it is current.
    QStackedWidget stack;
    stack.resize(1366, 620);
    stack.addWidget(new QWidget(&stack));
    stack.show();
    auto* page = new TFrameAlertManager(&stack);
    stack.addWidget(page);
    page->Open();
    stack.setCurrentWidget(page);
    QApplication::processEvents();
    auto* grid = Child<TSumDBGrid>(page, "SumDBGrid1");
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const QAbstractItemModel* m = grid->model();
        ASSERT_GT(m->rowCount(), 0);
        int used = 0;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (grid->isColumnHidden(c)) continue;
            used += grid->columnWidth(c);
            for (int r = 0; r < m->rowCount(); ++r) {
                const QString text = m->index(r, c).data(Qt::DisplayRole).toString();
                EXPECT_LE(grid->fontMetrics().horizontalAdvance(text), grid->columnWidth(c) - 4)
                    << "cut: " << text.toStdString();
            }
        }
        EXPECT_GE(used, grid->viewport()->width() - 2) << "提醒内容 takes the rest";
    };
    check("opened");
    set(u"{11111111-2222-4333-8444-555555555552}"_s,
        dc::Admin + u","_s + dc::ShopAssistant + u","_s + dc::Assistant + u","_s + dc::SegAssistant,
        u"盘点步行街店仓库存，核对每一台手机的唯一码并把差异报给总部财务"_s);
    page->ToolButtonRefreshClick();
    QApplication::processEvents();
    check("refreshed");
    stack.resize(1600, 700);
    QApplication::processEvents();
    check("widened");
}
