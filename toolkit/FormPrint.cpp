/*
 * Fills an Excel or Word template with a record and its details, then previews, prints or saves
 * the result. The name in m_editFileName decides which template is used, and its kind decides
 * whether m_excelPrint or m_wordPrint does the work. Fill is the common first step: it fetches the
 * template and refills only when the file differs from the one last filled. MakePreview adds a PDF
 * on top, which printing and saving as PDF reuse. Datasets and the default template name must be
 * set before the dialog is shown, because FormShow reads the name once.
 */
#include "toolkit/FormPrint.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/base/Errors.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/ExcelStyle.h"
#include "platform/office/OfficeError.h"
#include "platform/office/WordStyle.h"
#include "platform/system/Folders.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormSelectPrintStyle.h"
#include "toolkit/PdfPreview.h"
#include "toolkit/PrintStyleCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString KWrongKind = u"错误的文件类型"_s;

// What a filled template was made from: the cached file as it was then.
QString SourceKey(const QString& File) {
    // Path, time stamp and size are joined with "|", so a template replaced under the same name
    // gives another key and is filled again.
    const QFileInfo fi(File);
    return fi.absoluteFilePath() + u'|' + QString::number(fi.lastModified().toMSecsSinceEpoch()) + u'|' +
           QString::number(fi.size());
}

} // namespace

TFormPrint::TFormPrint(QWidget* Parent, TDmGlobal* Global) : TFormBase(Parent), m_global(Global) {
    setObjectName(u"FormPrint"_s);
    setWindowTitle(u"打印及预览"_s);
    // Both printers live as long as the dialog, because a finished fill stays inside them for
    // later preview, print and save.
    m_excelPrint = std::make_unique<TExcelPrint>();
    m_wordPrint = std::make_unique<TWordPrint>();

    m_editCount = Make<QSpinBox>(u"EditCount"_s);
    // FormShow clamps the preset count to this same range.
    m_editCount->setRange(1, 9999);
    m_editCount->setValue(1);
    m_groupBoxStyle = Make<QGroupBox>(u"GroupBoxStyle"_s);
    m_groupBoxStyle->setTitle(u"打印样式"_s);
    m_editFileName = Make<QLineEdit>(u"EditFileName"_s, m_groupBoxStyle);
    m_editFileName->setReadOnly(true);
    m_buttonCreate = MakeButton(
        u"ButtonCreate"_s, u"创建默认样式"_s, [this] { ButtonCreateClick(); }, m_groupBoxStyle);
    m_buttonSelectStyle = MakeButton(
        u"ButtonSelectStyle"_s, u"选择样式"_s, [this] { ButtonSelectStyleClick(); }, m_groupBoxStyle);
    m_radioButtonExcel = Make<QRadioButton>(u"RadioButtonExcel"_s, m_groupBoxStyle);
    m_radioButtonExcel->setText(u"Excel 样式"_s);
    m_radioButtonWord = Make<QRadioButton>(u"RadioButtonWord"_s, m_groupBoxStyle);
    m_radioButtonWord->setText(u"Word 样式"_s);
    m_bitBtnPrint = MakeButton(u"BitBtnPrint"_s, u"打印 Enter"_s, [this] { BitBtnPrintClick(); });
    m_bitBtnPrint->setDefault(true);
    m_bitBtnExport = MakeButton(u"BitBtnExport"_s, u"预览"_s, [this] { BitBtnExportClick(); });
    m_buttonSaveAs = MakeButton(u"ButtonSaveAs"_s, u"另存为"_s, [this] { ButtonSaveAsClick(); });
    m_bitBtnCancel = MakeButton(u"BitBtnCancel"_s, u"取消 Esc"_s, [this] { reject(); });
    m_pdfPreview = new TPdfPreview(this);
    // A switch makes both radio buttons emit toggled; the one being turned off is ignored, so the
    // name is rewritten once, for the new kind.
    ConnectGuarded(m_radioButtonExcel, &QRadioButton::toggled, this, [this](bool On) {
        if (On) KindChecked(TOfficeTemplateKind::Excel);
    });
    ConnectGuarded(m_radioButtonWord, &QRadioButton::toggled, this, [this](bool On) {
        if (On) KindChecked(TOfficeTemplateKind::Word);
    });

    auto* style = new QVBoxLayout(m_groupBoxStyle);
    style->addWidget(m_editFileName);
    style->addLayout(ButtonRow({m_buttonSelectStyle, m_buttonCreate}, Qt::AlignLeft));
    style->addWidget(m_radioButtonExcel);
    style->addWidget(m_radioButtonWord);
    auto* copies = new QFormLayout;
    AddRow(copies, u"打印份数:"_s, m_editCount);
    auto* side = new QVBoxLayout;
    side->addLayout(copies);
    side->addWidget(m_groupBoxStyle);
    side->addStretch(1);
    for (QPushButton* b : {m_bitBtnPrint, m_bitBtnExport, m_buttonSaveAs, m_bitBtnCancel})
        side->addWidget(b);
    auto* sideWidget = new QWidget(this);
    sideWidget->setLayout(side);
    sideWidget->setFixedWidth(280);
    auto* body = new QHBoxLayout;
    body->addWidget(sideWidget);
    body->addWidget(m_pdfPreview, 1);
    auto* root = new QVBoxLayout(this);
    root->addWidget(MakeTitlePanel(this, u"打印及预览"_s, this, [this] { SpeedButtonShowHelpClick(); }));
    root->addLayout(body, 1);
    // Room for the preview, within a 1366 × 768 screen.
    resize(1100, 680);
}

