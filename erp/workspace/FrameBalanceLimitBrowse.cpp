/*
 * Shows the enabled credit limits in a keyed browse page and lets a user delete or import them.
 * InnerReload copies the service's answer into m_cdsResult, a client-side list that also holds the
 * computed reference limits; edits to stored limits go through the separate data module m_dm
 * instead. RowIsRed reads the current row of the list, while ToolButtonDeleteClick and
 * InnerImportDataSet each reopen m_dm with their own filter before using it. Open fills the list
 * first and then hands both to OpenOn.
 */
#include "erp/workspace/FrameBalanceLimitBrowse.h"

#include "erp/masterdata/DmBalanceLimit.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmKeptValue.h"
#include "erp/workspace/FormBalanceLimitEdit.h"
#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormImportData.h"

using namespace Qt::StringLiterals;

namespace {} // namespace

TFrameBalanceLimitBrowse::TFrameBalanceLimitBrowse(QWidget* Owner)
    : TFrameKeyedBrowse(Owner,
                        {.Caption = u"信用额度"_s,
                         .SourceName = u"DsResult"_s,
                         .SortFields = u"PartnerName Asc"_s,
                         .ImportKeyFields = u"PartnerName"_s,
                         .ReloadAfterImport = true,
                         .KeyField = u"PartnerId"_s},
                        TKeyPicker::Customer),
      m_dm(new TDmBalanceLimit(this)),
      m_cdsResult(DeclareDataSet(
          this, u"CdsResult"_s,
          {
              {u"PartnerId", u"", ftGuid, 38, fsHidden},
              {u"PartnerName", u"往来单位", ftWideString, 60},
              {u"Area", u"区域", ftWideString, 30},
              {u"SumSales", u"30天提货总额", ftCurrency, 0, 0, MoneyDisplayFormat},
              {u"AvgSales", u"日均提货额", ftCurrency, 0, 0, MoneyDisplayFormat},
              {u"SumBalance", u"欠款总额", ftCurrency, 0, 0, MoneyDisplayFormat},
              {u"DSO", u"变现天数", ftFloat, 0, 0, u"#############0.0 天"},
              {u"MaxBalance", u"信用额度", ftCurrency, 0, 0, MoneyDisplayFormat},
              {u"ThreeDayBalance", u"参考设置值|3天额度", ftCurrency, 0, 0, MoneyDisplayFormat},
              {u"SevenDayBalance", u"参考设置值|7天额度", ftCurrency, 0, 0, MoneyDisplayFormat},
              {u"FifteenDayBalance", u"参考设置值|15天额度", ftCurrency, 0, 0, MoneyDisplayFormat},
              {u"ThirtyDayBalance", u"参考设置值|30天额度", ftCurrency, 0, 0, MoneyDisplayFormat},
          })) {}

void TFrameBalanceLimitBrowse::Open() {
    InnerReload();
    OpenOn(m_dm, m_cdsResult);
}

