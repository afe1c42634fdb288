#pragma once

#include "platform/ui/FormBase.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDmGlobal;
class TSumDBGrid;

// "导出数据": asks for a file name and the kind of file and writes the rows the grid shows to
// the desktop, as a workbook (TDatasetToExcel) or as a TAB-separated text (TDataSetToText).
class TFormExportData : public TFormBase {
    Q_OBJECT
public:
    explicit TFormExportData(QWidget* Parent = nullptr);

    QString ShortFileName;
    // The grid whose rows are written.
    TSumDBGrid* SourceSumDBGrid() const { return m_sourceSumDBGrid; }
    void setSourceSumDBGrid(TSumDBGrid* Grid) { m_sourceSumDBGrid = Grid; }
    // Where "使用帮助" opens the help document; the global login object when null.
    TDmGlobal* Global = nullptr;
    // The folder the file goes to; the desktop (GetDesktopFolder) when empty.
    QString TargetFolder;

    // The file written by the last successful "确定".
    QString TargetFileName() const { return m_target; }

    void FormShow();
    void ButtonOkClick();
    void ButtonCancelClick();
    void SpeedButtonShowHelpClick();

    // A name that is safe as a file name on the desktop, whatever data it was built from (a
    // partner's or member's name): special characters, path separators, characters file
    // systems refuse and control characters are removed; an empty result becomes "导出数据".
    static QString SafeFileName(const QString& Name);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TSumDBGrid* m_sourceSumDBGrid = nullptr;
    QLineEdit* m_editFileName = nullptr;
    QRadioButton* m_radioButtonXls = nullptr;
    QRadioButton* m_radioButtonTxt = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QPushButton* m_buttonCancel = nullptr;
    QToolButton* m_speedButtonShowHelp = nullptr;
    bool m_shown = false;
    QString m_target;
};
