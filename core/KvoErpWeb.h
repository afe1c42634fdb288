/*
 * Declares the typed client proxy for the main business service, with one macro line per remote
 * call and no business logic on this side. The constructor fixes endpoint and namespace, after
 * which each call passes LoginId first and its own arguments behind it. Lists are read with a
 * Filter text and often a SelectFields text, and edits return as a Delta. Bills follow a longer
 * path: Set saves one and in most cases answers its serial number, and that number then drives
 * Get, Approve, UnApprove and the note update. Orders that can be ended early add a Terminate call
 * on the same number.
 */
#pragma once

// The ERP service: employees, rights, master data, bills, stock, reports and personal settings.
// Each method is one line; the parameter names are the wire names. Data sets and change sets
// are byte-array variants (QVariant holding a QByteArray, or null).

#include "platform/soap/ServiceInfo.h"
#include "platform/soap/SoapService.h"

#include <QDateTime>
#include <QVariant>

// For a new in/out bill, SetInout answers the serial number, which the caller keeps for
// ApproveInout, UnApproveInout and UpdateInoutNote. Other bills repeat this pattern, with
// exceptions: SetCSFix and SetCSToCustom answer nothing because the order's number already exists,
// and a shop transfer has two approvals, of which only ApproveMoveTo takes a depot and a date.
// GetProfitRebate and GetWeiXinSubscribeBonuse return void and deliver two values through Out
// parameters; a rebate of 5 percent is 0.05, not 5. SetWorkPlan names one shop by NodeId, but
// GetWorkPlan takes only year and month. KVO_SOAP_READ_VERSION lines must keep matching the method
// above them.
class IKvoErpWeb : public kvo::soap::SoapService {
public:
    // Binds this class to its own service description; the class differs from other proxies on the
    // same base by this binding and its method list. A wrong binding would still compile, since
    // the type is the same ServiceInfo, but the calls would go out with another service's URL and
    // namespace. The member is a reference, so the described object must have static storage
    // duration, and callers can read it through the class name without creating a proxy.
    static constexpr const kvo::soap::ServiceInfo& Info = kvo::soap::ErpWebService;
    // Asks the description for the URL of the given server and passes it on with the namespace,
    // which takes no server argument. Info is static, so using it in the base initializer is well
    // defined although the object itself isn't constructed yet. The constructor takes no login and
    // its body is empty: who is calling is stated in each method's LoginId instead, so
    // constructing a proxy must not be taken as signing in. It is explicit, so a server address
    // has to be turned into a proxy on purpose.
    explicit IKvoErpWeb(const QString& ServerIp) : SoapService(Info.url(ServerIp), Info.nameSpace()) {}

    // Employees and rights
    KVO_SOAP_METHOD(QVariant, GetEmployee, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetEmployee, (QString, LoginId), (QString, NodeId), (QString, EmployeeName),
                    (QString, Department), (QString, Mobile), (QString, QQ), (bool, IsAssistant),
                    (bool, Disabled))
    KVO_SOAP_READ_VERSION(SetEmployee)
    KVO_SOAP_METHOD(void, DeleteEmployee, (QString, LoginId), (QString, EmployeeName))
    KVO_SOAP_READ_VERSION(DeleteEmployee)
    KVO_SOAP_METHOD(QVariant, GetPermission, (QString, LoginId), (QString, UserName))
    KVO_SOAP_METHOD(QVariant, GetPermissionMask, (QString, LoginId))
    KVO_SOAP_METHOD(QString, GetMoreNodePermission, (QString, LoginId), (QString, UserName))
    // Administrators only: a user's rights as a packed data packet (ModuleName and the seven flags);
    // the other shops as shop ids joined by ";".
    KVO_SOAP_METHOD(void, SetPermission, (QString, LoginId), (QString, UserName), (QVariant, Data))
    KVO_SOAP_READ_VERSION(SetPermission)
    KVO_SOAP_METHOD(void, SetMoreNodePermission, (QString, LoginId), (QString, UserName), (QString, NodeId))
    KVO_SOAP_READ_VERSION(SetMoreNodePermission)
    // The company's event log (packed list), administrators only.
    KVO_SOAP_METHOD(QVariant, GetEventLog, (QString, LoginId), (QString, Filter))
    // Texts a verification code to the administrator's registered mobile.
    KVO_SOAP_METHOD(void, CreateVerifyCode, (QString, LoginId), (QString, Mobile))

