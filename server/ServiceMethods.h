#pragma once

// The methods each service answers. Most ERP and CRM methods are declared in one table per
// service (TableMethods); the functions here add those and the ones with real rules.

namespace kvo::server {

class KvoServer;

void RegisterSystemMethods(KvoServer& server);
void RegisterErpMethods(KvoServer& server);
void RegisterCrmMethods(KvoServer& server);
// The catalogue of module templates (system service); called by RegisterCrmMethods.
void RegisterCrmCatalogueMethods(KvoServer& server);
// Products and value-added services (ERP), the platform's product types (system).
void RegisterProductMethods(KvoServer& server);
// Passwords, the event log, registration, verification codes, SMS credit and payments,
// feedback, and the administrators' setting of ERP rights (system and ERP).
void RegisterAccountMethods(KvoServer& server);
// Partners and shops, depots, bank accounts, pay types, finance categories, prices (ERP).
void RegisterMasterDataMethods(KvoServer& server);
// Member classes, call-backs, gifts and the bonus rules (ERP).
void RegisterMemberSettingsMethods(KvoServer& server);
// SMS submission against the company's credit, the SMS history (system), signature and automatic
// SMS (ERP).
void RegisterSmsMethods(KvoServer& server);
// Bills and stock (ERP): every bill family, the stock views and the bill lists.
void RegisterBillMethods(KvoServer& server);
void RegisterInOutBills(KvoServer& server);
void RegisterIndentBills(KvoServer& server);
void RegisterStockAdjustBills(KvoServer& server);
void RegisterTransferBills(KvoServer& server);
void RegisterAlterUniqueCodeBills(KvoServer& server);
void RegisterPaymentBills(KvoServer& server); // receipts, payments, balance adjustments
void RegisterBankBills(KvoServer& server);    // bank adjustments and bank transfers
void RegisterChannelBills(KvoServer& server);
void RegisterGiftBills(KvoServer& server);
void RegisterAlterCostBills(KvoServer& server);
void RegisterAfterSalesBills(KvoServer& server); // work orders and the manufacturer's bills
void RegisterStockMethods(KvoServer& server);
// Members, their overview rows and histories (ERP).
void RegisterMemberMethods(KvoServer& server);
// Credit limits, payment terms, markups, stock-age ceilings, safety stock, the figures beside
// the price lists, picture links (ERP) and the picture catalogue (system).
void RegisterSettingsListMethods(KvoServer& server);

} // namespace kvo::server
