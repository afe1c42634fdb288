/*
 * Shows a member's header data above a row of tabs and fetches a tab's data from the server when
 * that tab is selected. Open sets the member, loads the header and brings up the first tab;
 * PageControl1Change then picks the loader for the current page and refreshes the buttons. The
 * three bill histories share one description, THistoryTab, and their order in m_histories must
 * match the order of their pages. Opening a bill or a call-back may change the totals, so a change
 * reported from there runs Open again. Bills are opened through a function registered from outside
 * and shared by all cards.
 */
#include "erp/masterdata/FormMemberOverView.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmMemberCommunication.h"
#include "erp/masterdata/FormMemberCommunicationEdit.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/dbctrls/DBText.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/FormSelectBase.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr const char16_t* MoneyEdit = u"###########0.00";
constexpr const char16_t* Day = u"yyyy-mm-dd";

// The function object is created on the first call and is empty until SetBillOpener fills it.
// Returning a reference lets that method replace the same object that OpenBill reads.
TFormMemberOverView::TBillOpener& BillOpener() {
    static TFormMemberOverView::TBillOpener opener;
    return opener;
}

// One layout serves two sets, the member's own binding and the members below him, because both are
// filled by GetWeiXinFans. The two ids and the picture are marked hidden, and LoadWeiXin reads the
// picture by its field name.
TClientDataSet* DeclareWeiXinFans(QObject* Owner, const QString& Name) {
    return DeclareDataSet(Owner, Name,
                          {
                              {u"MemberId", u"", ftGuid, 38, fsHidden},
                              {u"Mobile", u"会员手机号", ftWideString, 30},
                              {u"MemberName", u"会员姓名", ftWideString, 30},
                              {u"ParentMemberId", u"", ftGuid, 38, fsHidden},
                              {u"ParentMobile", u"上级会员手机号", ftWideString, 30},
                              {u"ParentMemberName", u"上级会员姓名", ftWideString, 30},
                              {u"Nickname", u"微信昵称", ftWideString, 60},
                              {u"Province", u"省份", ftWideString, 30},
                              {u"City", u"城市", ftWideString, 30},
                              {u"Sex", u"性别", ftWideString, 10},
                              {u"SubscribeTime", u"首次关注时间", ftDateTime, 0, 0, Day},
                              {u"LastActiveTime", u"最近关注时间", ftDateTime, 0, 0, Day},
                              {u"HeadImg", u"", ftBlob, 0, fsHidden},
                          });
}

// A missing answer throws before setData, so the data set keeps the rows it had.
void Load(TClientDataSet* DataSet, const QVariant& Packed) {
    const QVariant data = UnpackVariant(Packed);
    if (data.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    DataSet->setData(data.toByteArray());
}

TSumDBGrid* MakeGrid(QWidget* Parent, const QString& Name, TDataSource* Source) {
    auto* grid = new TSumDBGrid(Parent);
    grid->setObjectName(Name);
    grid->setReadOnly(true);
    grid->setDataSource(Source);
    return grid;
}

} // namespace

// One history tab: its rows, grid, buttons and how it is fetched.
struct TFormMemberOverView::THistoryTab {
    QString ExportName;
    QString MarkField; // below zero: fuchsia
    // Keeps the open and export buttons enabled even without rows. It is true for the sales
    // history and false for the other two.
    bool AlwaysEnabled = false;
    // Takes a filter text and returns the packed answer, which Load unpacks into Cds.
    std::function<QVariant(const QString& Filter)> Fetch;
    // The data set and source belong to the form and the widgets to their page, so deleting this
    // structure frees none of them.
    TClientDataSet* Cds = nullptr;
    TDataSource* Source = nullptr;
    TSumDBGrid* Grid = nullptr;
    QPushButton* Open = nullptr;
    QPushButton* Export = nullptr;
};