    // Master data
    KVO_SOAP_METHOD(QVariant, GetAddressBook, (QString, LoginId), (QString, AddressBookType),
                    (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QString, SetAddressBook, (QString, LoginId), (QString, AddressBookType),
                    (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetDepot, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetDepot, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetProduct, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QString, SetProduct, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetVirtualProduct, (QString, LoginId), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(QString, SetVirtualProduct, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetBank, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetBank, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetPayType, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetPayType, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetProductTradePrice, (QString, LoginId), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(void, SetProductTradePrice, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetProductRetailPrice, (QString, LoginId), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(void, SetProductRetailPrice, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetFinanceCategory, (QString, LoginId))
    // Settings lists per wholesale customer and per product, the figures beside them and the
    // products' links to pictures of the platform's catalogue
    KVO_SOAP_METHOD(QVariant, GetBalanceLimit, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetBalanceLimit, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetBalanceLimitHistory, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(QVariant, GetPartnerPayDays, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetPartnerPayDays, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetProductInPrice, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetProductInPrice, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetPeriodAlert, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetPeriodAlert, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetStockAlert, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetStockAlert, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetLastPurchase, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(QVariant, GetProductRetailPriceHistory, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(QVariant, GetProductPicLink, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetFinanceCategory, (QString, LoginId), (QVariant, Delta))

    // Members: the records, their overview rows (the figures the server keeps) and histories
    KVO_SOAP_METHOD(QVariant, GetMember, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetMember, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetMemberOverView, (QString, LoginId), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetWeiXinFans, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetSalesStock, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetBonuseHistory, (QString, LoginId), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetFundsHistory, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetMemberAddr, (QString, LoginId), (QString, MemberId))

    // Member settings: classes, call-backs, gifts and the bonus rules (rebates are fractions of 1)
    KVO_SOAP_METHOD(QVariant, GetMemberClass, (QString, LoginId))
    KVO_SOAP_METHOD(void, SetMemberClass, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetMemberCommunication, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetMemberCommunication, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetGift, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetGift, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, GetWeiXinSubscribeBonuse, (QString, LoginId), (Out<Currency>, SelfBonuse),
                    (Out<Currency>, ParentBonuse))
    KVO_SOAP_METHOD(void, SetWeiXinSubscribeBonuse, (QString, LoginId), (Currency, SelfBonuse),
                    (Currency, ParentBonuse))
    KVO_SOAP_READ_VERSION(SetWeiXinSubscribeBonuse)
    KVO_SOAP_METHOD(void, GetProfitRebate, (QString, LoginId), (Out<Currency>, SelfRebate),
                    (Out<Currency>, ParentRebate))
    KVO_SOAP_METHOD(void, SetProfitRebate, (QString, LoginId), (Currency, SelfRebate),
                    (Currency, ParentRebate))
    KVO_SOAP_READ_VERSION(SetProfitRebate)

    // Bills: the in/out bills and the purchase and wholesale orders (one packet per bill, lines
    // nested; Set answers the serial number)
    KVO_SOAP_METHOD(QVariant, GetInout, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetInout, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveInout, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveInout, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateInoutNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateInoutNote)
    KVO_SOAP_METHOD(QString, GetRecentFreightCompanyName, (QString, LoginId), (QString, BillType))
    KVO_SOAP_METHOD(QVariant, GetStockAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetStockAdjust, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveStockAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveStockAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateStockAdjustNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateStockAdjustNote)
    KVO_SOAP_METHOD(QVariant, GetShift, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetShift, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveShift, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveShift, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateShiftNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateShiftNote)
    // Shop transfers: the sending shop approves, the receiving shop confirms into a depot on a day.
    KVO_SOAP_METHOD(QVariant, GetMove, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetMove, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveMoveFrom, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, ApproveMoveTo, (QString, LoginId), (QString, SerialNo), (QString, ToDepotId),
                    (QDateTime, ConfirmDate))
    KVO_SOAP_METHOD(void, UnApproveMoveFrom, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveMoveTo, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateMoveNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateMoveNote)
    KVO_SOAP_METHOD(QVariant, GetAlterUniqueCode, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetAlterUniqueCode, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveAlterUniqueCode, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveAlterUniqueCode, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateAlterUniqueCodeNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateAlterUniqueCodeNote)
    // Receipts and payments, balance and bank adjustments, bank transfers; the open receivable
    // and payable lines and the bank accounts' balances and bookings.
    KVO_SOAP_METHOD(QVariant, GetPayment, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetPayment, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApprovePayment, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApprovePayment, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdatePaymentNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdatePaymentNote)
    KVO_SOAP_METHOD(QVariant, GetBalanceAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetBalanceAdjust, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveBalanceAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveBalanceAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateBalanceAdjustNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateBalanceAdjustNote)
    KVO_SOAP_METHOD(QVariant, GetBankAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetBankAdjust, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveBankAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveBankAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateBankAdjustNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateBankAdjustNote)
    KVO_SOAP_METHOD(QVariant, GetTransfer, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetTransfer, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveTransfer, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveTransfer, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateTransferNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateTransferNote)
    KVO_SOAP_METHOD(QVariant, GetIncomeDayEnd, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetIncomeDayEnd, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveIncomeDayEnd, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveIncomeDayEnd, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateIncomeDayEndNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateIncomeDayEndNote)
    KVO_SOAP_METHOD(QVariant, GetIncomeArrive, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetIncomeArrive, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveIncomeArrive, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveIncomeArrive, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateIncomeArriveNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateIncomeArriveNote)
    KVO_SOAP_METHOD(QVariant, GetBonuseAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetBonuseAdjust, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveBonuseAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveBonuseAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateBonuseAdjustNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateBonuseAdjustNote)
    KVO_SOAP_METHOD(QVariant, GetFundsAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetFundsAdjust, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveFundsAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveFundsAdjust, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateFundsAdjustNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateFundsAdjustNote)
    KVO_SOAP_METHOD(QVariant, GetAlterMemberMobile, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetAlterMemberMobile, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveAlterMemberMobile, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveAlterMemberMobile, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateAlterMemberMobileNote, (QString, LoginId), (QString, SerialNo),
                    (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateAlterMemberMobileNote)
    // The takings in transit: one row per daily takings bill and pay type with what is not
    // yet booked into a bank (IncRemainTotal).
    KVO_SOAP_METHOD(QVariant, GetIncIncome, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetIncBalance, (QString, LoginId), (QString, BalanceType), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetBankTotal, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetBankHistory, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    // The settlements of open lines (receipts and payments), with the settled line's partner and product.
    KVO_SOAP_METHOD(QVariant, GetDecBalance, (QString, LoginId), (QString, BalanceType), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetPurchaseStock, (QString, LoginId), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetAlterCostHistory, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(QVariant, GetAlterUniqueCodeHistory, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(QVariant, GetChannelInout, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetChannelInout, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveChannelInout, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveChannelInout, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateChannelInoutNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateChannelInoutNote)
    KVO_SOAP_METHOD(QVariant, GetChannelSettlement, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetChannelSettlement, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveChannelSettlement, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveChannelSettlement, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateChannelSettlementNote, (QString, LoginId), (QString, SerialNo),
                    (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateChannelSettlementNote)
    KVO_SOAP_METHOD(QVariant, GetGiftExchange, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetGiftExchange, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveGiftExchange, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveGiftExchange, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateGiftExchangeNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateGiftExchangeNote)
    KVO_SOAP_METHOD(QVariant, GetGiftExchangeIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetGiftExchangeIndent, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveGiftExchangeIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveGiftExchangeIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateGiftExchangeIndentNote, (QString, LoginId), (QString, SerialNo),
                    (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateGiftExchangeIndentNote)
    KVO_SOAP_METHOD(void, TerminateGiftExchangeIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QVariant, GetAlterCost, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetAlterCost, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveAlterCost, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveAlterCost, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateAlterCostNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateAlterCostNote)
    KVO_SOAP_METHOD(QVariant, GetB2BIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetB2BIndent, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveB2BIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveB2BIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateB2BIndentNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateB2BIndentNote)
    KVO_SOAP_METHOD(void, TerminateB2BIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QVariant, GetMoveIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetMoveIndent, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveMoveIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveMoveIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateMoveIndentNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateMoveIndentNote)
    KVO_SOAP_METHOD(void, TerminateMoveIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QVariant, GetO2OIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetO2OIndent, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveO2OIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveO2OIndent, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateO2OIndentNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateO2OIndentNote)
    KVO_SOAP_METHOD(void, TerminateO2OIndent, (QString, LoginId), (QString, SerialNo))
    // The till bills and the value-added service sales (lines and pay lines nested in the head)
    KVO_SOAP_METHOD(QVariant, GetRetail, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetRetail, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveRetail, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveRetail, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateRetailNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateRetailNote)
    KVO_SOAP_METHOD(QVariant, GetVirtualSales, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetVirtualSales, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveVirtualSales, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveVirtualSales, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateVirtualSalesNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateVirtualSalesNote)

    // Stock and bill lists (filter texts over the result's fields, select lists with sums)
    KVO_SOAP_METHOD(QVariant, GetInStock, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetOutStock, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetOnWayStock, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetMoveStock, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetChannelInStock, (QString, LoginId), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetChannelOutStock, (QString, LoginId), (QString, Filter),
                    (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetStockBill, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    // Stock and receivables as they stood at the end of the filter's day, their ages in days
    // counted to the server's today
    KVO_SOAP_METHOD(QVariant, GetIOHistory, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetBalanceHistory, (QString, LoginId), (QString, BalanceType),
                    (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetVirtualBill, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetFinanceBill, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetMemberBill, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetIndentBill, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetCSBill, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    // After-sales work orders: the acceptance (the order, numbered by the server), its repair and
    // pick-up records (keyed by the order's number; their saves answer nothing), and the
    // manufacturer's send and return bills
    KVO_SOAP_METHOD(QVariant, GetCSFromCustom, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetCSFromCustom, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveCSFromCustom, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveCSFromCustom, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateCSFromCustomNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateCSFromCustomNote)
    KVO_SOAP_METHOD(QVariant, GetRecentCSProduct, (QString, LoginId))
    KVO_SOAP_METHOD(QVariant, GetCSFix, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, SetCSFix, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveCSFix, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveCSFix, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateCSFixNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateCSFixNote)
    KVO_SOAP_METHOD(QVariant, GetCSToCustom, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, SetCSToCustom, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveCSToCustom, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveCSToCustom, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateCSToCustomNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateCSToCustomNote)
    KVO_SOAP_METHOD(QVariant, GetCSToFactory, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetCSToFactory, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveCSToFactory, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveCSToFactory, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateCSToFactoryNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateCSToFactoryNote)
    KVO_SOAP_METHOD(QVariant, GetCSFromFactory, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QString, SetCSFromFactory, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveCSFromFactory, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UnApproveCSFromFactory, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(void, UpdateCSFromFactoryNote, (QString, LoginId), (QString, SerialNo), (QString, Note))
    KVO_SOAP_READ_VERSION(UpdateCSFromFactoryNote)
    KVO_SOAP_METHOD(QVariant, GetGiftExchangeHistory, (QString, LoginId), (QString, Filter))

    // Reports: the sales lines with their costs, the till's pay lines, where a unique code stands
    KVO_SOAP_METHOD(QVariant, GetPay, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(QVariant, GetUniqueCodeState, (QString, LoginId), (QString, UniqueCode))
    // The shops' sales targets with the figures reached
    KVO_SOAP_METHOD(QVariant, GetPerformNode, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetPerformNode, (QString, LoginId), (QVariant, Delta))
    // The sales commission plans: an amount per unit of a product, a rate per band of a bill's profit
    KVO_SOAP_METHOD(QVariant, GetCommissionProduct, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetCommissionProduct, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetCommissionProfit, (QString, LoginId))
    KVO_SOAP_METHOD(void, SetCommissionProfit, (QString, LoginId), (QVariant, Delta))

    // Attendance: the company's shifts, each shop's roster of a month (rows D, EmployeeName,
    // WorkClassId; null removes the month), attendance requests with their approval, the month's
    // day rows computed from rosters, clock-ins and requests, and the shop's clock-in host
    KVO_SOAP_METHOD(QVariant, GetWorkClass, (QString, LoginId))
    KVO_SOAP_METHOD(void, SetWorkClass, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetWorkPlan, (QString, LoginId), (int, Y), (int, M))
    KVO_SOAP_METHOD(void, SetWorkPlan, (QString, LoginId), (QString, NodeId), (int, Y), (int, M),
                    (QString, ModifyUser), (QVariant, Data))
    KVO_SOAP_READ_VERSION(SetWorkPlan)
    KVO_SOAP_METHOD(QVariant, GetWorkException, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(QString, SetWorkException, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, ApproveWorkException, (QString, LoginId), (QString, SerialNo),
                    (QString, ApproveResult), (QString, ApproveNote))
    KVO_SOAP_METHOD(void, UnApproveWorkException, (QString, LoginId), (QString, SerialNo))
    KVO_SOAP_METHOD(QVariant, GetWorkStatistic, (QString, LoginId), (int, Y), (int, M))
    KVO_SOAP_METHOD(void, SetWorkWifiHost, (QString, LoginId), (QString, MacAddr), (QString, HostName),
                    (QString, NodeId))

    // Online shops: the two shops' settings, their bulletins, the wholesale accounts and the
    // retail shops' locations
    KVO_SOAP_METHOD(QVariant, GetB2BShop, (QString, LoginId))
    KVO_SOAP_METHOD(void, SetB2BShop, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetO2OShop, (QString, LoginId))
    KVO_SOAP_METHOD(void, SetO2OShop, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(void, SetO2OAssistant, (QString, LoginId), (QString, EmployeeName))
    KVO_SOAP_READ_VERSION(SetO2OAssistant)
    KVO_SOAP_METHOD(QVariant, GetB2BBulletin, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetB2BBulletin, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetO2OBulletin, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetO2OBulletin, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetB2BAccount, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(void, SetB2BAccount, (QString, LoginId), (QVariant, Delta))
    KVO_SOAP_METHOD(QVariant, GetO2ONode, (QString, LoginId), (QString, Filter), (QString, SelectFields))
    KVO_SOAP_METHOD(void, SetO2ONode, (QString, LoginId), (QVariant, Delta))

    // Workspace
    KVO_SOAP_METHOD(QString, GetO2OAssistant, (QString, LoginId))
    KVO_SOAP_METHOD(void, SetWorkWifiWanIp, (QString, LoginId), (QString, MacAddr), (QString, HostName))
    KVO_SOAP_METHOD(QString, GetPersonal, (QString, LoginId), (QString, ApplicationName), (QString, KeyName))
    KVO_SOAP_METHOD(void, SetPersonal, (QString, LoginId), (QString, ApplicationName), (QString, KeyName),
                    (QString, KeyValue))

    // SMS signature and the switches of the automatic SMS (packed rows BizType, State)
    KVO_SOAP_METHOD(QString, GetSmsPreSign, (QString, LoginId))
    KVO_SOAP_METHOD(void, SetSmsPreSign, (QString, LoginId), (QString, PreSign))
    KVO_SOAP_READ_VERSION(SetSmsPreSign)
    KVO_SOAP_METHOD(QVariant, GetAutoSms, (QString, LoginId))
    KVO_SOAP_METHOD(void, SetAutoSms, (QString, LoginId), (QVariant, Delta))

    // Print templates
    KVO_SOAP_METHOD(QVariant, GetPrintStyle, (QString, LoginId), (QString, Filter))
    KVO_SOAP_METHOD(QDateTime, GetPrintStyleAppendTime, (QString, LoginId), (QString, FileName))
    KVO_SOAP_METHOD(QVariant, GetPrintStyleDoc, (QString, LoginId), (QString, FileName))
    KVO_SOAP_METHOD(void, SetPrintStyle, (QString, LoginId), (QString, FileName), (QVariant, Doc))
};