void TFrameBalanceLimitBrowse::InnerReload() {
    TDmGlobal& g = m_dm->Global();
    // The answer is fetched into a local set before m_cdsResult is touched, so if the service call
    // or the unpacking raises, the rows of the last load are still there.
    TClientDataSet answer;
    answer.setData(UnpackVariant(g.RIOErpWeb()->GetBalanceLimitHistory(g.LoginId(), u"(State = '启用')"_s))
                       .toByteArray());
    TQuietScope quiet(m_cdsResult);
    // The list is closed and created anew instead of being appended to, so no row of an earlier
    // load can appear twice. The guard lets the first load, when nothing is open yet, take the
    // same path.
    if (m_cdsResult->Active()) m_cdsResult->Close();
    m_cdsResult->CreateDataSet();
    m_cdsResult->setLogChanges(false);
    m_cdsResult->setIndexFieldNames(u"PartnerName"_s);
    for (answer.First(); !answer.Eof(); answer.Next()) {
        m_cdsResult->Append();
        for (const char16_t* f : {u"PartnerId", u"PartnerName", u"Area"})
            m_cdsResult->FieldByName(QString::fromUtf16(f))
                ->setAsString(answer.FieldByName(QString::fromUtf16(f))->AsString());
        for (const char16_t* f : {u"MaxBalance", u"SumSales", u"AvgSales", u"SumBalance"})
            m_cdsResult->FieldByName(QString::fromUtf16(f))
                ->setAsCurrency(answer.FieldByName(QString::fromUtf16(f))->AsCurrency());
        m_cdsResult->FieldByName(u"DSO"_s)->setAsFloat(answer.FieldByName(u"DSO"_s)->AsFloat());
        // The reference limits are the average daily sales times a number of days. With AvgSales
        // 1,000 the row gets 3,000, 7,000, 15,000 and 30,000. They are computed here and not read
        // from the answer.
        const Currency avg = answer.FieldByName(u"AvgSales"_s)->AsCurrency();
        const std::pair<const char16_t*, int> days[] = {{u"ThreeDayBalance", 3},
                                                        {u"SevenDayBalance", 7},
                                                        {u"FifteenDayBalance", 15},
                                                        {u"ThirtyDayBalance", 30}};
        for (const auto& [f, n] : days)
            m_cdsResult->FieldByName(QString::fromUtf16(f))->setAsCurrency(avg * n);
        m_cdsResult->Post();
    }
    m_cdsResult->First();
}

bool TFrameBalanceLimitBrowse::RowIsRed() const {
    if (!m_cdsResult->Active() || m_cdsResult->IsEmpty()) return false;
    // A limit of zero or less never turns a row red, whatever is owed. With a limit of 5,000 a
    // debt of exactly 5,000 stays plain and 5,000.01 is red.
    const Currency limit = m_cdsResult->FieldByName(u"MaxBalance"_s)->AsCurrency();
    return limit > Currency() && m_cdsResult->FieldByName(u"SumBalance"_s)->AsCurrency() > limit;
}

TFormKeyedEdit* TFrameBalanceLimitBrowse::CreateKeyedDialog() {
    return new TFormBalanceLimitEdit(this);
}

void TFrameBalanceLimitBrowse::ToolButtonDeleteClick() {
    if (!m_cdsResult->Active() || m_cdsResult->IsEmpty()) return;
    if (!MessageBoxQuestion(DeleteQuestionOf())) return;
    const QString id = m_cdsResult->FieldByName(u"PartnerId"_s)->AsString();
    m_dm->Open(FilterEquals(u"PartnerId"_s, id));
    // The stored record is looked up afresh by PartnerId, because the list is only a copy and the
    // limit may be gone by now. The error is raised before anything is deleted.
    if (m_dm->CdsBalanceLimit()->IsEmpty()) throw EKvoError(u"信用额度数据不存在: "_s + id);
    m_dm->CdsBalanceLimit()->Delete();
    m_dm->SetBalanceLimit(true);
    // The list row goes last: if SetBalanceLimit raises, the row stays on the page.
    m_cdsResult->Delete();
    RefreshView();
}

TClientDataSet* TFrameBalanceLimitBrowse::InnerImportDataSet() {
    // Every stored limit: a sheet row updates its customer's limit or adds one.
    m_dm->Open(QString());
    return m_dm->CdsBalanceLimit();
}

void TFrameBalanceLimitBrowse::InnerCheckImportData(TFormImportData* Import) {
    // These two headings are the display labels that the constructor gives PartnerName, the import
    // key, and MaxBalance. Keep them equal when a label changes.
    RequireColumns(Import, {u"往来单位"_s, u"信用额度"_s});
}

void TFrameBalanceLimitBrowse::FillSampleFile(const QString& FileName) {
    FillCustomerSample(FileName, u"MaxBalance"_s);
}
