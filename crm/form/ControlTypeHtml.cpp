/*
 * Shows a field's web archive in a viewer and sends it through an outside editor and back. Edit
 * decodes the field, unpacks it into a temporary folder and starts a session; when that session
 * reports Finished, EditFinished packs the folder into an archive again and stores it in the
 * record whose Id was noted at the start. m_session tells the running edit from replaced ones, and
 * m_loading keeps the box from redrawing on its own write.
 */
#include "crm/form/ControlTypeHtml.h"

#include "platform/base/Errors.h"
#include "platform/base/TextCodec.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/MhtBrowser.h"
#include "platform/ui/ModalSeam.h"
#include "platform/web/HtmlCleaner.h"
#include "platform/web/MhtDocument.h"
#include "toolkit/TemplateEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString EditedFile = u"index.html"_s;

// The field's document; nullopt for a content that is no web archive this client can read.
std::optional<TMhtDocument> DocumentOf(const TField* Field) {
    // An empty field gives a blank document rather than nullopt, so a new record can be edited
    // from nothing.
    if (!Field || Field->IsNull() || Field->AsString().trimmed().isEmpty())
        return TMhtDocument::FromHtml(QByteArray());
    try {
        return TMhtDocument::Decode(Field->AsString().toUtf8());
    } catch (const EKvoError&) {
        return std::nullopt;
    }
}

// The extension only serves the temporary file name; a type outside the table gets "bin".
QString Extension(const QString& ContentType) {
    static const QList<std::pair<QString, QString>> known{
        {u"image/png"_s, u"png"_s}, {u"image/jpeg"_s, u"jpg"_s},    {u"image/gif"_s, u"gif"_s},
        {u"image/bmp"_s, u"bmp"_s}, {u"image/svg+xml"_s, u"svg"_s}, {u"text/css"_s, u"css"_s}};
    for (const auto& [type, ext] : known)
        if (type == ContentType) return ext;
    return u"bin"_s;
}

void WriteFile(const QString& Path, const QByteArray& Bytes) {
    // QSaveFile puts the file in place only on commit, so a failed write leaves no half-written
    // file under this name.
    QSaveFile out(Path);
    if (!out.open(QIODevice::WriteOnly) || out.write(Bytes) != Bytes.size() || !out.commit())
        throw EKvoError(u"无法保存文件 %1：%2"_s.arg(Path, out.errorString()));
}

// The document written as an HTML file with its pictures and style sheets beside it.
void WriteForEditing(const TMhtDocument& Document, const QString& Folder) {
    QString html = Document.Html();
    const QList<TMhtResource>& resources = Document.Resources();
    for (qsizetype i = 0; i < resources.size(); ++i) {
        const QString name = u"res%1.%2"_s.arg(i).arg(Extension(resources[i].ContentType));
        // Resource 0 of type image/png becomes "res0.png", and its address in the markup becomes
        // that bare name, which resolves beside index.html.
        html.replace(Document.ResourceUrl(i).toString(), name);
        WriteFile(QDir(Folder).filePath(name), resources[i].Data);
    }
    html.replace(u"kvo-mht:/missing"_s, QString());
    // The file is written as UTF-8, so markup without any meta tag gets one that states the
    // charset for the editor.
    if (!html.contains(u"<meta"_s, Qt::CaseInsensitive))
        html.prepend(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"_s);
    WriteFile(QDir(Folder).filePath(EditedFile), html.toUtf8());
}

// The edited HTML file as a web archive: the markup made inert, and every picture or style sheet
// it names by a plain path inside the folder carried along (nothing else is read).
QByteArray ArchiveOf(const QString& Folder) {
    QFile file(QDir(Folder).filePath(EditedFile));
    if (!file.open(QIODevice::ReadOnly))
        throw EKvoError(u"无法打开文件 %1：%2"_s.arg(file.fileName(), file.errorString()));
    // The closing slash matters for the prefix test below: without it a file in "/tmp/ab" would
    // pass as lying inside "/tmp/a".
    const QString root = QDir(Folder).canonicalPath() + u'/';
    QList<TMhtResource> resources;
    QMimeDatabase mime;
    // The callback's work is to collect the files in resources, which is why CleanHtml has to
    // finish before EncodeMht reads the list.
    const QString html = CleanHtml(DecodeText(file.readAll(), {}), [&](const QString& Reference) -> QString {
        const QUrl url(Reference, QUrl::TolerantMode);
        if (!url.scheme().isEmpty() || !url.host().isEmpty() || url.path().isEmpty()) return {};
        // The canonical path has links and ".." resolved and is empty for a file that does not
        // exist, so the test sees where the reference really leads.
        const QString path = QFileInfo(QDir(Folder).filePath(url.path())).canonicalFilePath();
        if (path.isEmpty() || !path.startsWith(root)) return {};
        // A picture used twice is carried once.
        for (const TMhtResource& r : std::as_const(resources))
            if (r.Location == url.path()) return {};
        QFile part(path);
        if (!part.open(QIODevice::ReadOnly)) return {};
        resources.append({url.path(), QString(), mime.mimeTypeForFile(path).name(), part.readAll()});
        return {};
    });
    return EncodeMht(html, resources);
}

} // namespace

