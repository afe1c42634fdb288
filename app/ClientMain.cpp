#include "app/ClientMain.h"

#include "aftersales/AfterSalesPages.h"
#include "core/CheckUpdate.h"
#include "core/DmGlobal.h"
#include "core/FormLogin.h"
#include "core/FormMain.h"
#include "core/FormShowException.h"
#include "core/FrameHelpDoc.h"
#include "core/Heartbeat.h"
#include "core/PageRegistry.h"
#include "crm/MessageLinks.h"
#include "crm/designer/CrmDesigner.h"
#include "crm/form/CrmForms.h"
#include "erp/analyses/AnalysisPages.h"
#include "erp/channel/ChannelPages.h"
#include "erp/gifts/GiftPages.h"
#include "erp/masterdata/MasterDataHooks.h"
#include "erp/orders/OrderPages.h"
#include "platform/base/Errors.h"
#include "platform/office/OfficeConvert.h"
#include "platform/system/QuitOnSignals.h"
#include "platform/system/SignInMarker.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/KvoApplication.h"
#include "platform/ui/ModalSeam.h"
#include "platform/ui/ScreenRoom.h"
#include "shop/ShopPages.h"
#include "shop/attendance/FormWorkExceptionEdit.h"
#include "toolkit/ExcelHooks.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each folder registers its own pages (and the entries of its home page).
void registerPages() {
    RegisterAnalysisPages();
    RegisterChannelPages();
    RegisterGiftPages();
    RegisterOrderPages();
    RegisterCrmForms();
    RegisterCrmDesigner();
    RegisterAfterSalesPages();
    RegisterShopPages();
    // A message about an attendance request opens it (the messages view cannot see the shop pages).
    TMessageLinks::OpenWorkException() = [](QWidget* Parent, const QString& BillType,
                                            const QString& SerialNo) {
        TFormWorkExceptionEdit dialog(Parent);
        dialog.Open(BillType, SerialNo);
        ExecModal(dialog);
    };
}

} // namespace

int ClientMain(int argc, char** argv, const std::function<void(TFormMain&)>& SignedIn) {
    TKvoApplication app(argc, argv);
    // A logout of the desktop session (SIGTERM), Ctrl+C or a lost terminal leave as a close does.
    QuitOnSignals();
    // What an earlier client that was killed or crashed left behind goes first.
    TOfficeConvert::removeLeftovers();
    // Print previews all day: LibreOffice is started once and kept (and ended with the program).
    TOfficeConvert::setResident(true);

    QString serverList;
    QString screenshot;
    bool demo = false;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--demo"_s)
            demo = true;
        else if (args[i] == u"--screenshot"_s && i + 1 < args.size())
            screenshot = args[++i];
        else if (serverList.isEmpty() && !args[i].startsWith(u"--"))
            serverList = args[i];
    }

    InstallShowExceptionHandler();
    TDmGlobalHooks& hooks = TDmGlobal::DefaultHooks();
    THeartbeat::InstallHooks(hooks);
    hooks.UpdateCheck = [](TDmGlobal& g) { RunUpdateCheck(g); };
    hooks.ShowHelpDoc = [](TDmGlobal& g, const QString& title) { ShowHelpDocDialog(g, title); };
    InstallExcelHooks(hooks);
    InstallMasterDataHooks(hooks);
    registerPages();
    TFormLogin::SetServerListParam(serverList);

    // Unattended runs answer the notices with OK. Nobody would close an error dialog: the error
    // goes to stderr and the program ends with a non-zero code.
    std::unique_ptr<TScopedModalResponder> unattended;
    if (!screenshot.isEmpty()) {
        SetApplicationErrorHandler([](const std::exception& E) {
            if (dynamic_cast<const EAbort*>(&E)) return;
            const auto* kvo = dynamic_cast<const EKvoError*>(&E);
            const QString text = kvo ? kvo->message() : QString::fromUtf8(E.what());
            std::fprintf(stderr, "kvo: %s\n", text.toLocal8Bit().constData());
            QCoreApplication::exit(1);
        });
        unattended = std::make_unique<TScopedModalResponder>(
            [](const TMessageRequest& r) {
                std::fprintf(stderr, "kvo: %s\n", r.Text.toLocal8Bit().constData());
                return QMessageBox::Ok;
            },
            [](QDialog& d) { return d.exec(); }, [](const TFileRequest&) { return QString(); });
    }
    if (demo) TFormLogin::SetAutoDemo(true);

    auto* main = new TFormMain;
    // Without a window manager (xvfb-run) "maximised" means nothing: take the screen's size.
    if (QScreen* screen = QGuiApplication::primaryScreen()) main->setGeometry(ScreenRoom(screen));
    main->showMaximized();
    std::function<void(TFormMain&)> ready = SignedIn;
    if (!screenshot.isEmpty())
        // A moment for the start page to paint, then it is saved.
        ready = [screenshot](TFormMain& shown) {
            QTimer::singleShot(1500, &shown, [&shown, screenshot] {
                const bool saved = shown.grab().save(screenshot);
                std::fprintf(stderr, "kvo: screenshot %s %s\n", saved ? "saved to" : "could not be saved to",
                             screenshot.toLocal8Bit().constData());
                QCoreApplication::exit(saved ? 0 : 1);
            });
        };
    if (ready) {
        // Once the start page shows after sign-in.
        auto* poll = new QTimer(main);
        QObject::connect(poll, &QTimer::timeout, main, [main, poll, ready] {
            if (!main->Painted() || main->LabelLoginInfo->text() == u"未登录"_s) return;
            poll->stop();
            ready(*main);
        });
        poll->start(200);
    }
    // A signal a dialog's own loop took before this one ran asks no less.
    const int rc = QuitSignal() ? 128 + QuitSignal() : app.exec();
    // The sign-in marker goes when the message loop ends, before the window and the login object.
    TSignInMarker::ReleaseAll();
    delete main;
    TOfficeConvert::stopResident();
    return rc;
}
