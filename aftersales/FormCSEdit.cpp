/*
 * Shows one work order across four tabs and decides which are visible and when one may be left.
 * Open loads the order's joint row, sets title, summary and tabs from it, and then opens the
 * active page. Pages are created on first use and opened again each time their tab is entered.
 * m_activeIndex holds the page in force, against which unsaved input is checked, and m_switching
 * mutes the tab signal while the code itself moves tabs. The joint row is read again only by Open,
 * so a change made on the server shows here after the next Open.
 */
#include "aftersales/FormCSEdit.h"

#include "aftersales/DmCSFromCustom.h"
#include "aftersales/FrameCSFactoryRefer.h"
#include "aftersales/FrameCSFixEdit.h"
#include "aftersales/FrameCSFromCustomEdit.h"
#include "aftersales/FrameCSToCustomEdit.h"
#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/workspace/DmBill.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DataModule.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormCSEdit::TFormCSEdit(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormCSEdit"_s);
    setWindowTitle(CSWorkOrder);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setMinimumSize(400, 300);
    resize(980, 690);
    SetEnterAsTab(true);
    m_dmBill = new TDmBill(this);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    // The bill type is read at the click, not now, since Open sets it later.
    title->addWidget(MakeButton(u"SpeedButtonShowHelp"_s, u"使用帮助"_s,
                                [this] { m_dmBill->Global().ShowHelpDoc(m_billType); }));
    m_panelBillType = Make<QLabel>(u"PanelBillType"_s);
    QFont bold = m_panelBillType->font();
    bold.setBold(true);
    m_panelBillType->setFont(bold);
    title->addWidget(m_panelBillType, 1);
    layout->addLayout(title);
    m_panelCSFromCustomInfo = Make<QLabel>(u"PanelCSFRomCustomInfo"_s);
    layout->addWidget(m_panelCSFromCustomInfo);
    m_panelSendSms = Make<QWidget>(u"PanelSendSms"_s);
    m_panelSendSms->setStyleSheet(u"background: rgb(255, 0, 128);"_s);
    auto* sms = new QHBoxLayout(m_panelSendSms);
    sms->addWidget(MakeButton(
        u"ButtonSendSms"_s, u"发送短信通知客户取机"_s, [this] { ButtonSendSmsClick(); }, m_panelSendSms));
    sms->addStretch(1);
    m_panelSendSms->setVisible(false);
    layout->addWidget(m_panelSendSms);
    m_pageControl = Make<QTabWidget>(u"PageControl1"_s);
    // The order of these entries gives the tab indexes. They are cast to and from TTab, and
    // PageControl1Change also uses them as plain numbers, so names, captions and TTab must change
    // together.
    const QString names[] = {u"TabSheetCSFromCustom"_s, u"TabSheetCSFix"_s, u"TabSheetCSFactory"_s,
                             u"TabSheetCSToCustom"_s};
    const QString captions[] = {u"受理"_s, u"维修"_s, u"返厂"_s, u"取机"_s};
    for (int i = 0; i < 4; ++i) {
        m_tabs[i] = MakeNamed<QWidget>(m_pageControl, names[i]);
        // The layout is needed later, when PageControl1Change adds the page to it.
        new QVBoxLayout(m_tabs[i]);
        m_pageControl->addTab(m_tabs[i], captions[i]);
    }
    m_pageControl->tabBar()->setStyleSheet(u"QTabBar::tab { width: 120px; height: 25px; }"_s);
    layout->addWidget(m_pageControl, 1);
    // Connected after the tabs are added: QTabWidget already signals a change when its first tab
    // goes in, which would open a page before any order is known.
    ConnectGuarded(m_pageControl, &QTabWidget::currentChanged, this,
                   [this](int index) { TabChanged(index); });
}

// Left to Qt's own child clean-up, the joint view, created before the page control, could be
// destroyed first.
TFormCSEdit::~TFormCSEdit() {
    // The pages go before the joint view they read.
    delete m_frameCSFromCustomEdit;
    m_frameCSFromCustomEdit = nullptr;
    delete m_frameCSFixEdit;
    m_frameCSFixEdit = nullptr;
    delete m_frameCSToCustomEdit;
    m_frameCSToCustomEdit = nullptr;
    delete m_frameCSFactoryRefer;
    m_frameCSFactoryRefer = nullptr;
}

TClientDataSet* TFormCSEdit::JointRow() const {
    return m_dmBill->CdsCSBill();
}

// Gives empty text when the view is closed or has no row, so callers can compare the result
// without testing for a row themselves.
QString TFormCSEdit::JointText(const QString& Field) const {
    TClientDataSet* row = m_dmBill->CdsCSBill();
    if (!row->Active() || row->IsEmpty()) return QString();
    return row->FieldByName(Field)->AsString();
}