// Replaces whatever was registered before, for cards that are already open too.
void TFormMemberOverView::SetBillOpener(TBillOpener Opener) {
    BillOpener() = std::move(Opener);
}

bool TFormMemberOverView::OpenBill(QWidget* Owner, const QString& BillType, const QString& SerialNo) {
    // The bill dialogs come with the workspace: without them a bill is said to be missing.
    if (!BillOpener()) {
        ShowMessage(u"本版本尚未提供该功能。"_s);
        return false;
    }
    // The opener's result goes back to the caller. OpenHistoryBill takes true as the sign to
    // reload the card.
    return BillOpener()(Owner, BillType, SerialNo);
}

TFormMemberOverView::TFormMemberOverView(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormMemberOverView"_s);
    setWindowTitle(u"会员综合信息"_s);
    m_cdsMemberOverView = DeclareMemberOverView(this, u"CdsMemberOverView"_s);
    m_dsMemberOverView = new TDataSource(this);
    m_dsMemberOverView->setDataSet(m_cdsMemberOverView);

    auto* layout = new QVBoxLayout(this);
    auto* header = Make<QFrame>(u"PanelHeader"_s);
    auto* headerGrid = new QGridLayout(header);
    int cell = 0;
    for (const auto& [label, field] :
         {std::pair{u"会员手机号"_s, u"Mobile"_s}, std::pair{u"会员姓名"_s, u"MemberName"_s},
          std::pair{u"门店"_s, u"NodeName"_s}, std::pair{u"最近回访日期"_s, u"LastCommunicationDate"_s},
          std::pair{u"启用状态"_s, u"State"_s}, std::pair{u"累计消费金额"_s, u"SalesTotal"_s},
          std::pair{u"奖励金"_s, u"Bonuse"_s}, std::pair{u"会员级别"_s, u"MemberClassName"_s},
          std::pair{u"储蓄金"_s, u"Funds"_s}}) {
        auto* text = Make<TDBText>(u"DBText"_s + field, header);
        text->setDataSource(m_dsMemberOverView);
        text->setDataField(field);
        headerGrid->addWidget(MakeLabel(header, label + u":"_s), cell / 3, (cell % 3) * 2);
        headerGrid->addWidget(text, cell / 3, (cell % 3) * 2 + 1);
        ++cell;
    }
    layout->addWidget(header);

    m_pageControl1 = Make<QTabWidget>(u"PageControl1"_s);
    layout->addWidget(m_pageControl1, 1);

    // 微信绑定: the member's own binding with his picture, and the members who followed his code.
    auto* weixin = Make<QWidget>(u"TabSheetWeiXin"_s);
    m_pageControl1->addTab(weixin, u"微信绑定"_s);
    m_cdsWeixinFansSelf = DeclareWeiXinFans(this, u"CdsWeixinFansSelf"_s);
    m_dsWeixinFansSelf = new TDataSource(this);
    m_dsWeixinFansSelf->setDataSet(m_cdsWeixinFansSelf);
    m_cdsWeixinFansChild = DeclareWeiXinFans(this, u"CdsWeixinFansChild"_s);
    auto* dsChild = new TDataSource(this);
    dsChild->setDataSet(m_cdsWeixinFansChild);
    auto* weixinLayout = new QHBoxLayout(weixin);
    auto* picture = Make<QFrame>(u"PanelHeadImg"_s, weixin);
    picture->setFixedSize(140, 140);
    m_imageHead = Make<QLabel>(u"ImageHead"_s, picture);
    m_imageHead->setAlignment(Qt::AlignCenter);
    weixinLayout->addWidget(picture, 0, Qt::AlignTop);
    auto* self = new QGridLayout;
    int row = 0;
    for (const auto& [label, field] :
         {std::pair{u"微信昵称"_s, u"Nickname"_s}, std::pair{u"省份"_s, u"Province"_s},
          std::pair{u"城市"_s, u"City"_s}, std::pair{u"性别"_s, u"Sex"_s},
          std::pair{u"首次关注时间"_s, u"SubscribeTime"_s}, std::pair{u"最近关注时间"_s, u"LastActiveTime"_s},
          std::pair{u"上级会员手机号"_s, u"ParentMobile"_s},
          std::pair{u"上级会员姓名"_s, u"ParentMemberName"_s}}) {
        auto* text = Make<TDBText>(u"DBTextFans"_s + field, weixin);
        text->setDataSource(m_dsWeixinFansSelf);
        text->setDataField(field);
        self->addWidget(MakeLabel(weixin, label + u":"_s), row, 0);
        // The row moves on only after the value is placed, so label and value share a line. The
        // eight pairs fill rows 0 to 7.
        self->addWidget(text, row++, 1);
    }
    self->addWidget(
        MakeLabel(
            weixin,
            u"会员首次登陆商城，将自动绑定微信，并根据微信分享二维码的传播途径，自动实现上下级关系。"_s),
        row++, 0, 1, 2);
    // The note above took row 8 and moved the counter to 9. Giving this empty row the stretch
    // keeps the lines above it together at the top.
    self->setRowStretch(row, 1);
    weixinLayout->addLayout(self, 1);
    auto* children = new QVBoxLayout;
    children->addWidget(MakeLabel(weixin, u"下级会员"_s));
    m_gridChild = MakeGrid(weixin, u"DBGridChild"_s, dsChild);
    for (const char16_t* f : {u"Mobile", u"MemberName", u"Sex", u"SubscribeTime", u"LastActiveTime"})
        m_gridChild->AddColumn(QString::fromUtf16(f));
    children->addWidget(m_gridChild, 1);
    m_panelChildCount = Make<QLabel>(u"PanelChildCount"_s, weixin);
    children->addWidget(m_panelChildCount);
    weixinLayout->addLayout(children, 1);

    TDmGlobal* g = ::DmGlobal;
    // Turns a service method into a fetch function. The three histories can share it because their
    // methods take the same arguments: login, filter and one more text, which is left empty. The
    // pointer and the method are captured by value, since the functions are called long after this
    // constructor has returned.
    const auto fetch = [g](auto method) {
        return [g, method](const QString& Filter) {
            // The global module is the one known when the card was built. If there was none, the
            // signed-in one is asked for at each fetch.
            TDmGlobal& global = g ? *g : TFormSelectBase::SignedIn();
            return (global.RIOErpWeb()->*method)(global.LoginId(), Filter, QString());
        };
    };
    // The order of the three MakeHistoryTab calls matters. It gives sales, bonus and funds the
    // places 0, 1 and 2 in m_histories, which CdsSales, CdsBonuseHistory and CdsFundsHistory use
    // as fixed numbers, and pages 1, 2 and 3, which PageControl1Change works out from them.
    THistoryTab& sales =
        MakeHistoryTab(u"TabSheetSales"_s, u"消费历史"_s, u"消费历史"_s, u"Quantity"_s, true,
                       fetch(&IKvoErpWeb::GetSalesStock),
                       {u"BillDate", u"BillType", u"SerialNo", u"ProductType", u"ShopProductName",
                        u"Quantity", u"OutPrice", u"NodeName", u"Note", u"Remark"});
    // The fields come after the tab because MakeHistoryTab creates the data set. Its grid columns
    // were added by field name, so the names here must match that list.
    DeclareFields(sales.Cds, {
                                 {u"BillDate", u"单据日期", ftDateTime, 0, 0, Day},
                                 {u"BillType", u"单据类别", ftWideString, 30},
                                 {u"SerialNo", u"单据编号", ftWideString, 30},
                                 {u"ProductType", u"商品类别", ftWideString, 30},
                                 {u"ShopProductName", u"商品全称", ftWideString, 200},
                                 {u"Quantity", u"数量", ftInteger},
                                 {u"OutPrice", u"单价", ftBCD, 4, 0, MoneyDisplayFormat, MoneyEdit},
                                 {u"NodeName", u"门店", ftWideString, 60},
                                 {u"Note", u"备注", ftWideString, 300},
                                 {u"Remark", u"明细摘要", ftWideString, 300},
                             });
    THistoryTab& bonuse =
        MakeHistoryTab(u"TabSheetBonuse"_s, u"奖励金明细"_s, u"会员奖励金"_s, u"Bonuse"_s, false,
                       fetch(&IKvoErpWeb::GetBonuseHistory),
                       {u"BillDate", u"BillType", u"SerialNo", u"Bonuse", u"Note", u"Remark", u"Source",
                        u"NodeName", u"SubMemberName", u"SubMemberMobile"});
    DeclareFields(bonuse.Cds, {
                                  {u"BillDate", u"单据日期", ftDateTime, 0, 0, Day},
                                  {u"BillType", u"单据类别", ftWideString, 30},
                                  {u"SerialNo", u"单据编号", ftWideString, 30},
                                  {u"Bonuse", u"合计奖励金", ftBCD, 4, 0, MoneyDisplayFormat, MoneyEdit},
                                  {u"Note", u"备注", ftWideString, 300},
                                  {u"Remark", u"明细摘要", ftWideString, 300},
                                  {u"Source", u"来源", ftWideString, 30},
                                  {u"NodeName", u"门店", ftWideString, 60},
                                  {u"SubMemberName", u"下级会员姓名", ftWideString, 30},
                                  {u"SubMemberMobile", u"下级会员手机号", ftWideString, 30},
                              });
    THistoryTab& funds = MakeHistoryTab(u"TabSheetFunds"_s, u"储蓄金明细"_s, u"会员储蓄金"_s, u"Funds"_s,
                                        false, fetch(&IKvoErpWeb::GetFundsHistory),
                                        {u"Mobile", u"MemberName", u"BillType", u"BillDate", u"SerialNo",
                                         u"Funds", u"NodeName", u"Note", u"Remark"});
    // The NodeName field declared here is also a sort field of this history, see LoadHistory.
    DeclareFields(funds.Cds, {
                                 {u"Mobile", u"会员手机号", ftWideString, 30},
                                 {u"MemberName", u"会员姓名", ftWideString, 30},
                                 {u"BillType", u"单据类别", ftWideString, 30},
                                 {u"BillDate", u"单据日期", ftDateTime, 0, 0, Day},
                                 {u"SerialNo", u"单据编号", ftWideString, 30},
                                 {u"Funds", u"金额", ftBCD, 4, 0, MoneyDisplayFormat, MoneyEdit},
                                 {u"NodeName", u"门店", ftWideString, 60},
                                 {u"Note", u"备注", ftWideString, 300},
                                 {u"Remark", u"明细摘要", ftWideString, 300},
                             });

    // 回访记录: the member's call-backs, each opened in its dialog; a new one starts on this member.
    auto* calls = Make<QWidget>(u"TabSheetCommunication"_s);
    // From here on PageControl1Change finds the pages by object name, so TabSheetCommunication and
    // TabSheetAddr must be kept the same in both places.
    m_pageControl1->addTab(calls, u"回访记录"_s);
    m_dmCommunication = new TDmMemberCommunication(this);
    auto* dsCalls = new TDataSource(this);
    // The grid shows the data set of a module that the card keeps for the list alone.
    // OpenCommunication edits through a second module.
    dsCalls->setDataSet(m_dmCommunication->CdsMemberCommunication());
    auto* callsLayout = new QVBoxLayout(calls);
    auto* callButtons = new QHBoxLayout;
    m_buttonOpenCommunication = MakeButton(
        u"ButtonOpenCommunication"_s, u"打开"_s, [this] { OpenCommunication(false); }, calls);
    callButtons->addWidget(m_buttonOpenCommunication);
    callButtons->addWidget(MakeButton(
        u"ButtonNewCommunication"_s, u"新建"_s, [this] { OpenCommunication(true); }, calls));
    m_buttonExportCommunication = MakeButton(
        u"ButtonExportCommunication"_s, u"导出"_s,
        [this] {
            TDmGlobal& g = ::DmGlobal ? *::DmGlobal : TFormSelectBase::SignedIn();
            g.ExportData(m_gridCommunication, u"会员回访"_s);
        },
        calls);
    callButtons->addWidget(m_buttonExportCommunication);
    callButtons->addStretch();
    callsLayout->addLayout(callButtons);
    m_gridCommunication = MakeGrid(calls, u"DBGridCommunication"_s, dsCalls);
    for (const char16_t* f :
         {u"CommunicationDate", u"NodeName", u"Mobile", u"MemberName", u"Note", u"ModifyUser", u"ModifyTime"})
        m_gridCommunication->AddColumn(QString::fromUtf16(f));
    // A double click does the same as the open button, and OpenCommunication itself returns when
    // there is no row.
    m_gridCommunication->OnDblClick = [this](TSumDBGrid*) {
        RunGuarded([this] { OpenCommunication(false); });
    };
    callsLayout->addWidget(m_gridCommunication, 1);

    // 收货地址 lists the delivery addresses.
    auto* addr = Make<QWidget>(u"TabSheetAddr"_s);
    m_pageControl1->addTab(addr, u"收货地址"_s);
    m_cdsMemberAddr = DeclareDataSet(this, u"CdsMemberAddr"_s,
                                     {
                                         {u"AddrId", u"", ftGuid, 38, fsHidden},
                                         {u"MemberId", u"", ftGuid, 38, fsHidden},
                                         {u"Addr", u"地址", ftWideString, 200},
                                         {u"ReceiverName", u"收件人", ftWideString, 30},
                                         {u"Tel", u"联系电话", ftWideString, 30},
                                         {u"IsDefault", u"是否默认", ftBoolean},
                                     });
    auto* dsAddr = new TDataSource(this);
    dsAddr->setDataSet(m_cdsMemberAddr);
    auto* addrLayout = new QVBoxLayout(addr);
    m_gridAddr = MakeGrid(addr, u"DBGridAddr"_s, dsAddr);
    addrLayout->addWidget(m_gridAddr);

    // Connected after all pages are added, because QTabWidget already reports a change of page
    // when the first one goes in.
    connect(m_pageControl1, &QTabWidget::currentChanged, this,
            [this] { RunGuarded([this] { PageControl1Change(); }); });
    BindKey(Qt::Key_Escape, [this] { reject(); });
    resize(900, 620);
}

