#pragma once

// The system service: sign-in and sign-out, login facts, server time, company facts,
// downloads, updates and help documents. Each method is one line; the parameter names are the wire names.
// Data sets and blobs are byte-array variants (QVariant holding a QByteArray, or null).

#include "platform/soap/ServiceInfo.h"
#include "platform/soap/SoapService.h"

#include <QDateTime>
#include <QVariant>

class IKvoSystemWeb : public kvo::soap::SoapService {
public:
    static constexpr const kvo::soap::ServiceInfo& Info = kvo::soap::SystemWebService;
    // A proxy for the server "host:port".
    explicit IKvoSystemWeb(const QString& ServerIp) : SoapService(Info.url(ServerIp), Info.nameSpace()) {}

    // Sign-in, sign-out and login facts
    KVO_SOAP_METHOD(QDateTime, GetDBServerDateTime)
    KVO_SOAP_METHOD(void, Login, (QString, CompanyCode), (QString, EmployeeName), (QString, Password),
                    (QString, ClientVersion), (QString, Device), (Out<QString>, LoginId),
                    (Out<QDateTime>, LoginTime))
    KVO_SOAP_METHOD(void, Logout, (QString, LoginId))
    KVO_SOAP_METHOD(void, SetLastActiveTime, (QString, LoginId))
    KVO_SOAP_METHOD(bool, IsSa, (QString, LoginId))
    KVO_SOAP_METHOD(bool, IsAssistant, (QString, LoginId))
    KVO_SOAP_METHOD(QString, GetCompanyName, (QString, LoginId))
    KVO_SOAP_METHOD(bool, IsB2BEnabled, (QString, LoginId))
    KVO_SOAP_METHOD(bool, IsO2OEnabled, (QString, LoginId))

    // Alerts: stored and fired by the service
    KVO_SOAP_METHOD(QVariant, GetAlert, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetAlert, (QString, LoginId), (QString, AlertId), (QString, AppName),
                    (QString, AlertTo), (QString, AlertContent), (QString, AlertCycle),
                    (QDateTime, AlertTime), (QString, ModuleName), (QString, PositionId))
    KVO_SOAP_READ_VERSION(SetAlert)
    KVO_SOAP_METHOD(void, DeleteAlert, (QString, LoginId), (QString, AlertId))
    KVO_SOAP_METHOD(void, GetDemoAccount, (Out<QString>, CompanyCode), (Out<QString>, EmployeeName),
                    (Out<QString>, Password))

    // Accounts: one's own password, an administrator's setting of another's, signed-in users,
    // company registration (no login id) and the administrator's password reset by code
    KVO_SOAP_METHOD(void, ChangePassword, (QString, LoginId), (QString, OldPassword), (QString, NewPassword))
    KVO_SOAP_METHOD(void, ResetPassword, (QString, LoginId), (QString, EmployeeName), (QString, Password))
    KVO_SOAP_METHOD(QVariant, GetOnlineUser, (QString, LoginId))
    KVO_SOAP_METHOD(void, KickOnlineUser, (QString, LoginId), (QString, KickEmployeeName), (QString, Device))
    KVO_SOAP_METHOD(QString, RegisterCompany, (QString, Province), (QString, City), (QString, CompanyName),
                    (QString, SaEmployeeName), (QString, SaDepartment), (QString, SaPassword),
                    (QString, SaMobile), (QString, SaQQ), (QString, AgencyMobile))
    KVO_SOAP_METHOD(void, ResetSaPassword, (QString, LoginId), (QString, SaName), (QString, SaMobile),
                    (QString, VerifyCode))

    // SMS credit, orders paid by QR code, feedback
    KVO_SOAP_METHOD(int, GetSmsRemainQuantity, (QString, LoginId))
    KVO_SOAP_METHOD(Currency, GetSmsCost, (int, AddQuantity))
    KVO_SOAP_METHOD(void, GetInvoiceInfo, (QString, LoginId), (Out<QString>, CompanyName),
                    (Out<QString>, TaxNo), (Out<QString>, AddrTel), (Out<QString>, BankAccount),
                    (Out<QString>, PostAddr), (Out<QString>, LinkMan), (Out<QString>, Mobile))
    KVO_SOAP_METHOD(void, NewPaySms, (QString, LoginId), (int, OldRemainQuantity), (int, AddQuantity),
                    (QString, Note), (Out<QString>, SerialNo), (Out<QString>, Url))
    KVO_SOAP_METHOD(QVariant, GetQRCode, (QString, Url), (int, Size))
    KVO_SOAP_METHOD(bool, CheckPaySms, (QString, SerialNo))
    KVO_SOAP_METHOD(bool, CheckPayProductPic, (QString, SerialNo))
    // WeChat payment codes at the counter: one collection per bill; the check answers whether it
    // was paid (the company and rights come from the login, never from the caller's word)
    KVO_SOAP_METHOD(void, NewPayO2OIndent, (QString, LoginId), (QString, AuthCode), (QString, BillType),
                    (QString, SerialNo), (QString, MemberId), (Currency, Total), (QString, Note))
    KVO_SOAP_METHOD(bool, CheckPayO2OIndent, (QString, LoginId), (QString, SerialNo))
    // The company's payment orders (packed rows) that satisfy the filter
    KVO_SOAP_METHOD(QVariant, GetPayO2OIndent, (QString, LoginId), (QString, Filter))
    // Text messages to the recipients (mobiles joined by ","), charged to the company's credit;
    // the company's submitted messages (packed rows)
    KVO_SOAP_METHOD(void, SubmitSms, (QString, LoginId), (QString, Mobiles), (QString, Msg), (bool, NoWait))
    KVO_SOAP_METHOD(QVariant, GetSmsSuccess, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, AddFeedBack, (QString, LoginId), (QString, Suggestion), (QString, ClientVersion),
                    (QString, Device))

