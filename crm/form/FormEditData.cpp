/*
 * Shows and edits one record of a module in a dialog whose controls are built from the module's
 * field definitions. SetDmRecords must come first: it opens the data, creates the controls and
 * registers their editors with the base form. After that the data source's notifications drive the
 * fetching of Html columns, and InnerSetButtonState derives the buttons from the edit state, the
 * row and the clipboard. Copy and paste exchange values as labelled text, and printing hands the
 * record, its images and the related modules' records to the print dialog. The records object
 * belongs to the caller.
 */
#include "crm/form/FormEditData.h"

#include "core/DmFlows.h"
#include "core/DmGlobal.h"
#include "core/DmModulesPermission.h"
#include "crm/FormSetAlert.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmFieldsPermission.h"
#include "crm/data/DmRecords.h"
#include "crm/form/ControlType.h"
#include "crm/form/ControlTypeImage.h"
#include "crm/form/ControlTypeModule.h"
#include "crm/form/FrameApproveProgress.h"
#include "crm/form/FrameControlsCreator.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/office/ExcelStyle.h"
#include "platform/office/WordStyle.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormExportData.h"
#include "toolkit/FormPrint.h"
#include "toolkit/PrintStyleCache.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Column types that RecordText writes to the clipboard; columns of other types are left out.
bool isCopied(const QString& DataType) {
    return DataType == u"字符串类型" || DataType == u"整数类型" || DataType == u"实数类型" ||
           DataType == u"日期类型" || DataType == u"时间类型";
}

// The pair "\r\n" has to be replaced before the lone "\r", or it would count as two breaks.
// "a\r\nb\rc" gives the three lines a, b and c.
QStringList lineBreaks(const QString& Text) {
    QString t = Text;
    t.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    return t.split(u'\n');
}

} // namespace

TFormEditData::TFormEditData(QWidget* Parent) : TFormEditBase(Parent, QString(), u"DsRecord"_s) {
    setMinimumSize(542, 260);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setAutoFillBackground(true);
    SetToolButtonCaption(u"ToolButtonAppend"_s, u"新建"_s);
    SetToolButtonCaption(u"ToolButtonSave"_s, u"    保存    "_s);
    m_toolButtonPrint = AddToolButton(u"ToolButtonPrint"_s, u"打印"_s, [this] { SpeedButtonPrintClick(); });
    m_toolButtonCopy = AddToolButton(u"ToolButtonCopy"_s, u"复制"_s, [this] { SpeedButtonCopyClick(); });
    m_toolButtonPaste = AddToolButton(u"ToolButtonPaste"_s, u"粘贴"_s, [this] { SpeedButtonPasteClick(); });
    m_toolButtonAlert = AddToolButton(u"ToolButtonAlert"_s, u"提醒"_s, [this] { SpeedButtonAlertClick(); });
    m_toolButtonPrior = AddToolButton(u"ToolButtonPrior"_s, u"向前"_s, [this] { SpeedButtonPriorClick(); });
    m_toolButtonNext = AddToolButton(u"ToolButtonNext"_s, u"向后"_s, [this] { SpeedButtonNextClick(); });
    InsertFooterStamp(u"新建:"_s, u"AppendUser"_s, u"AppendTime"_s);

    m_panelData = Make<QWidget>(u"PanelData"_s);
    auto* column = new QVBoxLayout(m_panelData);
    column->setContentsMargins(0, 0, 0, 0);
    // Kept as a member because the approval frame, made later in SetDmRecords, is given this row
    // for its opinion part.
    m_dataRow = new QHBoxLayout;
    m_dataRow->setContentsMargins(0, 0, 0, 0);
    m_frameControlsCreator = new TFrameControlsCreator(m_panelData);
    m_dataRow->addWidget(m_frameControlsCreator, 1);
    column->addLayout(m_dataRow, 1);
    SetBody(m_panelData);

    connect(DataSource(), &TDataSource::currentRecordChanged, this,
            [this](TField* Field) { RunGuarded([this, Field] { DsRecordDataChange(Field); }); });
    // The paste button depends on the clipboard's text, so its state is worked out again when
    // another program or this one changes the clipboard.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { InnerSetButtonState(); });
}

TFormEditData::~TFormEditData() {
    // The caller's records no longer show here.
    DataSource()->setDataSet(nullptr);
}

