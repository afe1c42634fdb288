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
    TSumDBGrid* SourceSumDBGrid = nullptr;
    // Where "使用帮助" opens the help document; the global login object when null.
    TDmGlobal* Global = nullptr;
    // The folder the file goes to; the desktop (GetDesktopFolder) when empty.
    QString TargetFolder;

    QLineEdit* EditFileName;
    QRadioButton* RadioButtonXls;
    QRadioButton* RadioButtonTxt;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    QToolButton* SpeedButtonShowHelp;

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
    bool m_shown = false;
    QString m_target;
};