    // Downloads and updates
    KVO_SOAP_METHOD(QVariant, GetDownloadFile, (QString, Filter))
    KVO_SOAP_METHOD(QVariant, GetDownloadFileBlob, (QString, FileName))
    KVO_SOAP_METHOD(QString, GetDownloadPath)
    KVO_SOAP_METHOD(QString, GetKvoUpdateExeVersion)
    KVO_SOAP_METHOD(QString, GetKvoMainExeVersion)
    KVO_SOAP_METHOD(QString, GetKvoMainExeUpdateInfo, (QString, Version))

    // The platform's catalogue of product types (packed list)
    KVO_SOAP_METHOD(QVariant, GetCloudProductType, (QString, Filter))
    // The platform's picture catalogue: entries (packed list), the pictures of an entry (packed
    // JPEG at most MaxWidth × MaxHeight, null when missing), and the paid link of a product to an
    // entry
    KVO_SOAP_METHOD(QVariant, GetCloudProduct, (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(int, GetCloudProductPicCount, (QString, ProductId))
    KVO_SOAP_METHOD(QVariant, GetCloudProductPicBlob, (QString, ProductId), (int, Sequence), (int, MaxWidth),
                    (int, MaxHeight))
    KVO_SOAP_METHOD(void, NewPayProductPic, (QString, LoginId), (QString, ProductId),
                    (QString, CloudProductId), (QString, Note), (Out<QString>, SerialNo), (Out<QString>, Url))
    KVO_SOAP_METHOD(Currency, GetProductPicCost)

    // The catalogue of module templates companies publish for each other (a signed-in session
    // reads and installs; a company withdraws only its own): the list (packed), one template's
    // field-definition rows (packed), an install counted, a withdrawal and a publication
    KVO_SOAP_METHOD(QVariant, GetCloudModules, (QString, LoginId))
    KVO_SOAP_METHOD(QVariant, GetCloudModulesBlob, (QString, LoginId), (QString, ModuleId))
    KVO_SOAP_METHOD(void, IncCloudModuleDownloadCount, (QString, LoginId), (QString, ModuleId))
    KVO_SOAP_METHOD(void, DeleteCloudModule, (QString, LoginId), (QString, ModuleId))
    KVO_SOAP_METHOD(void, NewCloudModules, (QString, LoginId), (QString, CatalogName), (QString, ModuleName),
                    (QString, Discribe), (QVariant, Data), (int, Sequence))
    // The industry comparison of one month (packed rows per price band or brand): every other
    // company of the platform, or with Own the caller's own company; a signed-in call only
    KVO_SOAP_METHOD(QVariant, GetCloudPriceRangeSum, (QString, LoginId), (int, Y), (int, M), (bool, Own))
    KVO_SOAP_METHOD(QVariant, GetCloudProfitRateSum, (QString, LoginId), (int, Y), (int, M), (bool, Own))
    KVO_SOAP_METHOD(QVariant, GetCloudSaleAgeSum, (QString, LoginId), (int, Y), (int, M), (bool, Own))

    // Help documents (no login needed): the list, a document's time stamp (invalid when
    // unknown), its packed ".mht" bytes (null when unknown) and a keyword search (packed list)
    KVO_SOAP_METHOD(QVariant, GetHelpDoc, (QString, Filter))
    KVO_SOAP_METHOD(QDateTime, GetHelpDocAppendTime, (QString, Title))
    KVO_SOAP_METHOD(QVariant, GetHelpDocBlob, (QString, Title))
    KVO_SOAP_METHOD(QVariant, SearchHelpDoc, (QString, UserInput))

    // Express tracking: the service asks the tracking service with the company's account and
    // answers the carrier's plain text (the account's key stays with the service)
    KVO_SOAP_METHOD(QString, GetFreightInfo, (QString, LoginId), (QString, FreightCompanyName),
                    (QString, FreightSerialNo))
};