// Defined here and not in the header, where TExcelPrint and QTemporaryDir are only declared:
// unique_ptr needs the complete types to delete them.
TFormPrint::~TFormPrint() = default;

// m_global is a QPointer, so it also turns null when the object it points to is destroyed; the
// lookup through the owners then takes over.
TDmGlobal& TFormPrint::Global() const {
    return m_global ? *m_global : *OwningGlobal(const_cast<TFormPrint*>(this));
}

void TFormPrint::setExcelOnly(bool Value) {
    m_excelOnly = Value;
    m_radioButtonWord->setVisible(!Value);
}

void TFormPrint::AddDetailDataset(const QString& CNName, TClientDataSet* Dataset,
                                  const QStringList& Columns) {
    m_listDetailDataset.append({CNName, Dataset});
    if (!Columns.isEmpty()) m_detailColumns.insert(CNName, Columns);
    // No real key is empty, so the next Fill runs again and includes the new detail.
    m_filledSource.clear();
}

QString TFormPrint::ShownStyleName() const {
    return m_editFileName->text();
}

void TFormPrint::showEvent(QShowEvent* Event) {
    // A window can be shown more than once, and m_shown limits FormShow to the first time.
    // FormShow sets it before anything can throw, so a failed opening is not tried again. The
    // reject is queued to run from the event loop, after this show event has finished.
    TFormBase::showEvent(Event);
    // A template name of no known kind opens nothing: the caller is told and the dialog goes.
    if (!m_shown && !RunGuarded([this] { FormShow(); })) QTimer::singleShot(0, this, &QDialog::reject);
}

void TFormPrint::FormShow() {
    m_shown = true;
    m_buttonCreate->setVisible(m_onCreateExcelStyle || m_onCreateWordStyle);
    // The text must be set before KindChecked below, which rewrites the name it finds there to the
    // chosen kind.
    m_editFileName->setText(m_styleFileName.isEmpty() ? QString()
                                                      : TPrintStyleCache::ShownStyleName(m_styleFileName));
    // The kind follows the default template, whatever kind the remembered one is.
    TOfficeTemplateKind kind = TOfficeTemplateKind::Excel;
    if (!m_styleFileName.isEmpty()) {
        kind = OfficeTemplateKind(m_styleFileName);
        if (kind == TOfficeTemplateKind::None) throw EKvoError(KWrongKind);
    }
    (kind == TOfficeTemplateKind::Word ? m_radioButtonWord : m_radioButtonExcel)->setChecked(true);
    // setChecked emits nothing when the button is already checked, so the kind is applied directly
    // as well.
    KindChecked(kind);
    // A preset of 0 becomes 1 and 20000 becomes 9999.
    m_editCount->setValue(std::clamp(m_count, 1, 9999));
}

TOfficeTemplateKind TFormPrint::CheckedKind() const {
    if (m_radioButtonWord->isChecked()) return TOfficeTemplateKind::Word;
    if (m_radioButtonExcel->isChecked()) return TOfficeTemplateKind::Excel;
    return TOfficeTemplateKind::None;
}