// The structures are plain objects without a Qt parent, so they have to be deleted by hand. Their
// data sets and widgets are left to the form.
TFormMemberOverView::~TFormMemberOverView() {
    for (THistoryTab* t : m_histories)
        delete t;
}

// The number is the place given by the order of the MakeHistoryTab calls in the constructor, and
// the two methods below depend on it in the same way.
TClientDataSet* TFormMemberOverView::CdsSales() const {
    return m_histories[0]->Cds;
}
TClientDataSet* TFormMemberOverView::CdsBonuseHistory() const {
    return m_histories[1]->Cds;
}
TClientDataSet* TFormMemberOverView::CdsFundsHistory() const {
    return m_histories[2]->Cds;
}

// Creates the page, data set, grid and buttons of one history and returns its description, so that
// the caller can declare the fields. No data is fetched here.
TFormMemberOverView::THistoryTab&
TFormMemberOverView::MakeHistoryTab(const QString& Name, const QString& Caption, const QString& ExportName,
                                    const QString& MarkField, bool AlwaysEnabled,
                                    std::function<QVariant(const QString&)> Fetch,
                                    std::initializer_list<const char16_t*> Columns) {
    // Allocated on its own, so the returned reference and the pointer captured by the handlers
    // below stay valid while m_histories grows.
    auto* tab = new THistoryTab;
    m_histories.push_back(tab);
    // The place in m_histories, not the page number, which is one higher. The open handlers pass
    // it to OpenHistoryBill.
    const int index = int(m_histories.size()) - 1;
    tab->ExportName = ExportName;
    tab->MarkField = MarkField;
    tab->AlwaysEnabled = AlwaysEnabled;
    tab->Fetch = std::move(Fetch);
    tab->Cds = new TClientDataSet(this);
    // Drops the eight letters of "TabSheet": TabSheetSales gives CdsSales, and further down
    // ButtonOpenSales, ButtonExportSales and DBGridSales. A name with another prefix would be cut
    // in the wrong place.
    tab->Cds->setObjectName(u"Cds"_s + Name.mid(8));
    tab->Source = new TDataSource(this);
    tab->Source->setDataSet(tab->Cds);

    auto* page = Make<QWidget>(Name);
    m_pageControl1->addTab(page, Caption);
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    tab->Open = MakeButton(
        u"ButtonOpen"_s + Name.mid(8), u"打开"_s, [this, index] { OpenHistoryBill(index); }, page);
    tab->Export = MakeButton(
        u"ButtonExport"_s + Name.mid(8), u"导出"_s,
        [this, tab] {
            TDmGlobal& g = ::DmGlobal ? *::DmGlobal : TFormSelectBase::SignedIn();
            g.ExportData(tab->Grid, tab->ExportName);
        },
        page);
    buttons->addWidget(tab->Open);
    buttons->addWidget(tab->Export);
    buttons->addStretch();
    layout->addLayout(buttons);
    tab->Grid = MakeGrid(page, u"DBGrid"_s + Name.mid(8), tab->Source);
    for (const char16_t* f : Columns)
        tab->Grid->AddColumn(QString::fromUtf16(f));
    tab->Grid->OnDblClick = [this, index](TSumDBGrid*) {
        RunGuarded([this, index] { OpenHistoryBill(index); });
    };
    // The value is read from the data set's current row, so this counts on the grid standing on
    // the row it is drawing. A quantity of -1 colours the cells of its row, while 0 leaves them as
    // they are.
    tab->Grid->OnDrawColumnCell = [tab](TSumDBGrid* grid, const QRect&, int, TColumn*, int) {
        if (tab->Cds->Active() && tab->Cds->FieldByName(tab->MarkField)->AsFloat() < 0)
            grid->Canvas().FontColor = QColor(255, 0, 255);
    };
    layout->addWidget(tab->Grid, 1);
    return *tab;
}

