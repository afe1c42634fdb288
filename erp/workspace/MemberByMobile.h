#pragma once

// The member a bill line or head names by his mobile (typed, imported): the text is checked as a
// mobile number before it goes into the filter ("手机号码不正确"), then "会员手机号不存在：" +
// mobile when no member has it and "该会员已被禁用" for a disabled member.

#include <QString>

class QObject;

void FindMemberByMobile(QObject* Owner, const QString& Mobile, QString& MemberId, QString& MemberName);