// Keeps the name and the radio buttons in step. An empty name stays empty, so Fill can still ask
// the user to choose a template.
void TFormPrint::KindChecked(TOfficeTemplateKind Kind) {
    const QString shown = ShownStyleName();
    if (!shown.isEmpty()) m_editFileName->setText(TPrintStyleCache::WithKind(shown, Kind));
}

void TFormPrint::ButtonSelectStyleClick() {
    const QString keyword = m_styleFilterKeyword.trimmed();
    // The keyword may come from a name the company chose (a custom module): it stays one literal.
    const QString filter = keyword.isEmpty()
                               ? QString()
                               : u"(FileName Like '%"_s + QString(keyword).replace(u'\'', u"''"_s) + u"%')"_s;
    TFormSelectPrintStyle picker(this, m_global);
    picker.Open(filter);
    // Hidden before the empty test, so a library holding just the template in use counts as having
    // no other choice.
    picker.HideItem(ShownStyleName());
    // An empty list offers nothing to choose: the user hears where templates come from instead.
    if (picker.CdsResult()->IsEmpty())
        throw EKvoError(
            (keyword.isEmpty() ? u"样式库中没有其他样式可选。"_s
                               : u"样式库中没有名称含“%1”的其他样式可选。"_s.arg(keyword)) +
            u"\n"_s +
            TPrintStyleCache::UploadHint(keyword.isEmpty() ? ShownStyleName() : keyword + u".xlt"_s));
    picker.OnSelect = [this](TClientDataSet* DataSet) {
        const QString chosen = DataSet->FieldByName(u"FileName"_s)->AsString();
        // The kind shown follows the template chosen; its name stays as the library has it.
        const TOfficeTemplateKind kind = OfficeTemplateKind(chosen);
        if (kind != TOfficeTemplateKind::None && kind != CheckedKind()) {
            QRadioButton* b = kind == TOfficeTemplateKind::Word ? m_radioButtonWord : m_radioButtonExcel;
            // Without the blocker, toggled would run KindChecked for this button. The other button
            // still emits as it is unchecked, but its handler ignores that.
            const QSignalBlocker quiet(b);
            b->setChecked(true);
        }
        m_editFileName->setText(chosen);
    };
    ExecModal(picker);
}

// Builds the default template through the caller's handler, then uploads the file from the cache.
// The kind comes from the name shown, but the new name comes from m_styleFileName, so a default is
// created even while another template is selected.
void TFormPrint::ButtonCreateClick() {
    Global().DmErpPermission()->CheckPermission(u"单据打印样式"_s, u"编辑"_s, QString(), true);
    const TOfficeTemplateKind kind = OfficeTemplateKind(ShownStyleName());
    if (kind == TOfficeTemplateKind::None) throw EKvoError(KWrongKind);
    const auto& create = kind == TOfficeTemplateKind::Excel ? m_onCreateExcelStyle : m_onCreateWordStyle;
    // A handler that throws ends the method here, before the name changes and before the upload.
    // CreateStylesFromDatasets does so with EAbort when the user declines to overwrite.
    if (create) create();
    const QString shown = TPrintStyleCache::WithKind(m_styleFileName, kind);
    m_editFileName->setText(shown);
    {
        // The inner block ends the hour glass before the message opens.
        THourGlass hourGlass;
        TPrintStyleCache cache(Global());
        cache.Upload(cache.CacheFile(shown), shown);
    }
    ShowMessage(u"已创建默认样式“%1”，并保存到单据打印样式中。"_s.arg(shown));
}

