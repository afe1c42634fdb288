/*
 * Holds one session with the server: the service proxies, the facts about the signed-in user and
 * the data modules that share them. Connect makes the proxies, Login fills in the facts and starts
 * the heartbeat, and SignOut, which the destructor also runs, removes the modules before it ends
 * the server session. Features such as the update check, export, help and push reach this class
 * through Hooks, initialised from DefaultHooks. Connect has to come first, since the proxy getters
 * raise an error while their proxy is null.
 */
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
#include "platform/ui/ModalSeam.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

using namespace Qt::StringLiterals;

TDmGlobal* DmGlobal = nullptr;

namespace {

// In milliseconds, as QTimer takes it: 300000 is five minutes.
constexpr int HeartbeatInterval = 300000;

// The platform's SOAP client limits: connect 10 s, send 180 s, receive 300 s (the defaults of
// SoapTimeouts), set here explicitly so the proxies never depend on a library default.
template <class T> std::unique_ptr<T> newProxy(const QString& serverIp) {
    auto p = std::make_unique<T>(serverIp);
    p->timeouts() = kvo::soap::SoapTimeouts{10000, 180000, 300000};
    return p;
}

[[noreturn]] void notConnected() {
    throw EKvoError(u"尚未连接服务器"_s);
}

} // namespace

// The static is built at the first call, so code that fills in hooks during static initialisation
// finds it ready.
TDmGlobalHooks& TDmGlobal::DefaultHooks() {
    static TDmGlobalHooks hooks;
    return hooks;
}

TDmGlobal::TDmGlobal(QObject* Owner) : QObject(Owner), Hooks(DefaultHooks()) {
    setObjectName(u"DmGlobal"_s);
    m_timer = new QTimer(this);
    m_timer->setObjectName(u"Timer"_s);
    m_timer->setInterval(HeartbeatInterval);
    // Ticks begin only with the direct call of TimerTimer at the end of a successful Login.
    m_timer->stop();
    connect(m_timer, &QTimer::timeout, this, &TDmGlobal::TimerTimer);
    // Only the first object claims the global pointer. A further one leaves it alone, and the
    // destructor clears it only when it points to the object being destroyed.
    if (!::DmGlobal) ::DmGlobal = this;
}

TDmGlobal::~TDmGlobal() {
    SignOut();
    if (::DmGlobal == this) ::DmGlobal = nullptr;
}

