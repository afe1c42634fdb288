/*
 * Configures the shared trend frame for members: items come from the shop, the handler or the
 * source, and a single tab shows Quantity by month on a TrendSumPages page, with sums kept because
 * its no-sum flag is false.
 */
#include "erp/analyses/FrameTrendMemberCenter.h"

#include "erp/analyses/DmTrendMember.h"
#include "erp/analyses/FrameTrendSum.h"

using namespace Qt::StringLiterals;

namespace {

TTrendCentreSpec MemberSpec() {
    const QString caption = u"会员趋势"_s;
    return {
        .Caption = caption,
        .Indicators = {{u"门店"_s, u"NodeName"_s}, {u"经手人"_s, u"Handler"_s}, {u"来源"_s, u"RegisterAt"_s}},
        .Tabs = {{u"明细"_s, u"Quantity"_s, false, {}, TrendSumPages(caption)}}};
}

} // namespace

TFrameTrendMemberCenter::TFrameTrendMemberCenter(QWidget* Owner)
    : TFrameTrendCentre(Owner, MemberSpec(), new TDmTrendMember(nullptr)) {}

TDmTrendMember* TFrameTrendMemberCenter::DmTrendMember() const {
    return static_cast<TDmTrendMember*>(Module());
}
