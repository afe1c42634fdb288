/*
 * Keeps the bands of the profit commission plan in one data set, loaded from the server and sent
 * back as a delta. Each row is checked by itself when it is posted; the rules that tie the bands
 * together wait until the save, when BeforeSend sorts them by start and derives their ends.
 * SendDelta then sends the changes, and Saved reads the plan again.
 */
#include "erp/analyses/DmCommissionProfit.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

TDmCommissionProfit::TDmCommissionProfit(QObject* Owner) : TDataModule(Owner) {
    setObjectName(u"DmCommissionProfit"_s);
    m_cdsCommissionProfit = DeclareDataSet(
        this, u"CdsCommissionProfit"_s,
        {{u"Id", u"", ftInteger, 0, fsKey | fsHidden},
         {u"FromProfit", u"起始毛利", ftCurrency, 0, 0, u"###,###,###,##0.00", u"###########0.00"},
         {u"ToProfit", u"终止毛利", ftCurrency, 0, 0, u"###,###,###,##0.00", u"###########0.00"},
         {u"CommissionRate", u"提成比例", ftCurrency, 0, 0, u"###########0.0 %", u"###########0.0"},
         {u"ModifyUser", u"修改人", ftWideString, 30, fsHidden},
         {u"ModifyTime", u"修改时间", ftDateTime, 0, fsHidden, u"yyyy-mm-dd hh:nn:ss"}});
    SetMainDataSet(m_cdsCommissionProfit, {.ModuleName = u"毛利提成方案"_s});
}

void TDmCommissionProfit::Open() {
    LoadMainPacket(Global().RIOErpWeb()->GetCommissionProfit(Global().LoginId()));
}

QString TDmCommissionProfit::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetCommissionProfit(Global().LoginId(), PackedDelta);
    return QString();
}

void TDmCommissionProfit::Saved(const QString&) {
    Open();
}

void TDmCommissionProfit::NewRecord() {
    // The server numbers a new band.
    m_cdsCommissionProfit->FieldByName(u"Id"_s)->setAsInteger(0);
    TDataModule::NewRecord();
}

void TDmCommissionProfit::BeforePost() {
    NormalizeRow();
    CheckRequired();
    CheckRanges();
    TField* rate = m_cdsCommissionProfit->FieldByName(u"CommissionRate"_s);
    if (rate->AsCurrency() > Currency::fromInt(100)) {
        m_cdsCommissionProfit->FocusControl(rate);
        throw EKvoError(u"提成比例必须小于或等于100"_s);
    }
    // The ceiling above is tested before rounding, so a typed 100.04 is refused although it would
    // round to 100.0. The rate is written back only when rounding changes it: 5.26 becomes 5.3,
    // while 5.2 is left alone.
    const Currency rounded = rate->AsCurrency().rounded(1);
    if (rounded != rate->AsCurrency()) rate->setAsCurrency(rounded);
}

void TDmCommissionProfit::BeforeSend() {
    TClientDataSet* cds = m_cdsCommissionProfit;
    // Every band counts, whatever the page's tree shows.
    const bool filtered = cds->Filtered();
    cds->setFiltered(false);
    // The destructor puts the filter back on every way out, the throws below included.
    struct Restore {
        TClientDataSet* cds;
        bool filtered;
        ~Restore() { cds->setFiltered(filtered); }
    } restore{cds, filtered};
    TField* from = cds->FieldByName(u"FromProfit"_s);
    TField* to = cds->FieldByName(u"ToProfit"_s);
    // Bookmarks let the bands be sorted outside the data set and found again when their ends are
    // written.
    std::vector<std::pair<Currency, TBookmark>> bands;
    for (cds->First(); !cds->Eof(); cds->Next())
        bands.emplace_back(from->AsCurrency(), cds->GetBookmark());
    if (bands.empty()) {
        // The last band was deleted: the plan is one band over every profit, earning nothing.
        cds->Append();
        from->setAsCurrency(Currency());
        cds->FieldByName(u"CommissionRate"_s)->setAsCurrency(Currency());
        cds->Post();
        bands.emplace_back(Currency(), cds->GetBookmark());
    }
    std::stable_sort(bands.begin(), bands.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (bands.front().first > Currency()) throw EKvoError(u"第一条数据的起始毛利必须为0"_s);
    // Starts exactly 10.00 apart pass; two bands with the same start differ by 0 and are refused.
    // The checks finish before any end is written, so a refused plan keeps the ends it had.
    for (size_t i = 1; i < bands.size(); ++i)
        if (bands[i].first - bands[i - 1].first < Currency::fromInt(10))
            throw EKvoError(u"前后数据之间的起始毛利差距必须大于10"_s);
    // Raw values count ten-thousandths, so 100 is 0.01.
    const Currency cent = Currency::fromRaw(100);
    // Starts of 0, 1000 and 5000 get the ends 999.99, 4999.99 and 9999999.00.
    for (size_t i = bands.size(); i-- > 0;) {
        cds->GotoBookmark(bands[i].second);
        const Currency end = i + 1 < bands.size() ? bands[i + 1].first - cent : Currency::fromInt(9999999);
        cds->Edit();
        to->setAsCurrency(end);
        cds->Post();
    }
}
