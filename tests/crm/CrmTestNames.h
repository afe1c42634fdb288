#pragma once

#include <QString>

using namespace Qt::StringLiterals;

// The demo company's CRM modules and records the tests work on.
inline const QString Visits = u"客户回访"_s;
inline const QString Repairs = u"维修登记"_s;
inline const QString FirstRepair = u"{2D4E6F80-0000-4000-8000-000000000001}"_s;
inline const QString SecondRepair = u"{2D4E6F80-0000-4000-8000-000000000002}"_s;
