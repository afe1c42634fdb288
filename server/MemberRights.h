#pragma once

// Who reads the company's members. A list of members names their mobiles and money: it is read
// with the member right ("会员" 查看), or with the right of a page that reads members for its own
// purpose, as that page reads them. The one member a bill names (by id or mobile, at the till, in
// a member bill, on his card) is looked up by everyone who works with such bills.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvo::server {

class CallContext;

// Whether a filter names one member and nothing else: "(MemberId = 'x')", "(Mobile = 'x')" (a
// table name before the field allowed), his WeChat children "(ParentMemberId = 'x') and
// (MemberId Is Not Null)", or one of his call-backs "… and (CommunicationDate = 'd')".
bool NamesOneMember(const QString& filter);

// Whether the caller works with bills or pages that take a member (any right on one of them, the
// online shop's customer service, an administrator): he looks up the one member he names.
bool TakesMembers(CallContext& c);

// A further right that opens a member list, and what it opens: any list, or only sums grouped by
// the given columns (the assets page sums the members' money by class).
struct MemberListRight {
    QString module;
    QString right = u"CanBrowse"_s;
    bool sumsOnly = false;
    QStringList groupColumns;
};

// The rule of a member query: the member right opens everything; a filter naming one member
// is open to those who take members; the further rights open what they name; anything else is
// refused in the member right's words.
std::function<void(CallContext&, QStringList&, std::vector<QVariant>&)>
MemberRows(std::vector<MemberListRight> others = {});

} // namespace kvo::server
