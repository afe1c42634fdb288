/*
 * Builds a read-only tab page with a field for the manufacturer's name and two groups of the same
 * shape, one per bill. The setters fill the widgets, and for the serial numbers and states they
 * also decide whether a group's open button and its red label show. A click reads the serial
 * number back from the shown edit, opens that bill and, when that succeeds, loads the order again
 * in the dialog with this tab in front.
 */
#include "aftersales/FrameCSFactoryRefer.h"

#include "aftersales/DmCSFromCustom.h"
#include "aftersales/FormCSEdit.h"
#include "erp/workspace/DmBill.h"
#include "platform/ui/FormLayout.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Day 0 of the Delphi date count is 1899-12-30, so that date and anything before it count as no
// date, as does an invalid value.
QString DateText(const QDateTime& Value) {
    // A missing date reads as 0 and shows empty.
    if (!Value.isValid() || Value.date() <= QDate(1899, 12, 30)) return QString();
    // Month and day carry no leading zero: 5 March 2024 shows as 2024-3-5.
    return Value.toString(u"yyyy-M-d"_s);
}

} // namespace

TFrameCSFactoryRefer::TFrameCSFactoryRefer(TFormCSEdit* Dialog) : QWidget(Dialog), m_dialog(Dialog) {
    setObjectName(u"FrameCSFactoryRefer"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLabel(this, u"本页面的内容用引用自【售后返厂单】和【售后返回单】"_s));
    auto edit = [this](const QString& name) {
        auto* e = MakeNamed<QLineEdit>(this, name);
        e->setReadOnly(true);
        return e;
    };
    auto memo = [this](const QString& name) {
        auto* m = MakeNamed<QPlainTextEdit>(this, name);
        m->setReadOnly(true);
        m->setMaximumHeight(60);
        return m;
    };
    // The text is fixed here once; the state setters only show or hide the label, which starts
    // hidden.
    auto state = [this](const QString& name) {
        QLabel* l = MakeLabel(this, u"未审核"_s, name);
        l->setStyleSheet(u"color: red; font-weight: bold;"_s);
        l->setVisible(false);
        return l;
    };
    m_editFactoryName = edit(u"EditFactoryName"_s);
    auto* factory = new QHBoxLayout;
    factory->addWidget(MakeLabel(this, u"厂家"_s));
    factory->addWidget(m_editFactoryName, 1);
    layout->addLayout(factory);

    // The widget parameters are references to pointers, so each call fills this frame's own
    // members. Both groups must be built before a setter runs, because the setters use these
    // pointers unchecked.
    auto group = [&](const QString& caption, const QString& prefix, const QString& open, QLineEdit*& date,
                     QLineEdit*& serial, QLineEdit*& remark, QPlainTextEdit*& note, QLabel*& stateLabel,
                     QPushButton*& button, const QString& word, std::function<void()> click) {
        auto* box = MakeNamed<QGroupBox>(this, u"GroupBox"_s + prefix);
        box->setTitle(caption);
        auto* grid = new QGridLayout(box);
        // Object names are put together from the prefix: ToFactory gives EditToFactoryDate,
        // EditToFactorySerialNo and GroupBoxToFactory.
        date = edit(u"Edit"_s + prefix + u"Date"_s);
        serial = edit(u"Edit"_s + prefix + u"SerialNo"_s);
        remark = edit(u"Edit"_s + prefix + u"Remark"_s);
        note = memo(u"Memo"_s + prefix + u"Note"_s);
        stateLabel = state(u"Label"_s + prefix + u"State"_s);
        button = MakeButton(this, u"ButtonOpen"_s + prefix, open, this, std::move(click));
        // Hidden until a serial number arrives, since there is no bill to open before that.
        button->setVisible(false);
        grid->addWidget(MakeLabel(box, word + u"日期"_s), 0, 0);
        grid->addWidget(date, 0, 1);
        grid->addWidget(MakeLabel(box, word + u"单号"_s), 0, 2);
        grid->addWidget(serial, 0, 3);
        grid->addWidget(button, 0, 4);
        grid->addWidget(stateLabel, 0, 5);
        grid->addWidget(MakeLabel(box, word + u"摘要"_s), 1, 0);
        // Spans columns 1 to 5, the full width that date, serial number, button and state label
        // take up in the row above.
        grid->addWidget(remark, 1, 1, 1, 5);
        grid->addWidget(MakeLabel(box, word + u"备注"_s), 2, 0);
        grid->addWidget(note, 2, 1, 1, 5);
        layout->addWidget(box);
    };
    group(u" 返厂信息"_s, u"ToFactory"_s, u"打开返厂单"_s, m_editToFactoryDate, m_editToFactorySerialNo,
          m_editToFactoryRemark, m_memoToFactoryNote, m_labelToFactoryState, m_buttonOpenToFactory, u"返厂"_s,
          [this] { ButtonOpenToFactoryClick(); });
    group(u" 返回信息"_s, u"FromFactory"_s, u"打开返回单"_s, m_editFromFactoryDate, m_editFromFactorySerialNo,
          m_editFromFactoryRemark, m_memoFromFactoryNote, m_labelFromFactoryState, m_buttonOpenFromFactory,
          u"返回"_s, [this] { ButtonOpenFromFactoryClick(); });
    layout->addStretch(1);
}

