/*
 * Shows a partner's receivable balance and credit limit in read-only boxes. The caller sets
 * PartnerId before showing the form; the first show event then runs FormShow, which reads the name
 * and, right by right, the two amounts. A failure while reading is reported and closes the form.
 */
#include "erp/orders/FormPartnerBalanceAndLimit.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Currency.h"
#include "platform/base/DisplayFormat.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ErrorHandler.h"
#include "toolkit/DataModule.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormPartnerBalanceAndLimit::TFormPartnerBalanceAndLimit(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormPartnerBalanceAndLimit"_s);
    setWindowTitle(u"应收账款及信用额度"_s);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto edit = [&](const QString& name, const QString& caption, bool right) {
        auto* e = Make<QLineEdit>(name);
        e->setReadOnly(true);
        if (right) {
            e->setAlignment(Qt::AlignRight);
            // The star is the starting text of both amounts and stays wherever FormShow finds the
            // right to see the figure missing.
            e->setText(u"*"_s);
        }
        form->addRow(caption, e);
        return e;
    };
    m_editPartner = edit(u"EditPartnerName"_s, u"往来单位"_s, false);
    m_editBalance = edit(u"EditBalance"_s, u"应收账款"_s, true);
    m_editLimit = edit(u"EditMaxBalance"_s, u"信用额度"_s, true);
    layout->addLayout(form);
    QPushButton* close = MakeButton(u"ButtonClose"_s, u"关闭 Esc"_s, [this] { reject(); });
    layout->addWidget(close, 0, Qt::AlignRight);
}

void TFormPartnerBalanceAndLimit::FormShow() {
    TDmGlobal& g = *::DmGlobal;
    m_editPartner->setText(g.DmCustom()->GetAddressBookName(PartnerId));
    // Two decimals with grouped thousands: 1234.5 reads 1,234.50.
    const QString format = u"#,###,###,###,##0.00"_s;
    // The partner's id goes into the filters as stored.
    const QString partner = u"(PartnerId = "_s + QuotedFilterText(PartnerId) + u')';
    // The two rights are checked separately, so a user may see one amount and a star for the
    // other.
    if (g.DmErpPermission()->CheckPermission(u"应收账款"_s, u"查看"_s, QString(), false)) {
        TClientDataSet rows;
        rows.setData(UnpackVariant(g.RIOErpWeb()->GetIncBalance(g.LoginId(), u"应收账款"_s,
                                                                u"(IncRemainTotal <> 0) and "_s + partner,
                                                                u"Sum(IncRemainTotal)"_s))
                         .toByteArray());
        // No row means a balance of zero, shown as 0.00 and so distinct from the star. The sum is
        // read by position, being the sole expression asked for.
        const Currency balance = rows.IsEmpty() ? Currency() : FieldMoney(rows.Fields()->Fields(0));
        m_editBalance->setText(kvo::FormatFloat(format, balance));
    }
    if (g.DmErpPermission()->CheckPermission(u"下游批发商"_s, u"查看"_s, QString(), false)) {
        TClientDataSet rows;
        rows.setData(UnpackVariant(g.RIOErpWeb()->GetBalanceLimit(g.LoginId(), partner)).toByteArray());
        const Currency limit = rows.IsEmpty() ? Currency() : FieldMoney(rows.FieldByName(u"MaxBalance"_s));
        m_editLimit->setText(kvo::FormatFloat(format, limit));
    }
}

void TFormPartnerBalanceAndLimit::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // A form can get several show events; the data is read on the first.
    if (m_shown) return;
    // Set before reading, so a failed read is not tried again by a later show event.
    m_shown = true;
    try {
        FormShow();
    } catch (...) {
        // Exceptions must not leave a Qt event handler, so the error is reported here and the form
        // closed.
        HandleCurrentException();
        reject();
    }
}