namespace {

// Decides by type and then by name which columns get a total. A currency field "Amount" is summed,
// "SalePrice" is not, since adding unit prices says nothing. An integer field needs "Quantity" in
// its name, which keeps line numbers and codes out of the totals. Other types, ftFloat among them,
// are not summed.
bool isSummed(const TField* f) {
    switch (f->DataType()) {
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return !f->FieldName().contains(u"Price"_s, Qt::CaseInsensitive);
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
        return f->FieldName().contains(u"Quantity"_s, Qt::CaseInsensitive);
    default:
        return false;
    }
}

// A field a user reads: shown, with a label of its own (an id has none), not a nested set.
bool readable(const TField* f) {
    // The null test comes first because callers pass the result of FindField directly, and a name
    // may match no field.
    return f && f->Visible() && f->DisplayLabel() != f->FieldName() && f->DataType() != ftDataSet;
}

// A detail as a table: the columns the caller names (what its grid shows), else its readable
// fields (six at most, the summed ones always among them); money and quantities summed.
TStyleControl detailBand(const QString& Name, TClientDataSet* Dataset, const QStringList& Columns) {
    // Starts at column 0 and spans 3, the full width of the grid in which CreateStylesFromDatasets
    // places the head fields.
    TStyleControl band{TStyleControl::Kind::Related, 0, 3, Name, Dataset, QString()};
    QList<TField*> chosen;
    if (!Columns.isEmpty()) {
        // Named columns keep the caller's order and are not limited to six; unknown or unreadable
        // ones are dropped.
        for (const QString& name : Columns)
            if (TField* f = Dataset->FindField(name); readable(f)) chosen.append(f);
    } else {
        QList<TField*> visible;
        for (TField* f : *Dataset->Fields())
            if (readable(f)) visible.append(f);
        const auto summed = std::count_if(visible.cbegin(), visible.cend(), isSummed);
        // Reserves places for the summed fields first. With 9 readable fields, 2 of them summed,
        // others is 4: the first four plain fields and both summed ones are taken, in dataset
        // order. With 8 summed, others is 0 and the first six summed fields fill the table.
        qsizetype others = 6 - std::min<qsizetype>(summed, 6);
        for (TField* f : visible) {
            if (chosen.size() >= 6) break;
            if (!isSummed(f)) {
                if (others <= 0) continue;
                --others;
            }
            chosen.append(f);
        }
    }
    QStringList sums;
    for (TField* f : chosen) {
        band.Columns.append(f->FieldName());
        if (isSummed(f)) sums.append(f->FieldName());
    }
    band.SumFields = sums.join(u';');
    return band;
}

} // namespace

// Describes the head and the details as a list of controls, then lets TWordStyle or TExcelStyle
// write the file. It works on the datasets alone, so a handler can call it without any template
// existing yet.
void TFormPrint::CreateStylesFromDatasets() {
    if (!m_masterDataset) throw EKvoError(u"没有可打印的数据"_s);
    const TOfficeTemplateKind kind = CheckedKind();
    const QString file =
        TPrintStyleCache(Global()).CacheFile(TPrintStyleCache::WithKind(m_styleFileName, kind));
    // Asked before anything is built. EAbort also stops ButtonCreateClick, so the old file is not
    // uploaded as if it were new.
    if (QFileInfo::exists(file) &&
        !MessageBoxQuestion(u"样式文件 "_s + QFileInfo(file).fileName() + u" 已经存在，是否要覆盖 ?"_s))
        throw EAbort();
    QList<TField*> head;
    if (!m_masterFields.isEmpty()) {
        // A field named twice is placed once, at its first position.
        for (const QString& name : std::as_const(m_masterFields))
            if (TField* f = m_masterDataset->FindField(name); readable(f) && !head.contains(f))
                head.append(f);
    } else {
        for (TField* f : *m_masterDataset->Fields())
            if (readable(f)) head.append(f);
    }
    QList<TStyleControl> controls;
    // Column of the next field, 0 to 2. Three narrow fields take 0, 1 and 2, and the next starts
    // again at 0.
    int col = 0;
    for (TField* f : std::as_const(head)) {
        // Memos and fields at least 100 characters wide take a whole row. Narrow, narrow, wide,
        // narrow gives columns 0, 1, 0 with span 3, then 0: the wide field leaves the rest of the
        // started row empty.
        const bool wide = f->DataType() == ftMemo || f->DataType() == ftWideMemo || f->DisplayWidth() >= 100;
        if (wide && col > 0) col = 0;
        TStyleControl input{TStyleControl::Kind::Input, col, wide ? 3 : 1, f->DisplayLabel()};
        input.Field = f;
        controls.append(input);
        col = wide ? 0 : (col + 1) % 3;
    }
    // A detail added without columns yields an empty list here, and detailBand then picks the
    // fields itself.
    for (const auto& [name, dataset] : std::as_const(m_listDetailDataset))
        if (dataset) controls.append(detailBand(name, dataset, m_detailColumns.value(name)));
    // Drops the last suffix only: "Bill.xlt" gives "Bill".
    const QString module = QFileInfo(m_styleFileName).completeBaseName();
    const THourGlass hourGlass;
    if (kind == TOfficeTemplateKind::Word) {
        TWordStyle style;
        style.setModuleName(module);
        style.setFileName(file);
        style.setPages({TStylePage{controls}});
        style.CreateModule();
    } else {
        TExcelStyle style;
        style.setModuleName(module);
        style.setFileName(file);
        style.setFitWidths(true);
        style.setPages({TStylePage{controls}});
        style.CreateModule();
    }
}

