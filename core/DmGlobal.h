#pragma once

// The one global login object: the three service proxies of the chosen server, the login facts,
// the shared data modules (created and opened on first read, owned until sign-out) and the small
// shared operations. The main window creates it; every part reaches it as DmGlobal.
//
// Later parts hook in through TDmGlobalHooks (update check, heartbeat, push channel, export and
// import dialogs, help documents, shop names) and add their shared data modules through
// SharedModule().

#include "core/KvoCrmWeb.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class QWidget;
class TClientDataSet;
class TDmEmployee;
class TDmErpPermission;
class TDmModules;
class TDmModulesPermission;
class TDmFlows;
class TDmGlobal;
class TDmProduct;
class TDmVirtualProduct;
class TDmAddressBook;
class TDmDepot;

// Behaviour that later parts supply. Every TDmGlobal copies TDmGlobal::DefaultHooks() when it
// is created; a test may change the hooks of its own instance.
struct TDmGlobalHooks {
    // Connect, after the proxies exist: the update check (it may start the updater and end the
    // program). Errors are swallowed by Connect.
    std::function<void(TDmGlobal&)> UpdateCheck;
    // The heartbeat's work (last-active time, server time, clock-in host, push registration).
    std::function<void(TDmGlobal&)> Heartbeat;
    // Sign-out: unregister the push callback registered under the login id.
    std::function<void(TDmGlobal&)> UnregisterPush;
    // Sign-out, last step: end the process.
    std::function<void()> EndProcess;
    // The export and import dialogs; True when they closed with OK.
    std::function<bool(TDmGlobal&, QWidget* SumDBGrid, const QString& ShortFileName)> ExportData;
    std::function<bool(TDmGlobal&, TClientDataSet* Dataset, const QString& KeyField,
                       std::function<void()> BeforeImport, std::function<void()> AfterImport)>
        ImportData;
    std::function<void(TDmGlobal&, const QString& Title)> ShowHelpDoc;
    // A shop's name by id (the shop cache once it exists; by default asked from the server).
    std::function<QString(TDmGlobal&, const QString& NodeId)> NodeName;
    // A shop's state by id, "启用" or "禁用" (by default asked from the server).
    std::function<QString(TDmGlobal&, const QString& NodeId)> NodeState;
};

class TDmGlobal : public QObject {
    Q_OBJECT
public:
    explicit TDmGlobal(QObject* Owner = nullptr);
    // Signs out: timer off, push callback unregistered, shared data modules freed last-first,
    // Logout; every step ignores errors.
    ~TDmGlobal() override;

    static TDmGlobalHooks& DefaultHooks();
    TDmGlobalHooks Hooks;

    // Builds the three proxies for "host:port" and reads the server time; False when the server
    // could not be reached or its time not read. Never raises.
    bool Connect(const QString& ServerIp);
    // Signs in and loads the login facts; raises the server's error on a refused sign-in and
    // "没有找到员工: " + name when the user is not in the employee list.
    void Login(const QString& CompanyCode, const QString& EmployeeName, const QString& Password);

    // Login facts
    const QString& ServerIp() const { return m_serverIp; }
    const QDateTime& RapidServerTime() const { return m_rapidServerTime; }
    void SetRapidServerTime(const QDateTime& Value) { m_rapidServerTime = Value; }
    const QString& LoginId() const { return m_loginId; }
    const QString& CompanyCode() const { return m_companyCode; }
    const QString& CompanyName() const { return m_companyName; }
    const QString& EmployeeName() const { return m_employeeName; }
    const QString& NodeId() const { return m_nodeId; }
    const QString& MoreStockPermissionNodeId() const { return m_moreStockPermissionNodeId; }
    bool IsSa() const { return m_isSa; }
    bool IsAssistant() const { return m_isAssistant; }
    bool IsB2BEnabled() const { return m_isB2BEnabled; }
    bool IsO2OEnabled() const { return m_isO2OEnabled; }

