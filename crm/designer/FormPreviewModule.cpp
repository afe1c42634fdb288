/*
 * Turns a packet of field definitions into a form built by TFrameControlsCreator, or into a plain
 * notice for a combined report. The data, name and full-size flag must be set before FormShow,
 * which reads all three and builds once. SetData also derives the module type, which decides what
 * is built and whether installing first checks the source modules. The dialog installs nothing
 * itself: acceptance tells the caller to go on.
 */
#include "crm/designer/FormPreviewModule.h"

#include "core/DmGlobal.h"
#include "crm/designer/DesignerCommon.h"
#include "crm/form/FrameControlsCreator.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormPreviewModule::TFormPreviewModule(QWidget* Parent) : TFormBase(Parent), m_moduleType(u"T"_s) {
    setWindowTitle(u"模板预览"_s);
    // Leaves a margin around the dialog: a 1920 × 1080 screen gives 1770 × 980. Without a primary
    // screen the default size stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->size().width() - 150, screen->size().height() - 100);
    m_cds = new TClientDataSet(this);
    m_panelTitle = Make<QWidget>(u"PanelTitle"_s);
    m_labelTitle = Make<QLabel>(u"LabelTitle"_s, m_panelTitle);
    QFont bold = m_labelTitle->font();
    bold.setBold(true);
    m_labelTitle->setFont(bold);
    (new QHBoxLayout(m_panelTitle))->addWidget(m_labelTitle);
    m_panelPreview = Make<QWidget>(u"PanelPreview"_s);
    // Installed empty; FormShow later adds the notice or the generated form through layout().
    new QVBoxLayout(m_panelPreview);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_panelPreview);
    m_panelButtons = Make<QWidget>(u"PanelButtons"_s);
    auto* buttons = new QHBoxLayout(m_panelButtons);
    buttons->addStretch(1);
    buttons->addWidget(MakeButton(
        u"ButtonInstall"_s, u"安装这个模板"_s, [this] { ButtonInstallClick(); }, m_panelButtons));
    buttons->addWidget(MakeButton(
        u"ButtonCancel"_s, u"取消"_s, [this] { reject(); }, m_panelButtons));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panelTitle);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_panelButtons);
}

// Empty data and data without a FieldName column both count as "T". The field object follows the
// cursor, so id->AsString() gives the current row's value; a row holding "fieldsa" is enough for
// "R".
QString TFormPreviewModule::DetectModuleType(const QByteArray& Data) {
    if (Data.isEmpty()) return u"T"_s;
    TClientDataSet rows;
    rows.setData(Data);
    const TField* id = rows.FindField(u"FieldName"_s);
    if (!id) return u"T"_s;
    for (rows.First(); !rows.Eof(); rows.Next())
        if (id->AsString().compare(u"FieldsA", Qt::CaseInsensitive) == 0) return u"R"_s;
    return u"T"_s;
}

void TFormPreviewModule::SetData(const QByteArray& Value) {
    m_data = Value;
    m_moduleType = DetectModuleType(Value);
}

void TFormPreviewModule::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // An embedding caller runs FormShow itself before show(), and m_shown then keeps this event
    // from building the controls a second time.
    if (!m_shown) FormShow();
}

void TFormPreviewModule::FormShow() {
    m_shown = true;
    if (m_fullSize) {
        m_panelTitle->hide();
        m_panelButtons->hide();
        // Turns the dialog into a plain child widget that fits in a layout. Changing window flags
        // hides a widget, so the embedding caller must call show() afterwards.
        setWindowFlags(Qt::Widget);
    }
    m_labelTitle->setText(m_moduleName);
    if (m_moduleType == u"R") {
        m_labelReport = Make<QLabel>(u"LabelReport"_s, m_panelPreview);
        m_labelReport->setText(u"这是组合报表，无法预览"_s);
        m_labelReport->setAlignment(Qt::AlignCenter);
        m_panelPreview->layout()->addWidget(m_labelReport);
        // A report leaves m_cds unloaded and FrameControlsCreator() null.
        return;
    }
    m_cds->setData(m_data);
    // Orders the rows by Sequence before the creator reads them.
    m_cds->setIndexFieldNames(u"Sequence"_s);
    m_frameControlsCreator = new TFrameControlsCreator(m_panelPreview);
    m_frameControlsCreator->SetCdsFields(m_cds);
    m_frameControlsCreator->SetModuleName(m_moduleName);
    m_panelPreview->layout()->addWidget(m_frameControlsCreator);
    m_frameControlsCreator->CreateControls();
}

void TFormPreviewModule::CheckReportRelation() {
    TClientDataSet rows;
    rows.setData(m_data);
    // Returns the trimmed DefaultValue of the first row with that FieldName, ignoring case, or an
    // empty string when there is no such row.
    auto source = [&rows](const QString& id) {
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(u"FieldName"_s)->AsString().compare(id, Qt::CaseInsensitive) == 0)
                return rows.FieldByName(u"DefaultValue"_s)->AsString().trimmed();
        return QString();
    };
    for (const QString& id : {u"ModuleA"_s, u"ModuleB"_s}) {
        const QString name = source(id);
        // An empty source is skipped, so a report that names only ModuleA is checked for that one
        // alone.
        if (!name.isEmpty() && !designer::ModuleExists(*OwningGlobal(this), name))
            throw EKvoError(u"请先安装模板: "_s + name);
    }
}

void TFormPreviewModule::ButtonInstallClick() {
    // A missing source module throws before accept(), so the preview stays open and the caller
    // does not start the installation.
    if (m_moduleType == u"R") CheckReportRelation();
    accept();
}