TOfficeTemplateKind TFormPrint::Fill() {
    const QString shown = ShownStyleName();
    const TOfficeTemplateKind kind = OfficeTemplateKind(shown);
    // Tested before the kind, so a missing choice gets its own message and not the one about a
    // wrong file type.
    if (shown.trimmed().isEmpty()) throw EKvoError(u"请先选择一个样式文件"_s);
    if (kind == TOfficeTemplateKind::None) throw EKvoError(KWrongKind);
    // isHidden tells whether FormShow hid the button itself; isVisible would also be false while
    // the dialog is not on screen.
    const QString local = TPrintStyleCache(Global()).Fetch(shown, !m_buttonCreate->isHidden());
    const QString key = SourceKey(local);
    // Both conditions matter. The printer of this kind must hold a result, and that result must
    // come from this file. Since one key serves both printers, going from Excel to Word and back
    // fills the Excel template again.
    const bool filled = kind == TOfficeTemplateKind::Excel ? m_excelPrint->Workbook() != nullptr
                                                           : m_wordPrint->Document() != nullptr;
    // The record cannot change while the dialog is open: the same template file fills the same.
    if (filled && key == m_filledSource) return kind;
    THourGlass hourGlass(
        {m_bitBtnPrint, m_bitBtnExport, m_buttonSaveAs, m_buttonSelectStyle, m_buttonCreate});
    // Lets the window repaint before the long call blocks it, while clicks and keys wait, so no
    // second action can start in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        if (kind == TOfficeTemplateKind::Excel) {
            // The printer object is reused from fill to fill; without clearing, the details would
            // be added a second time.
            m_excelPrint->ClearDetailDatasets();
            m_excelPrint->setStyleFileName(local);
            m_excelPrint->setMasterDataset(m_masterDataset);
            for (const auto& [name, dataset] : std::as_const(m_listDetailDataset))
                m_excelPrint->AddDetailDataset(name, dataset);
            m_excelPrint->Generate();
        } else {
            m_wordPrint->ClearDetailDatasets();
            m_wordPrint->setStyleFileName(local);
            m_wordPrint->setMasterDataset(m_masterDataset);
            m_wordPrint->setOnGetImageEvent(m_onGetImageEvent);
            for (const auto& [name, dataset] : std::as_const(m_listDetailDataset))
                m_wordPrint->AddDetailDataset(name, dataset);
            m_wordPrint->Generate();
        }
    } catch (const EOfficeError& e) {
        OfficeFailed(e.message());
    }
    // The old PDF belongs to the previous fill, so it is forgotten and MakePreview has to export
    // again. Both members change only after success, as OfficeFailed does not return.
    m_previewPdf.clear();
    m_filledSource = key;
    return kind;
}

QString TFormPrint::MakePreview() {
    // Runs first because a refill clears m_previewPdf; a path still there afterwards belongs to
    // the current fill and can be returned as it is.
    const TOfficeTemplateKind kind = Fill();
    if (!m_previewPdf.isEmpty()) return m_previewPdf;
    // Created at the first preview and kept for the later ones. QTemporaryDir removes its folder
    // when destroyed, so the PDFs last as long as the dialog and callers must not keep the path.
    if (!m_workDir) {
        m_workDir = std::make_unique<QTemporaryDir>();
        if (!m_workDir->isValid()) throw EKvoError(u"无法创建临时文件夹：%1"_s.arg(m_workDir->errorString()));
    }
    // A new name each time: the view may still hold the previous file.
    const QString pdf = m_workDir->filePath(u"preview-%1.pdf"_s.arg(++m_previews));
    THourGlass hourGlass(
        {m_bitBtnPrint, m_bitBtnExport, m_buttonSaveAs, m_buttonSelectStyle, m_buttonCreate});
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        kind == TOfficeTemplateKind::Excel ? m_excelPrint->ExportPdf(pdf) : m_wordPrint->ExportPdf(pdf);
    } catch (const EOfficeError& e) {
        OfficeFailed(e.message());
    }
    m_pdfPreview->Load(pdf);
    // Set only after the export worked, so a failed one is never taken for a finished preview.
    m_previewPdf = pdf;
    return pdf;
}

