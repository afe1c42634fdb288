// The client itself (ClientMain, as the program runs it), driven for the tests that end it from
// outside: once signed in it opens what --scenario names with a field being typed, prints
// "ready" and runs on until something ends it.
//   kvo-client-child <server> --demo --scenario=<designer|bill|rights|page>
//     designer  the CRM home's design centre with a combined report's designer open
//     bill      the 采购入库单 --serial=<number> with a line cell being typed
//     rights    the user dialog's 自定义OA权限 tab with the module 客户回访 open
//     page      the 商品 list with its search being typed
// Message boxes are answered OK (their texts go to stderr); dialogs run for real.

#include "app/ClientMain.h"
#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/FormMain.h"
#include "crm/FrameCrmPermissionCenter.h"
#include "crm/designer/FrameDesignCenter.h"
#include "crm/form/FrameCrmManager.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/FormUserEdit.h"
#include "erp/workspace/FrameErpManager.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ModalSeam.h"
#include "tests/app/TypeInto.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

// Runs Shown on the dialog once ExecModal shows it.
void WhenShown(std::function<void(QDialog&)> Shown) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, Shown] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        poll->deleteLater();
        poll->stop();
        QApplication::setActiveWindow(d);
        QApplication::processEvents();
        Shown(*d);
    });
    poll->start(200);
}

void Drive(TFormMain& Main, const QString& Scenario, const QString& Serial) {
    if (Scenario == u"designer") {
        TDmGlobal& g = *Main.DmGlobal();
        g.DmModules()->NewModule(u"R"_s, u"R测试"_s);
        g.DmModules()->SetModuleSequence(u"客户管理,客户回访|售后服务,维修登记|报表,R测试"_s);
        Main.SpeedButtonCrmManagerClick();
        auto* manager = qobject_cast<TFrameCrmManager*>(Main.FrameCrmManager());
        for (int tab = 0; tab < manager->TabSet1()->count(); ++tab)
            if (manager->TabSet1()->tabText(tab) == u"模板设计"_s) manager->SelectTab(tab);
        auto* centre = qobject_cast<TFrameDesignCenter*>(manager->FrameDesignCenter());
        centre->Open(u"R测试"_s);
        QTimer::singleShot(300, qApp, &Ready);
    } else if (Scenario == u"bill") {
        WhenShown([](QDialog& d) {
            auto* grid = d.findChild<TSumDBGrid*>(u"SumDBGrid1"_s);
            if (grid && kvo::test::TypeIntoACell(grid, u"7"_s))
                Ready();
            else
                std::fprintf(stderr, "no cell takes input in %s\n", d.metaObject()->className());
        });
        TDmBill bills(Main.DmGlobal());
        bills.OpenBill(u"采购入库单"_s, Serial);
    } else if (Scenario == u"rights") {
        WhenShown([](QDialog& d) {
            auto& user = static_cast<TFormUserEdit&>(d);
            user.ShowTab(4);
            auto* centre = user.findChild<TFrameCrmPermissionCenter*>();
            const auto found =
                centre->TreeView()->findItems(u"客户回访"_s, Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) centre->TreeViewClick(found.first());
            Ready();
        });
        TFormUserEdit user(&Main, *Main.DmGlobal());
        user.Open(Main.DmGlobal()->EmployeeName());
        ExecModal(user);
    } else if (Scenario == u"page") {
        Main.SpeedButtonErpManagerClick();
        auto* erp = qobject_cast<TFrameErpManager*>(Main.FrameErpManager());
        QWidget* page = erp->OpenEntry(u"商品"_s);
        for (QLineEdit* e : page->findChildren<QLineEdit*>())
            if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) {
                e->setFocus();
                QTest::keyClicks(e, u"mate"_s);
                break;
            }
        QTimer::singleShot(300, qApp, &Ready);
    }
}

} // namespace

int main(int argc, char** argv) {
    QString scenario, serial;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith("--scenario=")) scenario = QString::fromUtf8(argv[i] + 11);
        if (QByteArray(argv[i]).startsWith("--serial=")) serial = QString::fromUtf8(argv[i] + 9);
    }
    // Nobody is there to answer: message boxes are answered OK, dialogs run as in the program.
    TScopedModalResponder unattended(
        [](const TMessageRequest& r) {
            std::fprintf(stderr, "kvo: %s\n", r.Text.toLocal8Bit().constData());
            return QMessageBox::Ok;
        },
        [](QDialog& d) { return ExecDialog(d); }, [](const TFileRequest&) { return QString(); });
    return ClientMain(argc, argv, [scenario, serial](TFormMain& Main) {
        QTimer::singleShot(0, &Main, [&Main, scenario, serial] { Drive(Main, scenario, serial); });
    });
}
