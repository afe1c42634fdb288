#include "erp/masterdata/FrameMemberBrowse.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmMember.h"
#include "erp/masterdata/FormMemberEdit.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/FrameCustomChart.h"
#include "toolkit/FrameCustomDataSum.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

// The page's rows: member overview rows of one query, with a count column of 1 per member. The
// rows are the server's: nothing here is saved, so posting checks nothing (members are saved
// through TDmMember).
class TFrameMemberBrowse::TDmMemberList : public TDataModule {
public:
    explicit TDmMemberList(QObject* Owner) : TDataModule(Owner) {
        m_cds = DeclareMemberOverView(this, u"CdsMemberOverView"_s);
        m_cds->AddField(ftInteger, u"Quantity"_s, 0, fkCalculated)->setDisplayLabel(u"数量"_s);
        m_cds->OnCalcFields = [](TDataSet* ds) { ds->FieldByName(u"Quantity"_s)->setAsInteger(1); };
        SetMainDataSet(m_cds, {.ModuleName = u"会员"_s, .KeyField = u"MemberId"_s});
    }
    TClientDataSet* Cds() const { return m_cds; }
    void Open(const QString& Filter) {
        m_filter = Filter;
        LoadMainPacket(Global().RIOErpWeb()->GetMemberOverView(Global().LoginId(), Filter, QString()));
    }
    void Reload() override { Open(m_filter); }

protected:
    void BeforePost() override {}
    QString SendDelta(const QVariant&) override { throw EKvoError(u"会员列表不能直接保存"_s); }

private:
    TClientDataSet* m_cds;
    QString m_filter;
};

TFrameMemberBrowse::TFrameMemberBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner,
                       {.Caption = u"会员"_s,
                        .SourceName = u"DsMemberOverView"_s,
                        .GroupFields = u"State"_s,
                        .SortFields = u"MemberName Asc"_s,
                        .Columns = {u"NodeName"_s, u"MemberClassName"_s, u"Mobile"_s, u"MemberName"_s,
                                    u"SalesTotal"_s, u"Bonuse"_s, u"Funds"_s, u"RegisterDate"_s,
                                    u"SubscribeTime"_s, u"LastCommunicationDate"_s, u"State"_s, u"Sex"_s,
                                    u"BirthDay"_s, u"Email"_s, u"Tel"_s, u"Handler"_s, u"Note"_s},
                        .SumFields = u"Funds;SalesTotal;Bonuse"_s,
                        .ImportKeyFields = u"Mobile"_s,
                        .KeyField = u"MemberId"_s}) {
    m_dmList = new TDmMemberList(this);
    // The quick filters, after the keyword search and 所有数据.
    const struct {
        const char16_t* name;
        const char16_t* caption;
        std::function<void()> click;
    } links[] = {
        {u"LabelFunds", u"储蓄金小于0（欠费）", [this] { LabelFundsClick(); }},
        {u"LabelThisMonth", u"本月注册", [this] { LabelThisMonthClick(); }},
        {u"LabelToday", u"今天生日", [this] { BirthDayClick(0); }},
        {u"LabelTomorrow", u"明天生日", [this] { BirthDayClick(1); }},
        {u"LabelAfterTomorrow", u"后天生日", [this] { BirthDayClick(2); }},
        {u"LabelAdvanced", u"高级查询", [this] { LabelAdvancedClick(); }},
    };
    for (const auto& l : links)
        AddQueryLink(QString::fromUtf16(l.name), QString::fromUtf16(l.caption), l.click);
    // Red for disabled members (the base's rule), blue for enabled ones who owe savings.
    Grid()->OnDrawColumnCell = [this](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        const TClientDataSet* ds = m_dmList->Cds();
        if (!ds->Active()) return;
        if (ds->FieldByName(u"State"_s)->AsString() == u"禁用")
            grid->Canvas().FontColor = Qt::red;
        else if (ds->FieldByName(u"Funds"_s)->AsFloat() < 0)
            grid->Canvas().FontColor = Qt::blue;
    };
    if (auto* pages = findChild<QTabWidget*>(u"PageControl1"_s)) {
        auto* sheet = new QWidget(pages);
        sheet->setObjectName(u"TabSheet2"_s);
        new QVBoxLayout(sheet);
        pages->addTab(sheet, u"自定义统计"_s);
        ConnectGuarded(pages, &QTabWidget::currentChanged, this, [this, pages](int index) {
            if (index == 1) PageControl1Change();
            Q_UNUSED(pages)
        });
    }
}

