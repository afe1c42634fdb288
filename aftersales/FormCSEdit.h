#pragma once

// The modal dialog of one work order (售后工单): its steps as tabs, "受理" (acceptance), "维修"
// (repair in the shop), "返厂" (the manufacturer's bills, read only) and "取机" (pick-up), each
// shown only where the order's progress and shop make it meaningful. A tab with input not saved
// or cancelled cannot be left, nor the dialog closed ("请先保存或者取消"). The function keys act on
// the active tab's buttons. Pages reopen the dialog after approvals so title, tabs and the SMS
// strip follow the server's progress.

#include "platform/base/Currency.h"
#include "platform/ui/FormBase.h"

#include <QString>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TClientDataSet;
class TDmBill;
class TFrameCSFactoryRefer;
class TFrameCSFixEdit;
class TFrameCSFromCustomEdit;
class TFrameCSStepBase;
class TFrameCSToCustomEdit;

class TFormCSEdit : public TFormBase {
    Q_OBJECT
public:
    enum class TTab { FromCustom, Fix, Factory, ToCustom };

    explicit TFormCSEdit(QWidget* Parent = nullptr);
    ~TFormCSEdit() override;

    // Loads the order's joint view, sets title, summary, tabs and SMS strip, shows the tab and
    // reloads its page.
    void Open(const QString& BillType, const QString& SerialNo, TTab Tab = TTab::FromCustom);

    bool DataChanged() const { return m_dataChanged; }
    void MarkDataChanged() { m_dataChanged = true; }
    const QString& BillType() const { return m_billType; }
    const QString& SerialNo() const { return m_serialNo; }
    // A field of the order's joint row; empty without a row.
    QString JointText(const QString& Field) const;
    Currency JointMoney(const QString& Field) const;
    // The joint row (the pick-up print's master record).
    TClientDataSet* JointRow() const;
    TDmBill* DmBill() const { return m_dmBill; }
    void SetTitle(const QString& Title);
    void SetSummary(const QString& Summary);

    bool TabVisible(TTab Tab) const;
    TTab ActiveTab() const;
    // A user's change of tab; false (with the message) when the page being left has input.
    bool SelectTab(TTab Tab);
    bool SmsVisible() const;
    void ButtonSendSmsClick();

    TFrameCSFromCustomEdit* FrameCSFromCustomEdit() const { return m_frameCSFromCustomEdit; }
    TFrameCSFixEdit* FrameCSFixEdit() const { return m_frameCSFixEdit; }
    TFrameCSFactoryRefer* FrameCSFactoryRefer() const { return m_frameCSFactoryRefer; }
    TFrameCSToCustomEdit* FrameCSToCustomEdit() const { return m_frameCSToCustomEdit; }

    // Closing is refused while the active page has input.
    bool FormCloseQuery();
    void done(int Result) override;

protected:
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;

private:
    void PageControl1Change();
    void TabChanged(int Index);
    TFrameCSStepBase* ActivePage() const;
    bool ActivePageEditing() const;

    QString m_billType;
    QString m_serialNo;
    bool m_dataChanged = false;
    bool m_switching = false;
    int m_activeIndex = 0;
    TDmBill* m_dmBill;
    QLabel* m_panelBillType;
    QLabel* m_panelCSFromCustomInfo;
    QWidget* m_panelSendSms;
    QTabWidget* m_pageControl;
    QWidget* m_tabs[4];
    TFrameCSFromCustomEdit* m_frameCSFromCustomEdit = nullptr;
    TFrameCSFixEdit* m_frameCSFixEdit = nullptr;
    TFrameCSFactoryRefer* m_frameCSFactoryRefer = nullptr;
    TFrameCSToCustomEdit* m_frameCSToCustomEdit = nullptr;
};
