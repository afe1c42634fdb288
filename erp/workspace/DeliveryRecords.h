#pragma once

// The stock movements that executed an order, as the order dialogs' tab "发货记录" lists them.

#include <QString>

class QWidget;
class TClientDataSet;
class TDmGlobal;

// The stock movements executing the order (Receipts: what came in, else what went out).
enum class TDeliveryRecords { Issues, Receipts };

// Fills Records anew (change log off) from the movements of OrderSerialNo (issues naming it,
// receipts of the bills naming it): the fields
// named Prefix + BillType, SerialNo, BillDate, Quantity, Price, Total, and ProductType,
// ShopProductName, UniqueCode; Total := Quantity × Price. Nothing is read without a number.
// Ordered by SerialNo, ProductType, ShopProductName; the cursor on the first.
void FillDeliveryRecords(TDmGlobal& Global, QWidget* Owner, TClientDataSet* Records,
                         const QString& OrderSerialNo, TDeliveryRecords Kind, const QString& Prefix);