Currency TFormCSEdit::JointMoney(const QString& Field) const {
    TClientDataSet* row = m_dmBill->CdsCSBill();
    if (!row->Active() || row->IsEmpty()) return Currency();
    return FieldMoney(row->FieldByName(Field));
}

void TFormCSEdit::SetTitle(const QString& Title) {
    m_panelBillType->setText(Title);
}

void TFormCSEdit::SetSummary(const QString& Summary) {
    m_panelCSFromCustomInfo->setText(Summary);
}

void TFormCSEdit::Open(const QString& BillType, const QString& SerialNo, TTab Tab) {
    m_billType = BillType;
    m_serialNo = SerialNo;
    m_dmBill->QueryCSBill(FilterEquals(u"SerialNo"_s, SerialNo));
    TClientDataSet* row = m_dmBill->CdsCSBill();
    // An empty number counts as not found, whatever the query returned.
    const bool found = !SerialNo.isEmpty() && !row->IsEmpty();
    auto text = [this](const QString& f) { return JointText(f); };
    if (found) {
        SetTitle(BillType + u"（"_s + text(u"Progress"_s) + u"）"_s);
        SetSummary(text(u"ProductBrand"_s) + text(u"ProductName"_s) + u"  "_s + text(u"UniqueCode"_s) +
                   u"  |  "_s + text(u"Guarantee"_s) + u"  "_s + text(u"ProcessMode"_s) + u"  |  "_s +
                   text(u"CustomName"_s) + u"  "_s + text(u"CustomTel"_s));
    } else {
        SetTitle(BillType);
        SetSummary(QString());
    }
    // Whether the order belongs to the shop logged in. Ids are compared without regard to letter
    // case.
    const bool own =
        found && text(u"NodeId"_s).compare(m_dmBill->Global().NodeId(), Qt::CaseInsensitive) == 0;
    const QString progress = text(u"Progress"_s);
    // A step's tab shows once the step has data, or while the order waits for that step in the
    // user's own shop. At 待维修 with no engineer yet, the own shop sees 受理 and 维修, another shop only
    // 受理; once an engineer is recorded, both see 维修.
    const bool visible[] = {true, !text(u"FixEngineer"_s).isEmpty() || (progress == u"待维修" && own),
                            !text(u"ToFactoryDate"_s).isEmpty() || (progress == u"待返厂" && own),
                            !text(u"ToCustomDate"_s).isEmpty() || (progress == u"待取机" && own)};
    // Hiding the current tab or choosing another one fires currentChanged. Muting it stops
    // TabChanged from opening pages halfway through or objecting to unsaved input.
    m_switching = true;
    for (int i = 0; i < 4; ++i)
        m_pageControl->setTabVisible(i, visible[i]);
    m_pageControl->setCurrentIndex(int(Tab));
    // Read back from the control instead of taken from Tab, so that it matches the tab really
    // selected.
    m_activeIndex = m_pageControl->currentIndex();
    m_switching = false;
    m_panelSendSms->setVisible(progress == u"待取机" && own);
    // Called directly because the signal was muted, and because reopening on the same tab would
    // send none.
    PageControl1Change();
}

bool TFormCSEdit::TabVisible(TTab Tab) const {
    return m_pageControl->isTabVisible(int(Tab));
}

TFormCSEdit::TTab TFormCSEdit::ActiveTab() const {
    return TTab(m_pageControl->currentIndex());
}

// Tests the panel's own hidden flag. isVisible would also be false while the form itself is not on
// screen.
bool TFormCSEdit::SmsVisible() const {
    return !m_panelSendSms->isHidden();
}

// Null for the factory tab, which only displays values and has nothing to save, and for a page not
// created yet. Callers must test for it.
TFrameCSStepBase* TFormCSEdit::ActivePage() const {
    switch (TTab(m_activeIndex)) {
    case TTab::FromCustom:
        return m_frameCSFromCustomEdit;
    case TTab::Fix:
        return m_frameCSFixEdit;
    case TTab::ToCustom:
        return m_frameCSToCustomEdit;
    case TTab::Factory:
        break;
    }
    return nullptr;
}

bool TFormCSEdit::ActivePageEditing() const {
    // A line added or deleted leaves no record in edit, and a cell may still be typed into.
    const TFrameCSStepBase* page = ActivePage();
    return page && AnyUnsaved(page);
}

// TabChanged may put the old tab back during the call, so the index is compared afterwards: false
// means the page could not be left.
bool TFormCSEdit::SelectTab(TTab Tab) {
    m_pageControl->setCurrentIndex(int(Tab));
    return m_pageControl->currentIndex() == int(Tab);
}