TFrameMemberBrowse::~TFrameMemberBrowse() {
    delete m_dataSum;
}

TClientDataSet* TFrameMemberBrowse::CdsMemberOverView() const {
    return m_dmList->Cds();
}

QDate TFrameMemberBrowse::Today() const {
    return m_dmList->Global().RapidServerTime().date();
}

void TFrameMemberBrowse::Open() {
    LabelThisMonthClick();
    OpenOn(m_dmList);
    FastFilter()->SetDefaultField(u"Mobile"_s);
}

void TFrameMemberBrowse::LoadFilter(const QString& Filter) {
    Grid()->hide();
    struct Finally {
        QWidget* grid;
        ~Finally() { grid->show(); }
    } finally{Grid()};
    {
        const THourGlass hourGlass;
        m_dmList->Open(Filter);
    }
    m_lastFilter = Filter;
    RefreshView();
    Grid()->AutoColWidth();
}

void TFrameMemberBrowse::QuickFilter(const QString& Filter, const QString& LinkName) {
    FastFilter()->SetDefaultContent(QString());
    LoadFilter(Filter);
    ShowActiveQuery(LinkName);
}

void TFrameMemberBrowse::LabelAllDataClick() {
    FastFilter()->SetDefaultContent(QString());
    Tree()->setDatasetFilter(QString());
    if (Tree()->Root()) Tree()->setSelected(Tree()->Root());
    LoadFilter(QString());
    ShowActiveQuery(u"LabelAllData"_s);
}

void TFrameMemberBrowse::LabelFundsClick() {
    QuickFilter(u"(Funds < 0)"_s, u"LabelFunds"_s);
}

void TFrameMemberBrowse::LabelThisMonthClick() {
    QuickFilter(RegisteredInMonthFilter(Today()), u"LabelThisMonth"_s);
}

void TFrameMemberBrowse::BirthDayClick(int DaysFromToday) {
    static const QString links[] = {u"LabelToday"_s, u"LabelTomorrow"_s, u"LabelAfterTomorrow"_s};
    QuickFilter(BirthDayFilter(Today().addDays(DaysFromToday)), links[std::clamp(DaysFromToday, 0, 2)]);
}

void TFrameMemberBrowse::LabelAdvancedClick() {
    TFormSetFilter dialog(this);
    dialog.SetDataset(m_dmList->Cds());
    dialog.SetFilter(m_lastFilter);
    if (ExecModal(dialog) != QDialog::Accepted) return;
    QuickFilter(dialog.Filter(), u"LabelAdvanced"_s);
}

void TFrameMemberBrowse::FastFilterExecute() {
    // The keywords go to the server as the search frame wrote them (values quoted).
    LoadFilter(FastFilter()->Sql());
    ShowActiveQuery(QString());
}

void TFrameMemberBrowse::ToolButtonRefreshClick() {
    const THourGlass hourGlass;
    Open();
}

bool TFrameMemberBrowse::ExecMemberDialog(const QString& MemberId) {
    TFormMemberEdit dialog(this);
    {
        const THourGlass hourGlass;
        dialog.Open(MemberId);
    }
    ExecModal(dialog);
    if (!dialog.DataChanged()) return false;
    const QString id = dialog.MemberId();
    Open();
    if (!id.isEmpty()) m_dmList->Cds()->Locate(u"MemberId"_s, id);
    return true;
}

bool TFrameMemberBrowse::InnerExecEditDialog() {
    TClientDataSet* ds = m_dmList->Cds();
    if (!ds->Active() || ds->IsEmpty()) return false;
    return ExecMemberDialog(ds->FieldByName(u"MemberId"_s)->AsString());
}

void TFrameMemberBrowse::ToolButtonNewClick() {
    ExecMemberDialog(TDmMember::ZeroMemberId);
}

void TFrameMemberBrowse::ToolButtonDeleteClick() {
    TClientDataSet* ds = m_dmList->Cds();
    if (!ds->Active() || ds->IsEmpty()) return;
    if (!MessageBoxQuestion(u"确定要删除当前的数据吗?"_s)) return;
    const QString id = ds->FieldByName(u"MemberId"_s)->AsString();
    TDmMember dm(this);
    dm.Open(MemberIdFilter(u"MemberId"_s, id));
    if (dm.CdsMember()->IsEmpty()) throw EKvoError(u"会员不存在: "_s + id);
    dm.CdsMember()->Delete();
    dm.SetMember(true);
    Open();
}

// ------------------------------------------------------------------------------- import

