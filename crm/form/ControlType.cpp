/*
 * Keeps the settings of a form control and passes them on to its caption label and editor. The
 * setters store first and then forward, through the callbacks that SetDataEditor installs; values
 * set before the label or editor exists are stored but not replayed, so a derived class makes its
 * parts first. Reading runs from Field through DataSet to the data source.
 */
#include "crm/form/ControlType.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <QLabel>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr int CaptionLeft = 16;
constexpr int CaptionWidth = 90;
constexpr int Margin = 4;
constexpr int RightMargin = 16;

} // namespace

TControlType::TControlType(QWidget* Owner) : QFrame(Owner) {
    // Without a frame, as a QFrame is made.
    resize(width(), GridRowHeight);
}

TControlType::~TControlType() = default;

void TControlType::SetCaption(const QString& Value) {
    m_caption = Value;
    if (m_label) m_label->setText(Value);
}

void TControlType::SetColor(const QColor& Value) {
    m_color = Value;
    if (!m_editor) return;
    QPalette p = m_editor->palette();
    // An invalid colour puts the panel's own base colour back, which undoes an earlier one.
    p.setColor(QPalette::Base, Value.isValid() ? Value : palette().color(QPalette::Base));
    m_editor->setPalette(p);
}

void TControlType::SetBold(bool Value) {
    m_bold = Value;
    // Most captions are not bold: a font set on each would be resolved and laid out again.
    if (!m_label || (!Value && !m_label->font().bold())) return;
    QFont f = m_label->font();
    f.setBold(Value);
    m_label->setFont(f);
}

void TControlType::SetDataSource(TDataSource* Value) {
    m_dataSource = Value;
    if (m_bindSource) m_bindSource(Value);
}

void TControlType::SetDataField(const QString& Value) {
    m_dataField = Value;
    if (m_bindField) m_bindField(Value);
}

void TControlType::SetReadOnly(bool Value) {
    // Only stored: there is no callback for it, so an override has to pass it to the editor.
    m_readOnly = Value;
}

TClientDataSet* TControlType::DataSet() const {
    if (!m_dataSource) return nullptr;
    TClientDataSet* ds = m_dataSource->DataSet();
    // A closed data set counts as none, so callers need only one null check. A destroyed source
    // reads as null too, through the QPointer.
    return ds && ds->Active() ? ds : nullptr;
}

TField* TControlType::Field() const {
    TClientDataSet* ds = DataSet();
    return ds && !m_dataField.trimmed().isEmpty() ? ds->FindField(m_dataField) : nullptr;
}

void TControlType::CommitEditor() {
    if (m_commit) m_commit();
}

bool TControlType::EditDataSet() {
    TClientDataSet* ds = DataSet();
    if (!ds) return false;
    // A record being inserted is left in its insert state.
    if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
    return true;
}

QLabel* TControlType::MakeCaptionLabel() {
    if (m_label) return m_label;
    m_label = new QLabel(u"列名"_s, this);
    m_label->setObjectName(u"LabelCaption"_s);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ArrangeParts();
    return m_label;
}

void TControlType::AddPart(QWidget* Part, int Width) {
    m_parts.push_back({Part, Width});
    ArrangeParts();
}

void TControlType::ArrangeParts() {
    const int w = width();
    const int h = height();
    int left = 0;
    if (m_label) {
        m_label->setGeometry(CaptionLeft, Margin, CaptionWidth, std::max(0, h - Margin));
        left = CaptionLeft + CaptionWidth;
    }
    // The rightmost visible part keeps the right margin; fixed parts sit right of the stretching one.
    int fixed = 0;
    for (const TPart& p : m_parts)
        if (p.Widget && !p.Widget->isHidden() && p.Width > 0) fixed += p.Width;
    // At width 400 with a caption and one fixed part of 60, room is 400 - 16 - 106 - 60 = 218: the
    // stretching part runs from 106, the fixed one from 324 to 384.
    const int room = std::max(0, w - RightMargin - left - fixed);
    int x = left;
    for (const TPart& p : m_parts) {
        // isHidden, unlike isVisible, is false for parts of a form not yet shown, so they are laid
        // out beforehand.
        if (!p.Widget || p.Widget->isHidden()) continue;
        // A stretching part takes the whole room, so the sum works out with one visible at a time.
        const int pw = p.Width > 0 ? p.Width : room;
        p.Widget->setGeometry(x, Margin, pw, std::max(0, h - 2 * Margin));
        x += pw;
    }
}

void TControlType::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    ArrangeParts();
}