// Loads or reloads the whole card. It is also run after a bill or call-back has changed, which
// brings the user back to the first tab.
void TFormMemberOverView::Open(const QString& MemberId) {
    const THourGlass hourGlass;
    // Set before the tab is touched, because PageControl1Change does nothing while the id is
    // empty.
    m_memberId = MemberId;
    TDmGlobal& g = ::DmGlobal ? *::DmGlobal : TFormSelectBase::SignedIn();
    LoadMemberOverView(g, m_cdsMemberOverView, MemberIdFilter(u"MemberId"_s, MemberId));
    // Moving to page 0 fires the change signal, which does the loading. When page 0 is already
    // current no signal comes, so the loader is called directly. Doing both would fetch the data
    // twice.
    if (m_pageControl1->currentIndex() != 0)
        m_pageControl1->setCurrentIndex(0); // loads it
    else
        PageControl1Change();
}

// Fetches the current page again at every change of tab, so nothing is kept from an earlier visit
// and the other pages are not loaded in advance.
void TFormMemberOverView::PageControl1Change() {
    if (m_memberId.isEmpty()) return;
    const THourGlass hourGlass;
    const int index = m_pageControl1->currentIndex();
    // Page 0 is the binding tab and the histories follow it, so page 2 takes m_histories[1], the
    // bonus history. The later pages are told apart by name.
    if (index == 0)
        LoadWeiXin();
    else if (index >= 1 && index <= int(m_histories.size()))
        LoadHistory(*m_histories[size_t(index - 1)]);
    else if (m_pageControl1->currentWidget()->objectName() == u"TabSheetCommunication")
        LoadCommunication();
    else if (m_pageControl1->currentWidget()->objectName() == u"TabSheetAddr")
        LoadAddr();
    // Comes after the loading, since the buttons depend on whether rows arrived.
    SetButtonState();
}