void TFormEditData::SetDmRecords(TDmRecords* Value) {
    m_dmRecords = Value;
    // Everything opened below works for the records' login.
    setProperty("DmGlobal", QVariant::fromValue<QObject*>(&Value->Global()));
    m_moduleName = Value->ModuleName();
    SetCaption(m_moduleName);
    Open(Value);

    // The creator needs its definitions, rights, data source and records before CreateControls,
    // and the loop below can register editors only once the controls exist.
    m_frameControlsCreator->SetModuleName(m_moduleName);
    m_frameControlsCreator->SetCdsFields(Value->DmFields()->CdsFields());
    m_frameControlsCreator->SetCdsPermissions(Value->DmFieldsPermission()->CdsFieldsPermission());
    m_frameControlsCreator->SetDataSource(DataSource());
    m_frameControlsCreator->SetDmRecords(Value);
    m_frameControlsCreator->CreateControls();
    // Controls without an editor have nothing to commit and are skipped. The callback holds a
    // plain pointer to the control, so the control has to live as long as its registration.
    for (TControlType* c : m_frameControlsCreator->Controls())
        if (c->Editor()) RegisterControl(c->Editor(), c->DataField(), [c] { c->CommitEditor(); });

    // The answer is kept in a flag so that moving between records of a module without an Html
    // column costs no fetch. The scan uses a cloned cursor and stops at the first such column.
    TClientDataSet rows;
    rows.CloneCursor(Value->DmFields()->CdsFields(), true);
    m_hasHtml = false;
    for (rows.First(); !rows.Eof() && !m_hasHtml; rows.Next())
        m_hasHtml = rows.FieldByName(u"DataType"_s)->AsString() == u"Html类型";

    if (const QScreen* s = screen()) {
        // Nested dialogs get smaller, so the one below stays visible at the edges. At level 1 the
        // window is 200 pixels less than the screen each way: 1720 x 880 on a 1920 x 1080 screen,
        // but not below the minimum size.
        const int less = ModalLevel() * 100 + 100;
        resize(std::max(minimumWidth(), s->size().width() - less),
               std::max(minimumHeight(), s->size().height() - less));
    }
    InnerSetButtonState();

    // Only a module with a flow gets the progress frame. It is inserted at position 0, above the
    // row of controls.
    if (Value->Global().DmFlows()->HasFlow(m_moduleName)) {
        m_approveProgress = new TFrameApproveProgress(m_panelData);
        static_cast<QVBoxLayout*>(m_panelData->layout())->insertWidget(0, m_approveProgress);
        m_approveProgress->SetOpinionLayout(m_dataRow);
        m_approveProgress->SetModuleName(m_moduleName);
        m_approveProgress->SetDataSource(DataSource());
    }
    FocusFirst();
    DsRecordDataChange(nullptr);
}

void TFormEditData::FocusFirst() {
    m_frameControlsCreator->FocusFirstControl();
}

bool TFormEditData::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
    // Enter starts a new line in a memo.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && qobject_cast<QPlainTextEdit*>(focusWidget()))
        return false;
    return TFormEditBase::FormKeyDown(Key, Modifiers);
}

// ------------------------------------------------------------------------------- state

void TFormEditData::InnerSetButtonState() {
    TFormEditBase::InnerSetButtonState();
    const TClientDataSet* ds = DataSource()->DataSet();
    // Without data there is nothing to decide. The button tested is the last of these to be
    // created, so once it exists the others do too.
    if (!ds || !m_toolButtonNext) return;
    const bool editing = Changed();
    const bool active = ds->Active() && !ds->IsEmpty();
    // Rows count in display order from 0. With 3 rows, row 0 allows only the next button, row 1
    // both and row 2 only the previous one; -1, for no active record, allows neither.
    const int row = active ? ds->CurrentDisplayRow() : -1;
    m_toolButtonPrior->setEnabled(!editing && active && row > 0);
    m_toolButtonNext->setEnabled(!editing && active && row >= 0 && row < ds->DisplayRowCount() - 1);
    for (QToolButton* b : {m_toolButtonPrint, m_toolButtonCopy, m_toolButtonAlert})
        b->setEnabled(!editing && active);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Pasting needs a record being edited and text that starts with a label bracket, the form
    // RecordText produces.
    m_toolButtonPaste->setEnabled(editing && clipboard && clipboard->text().trimmed().startsWith(u"【"_s));
}

void TFormEditData::DsRecordDataChange(TField* Field) {
    // A non-null Field means that a single column changed, not the record, so nothing has to be
    // fetched. While a save runs, m_dontFetchHtml holds the fetch back.
    if (Field || m_dontFetchHtml || !m_dmRecords) return;
    TClientDataSet* ds = DataSource()->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || ds->State() != dsBrowse) return;
    const QString id = ds->FieldByName(u"Id"_s)->AsString();
    // Notifications repeat for the same record; the remembered Id lets the fetch run once per
    // move. It is stored before FetchHtml, so a notification raised during the fetch ends here.
    if (id == m_recordId) return;
    m_recordId = id;
    if (m_hasHtml) m_dmRecords->FetchHtml();
}

