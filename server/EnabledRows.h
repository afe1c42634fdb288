#pragma once

// Master rows set to "禁用" are kept for the bills that already name them, but a new bill, or a
// line or head column a save changes, may no longer choose them: shops (the head office's state
// never counts), depots, suppliers and customers, products, value-added services, pay types and
// the employees a bill names (经手人 and a work order's 检测工程师 and 维修工程师: enabled
// employees of the company, also an unknown name refused).
// Members and bank accounts have rules of their own where the bills take them.

#include <QString>
#include <QVariant>

#include <vector>

namespace kvo::server {

struct BillContext;

// One value a save wrote into a bill table (a head or a line set), as the client chose it.
struct NamedRowValue {
    QString table;
    QString column;
    QVariant value;
    QVariant before; // what the column held before a change (null on a new row)
};

// Whether a column of a bill table names a master row a user chooses (and so must be enabled).
bool NamesChosenRow(const QString& table, const QString& column);

// Refuses the first value that names a disabled row ("仓库已被禁用：…", "下属门店已被禁用: …",
// "经手人已被禁用：…", "维修工程师不是本企业的员工：…", …) or a handler or engineer who is no employee. An
// opening bill (…初始化单) records what stood at the start, for rows closed since as well (its handler is
// asked); a return, a write-off or an after-sales bill takes goods that are there, of closed products too.
void RefuseDisabledRows(BillContext& c, const QString& billType, const std::vector<NamedRowValue>& written);

// A depot a step of a bill chooses on its own (the receiving depot of a shop transfer).
void RefuseDisabledDepot(BillContext& c, const QString& depotId);

} // namespace kvo::server