    // The proxies; "尚未连接服务器" before the first successful Connect.
    IKvoSystemWeb* RIOSystemWeb() const;
    IKvoErpWeb* RIOErpWeb() const;
    IKvoCrmWeb* RIOCrmWeb() const;

    // Shared data modules, created with this object as owner and opened on first read.
    TDmEmployee* DmEmployee();
    TDmErpPermission* DmErpPermission();
    TDmModules* DmModules();
    TDmModulesPermission* DmModulesPermission();
    TDmFlows* DmFlows();
    // The product and value-added service caches. Their classes live in erp/masterdata, which
    // also defines these two (the core library never creates them itself).
    TDmProduct* DmProduct();
    TDmVirtualProduct* DmVirtualProduct();
    // The partner caches (vendors, wholesale customers, own shops) and the depots of every shop;
    // defined in erp/masterdata too.
    TDmAddressBook* DmVendor();
    TDmAddressBook* DmCustom();
    TDmAddressBook* DmNode();
    TDmDepot* DmDepot();

    // The shared instance of a data module under Key: created with this object as owner and
    // opened by Open on first use; kept until sign-out and freed last-first. A failed Open
    // leaves nothing behind, so the next read tries again.
    template <class T> T* SharedModule(const QString& Key, const std::function<void(T&)>& Open) {
        auto it = m_modules.find(Key);
        if (it != m_modules.end() && it->second) return static_cast<T*>(it->second.data());
        std::unique_ptr<T> module(new T(this));
        Open(*module);
        T* raw = module.release();
        m_modules[Key] = raw;
        m_moduleOrder.push_back(raw);
        return raw;
    }

    // Shared operations
    bool ExportData(QWidget* SumDBGrid, const QString& ShortFileName);
    bool ImportData(TClientDataSet* Dataset, const QString& KeyField, std::function<void()> BeforeImport = {},
                    std::function<void()> AfterImport = {});
    void ShowHelpDoc(const QString& Title);
    // Fetches the file from the system service and writes DestDir + FileName, replacing it.
    void DownloadFile(const QString& FileName, const QString& DestDir);
    // The same, written to FilePath.
    void DownloadFileTo(const QString& FileName, const QString& FilePath);
    // "下载Excel示例文件": a save dialog proposes FileName on the desktop, and the server's sample
    // of that name is written under the name chosen there (".xls" added to a name typed without
    // one), after BeforeDownload (a notice). The path written; empty when the dialog was cancelled.
    QString DownloadSample(const QString& FileName, const std::function<void()>& BeforeDownload = {});
    QString GetModuleDiscribe(const QString& ModuelName) const;
    // The shop's name (used by refusals that name the head office).
    QString NodeName(const QString& NodeId);
    // The shop's state, "启用" or "禁用"; "没有找到往来单位" when there is no such shop.
    QString NodeState(const QString& NodeId);

    // The heartbeat timer (300000 ms, off until sign-in) and its tick.
    QTimer* Timer() const { return m_timer; }
    void TimerTimer();

private:
    void SignOut();

    QString m_serverIp;
    QDateTime m_rapidServerTime;
    QString m_loginId;
    QString m_companyCode;
    QString m_companyName;
    QString m_employeeName;
    QString m_nodeId;
    QString m_moreStockPermissionNodeId;
    bool m_isSa = false;
    bool m_isAssistant = false;
    bool m_isB2BEnabled = false;
    bool m_isO2OEnabled = false;
    std::unique_ptr<IKvoSystemWeb> m_systemWeb;
    std::unique_ptr<IKvoErpWeb> m_erpWeb;
    std::unique_ptr<IKvoCrmWeb> m_crmWeb;
    QTimer* m_timer = nullptr;
    std::map<QString, QPointer<QObject>> m_modules;
    std::vector<QPointer<QObject>> m_moduleOrder;
};

// The instance the main window created (null before and after).
extern TDmGlobal* DmGlobal;

// The login object a data module works for: the first one among its owner and the owner's
// owners (or named by one of them in its property "DmGlobal"), else DmGlobal ("尚未登录" without
// either).
TDmGlobal* OwningGlobal(QObject* Owner);
