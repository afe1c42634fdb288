#include "core/DmGlobal.h"

#include "core/DmEmployee.h"
#include "core/DmErpPermission.h"
#include "core/DmFlows.h"
#include "core/DmModules.h"
#include "core/DmModulesPermission.h"
#include "core/Global.h"
#include "core/ModuleDiscribe.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTimer>

TDmGlobal* DmGlobal = nullptr;

namespace {

constexpr int HeartbeatInterval = 300000;

// The platform's SOAP client limits: connect 10 s, send 180 s, receive 300 s (the defaults of
// SoapTimeouts), set here explicitly so the proxies never depend on a library default.
template <class T> std::unique_ptr<T> newProxy(const QString& serverIp) {
    auto p = std::make_unique<T>(serverIp);
    p->timeouts() = kvo::soap::SoapTimeouts{10000, 180000, 300000};
    return p;
}

[[noreturn]] void notConnected() {
    throw EKvoError(QStringLiteral("尚未连接服务器"));
}

} // namespace

TDmGlobalHooks& TDmGlobal::DefaultHooks() {
    static TDmGlobalHooks hooks;
    return hooks;
}

TDmGlobal::TDmGlobal(QObject* Owner) : QObject(Owner), Hooks(DefaultHooks()) {
    setObjectName(QStringLiteral("DmGlobal"));
    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("Timer"));
    FTimer->setInterval(HeartbeatInterval);
    FTimer->stop();
    connect(FTimer, &QTimer::timeout, this, &TDmGlobal::TimerTimer);
    if (!::DmGlobal) ::DmGlobal = this;
}

TDmGlobal::~TDmGlobal() {
    SignOut();
    if (::DmGlobal == this) ::DmGlobal = nullptr;
}

void TDmGlobal::SignOut() {
    try {
        FTimer->stop();
    } catch (...) {
    }
    if (!FLoginId.isEmpty() && Hooks.UnregisterPush) {
        try {
            Hooks.UnregisterPush(*this);
        } catch (...) {
        }
    }
    for (auto it = FModuleOrder.rbegin(); it != FModuleOrder.rend(); ++it) {
        try {
            delete it->data();
        } catch (...) {
        }
    }
    FModuleOrder.clear();
    FModules.clear();
    if (!FLoginId.isEmpty() && FSystemWeb) {
        try {
            FSystemWeb->Logout(FLoginId);
        } catch (...) {
        }
    }
    if (Hooks.EndProcess) {
        try {
            Hooks.EndProcess();
        } catch (...) {
        }
    }
}

bool TDmGlobal::Connect(const QString& ServerIp) {
    FServerIp = ServerIp;
    bool result = false;
    try {
        FSystemWeb = newProxy<IKvoSystemWeb>(ServerIp);
        FRapidServerTime = FSystemWeb->GetDBServerDateTime();
        result = true;
        FCrmWeb = newProxy<IKvoCrmWeb>(ServerIp);
        FErpWeb = newProxy<IKvoErpWeb>(ServerIp);
        if (Hooks.UpdateCheck) Hooks.UpdateCheck(*this);
    } catch (...) {
        // False only when the server's time could not be read; later failures still connect.
    }
    return result;
}

void TDmGlobal::Login(const QString& CompanyCode, const QString& EmployeeName, const QString& Password) {
    FLoginId.clear();
    IKvoSystemWeb* system = RIOSystemWeb();
    QString loginId;
    QDateTime loginTime;
    system->Login(CompanyCode, EmployeeName, Password,
                  GetFileVersionText(QCoreApplication::applicationFilePath()), QStringLiteral("WINDOWS"),
                  loginId, loginTime);
    FLoginId = loginId;
    try {
        FCompanyCode = CompanyCode;
        FEmployeeName = EmployeeName;
        FIsSa = system->IsSa(FLoginId);
        FIsAssistant = system->IsAssistant(FLoginId);
        FCompanyName = system->GetCompanyName(FLoginId);
        FIsB2BEnabled = system->IsB2BEnabled(FLoginId);
        FIsO2OEnabled = system->IsO2OEnabled(FLoginId);
        FNodeId = DmEmployee()->GetNodeId(EmployeeName);
        FMoreStockPermissionNodeId = RIOErpWeb()->GetMoreNodePermission(FLoginId, EmployeeName);
    } catch (...) {
        // No half-signed-in state: the server session ends and the facts are dropped, so a
        // retry starts clean and no page works under a login without a shop.
        const QString stale = FLoginId;
        FLoginId.clear();
        FNodeId.clear();
        FMoreStockPermissionNodeId.clear();
        FIsSa = FIsAssistant = FIsB2BEnabled = FIsO2OEnabled = false;
        for (auto it = FModuleOrder.rbegin(); it != FModuleOrder.rend(); ++it)
            delete it->data();
        FModuleOrder.clear();
        FModules.clear();
        try {
            system->Logout(stale);
        } catch (...) {
        }
        throw;
    }
    TimerTimer();
}

IKvoSystemWeb* TDmGlobal::RIOSystemWeb() const {
    if (!FSystemWeb) notConnected();
    return FSystemWeb.get();
}

