#pragma once

// The modules whose rights the user editor's tabs edit, as the right editor takes them: one line
// per module, "group|module|note", the group only on the first line of each group. Every module
// whose mask leaves an operation to the user is on a tab (the pages of the home pages' trees that
// ask a right included), so whatever the mask lets a user be given can be given and copied; a
// module on two tabs (订单报表, 单据查询) is one stored right.

#include <QString>

namespace erp_rights {

QString ErpModules();        // 进销存权限
QString OnlineShopModules(); // 微商城权限
QString AfterSalesModules(); // 售后维修权限
QString AttendanceModules(); // 考勤权限

// Whether Name is a module of 进销存权限 (every bill type is one).
bool IsErpModule(const QString& Name);

} // namespace erp_rights
