/*
 * Provides the frame for viewing and replacing one blob field of a record: toolbar, client panel,
 * notice, loading and saving. Subclasses supply the content through ShowContent, ImportFile,
 * ClearContent, ExportFile and StoredContent. FormShow loads the blob on first showing, import and
 * delete change it in memory and set m_dataChanged, and done() offers to write it back.
 */
#include "crm/form/FormSetBlob.h"

#include "crm/data/DmRecords.h"
#include "platform/base/Errors.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetBlob::TFormSetBlob(QWidget* Parent, const QString& Word, const QString& FileFilter)
    : TFormBase(Parent), m_word(Word), m_fileFilter(FileFilter) {
    setWindowTitle(Word);
    if (const QScreen* s = screen()) {
        const QSize size = s->size();
        resize(std::max(300, size.width() - 100), std::max(200, size.height() - 100));
    }
    m_toolBar = Make<QToolBar>(u"ToolBar1"_s);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setIconSize(QSize(18, 18));
    m_toolButtonImport = MakeToolButton(
        u"ToolButtonImport"_s, u"导入"_s, [this] { ToolButtonImportClick(); }, m_toolBar);
    m_toolButtonDelete = MakeToolButton(
        u"ToolButtonDelete"_s, u"删除"_s, [this] { ToolButtonDeleteClick(); }, m_toolBar);
    m_toolButtonExport = MakeToolButton(
        u"ToolButtonExport"_s, u"导出"_s, [this] { ToolButtonExportClick(); }, m_toolBar);
    for (QToolButton* b : {m_toolButtonImport, m_toolButtonDelete, m_toolButtonExport})
        m_toolBar->addWidget(b);
    m_panelClient = Make<QWidget>(u"PanelClient"_s);
    m_labelNotice = Make<QLabel>(u"LabelNotice"_s, m_panelClient);
    m_labelNotice->setAlignment(Qt::AlignCenter);
    m_labelNotice->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_panelClient, 1);
}

QToolButton* TFormSetBlob::AddToolButton(const QString& Name, const QString& Caption,
                                         std::function<void()> Click) {
    QToolButton* b = MakeToolButton(Name, Caption, std::move(Click), m_toolBar);
    const QList<QAction*> actions = m_toolBar->actions();
    // Inserts before the last action, the export button, giving import, delete, open, export for a
    // subclass that adds "open". last() needs a filled toolbar, which the constructor guarantees.
    m_toolBar->insertWidget(actions.last(), b);
    return b;
}

void TFormSetBlob::ShowNotice(const QString& Text) {
    m_labelNotice->setText(Text);
    m_labelNotice->setVisible(!Text.isEmpty());
    // The label is in no layout, so it is stretched over the panel's present size here and raised
    // above the subclass's widgets.
    m_labelNotice->setGeometry(m_panelClient->rect());
    m_labelNotice->raise();
}

void TFormSetBlob::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // A show event can come again after the dialog was hidden; loading a second time would
    // overwrite an unsaved import.
    if (m_shown) return;
    m_shown = true;
    RunGuarded([this] { FormShow(); });
}

void TFormSetBlob::FormShow() {
    setWindowTitle(m_word + u" - "_s + m_displayLabel);
    m_toolButtonImport->setEnabled(!m_readOnly);
    m_toolButtonDelete->setEnabled(!m_readOnly);
    // Cleared before loading, because ShowContent may put up a notice of its own.
    ShowNotice(QString());
    if (!m_dmRecords) return;
    const THourGlass hourGlass;
    ShowContent(m_dmRecords->GetBlob(m_displayLabel, m_recordId));
}

void TFormSetBlob::CheckWritable() const {
    if (m_readOnly) throw EKvoError(m_word + u"已被设置为只读"_s);
}

void TFormSetBlob::ToolButtonImportClick() {
    CheckWritable();
    const QString file = ChooseOpenFile(u"导入"_s + m_word, QString(), m_fileFilter);
    if (file.isEmpty()) return;
    ImportFile(file);
    ShowNotice(QString());
    // Set last, so a cancelled choice or an ImportFile that throws doesn't count as a change.
    m_dataChanged = true;
}

void TFormSetBlob::ToolButtonDeleteClick() {
    CheckWritable();
    ClearContent();
    ShowNotice(QString());
    m_dataChanged = true;
}

void TFormSetBlob::ToolButtonExportClick() {
    if (!HasContent()) return;
    const QString file = ChooseSaveFile(u"导出"_s + m_word, ExportName(), m_fileFilter);
    if (file.isEmpty()) return;
    ExportFile(file);
}

// QDialog sends accept, reject and the window's close button through done(), so the question is
// asked however the dialog ends. Answering no clears m_dataChanged, while a successful save leaves
// it set; after closing it therefore tells whether the record was written.
void TFormSetBlob::done(int Result) {
    if (m_dataChanged) {
        if (MessageBoxQuestion(m_word + u"发生更改，确定要保存吗 ?"_s)) {
            try {
                const THourGlass hourGlass;
                m_dmRecords->SetBlob(m_displayLabel, m_recordId, StoredContent());
            } catch (...) {
                // The change stays in the dialog for another try.
                HandleCurrentException();
                // Returning without the base call keeps the dialog open with m_dataChanged still
                // set, so the next attempt to close asks again.
                return;
            }
        } else {
            m_dataChanged = false;
        }
    }
    TFormBase::done(Result);
}
