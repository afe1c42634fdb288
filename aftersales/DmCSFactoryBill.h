#pragma once

// What the manufacturer's two bills share (售后返厂单 TDmCSToFactory, 售后返回单 TDmCSFromFactory):
// one factory (a supplier) per bill and one line per work order, copied from the order; an order
// is on a bill once ("商品不能重复"), and changing the factory removes every line, so a bill never
// mixes factories. The server numbers the bill and moves the orders on approval.

#include "erp/workspace/DmBillModule.h"
#include "toolkit/FieldSpec.h"

#include <vector>

class TDmCSFactoryBill : public TDmBillModule {
    Q_OBJECT
public:
    TClientDataSet* CdsFactoryBill() const { return CdsHead(); }
    TClientDataSet* CdsFactoryBillDtl() const { return CdsLines(); }

    // The factory chosen in the picker (AddressBookId, AddressBookName, Tel, Addr, Linkman,
    // Mobile); the same factory again changes nothing.
    void SetFactory(TClientDataSet* Row);
    // A work order picked from the joint view becomes a line.
    void AppendOrder(TClientDataSet* Order);
    // The condition of the orders this bill may take (its shop, their progress, and for a return
    // its factory), built with the shared quoting helpers.
    virtual QString OrderFilter() const = 0;

protected:
    // Head and line fields besides the shared ones (the send bill's freight, the return's fee
    // and new code).
    TDmCSFactoryBill(QObject* Owner, const QString& HeadName, const QString& LineName,
                     const QString& LineField, std::vector<TFieldSpec> HeadExtra,
                     std::vector<TFieldSpec> LineExtra);
    void ChecksLast(TClientDataSet* DataSet) override;
};