// Warns, opens the help, closes the dialog and throws, in that order: reject must come before the
// throw. Callers rely on it not returning and have no code for continuing after a failure.
void TFormPrint::OfficeFailed(const QString& Message) {
    MessageBoxShow(QMessageBox::Warning, Message + u"\n\n请根据后面的帮助文档，修复 Office 环境。"_s);
    // The user has been told what failed; a help viewer that is not there changes nothing.
    try {
        Global().ShowHelpDoc(u"Office报错解决方法"_s);
    } catch (const EKvoError&) {
    }
    reject();
    throw EAbort();
}

void TFormPrint::BitBtnExportClick() {
    MakePreview();
}

void TFormPrint::BitBtnPrintClick() {
    // The PDF of the preview is what gets printed, so paper and screen agree even if the user
    // never pressed the preview button.
    const QString pdf = MakePreview();
    const QString shown = ShownStyleName();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(shown).completeBaseName());
    printer.setCopyCount(m_editCount->value());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(u"打印"_s);
    // Cancelling returns to the open dialog; no choice is remembered.
    if (ExecModal(dialog) != QDialog::Accepted) return;
    // The copies are printed one by one, whatever the printer would do with a count.
    const int copies = std::max(1, printer.copyCount());
    printer.setCopyCount(1);
    {
        THourGlass hourGlass({m_bitBtnPrint, m_bitBtnExport, m_buttonSaveAs, m_bitBtnCancel});
        TPdfPreview::PrintPdf(pdf, printer, copies);
    }
    // The default name is the key of the remembered choice, so without one there is nothing to
    // store it under.
    if (!m_styleFileName.isEmpty()) TPrintStyleCache::RememberChoice(m_styleFileName, shown);
    accept();
}

void TFormPrint::ButtonSaveAsClick() {
    const TOfficeTemplateKind kind = Fill();
    const bool excel = kind == TOfficeTemplateKind::Excel;
    const QString standard = excel ? u"xlsx"_s : u"docx"_s;
    const QString filter = excel ? u"Excel 工作簿 (*.xlsx);;Excel 97-2003 工作簿 (*.xls);;PDF 文件 (*.pdf)"_s
                                 : u"Word 文档 (*.docx);;PDF 文件 (*.pdf)"_s;
    // A template "Bill.xlt" is offered as "Bill.xlsx" on the desktop, since the filled file is
    // saved in the current format, not as a template.
    const QString proposed = WithTrailingSeparator(GetDesktopFolder()) +
                             QFileInfo(ShownStyleName()).completeBaseName() + u'.' + standard;
    QString file = ChooseSaveFile(u"另存为"_s, proposed, filter);
    if (file.isEmpty()) return;
    QString suffix = QFileInfo(file).suffix().toLower();
    // A name typed without a suffix gets the standard one; the suffix, not the filter picked in
    // the file dialog, decides the format written below.
    if (suffix.isEmpty()) {
        file += u'.' + standard;
        suffix = standard;
    }
    const QStringList allowed =
        excel ? QStringList{u"xlsx"_s, u"xls"_s, u"pdf"_s} : QStringList{u"docx"_s, u"pdf"_s};
    if (!allowed.contains(suffix)) throw EKvoError(KWrongKind);
    THourGlass hourGlass({m_bitBtnPrint, m_bitBtnExport, m_buttonSaveAs, m_bitBtnCancel});
    // Fill ran above and clears the path on a refill, so a PDF found here matches the current
    // template and can be copied without a new export.
    if (suffix == u"pdf" && !m_previewPdf.isEmpty()) {
        // QFile::copy refuses to overwrite, so an existing target is removed first; a failure here
        // usually means the file is open elsewhere.
        if (QFile::exists(file) && !QFile::remove(file))
            throw EKvoError(u"无法覆盖文件“%1”"_s.arg(QDir::toNativeSeparators(file)));
        if (!QFile::copy(m_previewPdf, file))
            throw EKvoError(u"无法保存文件“%1”"_s.arg(QDir::toNativeSeparators(file)));
    } else if (suffix == u"pdf") {
        // Exported straight to the user's file and not recorded as m_previewPdf, which must keep
        // pointing into the work folder.
        excel ? m_excelPrint->ExportPdf(file) : m_wordPrint->ExportPdf(file);
    } else {
        excel ? m_excelPrint->SaveAs(file) : m_wordPrint->SaveAs(file);
    }
}

void TFormPrint::SpeedButtonShowHelpClick() {
    Global().ShowHelpDoc(u"打印及预览"_s);
}