void TFrameMemberBrowse::InnerCheckImportData(TFormImportData* Import) {
    for (const QString& title : {u"累计消费金额"_s, u"奖励金"_s, u"储蓄金"_s})
        RefuseColumn(Import, title);
    RequireColumns(Import, {u"门店"_s, u"会员姓名"_s, u"会员手机号"_s});
    const int mobile = Import->FindCol(u"会员手机号"_s);
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(mobile, row).trimmed(); },
        [](const QString&) { return QString(); },
        [](int earlier, const QString& key) {
            return u"会员手机号不能重复，与第%1行重复: "_s.arg(earlier) + key;
        });
    const int shop = Import->FindCol(u"门店"_s);
    TDmAddressBook* nodes = m_dmList->Global().DmNode();
    for (int row = 1; row < Import->RowCount(); ++row) {
        const QString name = Import->Cells(shop, row).trimmed();
        if (!nodes->IsNameExists(name)) {
            Import->FocusRow(row);
            throw EKvoError(u"门店不存在: "_s + name);
        }
    }
}

void TFrameMemberBrowse::InnerSaveImportData() {
    // Only new mobiles become members; a row of a listed member changes nothing on the server,
    // so it is reported as skipped and the list shows the server's values again.
    TClientDataSet* list = m_dmList->Cds();
    TDmMember dm(this);
    int created = 0;
    QStringList skipped;
    try {
        dm.Open(u"(1 = 0)"_s);
        TClientDataSet* members = dm.CdsMember();
        TDmAddressBook* nodes = m_dmList->Global().DmNode();
        const TQuietScope quiet(list);
        for (list->First(); !list->Eof(); list->Next()) {
            const TUpdateStatus status = list->UpdateStatus();
            if (status == usModified) skipped << list->FieldByName(u"Mobile"_s)->AsString();
            if (status != usInserted) continue;
            members->Append();
            const QString shop = list->FieldByName(u"NodeName"_s)->AsString();
            members->FieldByName(u"NodeId"_s)->setAsString(nodes->GetAddressBookId(shop));
            members->FieldByName(u"NodeName"_s)->setAsString(shop);
            for (const QString& f :
                 {u"Mobile"_s, u"MemberName"_s, u"BirthDay"_s, u"Email"_s, u"Tel"_s, u"Note"_s})
                members->FieldByName(f)->setValue(list->FieldByName(f)->Value());
            const QString handler = list->FieldByName(u"Handler"_s)->AsString();
            if (!handler.isEmpty()) members->FieldByName(u"Handler"_s)->setAsString(handler);
            members->Post();
            ++created;
        }
        dm.SetMember(true);
    } catch (...) {
        const TQuietScope quiet(list);
        list->CancelUpdates();
        throw;
    }
    LoadFilter(QString());
    QString notice = u"导入了 %1 个新会员。"_s.arg(created);
    if (!skipped.isEmpty())
        notice += u"\n以下 %1 个会员手机号已经存在，已跳过，没有修改：\n"_s.arg(skipped.size()) +
                  QStringList(skipped.mid(0, 20)).join(u"、"_s) +
                  (skipped.size() > 20 ? u" 等"_s : QString());
    ShowMessage(notice);
}

// ------------------------------------------------------------------------------- statistics

void TFrameMemberBrowse::PageControl1Change() {
    TClientDataSet* ds = m_dmList->Cds();
    if (!ds->Active() || ds->IsEmpty()) throw EKvoError(u"没有明细数据可以统计"_s);
    TDmGlobal& g = m_dmList->Global();
    const TPersonalStore store = personal_settings::ErpStore(g);
    TFrameCustomDataSum::WritePresets(store, u"会员"_s,
                                      {{u"门店汇总"_s, u"门店,数量(合计);饼型图,,"_s},
                                       {u"经手人汇总"_s, u"经手人,数量(合计);饼型图,,"_s},
                                       {u"会员级别汇总"_s, u"会员级别,数量(合计);饼型图,,"_s}});
    delete m_dataSum;
    auto* sheet = findChild<QWidget*>(u"TabSheet2"_s);
    m_dataSum = new TFrameCustomDataSum(sheet);
    m_dataSum->Global = &g;
    m_dataSum->setCanExport(g.DmErpPermission()->CheckPermission(u"会员"_s, u"导出"_s, QString(), false));
    m_dataSum->setDataSet(ds);
    m_dataSum->setModuleName(u"会员"_s);
    if (m_dataSum->FrameCustomChart()) m_dataSum->FrameCustomChart()->Expand();
    sheet->layout()->addWidget(m_dataSum);
}