// ------------------------------------------------------------------------------- buttons

void TFormEditData::ToolButtonSaveClick() {
    // Saving may send record notifications of its own. Fetching waits until the save is over, and
    // the local object's destructor ends the wait on every way out, an exception included.
    m_dontFetchHtml = true;
    struct Finally {
        TFormEditData* form;
        ~Finally() {
            form->m_dontFetchHtml = false;
            form->InnerSetButtonState();
            // This makes up for a move to another record during the save. It goes through
            // RunGuarded because an exception leaving a destructor would end the program.
            RunGuarded([f = form] { f->DsRecordDataChange(nullptr); });
        }
    } finally{this};
    TFormEditBase::ToolButtonSaveClick();
}

void TFormEditData::ToolButtonDeleteClick() {
    // The right is checked before the base class starts on the deletion.
    if (!m_dmRecords->Global().DmModulesPermission()->HasModulePermission(m_moduleName, u"删除"_s))
        throw EKvoError(u"没有删除数据的权限"_s);
    TFormEditBase::ToolButtonDeleteClick();
}

// The button pressed rests while the record changes; the buttons' states follow once the
// hourglass has given its own back (else it would enable 向后 on the last record again).
void TFormEditData::SpeedButtonPriorClick() {
    {
        const THourGlass hourGlass({m_toolButtonPrior});
        DataSource()->DataSet()->Prior();
    }
    InnerSetButtonState();
}

void TFormEditData::SpeedButtonNextClick() {
    {
        const THourGlass hourGlass({m_toolButtonNext});
        DataSource()->DataSet()->Next();
    }
    InnerSetButtonState();
}

// Builds one entry per filled column in the order of the field definitions. A single-line value
// follows its label on the same line, as "【A】x". A value of several lines starts on the line under
// its label, so "x\ny" becomes "【A】", "x" and "y".
QString TFormEditData::RecordText() const {
    TClientDataSet* ds = DataSource()->DataSet();
    if (!ds || !m_dmRecords) return {};
    QString text;
    TClientDataSet rows;
    rows.CloneCursor(m_dmRecords->DmFields()->CdsFields(), true);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (!isCopied(rows.FieldByName(u"DataType"_s)->AsString())) continue;
        const TField* f = ds->FindField(rows.FieldByName(u"FieldName"_s)->AsString());
        // A column that is hidden or missing from the data counts as empty and is skipped, so
        // hidden values do not reach the clipboard.
        const QString value = f && f->Visible() ? f->AsString().trimmed() : QString();
        if (value.isEmpty()) continue;
        const QString label = u"【"_s + rows.FieldByName(u"DisplayLabel"_s)->AsString() + u"】"_s;
        const QStringList lines = lineBreaks(value);
        if (lines.size() > 1)
            text += label + u"\r\n"_s + lines.join(u"\r\n"_s) + u"\r\n"_s;
        else
            text += label + value + u"\r\n"_s;
    }
    return text;
}

void TFormEditData::SpeedButtonCopyClick() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(RecordText());
    // The text just copied may change what the paste button allows.
    InnerSetButtonState();
}

void TFormEditData::PasteRecordText(const QString& Text) {
    TClientDataSet* ds = DataSource()->DataSet();
    if (!ds || !m_dmRecords) return;
    // All entries are read before the first column is written. A line that opens with a label
    // starts a new entry, and lines before the first label are dropped.
    QList<std::pair<QString, QString>> entries;
    bool open = false;
    QString label, value;
    for (const QString& line : lineBreaks(Text)) {
        // The closing bracket must be at position 2 or later, so the label has at least one
        // character. "【A】x" gives close = 2, label "A" and value "x"; a line starting with "【】"
        // gives 1 and is treated as ordinary text.
        const qsizetype close = line.startsWith(u"【"_s) ? line.indexOf(u"】"_s) : -1;
        if (close >= 2) {
            if (open) entries.append({label, value});
            open = true;
            label = line.mid(1, close - 1);
            value = line.mid(close + 1);
        } else if (open) {
            // The first text under a bare label becomes the value itself; later lines are joined
            // to it with a line break.
            value = value.isEmpty() ? line : value + u'\n' + line;
        }
    }
    // The last entry has no following label to close it.
    if (open) entries.append({label, value});
    if (entries.isEmpty()) return;
    TClientDataSet rows;
    rows.CloneCursor(m_dmRecords->DmFields()->CdsFields(), true);
    for (const auto& [name, text] : std::as_const(entries)) {
        QString fieldName;
        // Labels are matched without regard to case, and the first definition that fits wins. A
        // label this module lacks is passed over, so text copied from another module fills just
        // the columns both have.
        for (rows.First(); !rows.Eof(); rows.Next())
            if (rows.FieldByName(u"DisplayLabel"_s)->AsString().compare(name, Qt::CaseInsensitive) == 0) {
                fieldName = rows.FieldByName(u"FieldName"_s)->AsString();
                break;
            }
        if (fieldName.isEmpty()) continue;
        // Formula columns and columns the user may not change or see are never written.
        TField* f = ds->FindField(fieldName);
        if (!f || !m_dmRecords->ColumnWritable(fieldName)) continue;
        // Edit state is entered at the first writable match, so text that matches nothing leaves
        // the record as it was.
        if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
        f->setAsString(text.trimmed().isEmpty() && text.isEmpty() ? QString() : text);
    }
}

