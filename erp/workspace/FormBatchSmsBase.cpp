/*
 * Provides the common dialog for sending one text to many recipients. The recipients live in an
 * in-memory data set shown by the read-only grid; a derived dialog supplies its columns, and its
 * AddRecipients fills it through AppendRecipient. ButtonOkClick checks the text and the list,
 * collects the mobiles and hands both to TFormSendSms. The dialog closes only when that reports
 * success.
 */
#include "erp/workspace/FormBatchSmsBase.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormSendSms.h"
#include "toolkit/SumDBGrid.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The text of one message: Enter does not break its lines.
class TMemoNoEnter : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // Drops Return and the keypad's Enter. The event stays accepted, so the key does not travel on
    // to the dialog and press its default button either.
    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) return;
        QPlainTextEdit::keyPressEvent(Event);
    }
};

QLabel* wrapped(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Spec is moved into m_spec before the body runs, so the body must read m_spec and not the
// parameter. Fields has to include "Mobile", which ButtonOkClick reads from every row.
TFormBatchSmsBase::TFormBatchSmsBase(QWidget* Parent, TDmGlobal& Global, TBatchSmsSpec Spec,
                                     std::initializer_list<TFieldSpec> Fields)
    : TFormBase(Parent), m_global(Global), m_spec(std::move(Spec)) {
    setWindowTitle(m_spec.Caption);
    m_cdsRecipient = DeclareDataSet(this, m_spec.DataSetName, Fields);
    // Opens the set empty, so recipients can be appended without any data from the server.
    m_cdsRecipient->CreateDataSet();
    m_dsRecipient = new TDataSource(this);
    // Swaps the three-letter prefix: "CdsMember" gives "DsMember". DataSetName must therefore
    // start with "Cds".
    m_dsRecipient->setObjectName(u"Ds"_s + m_spec.DataSetName.mid(3));
    m_dsRecipient->setDataSet(m_cdsRecipient);

    auto* discribe = Make<QLabel>(u"LabelDiscribe"_s);
    discribe->setWordWrap(true);
    discribe->setStyleSheet(u"color: purple;"_s);
    discribe->setText(m_global.GetModuleDiscribe(m_spec.Caption));
    m_memoMsg = new TMemoNoEnter(this);
    m_memoMsg->setObjectName(u"MemoMsg"_s);
    m_memoMsg->setFixedHeight(90);
    m_grid = Make<TSumDBGrid>(u"DBGridRecipient"_s);
    m_grid->setReadOnly(true);
    m_grid->setDataSource(m_dsRecipient);
    auto* add = MakeToolButton(u"LabelAdd"_s, u"添加"_s, [this] { LabelAddClick(); });
    auto* remove = MakeToolButton(u"LabelDelete"_s, u"删除"_s, [this] { LabelDeleteClick(); });
    for (QToolButton* link : {add, remove}) {
        link->setAutoRaise(true);
        link->setStyleSheet(u"color: blue; text-decoration: underline;"_s);
    }
    auto* ok = MakeButton(u"ButtonOk"_s, u"发送短信"_s, [this] { ButtonOkClick(); });
    auto* cancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(discribe);
    layout->addWidget(new QLabel(u"正文内容"_s, this));
    layout->addWidget(m_memoMsg);
    auto* links = ButtonRow({new QLabel(u"接收人"_s, this), add, remove}, Qt::AlignLeft);
    links->addStretch();
    layout->addLayout(links);
    layout->addWidget(m_grid, 1);
    layout->addWidget(wrapped(this, u"电信运营商的短信扣费规则："_s));
    for (const QString& rule : SmsChargeRules())
        layout->addWidget(wrapped(this, rule));
    layout->addLayout(ButtonRow({ok, cancel}));
    resize(640, 560);
}

// Adds exactly one row. Values are set as text, and fields the caller does not name are not set.
void TFormBatchSmsBase::AppendRecipient(std::initializer_list<std::pair<QString, QString>> Values) {
    m_cdsRecipient->Append();
    for (const auto& [field, value] : Values)
        m_cdsRecipient->FieldByName(field)->setAsString(value);
    m_cdsRecipient->Post();
}

// The widths are fitted after the derived dialog has added its rows, so that the new names count.
void TFormBatchSmsBase::LabelAddClick() {
    AddRecipients();
    m_grid->AutoColWidth();
}

void TFormBatchSmsBase::LabelDeleteClick() {
    // Removes the grid's current row; on an empty list the click does nothing.
    if (!m_cdsRecipient->IsEmpty()) m_cdsRecipient->Delete();
}

void TFormBatchSmsBase::ButtonOkClick() {
    const QString text = m_memoMsg->toPlainText().trimmed();
    // Puts the trimmed text back, so the user sees exactly what will be sent. A text of blanks
    // only ends up empty and is refused on the next line.
    m_memoMsg->setPlainText(text);
    if (text.isEmpty()) throw EKvoError(u"请输入短信正文内容"_s);
    if (m_cdsRecipient->IsEmpty()) throw EKvoError(m_spec.NoRecipient);
    QStringList mobiles;
    {
        // Keeps the grid still during the walk and returns to the row the user was on. The block
        // ends before the send dialog opens, so the list is live again by then.
        TQuietScope quiet(m_cdsRecipient, m_dsRecipient, qsKeepPosition);
        for (m_cdsRecipient->First(); !m_cdsRecipient->Eof(); m_cdsRecipient->Next())
            mobiles << m_cdsRecipient->FieldByName(u"Mobile"_s)->AsString().trimmed();
    }
    // The mobiles go over as one comma-separated string, one entry per row: rows with A and B give
    // "A,B". When Send returns false, the dialog stays open with text and recipients intact for
    // another try.
    if (!TFormSendSms::Send(this, m_global, mobiles.join(u','), text, false)) return;
    ShowMessage(u"短信群发成功"_s);
    accept();
}

void TFormBatchSmsBase::ButtonCancelClick() {
    reject();
}
