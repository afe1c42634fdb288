/*
 * Shared part of the dialogs whose lines name members. A derived constructor passes its spec up,
 * then calls BindMemberModule with its own module, columns and amount field; ShapeDialog,
 * MemberSelected and ExportShortName rely on what that call stores. AddLines opens the member
 * picker and sends each choice through MemberSelected to the module, which appends the line.
 */
#include "erp/finance/FormMemberBillEditBase.h"

#include "erp/finance/DmMemberBillModule.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DBMemo.h"
#include "toolkit/SumDBGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

TFormMemberBillEditBase::TFormMemberBillEditBase(QWidget* Parent, TBillDialogSpec Spec)
    : TFormBillEditBase(Parent, [&Spec] {
          // The base class needs the finished spec before this constructor's body can run, so the
          // lambda completes it on the spot. These three settings overwrite whatever the derived
          // dialog put in them.
          Spec.ExportWithPartner = false;
          Spec.ImportKeyFields = u"Mobile"_s;
          Spec.ImportKeyColumn = u"会员手机号"_s;
          return Spec;
      }()) {}

void TFormMemberBillEditBase::BindMemberModule(TDmMemberBillModule* Module, const QStringList& Columns,
                                               const QStringList& ReadOnly, const QString& AmountField) {
    // m_module is null until here, and MemberSelected and ExportShortName dereference it untested,
    // so a derived dialog must make this call in its constructor.
    m_module = Module;
    m_amountField = AmountField;
    BindModule(Module);
    QPushButton* handler = findChild<QPushButton*>(u"ButtonSelectHandler"_s);
    AddHeadField(0, 0, u"单据编号"_s, HeadEdit(u"DBEditSerialNo"_s, u"SerialNo"_s, true));
    AddHeadField(0, 1, u"单据日期"_s, HeadEdit(u"DBDateTimePickerBillDate"_s, u"BillDate"_s, false));
    AddHeadField(0, 2, u"门店"_s, HeadEdit(u"DBEditNodeName"_s, u"NodeName"_s, true));
    AddHeadField(1, 0, u"经手人"_s, HeadEdit(u"DBEditHandler"_s, u"Handler"_s, true), handler);
    auto* note = MakeDB<TDBMemo>(u"DBMemoNote"_s, u"Note"_s);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 10);
    HeadGrid()->addWidget(new QLabel(u"备注"_s, this), 2, 0);
    HeadGrid()->addWidget(note, 2, 1, 1, 7);
    SetLineColumns(Columns, ReadOnly, {AmountField});
}

void TFormMemberBillEditBase::ShapeDialog() {
    SetCodeBoxVisible(false);
    SetCostTabsVisible(false);
    ShowLineTool(u"ToolButtonCopyPrice"_s, false);
    PageControl()->setTabVisible(1, false); // no summary
    // With the amount field still empty there would be nothing to sum, one more reason why
    // BindMemberModule has to come first.
    LineGrid()->setSumFields(m_amountField);
    LineGrid()->setSortFields(QString());
    LineGrid()->AutoColWidth();
}

void TFormMemberBillEditBase::MemberSelected(TClientDataSet* Member) {
    m_module->AppendMember(Member);
}

void TFormMemberBillEditBase::AddLines() {
    TFormSingleSelectMember::Choose(this, [this](TClientDataSet* Member) { MemberSelected(Member); });
    // The cursor goes to the amount, the value still to be typed for the member just added.
    if (TColumn* c = LineGrid()->FindColumnByName(m_amountField)) LineGrid()->setSelectedIndex(c->Index());
    LineGrid()->setFocus();
    LineGrid()->AutoColWidth();
    LineGrid()->Refresh();
}

QString TFormMemberBillEditBase::ExportShortName(int) const {
    return m_module->ExportShortName(QString(), false);
}