void TFrameCSFactoryRefer::SetFactoryName(const QString& Value) {
    m_editFactoryName->setText(Value);
}
void TFrameCSFactoryRefer::SetToFactoryDate(const QDateTime& Value) {
    m_editToFactoryDate->setText(DateText(Value));
}
// An empty number clears the edit and hides the button again, so one left from an earlier order
// cannot be clicked.
void TFrameCSFactoryRefer::SetToFactorySerialNo(const QString& Value) {
    m_editToFactorySerialNo->setText(Value);
    m_buttonOpenToFactory->setVisible(!Value.isEmpty());
}
void TFrameCSFactoryRefer::SetToFactoryRemark(const QString& Value) {
    m_editToFactoryRemark->setText(Value);
}
void TFrameCSFactoryRefer::SetToFactoryNote(const QString& Value) {
    m_memoToFactoryNote->setPlainText(Value);
}
// Any value other than 未审核, the empty one included, hides the label.
void TFrameCSFactoryRefer::SetToFactoryState(const QString& Value) {
    m_labelToFactoryState->setVisible(Value == u"未审核");
}
void TFrameCSFactoryRefer::SetFromFactoryDate(const QDateTime& Value) {
    m_editFromFactoryDate->setText(DateText(Value));
}
void TFrameCSFactoryRefer::SetFromFactorySerialNo(const QString& Value) {
    m_editFromFactorySerialNo->setText(Value);
    m_buttonOpenFromFactory->setVisible(!Value.isEmpty());
}
void TFrameCSFactoryRefer::SetFromFactoryRemark(const QString& Value) {
    m_editFromFactoryRemark->setText(Value);
}
void TFrameCSFactoryRefer::SetFromFactoryNote(const QString& Value) {
    m_memoFromFactoryNote->setPlainText(Value);
}
void TFrameCSFactoryRefer::SetFromFactoryState(const QString& Value) {
    m_labelFromFactoryState->setVisible(Value == u"未审核");
}

void TFrameCSFactoryRefer::ButtonOpenToFactoryClick() {
    OpenBill(CSToFactoryBill, m_editToFactorySerialNo->text());
}

void TFrameCSFactoryRefer::ButtonOpenFromFactoryClick() {
    OpenBill(CSFromFactoryBill, m_editFromFactorySerialNo->text());
}

// BillType is the type of the factory bill, not that of the work order, which the dialog supplies
// itself further down.
void TFrameCSFactoryRefer::OpenBill(const QString& BillType, const QString& SerialNo) {
    if (SerialNo.isEmpty()) return;
    TDmBill bill(m_dialog);
    // The order's UniqueCode goes along with the serial number. A false result ends here, leaving
    // the dialog neither marked as changed nor loaded again.
    if (!bill.OpenBill(BillType, SerialNo, m_dialog->JointText(u"UniqueCode"_s))) return;
    m_dialog->MarkDataChanged();
    // Type and serial number are the dialog's own, so the same work order comes back, with the
    // Factory tab selected.
    m_dialog->Open(m_dialog->BillType(), m_dialog->SerialNo(), TFormCSEdit::TTab::Factory);
}
