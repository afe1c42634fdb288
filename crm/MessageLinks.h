#pragma once

// Opening what a message or an alert links to: a bill of the ERP side ("进销存": bill type and
// serial number, through TDmBill.OpenBill), a CRM record ("自定义OA": module and record id) or an
// attendance request ("Wifi考勤"). The record is looked up here; showing a record or a request
// belongs to the editors of those units, which install themselves below.

#include <QString>

#include <functional>

class QWidget;
class TDmRecords;

struct TMessageLinks {
    // Shows the record the module holds current (TFormEditData), modally.
    static std::function<void(QWidget* Parent, TDmRecords& Records)>& ShowRecord();
    // Shows the attendance request, modally.
    static std::function<void(QWidget* Parent, const QString& BillType, const QString& SerialNo)>&
    OpenWorkException();

    // Nothing unless all three are given; other applications do nothing. A record that is gone
    // raises "数据不存在, 数据可能已被删除或者你没有查看权限"; a unit not in this program raises
    // "本版本尚未提供该功能".
    static void Open(QWidget* Parent, const QString& AppName, const QString& ModuleName,
                     const QString& PositionId);
};