TControlTypeHtml::TControlTypeHtml(QWidget* Owner) : TControlType(Owner) {
    MakeCaptionLabel();
    m_panelContainer = new QWidget(this);
    m_panelContainer->setObjectName(u"PanelContainer"_s);
    m_webBrowser = new TMhtBrowser(m_panelContainer);
    m_webBrowser->setObjectName(u"WebBrowser"_s);
    m_panelToolBar = new QWidget(m_panelContainer);
    m_panelToolBar->setObjectName(u"PanelToolBar"_s);
    m_panelToolBar->setFixedWidth(22);
    m_buttonEdit = MakeToolButton(m_panelToolBar, u"ButtonEdit"_s, u"+"_s, this, [this] { Edit(); });
    m_buttonEdit->setToolTip(u"编辑"_s);
    m_buttonClear =
        MakeToolButton(m_panelToolBar, u"ButtonClear"_s, u"×"_s, this, [this] { ButtonClearClick(); });
    m_buttonClear->setToolTip(u"清除"_s);
    int top = 1;
    for (QToolButton* b : {m_buttonEdit, m_buttonClear}) {
        QFont f = b->font();
        f.setPixelSize(10);
        b->setFont(f);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(1, top, 20, 18);
        top += 18;
    }
    auto* row = new QHBoxLayout(m_panelContainer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_webBrowser, 1);
    row->addWidget(m_panelToolBar);
    AddPart(m_panelContainer);
}

// Defined here because the header only declares QTemporaryDir, and unique_ptr needs the full type
// to delete it.
TControlTypeHtml::~TControlTypeHtml() = default;

// The function is one static object, so replacing it through the reference changes the editor for
// every box in the process.
std::function<void(TTemplateEditSession&)>& TControlTypeHtml::StartEditor() {
    static std::function<void(TTemplateEditSession&)> start = [](TTemplateEditSession& Session) {
        Session.Start(QString(), {u"--writer"_s});
    };
    return start;
}

void TControlTypeHtml::SetDataSource(TDataSource* Value) {
    if (m_hook) disconnect(m_hook);
    TControlType::SetDataSource(Value);
    if (!Value) return;
    m_hook = ConnectGuarded(Value, &TDataSource::currentRecordChanged, this, [this](TField* Field) {
        if (m_loading) return;
        // A null Field means another record; otherwise only a change of this box's own field
        // redraws it.
        if (!Field || Field->FieldName().compare(DataField(), Qt::CaseInsensitive) == 0) ShowContent();
    });
}

void TControlTypeHtml::SetDataField(const QString& Value) {
    TControlType::SetDataField(Value);
    if (DataSource()) ShowContent();
}

void TControlTypeHtml::ShowContent() {
    const std::optional<TMhtDocument> doc = DocumentOf(Field());
    m_webBrowser->ShowDocument(doc ? *doc : TMhtDocument::FromHtml(u"<p>无法显示</p>"_s.toUtf8()));
}

void TControlTypeHtml::Edit() {
    TField* f = Field();
    if (!DataSource() || !f) return;
    const std::optional<TMhtDocument> doc = DocumentOf(f);
    if (!doc) throw EKvoError(u"内容无法显示，不能编辑"_s);
    // A new edit replaces the last one (its editor stays the user's, its result is not taken).
    if (m_session) m_session->deleteLater();
    // Held as a member because the files must outlive this call until the editor is closed.
    m_tempFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/kvo-html-XXXXXX"_s);
    if (!m_tempFolder->isValid())
        throw EKvoError(u"无法创建临时文件夹：%1"_s.arg(m_tempFolder->errorString()));
    WriteForEditing(*doc, m_tempFolder->path());
    const TField* id = DataSet()->FindField(u"Id"_s);
    m_editedId = id ? id->AsString() : QString();
    auto* session = new TTemplateEditSession(QDir(m_tempFolder->path()).filePath(EditedFile), this);
    ConnectGuarded(session, &TTemplateEditSession::Finished, this, [this, session](const QString& FileName) {
        // A replaced session may still report Finished; only the one in m_session may write to the
        // record.
        if (session != m_session) return;
        EditFinished(FileName);
    });
    try {
        StartEditor()(*session);
    } catch (const EKvoError&) {
        delete session;
        throw EKvoError(u"请先在本电脑上安装好完整版本的LibreOffice，具体参阅帮助文档。"_s);
    }
    m_session = session;
}

void TControlTypeHtml::EditFinished(const QString& FileName) {
    // This runs inside the session's own signal, so deletion waits for the event loop.
    m_session->deleteLater();
    m_session = nullptr;
    const QByteArray archive = ArchiveOf(QFileInfo(FileName).absolutePath());
    TClientDataSet* ds = DataSet();
    if (!ds) return;
    // The document goes back into the record it was taken from, also when another one is shown
    // by now.
    const TField* id = ds->FindField(u"Id"_s);
    if (id && id->AsString() != m_editedId) {
        // If the edit began on Id 7 and 9 is shown now, Locate moves back to 7, but only in browse
        // state: moving away from a record being edited would disturb it.
        if (ds->State() != dsBrowse || !ds->Locate(u"Id"_s, m_editedId, {}))
            throw EKvoError(u"编辑的内容无法放回：原来的数据已经不是当前数据"_s);
    }
    TField* f = Field();
    if (!f) return;
    {
        // The document is shown below; the field's own change is no news to this box.
        m_loading = true;
        // The destructor resets the flag even when the write throws; left set, it would stop the
        // box from following records.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{m_loading};
        EditDataSet();
        f->setAsString(QString::fromUtf8(archive));
    }
    ShowContent();
}

void TControlTypeHtml::ButtonClearClick() {
    if (!DataSource() || !Field()) return;
    if (MessageBoxQuestion(u"确定要清除内容吗?"_s)) Clear();
}

void TControlTypeHtml::Clear() {
    TField* f = Field();
    if (!f || !EditDataSet()) return;
    // m_loading is not set here, so the field's change reaches ShowContent and blanks the viewer.
    f->Clear();
}