// Asks the same service twice: by MemberId for the member's own binding, and by ParentMemberId for
// the members below him.
void TFormMemberOverView::LoadWeiXin() {
    TDmGlobal& g = ::DmGlobal ? *::DmGlobal : TFormSelectBase::SignedIn();
    Load(m_cdsWeixinFansSelf,
         g.RIOErpWeb()->GetWeiXinFans(g.LoginId(), MemberIdFilter(u"MemberId"_s, m_memberId), QString()));
    QPixmap picture;
    // The picture stays null in three cases: no binding, no image stored, or bytes that cannot be
    // read as JPG. All three end in the grey square below.
    if (!m_cdsWeixinFansSelf->IsEmpty()) {
        const TField* head = m_cdsWeixinFansSelf->FieldByName(u"HeadImg"_s);
        if (!head->IsNull()) picture.loadFromData(head->AsBytes(), "JPG");
    }
    if (picture.isNull()) {
        // Nobody's face: a plain grey square.
        picture = QPixmap(96, 96);
        picture.fill(QColor(210, 210, 210));
    }
    m_imageHead->setPixmap(picture);
    // The frame around the label has the fixed size, so its width and height are the limits for
    // the picture.
    QWidget* box = m_imageHead->parentWidget();
    FitImage(m_imageHead, box->width(), box->height());

    // The added condition leaves out rows that have this member as parent but carry no member id
    // of their own, so the count below covers members only.
    Load(m_cdsWeixinFansChild, g.RIOErpWeb()->GetWeiXinFans(g.LoginId(),
                                                            MemberIdFilter(u"ParentMemberId"_s, m_memberId) +
                                                                u" and (MemberId Is Not Null)"_s,
                                                            QString()));
    // The order is set before First, so the cursor ends on the earliest subscription and not on
    // the first row as delivered.
    m_cdsWeixinFansChild->setIndexFieldNames(u"SubscribeTime"_s);
    m_cdsWeixinFansChild->First();
    m_gridChild->AutoColWidth();
    m_panelChildCount->setText(u"共 %1 人"_s.arg(m_cdsWeixinFansChild->RecordCount()));
}