// A page with input cannot be left: the tab goes back and the user is told.
void TFormCSEdit::TabChanged(int Index) {
    if (m_switching) return;
    if (Index != m_activeIndex && ActivePageEditing()) {
        // Without the flag, going back would run this method again with Index equal to
        // m_activeIndex, pass the check and reopen the page over the user's input.
        m_switching = true;
        m_pageControl->setCurrentIndex(m_activeIndex);
        m_switching = false;
        ShowMessage(u"请先保存或者取消"_s);
        return;
    }
    m_activeIndex = Index;
    PageControl1Change();
}

void TFormCSEdit::PageControl1Change() {
    const QString node = JointText(u"NodeId"_s);
    // Moves a page into its tab the first time only. Changing a widget's parent hides it, hence
    // the show.
    auto place = [this](QWidget* page, int tab) {
        if (page->parentWidget() != m_tabs[tab]) {
            page->setParent(m_tabs[tab]);
            m_tabs[tab]->layout()->addWidget(page);
            page->show();
        }
    };
    switch (TTab(m_activeIndex)) {
    case TTab::FromCustom:
        if (!m_frameCSFromCustomEdit) m_frameCSFromCustomEdit = new TFrameCSFromCustomEdit(this);
        place(m_frameCSFromCustomEdit, 0);
        m_frameCSFromCustomEdit->Open(m_billType, m_serialNo);
        break;
    case TTab::Fix:
        if (!m_frameCSFixEdit) m_frameCSFixEdit = new TFrameCSFixEdit(this);
        place(m_frameCSFixEdit, 1);
        m_frameCSFixEdit->Open(node, CSWorkOrder, m_serialNo);
        break;
    case TTab::Factory: {
        if (!m_frameCSFactoryRefer) m_frameCSFactoryRefer = new TFrameCSFactoryRefer(this);
        place(m_frameCSFactoryRefer, 2);
        TClientDataSet* row = m_dmBill->CdsCSBill();
        // An invalid QDateTime stands for "no row", as empty text does in JointText.
        auto date = [row](const QString& f) {
            return row->Active() && !row->IsEmpty() ? row->FieldByName(f)->AsDateTime() : QDateTime();
        };
        // Filled from the joint row as Open loaded it; switching to this tab sends no query.
        TFrameCSFactoryRefer* p = m_frameCSFactoryRefer;
        p->SetFactoryName(JointText(u"FactoryName"_s));
        p->SetToFactoryDate(date(u"ToFactoryDate"_s));
        p->SetToFactorySerialNo(JointText(u"ToFactorySerialNo"_s));
        p->SetToFactoryRemark(JointText(u"ToFactoryRemark"_s));
        p->SetToFactoryNote(JointText(u"ToFactoryNote"_s));
        p->SetToFactoryState(JointText(u"ToFactoryState"_s));
        p->SetFromFactoryDate(date(u"FromFactoryDate"_s));
        p->SetFromFactorySerialNo(JointText(u"FromFactorySerialNo"_s));
        p->SetFromFactoryRemark(JointText(u"FromFactoryRemark"_s));
        p->SetFromFactoryNote(JointText(u"FromFactoryNote"_s));
        p->SetFromFactoryState(JointText(u"FromFactoryState"_s));
        break;
    }
    case TTab::ToCustom:
        if (!m_frameCSToCustomEdit) m_frameCSToCustomEdit = new TFrameCSToCustomEdit(this);
        place(m_frameCSToCustomEdit, 3);
        m_frameCSToCustomEdit->Open(node, m_billType, m_serialNo);
        break;
    }
}

void TFormCSEdit::ButtonSendSmsClick() {
    TDmCSFromCustom sms(this);
    sms.Open(m_billType, m_serialNo);
    // After a successful notification the order is loaded again, and the form lands on the
    // acceptance page. When SmsNotify returns false, the form stays as it is.
    if (sms.SmsNotify()) Open(m_billType, m_serialNo, TTab::FromCustom);
}

bool TFormCSEdit::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F10) {
        TFrameCSStepBase* page = ActivePage();
        // Without a step page, as on the factory tab, the key is reported as not handled. Keys
        // outside F1 to F10 go to the base form.
        if (!page) return false;
        // A function key presses its button on the active page when that is enabled; it is
        // consumed either way.
        if (QAbstractButton* b = page->KeyButton(Key); b && b->isEnabled()) b->click();
        return true;
    }
    return TFormBase::FormKeyDown(Key, Modifiers);
}

bool TFormCSEdit::FormCloseQuery() {
    if (!ActivePageEditing()) return true;
    ShowMessage(u"请先保存或者取消"_s);
    return false;
}

// Ending the dialog by a result runs the same check as closing it. Returning early keeps the form
// open with its input.
void TFormCSEdit::done(int Result) {
    if (!FormCloseQuery()) return;
    TFormBase::done(Result);
}