// Each step has its own try block, so one failure does not keep the later steps from running. The
// destructor relies on this too: an exception leaving a destructor would end the program.
void TDmGlobal::SignOut() {
    try {
        m_timer->stop();
    } catch (...) {
    }
    // Comes before the modules and the session are taken down, so the hook still finds both.
    // Without a login id there is nothing to unregister.
    if (!m_loginId.isEmpty() && Hooks.UnregisterPush) {
        try {
            Hooks.UnregisterPush(*this);
        } catch (...) {
        }
    }
    // Walked backwards, so that modules entered later go before earlier ones they may rely on;
    // TDmErpPermission, for one, asks DmEmployee while it opens.
    for (auto it = m_moduleOrder.rbegin(); it != m_moduleOrder.rend(); ++it) {
        try {
            delete it->data();
        } catch (...) {
        }
    }
    m_moduleOrder.clear();
    m_modules.clear();
    // The session ends only after the modules are gone, so it is still valid while they are being
    // destroyed. The proxy is null when Connect was never called.
    if (!m_loginId.isEmpty() && m_systemWeb) {
        try {
            m_systemWeb->Logout(m_loginId);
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
    m_serverIp = ServerIp;
    bool result = false;
    try {
        m_systemWeb = newProxy<IKvoSystemWeb>(ServerIp);
        // This first call doubles as the test of whether the server answers at all.
        m_rapidServerTime = m_systemWeb->GetDBServerDateTime();
        // Set before the remaining steps, so an exception from the other proxies or from the
        // update hook still gives true. On a first connection, a proxy that was not reached stays
        // null and its getter raises when used.
        result = true;
        m_crmWeb = newProxy<IKvoCrmWeb>(ServerIp);
        m_erpWeb = newProxy<IKvoErpWeb>(ServerIp);
        // Runs last, when the proxies exist, and before anyone has signed in.
        if (Hooks.UpdateCheck) Hooks.UpdateCheck(*this);
    } catch (...) {
        // False only when the server's time could not be read; later failures still connect.
    }
    return result;
}

void TDmGlobal::Login(const QString& CompanyCode, const QString& EmployeeName, const QString& Password) {
    // Dropped before the attempt, so a refused login does not leave an earlier id behind.
    m_loginId.clear();
    IKvoSystemWeb* system = RIOSystemWeb();
    QString loginId;
    QDateTime loginTime;
    // The id arrives in a local variable and is stored only after the call returns. A refusal
    // raises outside the try block below, where no Logout is needed because no session began.
    system->Login(CompanyCode, EmployeeName, Password,
                  GetFileVersionText(QCoreApplication::applicationFilePath()), u"WINDOWS"_s, loginId,
                  loginTime);
    // Must be stored before the facts are read: opening the employee module below asks this object
    // for LoginId.
    m_loginId = loginId;
    try {
        m_companyCode = CompanyCode;
        m_employeeName = EmployeeName;
        m_isSa = system->IsSa(m_loginId);
        m_isAssistant = system->IsAssistant(m_loginId);
        m_companyName = system->GetCompanyName(m_loginId);
        m_isB2BEnabled = system->IsB2BEnabled(m_loginId);
        m_isO2OEnabled = system->IsO2OEnabled(m_loginId);
        // Loads the employee list as a side effect. A name missing from it raises, and the whole
        // login is then undone.
        m_nodeId = DmEmployee()->GetNodeId(EmployeeName);
        m_moreStockPermissionNodeId = RIOErpWeb()->GetMoreNodePermission(m_loginId, EmployeeName);
    } catch (...) {
        // No half-signed-in state: the server session ends and the facts are dropped, so a
        // retry starts clean and no page works under a login without a shop.
        const QString stale = m_loginId;
        // Cleared only after the copy was taken, because Logout below still needs the id.
        m_loginId.clear();
        m_nodeId.clear();
        m_moreStockPermissionNodeId.clear();
        m_isSa = m_isAssistant = m_isB2BEnabled = m_isO2OEnabled = false;
        // Modules loaded during the attempt hold rows read under the login being dropped, so they
        // are destroyed and the next sign-in loads them afresh.
        for (auto it = m_moduleOrder.rbegin(); it != m_moduleOrder.rend(); ++it)
            delete it->data();
        m_moduleOrder.clear();
        m_modules.clear();
        try {
            // A failing Logout is swallowed here, so that the caller receives the error that broke
            // the login and not this one.
            system->Logout(stale);
        } catch (...) {
        }
        throw;
    }
    // Sends the first heartbeat at once instead of one interval later, and starts the timer.
    TimerTimer();
}

IKvoSystemWeb* TDmGlobal::RIOSystemWeb() const {
    if (!m_systemWeb) notConnected();
    return m_systemWeb.get();
}

IKvoErpWeb* TDmGlobal::RIOErpWeb() const {
    if (!m_erpWeb) notConnected();
    return m_erpWeb.get();
}

IKvoCrmWeb* TDmGlobal::RIOCrmWeb() const {
    if (!m_crmWeb) notConnected();
    return m_crmWeb.get();
}

TDmEmployee* TDmGlobal::DmEmployee() {
    return SharedModule<TDmEmployee>(u"DmEmployee"_s, [](TDmEmployee& m) { m.Open(); });
}

TDmErpPermission* TDmGlobal::DmErpPermission() {
    // Copied so that the opening function carries its own name and does not refer back to this
    // object.
    const QString user = m_employeeName;
    return SharedModule<TDmErpPermission>(u"DmErpPermission"_s,
                                          [user](TDmErpPermission& m) { m.Open(user); });
}

TDmGlobal* OwningGlobal(QObject* Owner) {
    // The nearest match wins: each object is tested as a login object itself, then for its
    // "DmGlobal" property, before its parent is looked at.
    for (QObject* o = Owner; o; o = o->parent()) {
        if (auto* g = qobject_cast<TDmGlobal*>(o)) return g;
        // A window that works for a login object it does not belong to names it.
        if (auto* g = qobject_cast<TDmGlobal*>(o->property("DmGlobal").value<QObject*>())) return g;
    }
    // The global object is used only when the chain names none, so with several login objects a
    // window should be parented to its own or carry the property.
    if (!::DmGlobal) throw EKvoError(u"尚未登录"_s);
    return ::DmGlobal;
}

TDmModules* TDmGlobal::DmModules() {
    return SharedModule<TDmModules>(u"DmModules"_s, [](TDmModules& m) { m.Open(); });
}

TDmModulesPermission* TDmGlobal::DmModulesPermission() {
    const QString user = m_employeeName;
    return SharedModule<TDmModulesPermission>(u"DmModulesPermission"_s,
                                              [user](TDmModulesPermission& m) { m.Open(user); });
}

TDmFlows* TDmGlobal::DmFlows() {
    return SharedModule<TDmFlows>(u"DmFlows"_s, [](TDmFlows& m) { m.Open(); });
}

bool TDmGlobal::ExportData(QWidget* SumDBGrid, const QString& ShortFileName) {
    if (!Hooks.ExportData) throw EKvoError(u"导出功能不可用"_s);
    return Hooks.ExportData(*this, SumDBGrid, ShortFileName);
}

bool TDmGlobal::ImportData(TClientDataSet* Dataset, const QString& KeyField,
                           std::function<void()> BeforeImport, std::function<void()> AfterImport) {
    if (!Hooks.ImportData) throw EKvoError(u"导入功能不可用"_s);
    return Hooks.ImportData(*this, Dataset, KeyField, std::move(BeforeImport), std::move(AfterImport));
}

void TDmGlobal::ShowHelpDoc(const QString& Title) {
    if (!Hooks.ShowHelpDoc) throw EKvoError(u"帮助文档不可用"_s);
    Hooks.ShowHelpDoc(*this, Title);
}

void TDmGlobal::DownloadFile(const QString& FileName, const QString& DestDir) {
    // The name becomes a local path: it must stay a plain name inside DestDir.
    if (FileName.trimmed().isEmpty() || FileName.contains(u'/') || FileName.contains(u'\\') ||
        FileName == u".." || FileName == u".")
        throw EKvoError(u"文件名不正确："_s + FileName);
    // A name such as "a..b.xls" passes the test above, while "sub/a.xls" is refused.
    // DownloadFileTo makes no such test and writes to whatever path it is given.
    DownloadFileTo(FileName, QDir(DestDir).filePath(FileName));
}

void TDmGlobal::DownloadFileTo(const QString& FileName, const QString& FilePath) {
    // Fetched before the disk is touched, so a file the server lacks leaves neither a folder nor
    // an empty file behind.
    const QVariant data = UnpackVariant(RIOSystemWeb()->GetDownloadFileBlob(FileName));
    if (data.isNull()) throw EKvoError(u"服务器上没有文件："_s + FileName);
    QDir().mkpath(QFileInfo(FilePath).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(FilePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(data.toByteArray()) < 0 || !file.commit())
        throw EKvoError(u"无法写入文件："_s + file.fileName() + u"（"_s + file.errorString() + u"）"_s);
}

QString TDmGlobal::DownloadSample(const QString& FileName, const std::function<void()>& BeforeDownload) {
    QString path = ChooseSaveFile(u"下载Excel示例文件"_s, QDir(GetDesktopFolder()).filePath(FileName),
                                  u"Excel 文件 (*.xls)"_s);
    // An empty path means the user cancelled: it is returned as the answer, and neither the
    // callback nor the download runs.
    if (path.isEmpty()) return path;
    // "sample" becomes "sample.xls", but "sample.v2" stays as it is, because "v2" already counts
    // as a suffix.
    if (QFileInfo(path).suffix().isEmpty()) path += u".xls"_s;
    if (BeforeDownload) BeforeDownload();
    DownloadFileTo(FileName, path);
    return path;
}

QString TDmGlobal::GetModuleDiscribe(const QString& ModuelName) const {
    // The leading :: is needed: without it the name would find this method again and the call
    // would recurse without end.
    return ::GetModuleDiscribe(ModuelName);
}

QString TDmGlobal::NodeName(const QString& NodeId) {
    if (Hooks.NodeName) return Hooks.NodeName(*this, NodeId);
    // Until the shop cache exists: the shop row straight from the server.
    TClientDataSet cds;
    cds.setData(
        UnpackVariant(RIOErpWeb()->GetAddressBook(m_loginId, u"下属门店"_s,
                                                  u"(AddressBookId = '"_s + NodeId + u"')"_s, QString()))
            .toByteArray());
    if (cds.IsEmpty()) throw EKvoError(u"没有找到往来单位"_s);
    return cds.FieldByName(u"AddressBookName"_s)->AsString();
}

QString TDmGlobal::NodeState(const QString& NodeId) {
    // The hook answers first when it is set. Without it each call asks the server again, as
    // nothing is cached here.
    if (Hooks.NodeState) return Hooks.NodeState(*this, NodeId);
    TClientDataSet cds;
    QString quoted = NodeId;
    quoted.replace(u'\'', u"''"_s); // the id stays one literal of the filter
    cds.setData(
        UnpackVariant(RIOErpWeb()->GetAddressBook(m_loginId, u"下属门店"_s,
                                                  u"(AddressBookId = '"_s + quoted + u"')"_s, QString()))
            .toByteArray());
    if (cds.IsEmpty()) throw EKvoError(u"没有找到往来单位"_s);
    return cds.FieldByName(u"State"_s)->AsString();
}

void TDmGlobal::TimerTimer() {
    // Stopped while the heartbeat runs, so a tick cannot enter it again if the hook processes
    // events. The interval therefore counts from its end: after a heartbeat of 10 seconds, the
    // next starts 310 seconds after the previous start.
    m_timer->stop();
    try {
        if (Hooks.Heartbeat) Hooks.Heartbeat(*this);
    } catch (...) {
        // The heartbeat never reports a failure; the next tick tries again.
    }
    m_timer->start(HeartbeatInterval);
}