void TFormMemberOverView::LoadHistory(THistoryTab& Tab) {
    Load(Tab.Cds, Tab.Fetch(MemberIdFilter(u"MemberId"_s, m_memberId)));
    // The funds history gets the shop as a last sort field. The other histories have a NodeName
    // too, so it is the export name that decides, and changing that name at the MakeHistoryTab
    // call would also change the order here.
    Tab.Grid->setSortFields(Tab.Cds->FindField(u"NodeName"_s) && Tab.ExportName == u"会员储蓄金"
                                ? u"BillDate;BillType;SerialNo;NodeName"_s
                                : u"BillDate;BillType;SerialNo"_s);
    Tab.Cds->First();
    Tab.Grid->AutoColWidth();
    // Done after AutoColWidth has fitted the columns to the new rows, so that the note gets its
    // width last.
    Tab.Grid->MaxExpandColWidth(u"Note"_s);
}

void TFormMemberOverView::LoadAddr() {
    TDmGlobal& g = ::DmGlobal ? *::DmGlobal : TFormSelectBase::SignedIn();
    // This call takes the member id itself, where the other loads take a filter text.
    Load(m_cdsMemberAddr, g.RIOErpWeb()->GetMemberAddr(g.LoginId(), m_memberId));
    m_gridAddr->AutoColWidth();
    m_gridAddr->MaxExpandColWidth(u"Addr"_s);
}