void TFormEditData::SpeedButtonPasteClick() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    PasteRecordText(clipboard->text());
    InnerSetButtonState();
}

void TFormEditData::SpeedButtonAlertClick() {
    TClientDataSet* ds = DataSource()->DataSet();
    if (!ds || ds->IsEmpty()) return;
    TFormSetAlert alert(this);
    // The alert refers to the record by module name and Id, which is why an empty dataset returns
    // early.
    alert.New(u"自定义OA"_s, m_moduleName, ds->FieldByName(u"Id"_s)->AsString());
    ExecModal(alert);
}

// ------------------------------------------------------------------------------- print

QString TFormEditData::StyleFileName(const QString& Ext) const {
    // The name becomes a file of the template cache: nothing in it may lead elsewhere.
    return u"自定义OA"_s + TFormExportData::SafeFileName(m_moduleName) + Ext;
}

void TFormEditData::SpeedButtonPrintClick() {
    // Printing falls under the export right; there is no separate one checked here.
    if (!m_dmRecords->Global().DmModulesPermission()->HasModulePermission(m_moduleName, u"导出"_s))
        throw EKvoError(u"没有导出数据的权限"_s);
    TFormPrint print(this, &m_dmRecords->Global());
    print.setStyleFileName(StyleFileName(u".xlt"_s));
    print.setStyleFilterKeyword(u"自定义OA"_s + m_moduleName);
    print.setMasterDataset(DataSource()->DataSet());
    // These callbacks capture this form and are held by a local dialog, so they cannot outlive it.
    print.setOnCreateWordStyle([this] { CreateStyle(true); });
    print.setOnCreateExcelStyle([this] { CreateStyle(false); });
    // Images are looked up when the print dialog asks for one by caption. The first image control
    // with that caption decides, and a null blob leaves JpegImage empty, as does an unknown
    // caption.
    print.setOnGetImageEvent([this](const QString& CNName, QByteArray& JpegImage) {
        JpegImage.clear();
        TClientDataSet* ds = DataSource()->DataSet();
        for (TControlType* c : m_frameControlsCreator->GraphicControls()) {
            if (!qobject_cast<TControlTypeImage*>(c) ||
                c->Caption().compare(CNName, Qt::CaseInsensitive) != 0)
                continue;
            const QVariant bytes = m_dmRecords->GetBlob(c->Caption(), ds->FieldByName(u"Id"_s)->AsString());
            if (!bytes.isNull()) JpegImage = bytes.toByteArray();
            return;
        }
    });
    // The records of each related module box are offered as a detail table under the box's
    // caption.
    for (TControlType* c : m_frameControlsCreator->Controls())
        if (auto* related = qobject_cast<TControlTypeModule*>(c))
            print.AddDetailDataset(related->Caption(), related->ReferDataSource()->DataSet());
    ExecModal(print);
}

void TFormEditData::CreateStyle(bool Word) {
    // The Excel template gets the name the print dialog was given; the Word one differs in its
    // extension.
    const QString file =
        TPrintStyleCache(m_dmRecords->Global()).CacheFile(StyleFileName(Word ? u".dot"_s : u".xlt"_s));
    if (QFileInfo::exists(file) &&
        !MessageBoxQuestion(u"样式文件 "_s + QFileInfo(file).fileName() + u" 已经存在，是否要覆盖 ?"_s))
        return;
    // Started after the question, so it covers only the generation of the file.
    const THourGlass hourGlass;
    if (Word) {
        TWordStyle style;
        style.setModuleName(m_moduleName);
        style.setFileName(file);
        style.setPages(m_frameControlsCreator->StylePages());
        style.CreateModule();
    } else {
        TExcelStyle style;
        style.setModuleName(m_moduleName);
        style.setFileName(file);
        style.setPages(m_frameControlsCreator->StylePages());
        style.CreateModule();
    }
}
