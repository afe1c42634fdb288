#pragma once

// The employee picker "选择员工": the enabled employees that pass a condition, grouped by shop
// and department, searched by shop, name, department and mobile. A bill picks its handler with
//
//   TFormSelectEmployee::Choose(this, [this](TClientDataSet* Row) { SetHandler(Row); },
//                               {.Filter = TFormSelectEmployee::NotNamed(currentHandler),
//                                .FocusedNodeId = billNodeId});

#include "toolkit/FormSelectBase.h"

struct TSelectEmployeeOptions {
    // A condition over the employee fields ("(EmployeeName <> '张三')"); empty: everyone.
    QString Filter;
    // The shop whose node is chosen when the list opens; empty: all shops.
    QString FocusedNodeId;
    bool OnlyOnce = true;
};

class TFormSelectEmployee : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectEmployee(QWidget* Parent);

    // Shows the picker modally; true when it closed with a pick.
    static bool Choose(QWidget* Parent, TSelectEvent OnSelect, const TSelectEmployeeOptions& Options = {});
    // The condition that leaves that employee out, the name quoted.
    static QString NotNamed(const QString& EmployeeName);

    // Set OnlyOnce before. Loads the enabled employees passing Filter and, with a shop id,
    // chooses that shop's node (an unknown id raises "没有找到往来单位").
    void Open(const QString& Filter, const QString& FocusedNodeId);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;

private:
    TClientDataSet* m_cdsResult;
};