IKvoErpWeb* TDmGlobal::RIOErpWeb() const {
    if (!FErpWeb) notConnected();
    return FErpWeb.get();
}

IKvoCrmWeb* TDmGlobal::RIOCrmWeb() const {
    if (!FCrmWeb) notConnected();
    return FCrmWeb.get();
}

TDmEmployee* TDmGlobal::DmEmployee() {
    return SharedModule<TDmEmployee>(QStringLiteral("DmEmployee"), [](TDmEmployee& m) { m.Open(); });
}

TDmErpPermission* TDmGlobal::DmErpPermission() {
    const QString user = FEmployeeName;
    return SharedModule<TDmErpPermission>(QStringLiteral("DmErpPermission"),
                                          [user](TDmErpPermission& m) { m.Open(user); });
}

TDmModules* TDmGlobal::DmModules() {
    return SharedModule<TDmModules>(QStringLiteral("DmModules"), [](TDmModules& m) { m.Open(); });
}

TDmModulesPermission* TDmGlobal::DmModulesPermission() {
    const QString user = FEmployeeName;
    return SharedModule<TDmModulesPermission>(QStringLiteral("DmModulesPermission"),
                                              [user](TDmModulesPermission& m) { m.Open(user); });
}

TDmFlows* TDmGlobal::DmFlows() {
    return SharedModule<TDmFlows>(QStringLiteral("DmFlows"), [](TDmFlows& m) { m.Open(); });
}

bool TDmGlobal::ExportData(QWidget* SumDBGrid, const QString& ShortFileName) {
    if (!Hooks.ExportData) throw EKvoError(QStringLiteral("导出功能不可用"));
    return Hooks.ExportData(*this, SumDBGrid, ShortFileName);
}

bool TDmGlobal::ImportData(TClientDataSet* Dataset, const QString& KeyField,
                           std::function<void()> BeforeImport, std::function<void()> AfterImport) {
    if (!Hooks.ImportData) throw EKvoError(QStringLiteral("导入功能不可用"));
    return Hooks.ImportData(*this, Dataset, KeyField, std::move(BeforeImport), std::move(AfterImport));
}

void TDmGlobal::ShowHelpDoc(const QString& Title) {
    if (!Hooks.ShowHelpDoc) throw EKvoError(QStringLiteral("帮助文档不可用"));
    Hooks.ShowHelpDoc(*this, Title);
}

void TDmGlobal::DownloadFile(const QString& FileName, const QString& DestDir) {
    // The name becomes a local path: it must stay a plain name inside DestDir.
    if (FileName.trimmed().isEmpty() || FileName.contains(u'/') || FileName.contains(u'\\') ||
        FileName == u".." || FileName == u".")
        throw EKvoError(QStringLiteral("文件名不正确：") + FileName);
    const QVariant data = UnpackVariant(RIOSystemWeb()->GetDownloadFileBlob(FileName));
    if (data.isNull()) throw EKvoError(QStringLiteral("服务器上没有文件：") + FileName);
    QDir().mkpath(DestDir);
    QSaveFile file(QDir(DestDir).filePath(FileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(data.toByteArray()) < 0 || !file.commit())
        throw EKvoError(QStringLiteral("无法写入文件：") + file.fileName() + QStringLiteral("（") +
                        file.errorString() + QStringLiteral("）"));
}

QString TDmGlobal::GetModuleDiscribe(const QString& ModuelName) const {
    return ::GetModuleDiscribe(ModuelName);
}

QString TDmGlobal::NodeName(const QString& NodeId) {
    if (Hooks.NodeName) return Hooks.NodeName(*this, NodeId);
    // Until the shop cache exists: the shop row straight from the server.
    TClientDataSet cds;
    cds.setData(
        UnpackVariant(RIOErpWeb()->GetAddressBook(
                          FLoginId, QStringLiteral("下属门店"),
                          QStringLiteral("(AddressBookId = '") + NodeId + QStringLiteral("')"), QString()))
            .toByteArray());
    if (cds.IsEmpty()) throw EKvoError(QStringLiteral("没有找到往来单位"));
    return cds.FieldByName(QStringLiteral("AddressBookName"))->AsString();
}

QString TDmGlobal::NodeState(const QString& NodeId) {
    if (Hooks.NodeState) return Hooks.NodeState(*this, NodeId);
    TClientDataSet cds;
    QString quoted = NodeId;
    quoted.replace(u'\'', QStringLiteral("''")); // the id stays one literal of the filter
    cds.setData(
        UnpackVariant(RIOErpWeb()->GetAddressBook(
                          FLoginId, QStringLiteral("下属门店"),
                          QStringLiteral("(AddressBookId = '") + quoted + QStringLiteral("')"), QString()))
            .toByteArray());
    if (cds.IsEmpty()) throw EKvoError(QStringLiteral("没有找到往来单位"));
    return cds.FieldByName(QStringLiteral("State"))->AsString();
}

void TDmGlobal::TimerTimer() {
    FTimer->stop();
    try {
        if (Hooks.Heartbeat) Hooks.Heartbeat(*this);
    } catch (...) {
        // The heartbeat never reports a failure; the next tick tries again.
    }
    FTimer->start(HeartbeatInterval);
}
