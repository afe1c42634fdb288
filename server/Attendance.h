#pragma once

// Work attendance: the company's shifts (班次), each shop's roster of a month (排班计划), the
// employees' attendance requests with their approval (考勤申请单), the clock-ins the shops'
// clock-in hosts report, and the month's day rows of the attendance report (考勤报表) computed
// here from rosters, clock-ins and approved requests. A shop user plans and reads only his own
// shop's rosters, the head office and the administrators every shop's; the report is open to every
// user, over the shops he may see.

#include <QString>

namespace kvo::server {

class KvoServer;
class ServerDb;

namespace attendance {

// The schema step: shifts, rosters, requests, clock-in hosts and clock-ins, and the mask of the
// clock-in area (编辑 is its one right).
const char* SchemaStep();

// Two shifts, the rosters of last month and this month for the demo staff, their clock-ins up to
// yesterday and a few requests; once per company.
void SeedDemo(ServerDb& db, const QString& CompanyCode);

} // namespace attendance

// GetWorkClass, SetWorkClass, GetWorkPlan, SetWorkPlan, GetWorkException, SetWorkException,
// ApproveWorkException, UnApproveWorkException, GetWorkStatistic, SetWorkWifiHost and
// SetWorkWifiWanIp (ERP).
void RegisterAttendanceMethods(KvoServer& server);

} // namespace kvo::server
