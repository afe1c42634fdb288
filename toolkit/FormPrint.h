#pragma once

// "打印及预览": prints a record (a bill, a custom-module record, a product label) through the
// company's template for it. The template shown is the one last printed with for the default
// template (settings [PrintStyle]) or the default itself; the user may choose another of the
// company's templates, preview the filled template inside the dialog, print it (printer dialog,
// copies) or save the filled file. Templates come through the local cache (TPrintStyleCache).
//
//   TFormPrint print(this);
//   print.setStyleFileName(BillType + u".xlt"_s);
//   print.setStyleFilterKeyword(BillType);
//   print.setMasterDataset(CdsBill);
//   print.setExcelOnly(true);
//   print.AddDetailDataset(u"明细"_s, CdsLines);
//   ExecModal(print);

#include "platform/office/OfficeTemplate.h"
#include "platform/office/WordPrint.h"
#include "platform/ui/FormBase.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTemporaryDir;
class QToolButton;
class TClientDataSet;
class TDmGlobal;
class TExcelPrint;
class TPdfPreview;

class TFormPrint : public TFormBase {
    Q_OBJECT
public:
    // Global: the login whose company's templates are used (when null, the one of its owners or DmGlobal).
    explicit TFormPrint(QWidget* Parent = nullptr, TDmGlobal* Global = nullptr);
    ~TFormPrint() override;

    // The default template for what is printed; also the key of the remembered choice. Empty
    // opens the dialog without a template (the user chooses one).
    QString StyleFileName() const { return m_styleFileName; }
    void setStyleFileName(const QString& Value) { m_styleFileName = Value; }
    // Text that the names offered by "选择样式" must contain; empty offers all.
    QString StyleFilterKeyword() const { return m_styleFilterKeyword; }
    void setStyleFilterKeyword(const QString& Value) { m_styleFilterKeyword = Value; }
    // The record printed (its current row); not owned.
    TClientDataSet* MasterDataset() const { return m_masterDataset; }
    void setMasterDataset(TClientDataSet* Value) { m_masterDataset = Value; }
    // Copies preset in the dialog.
    int Count() const { return m_count; }
    void setCount(int Value) { m_count = Value; }
    // Hides the Word choice.
    bool ExcelOnly() const { return m_excelOnly; }
    void setExcelOnly(bool Value);
    // Callers that can build a default template write it into the cache folder here
    // (TPrintStyleCache(global).CacheFolder(), named after the default template with ".xlt" or
    // ".dot").
    void setOnCreateExcelStyle(std::function<void()> Event) { m_onCreateExcelStyle = std::move(Event); }
    void setOnCreateWordStyle(std::function<void()> Event) { m_onCreateWordStyle = std::move(Event); }
    // A default template built from what is printed, as a user reads it: the master's fields
    // (those named by setMasterFields, else every visible one with a label of its own; ids have
    // none) three to a row (long texts across the row), then each detail as a table of the
    // columns named with it (else six of its labelled visible fields), money and quantities
    // summed; values in their display formats, columns as wide as their values. Written into the
    // cache under the default template's name of the kind shown, after asking before replacing a
    // copy there. Forms without a template of their own set it as their OnCreate…Style.
    void CreateStylesFromDatasets();
    // The master's fields a default template shows, in order (a dialog's head as laid out).
    void setMasterFields(const QStringList& Fields) { m_masterFields = Fields; }
    // Pictures for Word templates (see TWordPrint).
    void setOnGetImageEvent(TOnGetImageEvent Event) { m_onGetImageEvent = std::move(Event); }
    // A detail band of the template: "<" + CNName + "." + label + ">" rows. Columns: the fields a
    // default template shows of it, in order (what its grid shows).
    void AddDetailDataset(const QString& CNName, TClientDataSet* Dataset, const QStringList& Columns = {});

    // The template in use.
    QString ShownStyleName() const;
    TPdfPreview* Preview() const { return m_pdfPreview; }
    // The PDF the preview shows (empty before the first preview).
    QString PreviewPdf() const { return m_previewPdf; }

    void FormShow();
    void ButtonSelectStyleClick();
    void ButtonCreateClick();
    // "预览": fills the template and shows it in the dialog.
    void BitBtnExportClick();
    // "打印 Enter": the preview, the printer dialog, the copies; remembers the template and closes.
    void BitBtnPrintClick();
    // "另存为": the filled template as a file of the user's (workbook, document or PDF).
    void ButtonSaveAsClick();
    void SpeedButtonShowHelpClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TDmGlobal& Global() const;
    TOfficeTemplateKind CheckedKind() const;
    void KindChecked(TOfficeTemplateKind Kind);
    // Fills the shown template and returns its PDF, shown in the preview; a fill of the same
    // template file is reused.
    QString MakePreview();
    // Fills the shown template (fetched into the cache first); returns its kind.
    TOfficeTemplateKind Fill();
    // Office could not fill or convert: the user is told, gets the help document, and the
    // dialog closes; raises EAbort.
    [[noreturn]] void OfficeFailed(const QString& Message);

    QPointer<TDmGlobal> m_global;
    QString m_styleFileName;
    QString m_styleFilterKeyword;
    TClientDataSet* m_masterDataset = nullptr;
    int m_count = 1;
    bool m_excelOnly = false;
    std::function<void()> m_onCreateExcelStyle;
    std::function<void()> m_onCreateWordStyle;
    TOnGetImageEvent m_onGetImageEvent;
    QList<QPair<QString, TClientDataSet*>> m_listDetailDataset;
    QStringList m_masterFields;
    QHash<QString, QStringList> m_detailColumns;
    std::unique_ptr<TExcelPrint> m_excelPrint;
    std::unique_ptr<TWordPrint> m_wordPrint;
    std::unique_ptr<QTemporaryDir> m_workDir;
    // The template file (with its time stamp and size) last filled, and the PDF of that fill
    // (empty until previewed).
    QString m_filledSource;
    QString m_previewPdf;
    int m_previews = 0;
    bool m_shown = false;

    QSpinBox* m_editCount;
    QGroupBox* m_groupBoxStyle;
    QLineEdit* m_editFileName;
    QPushButton* m_buttonCreate;
    QPushButton* m_buttonSelectStyle;
    QRadioButton* m_radioButtonExcel;
    QRadioButton* m_radioButtonWord;
    QPushButton* m_bitBtnPrint;
    QPushButton* m_bitBtnExport;
    QPushButton* m_buttonSaveAs;
    QPushButton* m_bitBtnCancel;
    TPdfPreview* m_pdfPreview;
};
