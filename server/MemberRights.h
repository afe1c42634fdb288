#pragma once

// Who reads the company's members. A list of members names their mobiles and money: it is read
// with the member right ("会员" 查看), or with the right of a page that reads members for its own
// purpose, as that page reads them. The one member a bill names (by id or mobile, at the till, in
// a member bill, on his card) is looked up by everyone who works with such bills. A list of lines
// that names members beside what it lists (sales, issues, payments, member bills) is read as the
// pages that read it read it, its members only by those who may see them.

#include "server/TableMethods.h"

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
// the given columns under one of the given filters (the assets page sums the members' money by
// class, of those who hold some): a filter that names or narrows to members is no sum of theirs.
struct MemberListRight {
    QString module;
    QString right = u"CanBrowse"_s;
    bool sumsOnly = false;
    QStringList groupColumns;
    QStringList filters; // with sumsOnly: the filters the page sends (an empty one always)
};

// The rule of a member query: the member right opens everything; a filter naming one member
// is open to those who take members; the further rights open what they name; anything else is
// refused in the member right's words.
std::function<void(CallContext&, QStringList&, std::vector<QVariant>&)>
MemberRows(std::vector<MemberListRight> others = {});

// A page that reads a list of lines naming members for its own purpose (a report, a trend, a bill
// dialog's costs), and whether it shows those members.
struct LinesPage {
    QString module;
    QString right = u"CanBrowse"_s;
    bool showsMembers = true;
};

// Who reads a list of lines that names members beside what it lists: the member right, or the
// right of a page that reads it and shows them, reads it all; the right of a page that reads it
// without them (with billDialogs also any right on a bill type, whose dialog reads the lines)
// reads the lines with the members hidden; every user reads the operations brief's figures (a
// select list of briefColumns and sums of briefSums), the members hidden; the one member a bill
// names is read as the member lists answer him. Anyone else is refused in the first page's words.
// A bill list keeps its rows open to every user of its shops (rowsForAll), its members hidden as
// above; with takersSeeMembers the users of bills that take a member see them (the till picks
// its member's orders).
struct MemberLines {
    std::vector<LinesPage> pages;
    bool billDialogs = false;
    QStringList briefColumns;
    QStringList briefSums;
    bool rowsForAll = false;
    bool takersSeeMembers = false;
};

// The columns of a list of lines that name a member (his id, mobile and name, and a customer's
// name or a remark on the rows that carry his), by its source.
const std::vector<HiddenColumns>& MemberColumnsOf(const QString& source);

// Puts the rule on a query of such a list: refused before its own restriction, the source's
// member columns hidden as null wherever the rule hides them.
void ReadMemberLines(QuerySpec& spec, MemberLines lines);

} // namespace kvo::server
