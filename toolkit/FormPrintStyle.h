#pragma once

// "单据打印样式": the company's print templates in one place. Lists them with their upload
// times, fills the library with the platform's default templates it lacks (at the first
// activation), uploads local template files, deletes templates (administrators only), and edits
// a template in the office program: the template is downloaded into the print-style cache,
// opened there, and uploaded again once the program closes it saved.

#include "platform/office/OfficeTemplate.h"
#include "platform/ui/FormBase.h"

#include <QPointer>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class TClientDataSet;
class TDataSource;
class TDmGlobal;
class TSumDBGrid;
class TTemplateEditSession;

class TFormPrintStyle : public TFormBase {
    Q_OBJECT
public:
    // Global: the login whose company's library is managed (when null, the one of its owners or DmGlobal).
    explicit TFormPrintStyle(QWidget* Parent = nullptr, TDmGlobal* Global = nullptr);
    ~TFormPrintStyle() override;

    TClientDataSet* CdsPrintStyle() const { return m_cdsPrintStyle; }
    // The names listed, in the list's order.
    QStringList FileNames() const;

    // The first activation: the list, the missing default templates, the count. Later calls do
    // nothing.
    void FormActivate();
    // Stores every default template of the download catalogue the library lacks by name.
    void SeedDefaultStyles();
    void UpdateCount();
    // "删除样式", "编辑样式", "上传样式", "使用帮助".
    void ButtonDeleteClick();
    void ButtonEditClick();
    void Button1Click();
    void SpeedButtonShowHelpClick();

    // The office program "编辑样式" starts (LibreOffice when empty) with Arguments before the
    // file, and how often its lock file is looked at.
    void SetEditor(const QString& Program, const QStringList& Arguments = {});
    void SetEditPollInterval(int Ms) { m_editPollInterval = Ms; }
    // The edits still open.
    int OpenEdits() const;

Q_SIGNALS:
    // An edited template was stored in the library after its editor closed.
    void StyleUploaded(const QString& FileName);

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TDmGlobal& Global() const;
    void LoadList();
    // The editor of a template closed (saved or not).
    void EditorClosed(TOfficeTemplateKind Kind, const QString& FileName, bool Saved);

    QPointer<TDmGlobal> m_global;
    bool m_firstRun = true;
    QString m_editorProgram;
    QStringList m_editorArguments;
    int m_editPollInterval = 500;
    QList<QPointer<TTemplateEditSession>> m_sessions;

    TClientDataSet* m_cdsPrintStyle;
    TDataSource* m_dsPrintStyle;
    TSumDBGrid* m_dbGrid1;
    QLabel* m_labelCount;
    QLabel* m_panelWait;
    QPushButton* m_buttonDelete;
    QPushButton* m_buttonEdit;
    QPushButton* m_button1;
};
