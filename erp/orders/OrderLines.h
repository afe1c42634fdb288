#pragma once

// What the order kinds' lines share: a product with its ordered quantity and the quantity the
// executing bills delivered (a key the server keeps), a price and its amount where the kind has
// one, and the refusal of a product ordered twice.

#include <QString>

class QObject;
class TClientDataSet;

// The lines set: SerialNo, ProductId, Quantity, ExecuteQuantity, ProductType, ShopProductName,
// ProductCode, ProductUnit (sent only to find a line again) and, Priced, Price with the calculated
// Total.
TClientDataSet* DeclareOrderLines(QObject* Owner, const QString& Name, bool Priced);

// The posted line's product.
QString ProductOfLine(TClientDataSet* Lines);

// "商品不能重复", the product code focused.
[[noreturn]] void RefuseRepeatedProduct(TClientDataSet* Lines);
