/*
 * Keeps a data set listing the templates in the library and lets the user delete, edit and upload
 * them, with TPrintStyleCache doing the file transfers. LoadList replaces the listed rows with the
 * server's answer and returns to the first row, so a caller must find its row again and call
 * UpdateCount afterwards. An edit outlives the click that starts it: ButtonEditClick downloads the
 * file and starts a session, and the session's Finished signal later leads to EditorClosed, which
 * uploads the saved file and reloads the list. Errors are thrown as EKvoError from the handlers.
 */
#include "toolkit/FormPrintStyle.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FieldSpec.h"
#include "toolkit/PrintStyleCache.h"
#include "toolkit/SumDBGrid.h"
#include "toolkit/TemplateEditor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString KFileName = u"FileName"_s;

} // namespace

TFormPrintStyle::TFormPrintStyle(QWidget* Parent, TDmGlobal* Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormPrintStyle"_s);
    setWindowTitle(u"单据打印样式"_s);
    m_cdsPrintStyle =
        DeclareDataSet(this, u"CdsPrintStyle"_s,
                       {
                           {u"FileName", u"文件名", ftWideString, 100},
                           {u"AppendTime", u"更新时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn:ss"},
                       });
    // Created empty at once, so that UpdateCount at the end of the constructor and FileNames work
    // before the first load.
    m_cdsPrintStyle->CreateDataSet();
    m_dsPrintStyle = new TDataSource(this);
    m_dsPrintStyle->setObjectName(u"DsPrintStyle"_s);
    m_dsPrintStyle->setDataSet(m_cdsPrintStyle);

    auto* discribe = MakeLabel(this, u"对单据的打印样式进行集中统一的管理。"_s, u"LabelDiscribe"_s);
    m_buttonEdit = MakeButton(u"ButtonEdit"_s, u"编辑样式"_s, [this] { ButtonEditClick(); });
    m_button1 = MakeButton(u"Button1"_s, u"上传样式"_s, [this] { Button1Click(); });
    m_buttonDelete = MakeButton(u"ButtonDelete"_s, u"删除样式"_s, [this] { ButtonDeleteClick(); });
    m_labelCount = MakeLabel(this, QString(), u"LabelCount"_s);
    m_dbGrid1 = Make<TSumDBGrid>(u"DBGrid1"_s);
    m_dbGrid1->setDataSource(m_dsPrintStyle);
    m_dbGrid1->setReadOnly(true);
    m_dbGrid1->setOptions(dgTitles | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
    m_panelWait = MakeLabel(this, u"正在下载默认的打印样式，请耐心等待。"_s, u"PanelWait"_s);
    m_panelWait->setAlignment(Qt::AlignCenter);
    m_panelWait->setAutoFillBackground(true);
    m_panelWait->hide();

    auto* root = new QVBoxLayout(this);
    root->addWidget(MakeTitlePanel(this, u"单据打印样式"_s, this, [this] { SpeedButtonShowHelpClick(); }));
    root->addWidget(discribe);
    auto* tools = ButtonRow({m_buttonEdit, m_button1, m_buttonDelete}, Qt::AlignLeft);
    tools->addWidget(m_labelCount);
    root->addLayout(tools);
    root->addWidget(m_dbGrid1, 1);
    resize(640, 560);
    UpdateCount();
}

TFormPrintStyle::~TFormPrintStyle() = default;

// The pointer is a QPointer and turns null when the login object is destroyed, in which case the
// lookup through the owners takes over. The const_cast is there because that lookup takes a
// non-const widget.
TDmGlobal& TFormPrintStyle::Global() const {
    return m_global ? *m_global : *OwningGlobal(const_cast<TFormPrintStyle*>(this));
}

// Two shows before the timer fires queue two calls, but FormActivate tests the flag again and
// loads once. With the dialog as the timer's context, the call is dropped if the dialog is
// destroyed first.
void TFormPrintStyle::showEvent(QShowEvent* Event) {
    TFormBase::showEvent(Event);
    // Loaded once the dialog is on the screen, so the waiting panel can be seen.
    if (m_firstRun) QTimer::singleShot(0, this, [this] { RunGuarded([this] { FormActivate(); }); });
}

void TFormPrintStyle::resizeEvent(QResizeEvent* Event) {
    TFormBase::resizeEvent(Event);
    // The panel belongs to no layout, so its size has to follow the dialog by hand.
    m_panelWait->setGeometry(rect());
}

// Walks the live data set, which moves its cursor, then returns to the row that was current. The
// bookmark is tested first because there may be no row to return to.
QStringList TFormPrintStyle::FileNames() const {
    QStringList names;
    const auto bookmark = m_cdsPrintStyle->GetBookmark();
    for (m_cdsPrintStyle->First(); !m_cdsPrintStyle->Eof(); m_cdsPrintStyle->Next())
        names << m_cdsPrintStyle->FieldByName(KFileName)->AsString();
    if (m_cdsPrintStyle->BookmarkValid(bookmark)) m_cdsPrintStyle->GotoBookmark(bookmark);
    return names;
}

int TFormPrintStyle::OpenEdits() const {
    int open = 0;
    // The entries are QPointers that turn null once a session is deleted, so the live ones are
    // counted instead of taking the list's size.
    for (const auto& s : m_sessions)
        open += s ? 1 : 0;
    return open;
}

void TFormPrintStyle::FormActivate() {
    if (!m_firstRun) return;
    // Cleared before the load, so an activation that arrives while events are pumped during
    // seeding returns at once. A load that throws is not repeated by a later activation either.
    m_firstRun = false;
    LoadList();
    SeedDefaultStyles();
    UpdateCount();
}

void TFormPrintStyle::LoadList() {
    TDmGlobal& g = Global();
    const QVariant list = UnpackVariant(g.RIOErpWeb()->GetPrintStyle(g.LoginId(), QString()));
    // Thrown before setData, so a missing answer leaves the rows already listed in place.
    if (list.isNull()) throw EKvoError(u"服务器没有返回数据"_s);
    m_cdsPrintStyle->setData(list.toByteArray());
    m_cdsPrintStyle->First();
    m_dbGrid1->AutoColWidth();
}

void TFormPrintStyle::SeedDefaultStyles() {
    struct TWaitPanel {
        QLabel* Panel;
        ~TWaitPanel() { Panel->hide(); }
    };
    std::optional<TWaitPanel> wait;
    std::optional<THourGlass> hourGlass;
    if (m_cdsPrintStyle->IsEmpty()) {
        m_panelWait->setGeometry(rect());
        m_panelWait->raise();
        m_panelWait->show();
        wait.emplace(TWaitPanel{m_panelWait});
        hourGlass.emplace();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The names already listed are passed in so that just the missing templates are stored. The
    // callback lets the window repaint between steps while holding back clicks and keys, which
    // could otherwise start a delete or an upload in the middle.
    const QStringList stored = TPrintStyleCache(Global()).SeedDefaultStyles(
        FileNames(), [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // The list is fetched again only if something was stored. The count label is left to the
    // caller, as FormActivate does.
    if (!stored.isEmpty()) LoadList();
}

// With 0 rows the edit and delete buttons are disabled, with 3 rows both are enabled. The upload
// button is not touched, since an empty library can still be filled.
void TFormPrintStyle::UpdateCount() {
    const int count = m_cdsPrintStyle->Active() ? m_cdsPrintStyle->RecordCount() : 0;
    m_labelCount->setText(u"共 %1 个文件"_s.arg(count));
    m_buttonDelete->setEnabled(count > 0);
    m_buttonEdit->setEnabled(count > 0);
}

void TFormPrintStyle::ButtonDeleteClick() {
    if (m_cdsPrintStyle->IsEmpty()) return;
    TDmGlobal& g = Global();
    if (!g.IsSa() && !g.IsAssistant()) throw EKvoError(u"没有管理员的权限"_s);
    const QString name = m_cdsPrintStyle->FieldByName(KFileName)->AsString();
    if (!MessageBoxQuestion(u"确定要删除打印样式 "_s + name + u" 吗 ?"_s)) return;
    // The server's copy goes first: if that call throws, the row stays listed.
    TPrintStyleCache(g).Delete(name);
    m_cdsPrintStyle->Delete();
    // Makes the removal part of the base data, so it does not linger as a pending change in the
    // log.
    m_cdsPrintStyle->MergeChangeLog();
    UpdateCount();
}

void TFormPrintStyle::ButtonEditClick() {
    if (m_cdsPrintStyle->IsEmpty()) return;
    const QString name = m_cdsPrintStyle->FieldByName(KFileName)->AsString();
    const QDateTime stamp = m_cdsPrintStyle->FieldByName(u"AppendTime"_s)->AsDateTime();
    // Kept for the session's callback, which compares it with the type of the file that was saved.
    const TOfficeTemplateKind kind = OfficeTemplateKind(name);
    if (kind == TOfficeTemplateKind::None) throw EKvoError(u"错误的文件类型"_s);
    const QString local = TPrintStyleCache(Global()).CacheFile(name);
    // A download now would overwrite the copy the user is still editing.
    for (const auto& s : std::as_const(m_sessions))
        if (s && s->FileName() == local)
            throw EKvoError(u"样式文件 "_s + name + u" 正在编辑中，请在编辑程序中保存并关闭后再编辑。"_s);
    {
        THourGlass hourGlass;
        // Stamped with the list's time, so the print dialog's cache takes the copy as current.
        TPrintStyleCache(Global()).Download(name, stamp);
    }
    auto* session = new TTemplateEditSession(local, this);
    session->setPollInterval(m_editPollInterval);
    ConnectGuarded(session, &TTemplateEditSession::Finished, this,
                   [this, kind, session](const QString& FileName, bool Saved) {
                       // Deletion is deferred because the session is still emitting this signal.
                       // It is requested before EditorClosed so that it also happens when the
                       // upload throws.
                       session->deleteLater();
                       EditorClosed(kind, FileName, Saved);
                   });
    try {
        session->Start(m_editorProgram, m_editorArguments);
    } catch (...) {
        // A session that failed to start has not been added to m_sessions yet, so deleting it here
        // leaves nothing behind.
        delete session;
        throw;
    }
    // Drops the null entries of finished edits, so the list does not grow with each edit.
    m_sessions.removeAll(nullptr);
    m_sessions.append(session);
}

void TFormPrintStyle::EditorClosed(TOfficeTemplateKind Kind, const QString& FileName, bool Saved) {
    if (!Saved) return;
    // The type is judged again from the name the session reports. A template opened as Excel and
    // reported under a Word template name is refused before it reaches the library.
    if (OfficeTemplateKind(FileName) != Kind)
        throw EKvoError(Kind == TOfficeTemplateKind::Excel
                            ? u"错误的文件类型，请另存为正确的Excel模板文件类型。"_s
                            : u"错误的文件类型，请另存为正确的Word模板文件类型。"_s);
    const QString name = QFileInfo(FileName).fileName();
    TPrintStyleCache(Global()).Upload(FileName, name);
    LoadList();
    // The reload went to the first row, so the uploaded template is looked up again, ignoring
    // case.
    m_cdsPrintStyle->Locate(KFileName, name, loCaseInsensitive);
    UpdateCount();
    Q_EMIT StyleUploaded(name);
}

void TFormPrintStyle::Button1Click() {
    const QStringList files = ChooseOpenFiles(u"上传样式"_s, TPrintStyleCache(Global()).CacheFolder(),
                                              u"样式文件 (*.xlt *.xltx *.xltm *.dot *.dotx *.dotm)"_s);
    if (files.isEmpty()) return;
    // Every file is checked before any is stored, so a wrong one leaves the library as it was.
    for (const QString& f : files)
        if (OfficeTemplateKind(f) == TOfficeTemplateKind::None) throw EKvoError(u"错误的样式文件类型"_s);
    const QStringList listed = FileNames();
    bool replaces = false;
    // Only the name without its folder counts, ignoring case: a local Order.XLT replaces a listed
    // order.xlt. One question covers the whole selection, however many names collide.
    for (const QString& f : files)
        replaces = replaces || listed.contains(QFileInfo(f).fileName(), Qt::CaseInsensitive);
    if (replaces &&
        !MessageBoxQuestion(u"样式库中已经存在同名文件，确定要用本地的文件覆盖样式库的文件吗 ?"_s))
        return;
    {
        THourGlass hourGlass;
        TPrintStyleCache cache(Global());
        // Files are stored one after another with no rollback: if the third of five fails, the
        // first two stay in the library.
        try {
            for (const QString& f : files)
                cache.Upload(f, QFileInfo(f).fileName());
        } catch (...) {
            // The files stored before the refusal are listed; the refusal is what the user hears.
            try {
                // An EKvoError from this reload is swallowed, so the rethrow below passes on the
                // upload's own error.
                LoadList();
                UpdateCount();
            } catch (const EKvoError&) {
            }
            throw;
        }
    }
    LoadList();
    UpdateCount();
}

void TFormPrintStyle::SpeedButtonShowHelpClick() {
    Global().ShowHelpDoc(u"单据打印样式"_s);
}

// The values are read when a session starts, so a change affects later edits and not those already
// open.
void TFormPrintStyle::SetEditor(const QString& Program, const QStringList& Arguments) {
    m_editorProgram = Program;
    m_editorArguments = Arguments;
}