TClientDataSet* TFormMemberOverView::CdsMemberCommunication() const {
    return m_dmCommunication->CdsMemberCommunication();
}

void TFormMemberOverView::LoadCommunication() {
    // The list goes through its module instead of Load, and here the filter names the table along
    // with the field.
    m_dmCommunication->Open(MemberIdFilter(u"MemberCommunication.MemberId"_s, m_memberId));
    m_gridCommunication->setSortFields(u"CommunicationDate"_s);
    CdsMemberCommunication()->First();
    m_gridCommunication->AutoColWidth();
    m_gridCommunication->MaxExpandColWidth(u"Note"_s);
}

void TFormMemberOverView::OpenCommunication(bool New) {
    // The dialog works on its own module, so typing and cancelling leave the list on the card
    // alone. It is declared before the dialog and therefore outlives it.
    TDmMemberCommunication dm(this);
    if (New) {
        // A condition that no row meets opens the set empty, ready for Append.
        dm.Open(u"(1 = 0)"_s);
        dm.CdsMemberCommunication()->Append();
        // Mobile and name come from the header's row, so the new call-back starts with the member
        // shown on the card and needs no picker.
        dm.TakeMember(m_memberId, m_cdsMemberOverView->FieldByName(u"Mobile"_s)->AsString(),
                      m_cdsMemberOverView->FieldByName(u"MemberName"_s)->AsString());
    } else {
        TClientDataSet* calls = CdsMemberCommunication();
        // A double click can arrive while the list is empty, and then there is nothing to open.
        if (!calls->Active() || calls->IsEmpty()) return;
        // The time of day is dropped, because the row is looked up again by member and calendar
        // day.
        const QDate day = calls->FieldByName(u"CommunicationDate"_s)->AsDateTime().date();
        const THourGlass hourGlass;
        dm.Open(TDmMemberCommunication::FilterOfMemberDay(m_memberId, day));
    }
    TFormMemberCommunicationEdit dialog(this);
    dialog.Open(&dm);
    ExecModal(dialog);
    // Loads everything again, since the header shows the date of the last call-back.
    if (dialog.DataChanged()) Open(m_memberId);
}

