#pragma once

// "会员综合信息", the file card of one member: the figures the server keeps in the header, and six
// tabs (微信绑定, 消费历史, 奖励金明细, 储蓄金明细, 回访记录, 收货地址) loaded again every time one is
// shown. A history row opens its bill; when the bill changed anything the whole card reloads.
//
//   TFormMemberOverView card(this);
//   card.Open(memberId);
//   ExecModal(card);

#include "platform/ui/FormBase.h"

#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;
class TClientDataSet;
class TDataSource;
class TDmMemberCommunication;
class TSumDBGrid;

class TFormMemberOverView : public TFormBase {
    Q_OBJECT
public:
    // Opens a bill by type and number modally; true when it changed data. The bill layer
    // installs its dispatch; without one every bill type is unknown.
    using TBillOpener = std::function<bool(QWidget* Owner, const QString& BillType, const QString& SerialNo)>;
    static void SetBillOpener(TBillOpener Opener);
    static bool OpenBill(QWidget* Owner, const QString& BillType, const QString& SerialNo);

    explicit TFormMemberOverView(QWidget* Parent);
    ~TFormMemberOverView() override;

    // Loads the header and shows the first tab.
    void Open(const QString& MemberId);
    const QString& MemberId() const { return m_memberId; }

    TClientDataSet* CdsMemberOverView() const { return m_cdsMemberOverView; }
    TClientDataSet* CdsWeixinFansSelf() const { return m_cdsWeixinFansSelf; }
    TClientDataSet* CdsWeixinFansChild() const { return m_cdsWeixinFansChild; }
    TClientDataSet* CdsSales() const;
    TClientDataSet* CdsBonuseHistory() const;
    TClientDataSet* CdsFundsHistory() const;
    TClientDataSet* CdsMemberAddr() const { return m_cdsMemberAddr; }
    TClientDataSet* CdsMemberCommunication() const;
    QTabWidget* PageControl1() const { return m_pageControl1; }

    // Loads the tab now shown (every time it is shown).
    void PageControl1Change();
    // 打开 of a history tab (0 sales, 1 bonus, 2 savings): the current row's bill.
    void OpenHistoryBill(int Tab);
    // 打开 (the current call-back's day) and 新建 (a new call-back to this member) of 回访记录.
    void OpenCommunication(bool New);

private:
    struct THistoryTab;
    void LoadWeiXin();
    void LoadHistory(THistoryTab& Tab);
    void LoadAddr();
    void LoadCommunication();
    void SetButtonState();
    THistoryTab& MakeHistoryTab(const QString& Name, const QString& Caption, const QString& ExportName,
                                const QString& MarkField, bool AlwaysEnabled,
                                std::function<QVariant(const QString&)> Fetch,
                                std::initializer_list<const char16_t*> Columns);

    QString m_memberId;
    TClientDataSet* m_cdsMemberOverView;
    TDataSource* m_dsMemberOverView;
    TClientDataSet* m_cdsWeixinFansSelf;
    TDataSource* m_dsWeixinFansSelf;
    TClientDataSet* m_cdsWeixinFansChild;
    TSumDBGrid* m_gridChild;
    QLabel* m_imageHead;
    QLabel* m_panelChildCount;
    TDmMemberCommunication* m_dmCommunication;
    TSumDBGrid* m_gridCommunication;
    QPushButton* m_buttonOpenCommunication;
    QPushButton* m_buttonExportCommunication;
    TClientDataSet* m_cdsMemberAddr;
    TSumDBGrid* m_gridAddr;
    QTabWidget* m_pageControl1;
    std::vector<THistoryTab*> m_histories;
};
