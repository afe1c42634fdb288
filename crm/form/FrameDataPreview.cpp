/*
 * Shows the current record of a data set as a column of read-only lines, one per visible field.
 * The constructor binds a data source of its own to the data set, and three signals of that source
 * lead to BuildLines, which discards the old lines and creates new ones from the fields. No copy
 * of the texts is kept, so Lines reads them back from the widgets.
 */
#include "crm/form/FrameDataPreview.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComponentName.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFrameDataPreview::TFrameDataPreview(QWidget* Owner, TClientDataSet* DataSet) : QWidget(Owner) {
    AssignUniqueComponentName(this);
    setFixedWidth(200);
    m_dataSource = new TDataSource(this);
    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(u"ScrollBox1"_s);
    m_scrollBox->setWidgetResizable(true);
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollBox);
    // BuildLines starts by deleting m_lines, so the pointer must be null before the first build.
    m_lines = nullptr;
    // Bound before the signals are connected, so binding itself triggers no build; the explicit
    // call at the end makes the first one.
    m_dataSource->setDataSet(DataSet);
    // A change of one field is the user typing; the lines follow a record, a set or a reload.
    connect(m_dataSource, &TDataSource::currentRecordChanged, this, [this](TField* field) {
        if (!field) BuildLines();
    });
    connect(m_dataSource, &TDataSource::layoutChanged, this, [this] { BuildLines(); });
    connect(m_dataSource, &TDataSource::dataChanged, this, [this] { BuildLines(); });
    BuildLines();
}

// With no data set, a closed one or an empty one, no lines are added and the pane stays blank.
void TFrameDataPreview::BuildLines() {
    m_scrollBox->hide();
    delete m_lines;
    m_lines = new QWidget;
    auto* column = new QVBoxLayout(m_lines);
    column->setContentsMargins(3, 0, 3, 0);
    column->setSpacing(0);
    TClientDataSet* ds = m_dataSource->DataSet();
    if (ds && ds->Active() && !ds->IsEmpty()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = (*ds->Fields())[i];
            if (!f->Visible()) continue;
            auto* line = new QWidget(m_lines);
            line->setObjectName(u"Line"_s + f->FieldName());
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(3, 3, 3, 3);
            auto* label = new QLabel(f->DisplayLabel(), line);
            label->setObjectName(u"Label"_s);
            label->setWordWrap(true);
            label->setFixedWidth(80);
            const QString text = f->DataType() == ftBoolean ? (f->AsBoolean() ? u"是"_s : u"否"_s)
                                                            : f->DisplayText().trimmed();
            auto* memo = new QPlainTextEdit(text, line);
            memo->setObjectName(u"Memo"_s);
            memo->setReadOnly(true);
            memo->setFrameShape(QFrame::NoFrame);
            memo->setStyleSheet(u"color: grey;"_s);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            const int lines = int(text.count(u'\n')) + 1;
            // The 6 is the row's top and bottom margin of 3 each. A text with two line breaks
            // counts as 3 lines and gets 15 * 3 + 5 + 6 = 56 pixels; a single line gets 26.
            line->setFixedHeight(lines < 2 ? 20 + 6 : 15 * lines + 5 + 6);
            row->addWidget(label, 0, Qt::AlignTop);
            row->addWidget(memo, 1);
            column->addWidget(line);
        }
    }
    column->addStretch(1);
    // The scroll area takes ownership of the widget, whose layout is filled by now.
    m_scrollBox->setWidget(m_lines);
    m_scrollBox->show();
}

QStringList TFrameDataPreview::Lines() const {
    QStringList out;
    if (!m_lines) return out;
    // Only direct children are lines; the labels and memos sit one level deeper and are found by
    // the object names BuildLines gave them.
    for (QWidget* line : m_lines->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* label = line->findChild<QLabel*>(u"Label"_s);
        auto* memo = line->findChild<QPlainTextEdit*>(u"Memo"_s);
        if (label && memo) out << label->text() + u"="_s + memo->toPlainText();
    }
    return out;
}