// Goes over the buttons of all tabs, not just the current one. A set that was never loaded is not
// active and counts as having no rows.
void TFormMemberOverView::SetButtonState() {
    {
        TClientDataSet* calls = CdsMemberCommunication();
        const bool rows = calls->Active() && !calls->IsEmpty();
        m_buttonOpenCommunication->setEnabled(rows);
        m_buttonExportCommunication->setEnabled(rows);
    }
    for (THistoryTab* t : m_histories) {
        const bool rows = t->Cds->Active() && !t->Cds->IsEmpty();
        // For the sales history this is true even without rows, so its open button can be pressed
        // on an empty list and OpenHistoryBill has to check for that.
        t->Open->setEnabled(t->AlwaysEnabled || rows);
        t->Export->setEnabled(t->AlwaysEnabled || rows);
    }
}

// Tab is the place in m_histories. The bill is identified to the opener by its type and serial
// number, both read from the current row.
void TFormMemberOverView::OpenHistoryBill(int Tab) {
    THistoryTab& t = *m_histories[size_t(Tab)];
    if (!t.Cds->Active() || t.Cds->IsEmpty()) return;
    const QString type = t.Cds->FieldByName(u"BillType"_s)->AsString();
    const QString serialNo = t.Cds->FieldByName(u"SerialNo"_s)->AsString();
    // The card is loaded again only when the opener returns true. A missing opener gives false and
    // leaves the user on the present tab.
    if (OpenBill(this, type, serialNo)) Open(m_memberId);
}
