/*
 * Dispatches a link by application name to a bill, a CRM record or an attendance request. The CRM
 * branch checks the module, loads the one row by its Id and hands the loaded data module to an
 * installed callback. The attendance branch passes only the two strings on, with no lookup.
 */
#include "crm/MessageLinks.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/KvoCommon.h"
#include "crm/data/DmRecords.h"
#include "erp/workspace/DmBill.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

std::function<void(QWidget*, TDmRecords&)>& TMessageLinks::ShowRecord() {
    // Created on the first call, so an editor may install itself at any point of start-up; until
    // then the function is empty, which Open tests before calling it.
    static std::function<void(QWidget*, TDmRecords&)> f;
    return f;
}

std::function<void(QWidget*, const QString&, const QString&)>& TMessageLinks::OpenWorkException() {
    static std::function<void(QWidget*, const QString&, const QString&)> f;
    return f;
}

void TMessageLinks::Open(QWidget* Parent, const QString& AppName, const QString& ModuleName,
                         const QString& PositionId) {
    if (AppName.isEmpty() || ModuleName.isEmpty() || PositionId.isEmpty()) return;
    const QString missing = u"本版本尚未提供该功能"_s;
    if (AppName == u"进销存") {
        TDmBill bill(nullptr);
        bill.OpenBill(ModuleName, PositionId);
    } else if (AppName == u"自定义OA") {
        TDmModules modules(nullptr);
        modules.Open();
        if (modules.GetTableName(ModuleName).isEmpty())
            throw EKvoError(u"自定义OA的模板不存在: "_s + ModuleName);
        TDmRecords records(nullptr);
        records.Open(ModuleName);
        records.GetData(FilterEquals(u"Id"_s, PositionId));
        if (records.CdsRecords()->IsEmpty())
            throw EKvoError(u"数据不存在, 数据可能已被删除或者你没有查看权限"_s);
        if (!ShowRecord()) throw EKvoError(missing);
        // The callback gets a reference to a local, so it must be done with records when it
        // returns.
        ShowRecord()(Parent, records);
    } else if (AppName == u"Wifi考勤") {
        if (!OpenWorkException()) throw EKvoError(missing);
        OpenWorkException()(Parent, ModuleName, PositionId);
    }
}
