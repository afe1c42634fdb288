#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

// Every message box and modal dialog of the client is shown through these functions, so a test
// can install a responder that answers them without a person. Without a responder the real
// QMessageBox, QDialog::exec or QFileDialog runs.

// The application title every message box is captioned with.
QString ApplicationTitle();

struct TMessageRequest {
    QMessageBox::Icon Icon = QMessageBox::Information;
    QString Caption;
    QString Text;
    QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

enum class TFileRequestKind { ExistingFolder, OpenFile, SaveFile, OpenFiles };

struct TFileRequest {
    TFileRequestKind Kind = TFileRequestKind::ExistingFolder;
    QString Caption;
    QString Folder;
    QString Filter;
};

// The responder sees the request and returns the button pressed.
using TMessageResponder = std::function<QMessageBox::StandardButton(const TMessageRequest&)>;
// The responder may fill in or click through the dialog (which is not shown unless it shows it)
// and returns the dialog's result; the result is also set on the dialog.
using TDialogResponder = std::function<int(QDialog&)>;
// The responder returns the chosen path, or empty for cancel.
using TFileResponder = std::function<QString(const TFileRequest&)>;
// For dialogs that choose several files: the chosen paths in order, or none for cancel.
using TFilesResponder = std::function<QStringList(const TFileRequest&)>;

// A message box with the application title as caption; the button pressed.
QMessageBox::StandardButton MessageBoxShow(QMessageBox::Icon Icon, const QString& Text,
                                           QMessageBox::StandardButtons Buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton);

// A notice with an OK button.
void ShowMessage(const QString& Text);
// A warning with an OK button.
void ShowWarning(const QString& Text);
// A Yes/No question; true for Yes.
bool MessageBoxQuestion(const QString& Text);
// An OK/Cancel confirmation; true for OK.
bool MessageBoxConfirm(const QString& Text);

// Dialog.exec(), or the responder's answer.
int ExecModal(QDialog& Dialog);
// What ExecModal does without a responder: Dialog.exec(), and a dialog its loop left shown (the
// program told to end) hidden while it is whole. For responders that show the real dialog.
int ExecDialog(QDialog& Dialog);
// How many dialogs ExecModal shows at this moment (0 outside any; a dialog opened from within
// one sees 1).
int ModalLevel();

// The system's file dialogs; empty when cancelled. Their filters may be written in the old form
// as well (see QtFileFilter): the dialog and a test's responder get Qt's.
QString ChooseExistingFolder(const QString& Caption, const QString& Folder = QString());
QString ChooseOpenFile(const QString& Caption, const QString& Folder, const QString& Filter);
QString ChooseSaveFile(const QString& Caption, const QString& Folder, const QString& Filter);
// Several existing files, in the order chosen; empty when cancelled. Without a responder for
// several files, the single-file responder answers (its one path, or none).
QStringList ChooseOpenFiles(const QString& Caption, const QString& Folder, const QString& Filter);

// A file filter as Qt's dialogs read it. The old form, descriptions each followed by "|" and its
// patterns separated by ";" ("Excel文件 (*.xls;*.xlsx)|*.xls;*.xlsx|所有文件|*.*"), lists no file
// in a Qt dialog; it becomes "Excel文件 (*.xls *.xlsx);;所有文件 (*.*)". Patterns separated by
// ";" within the brackets of a Qt filter are separated by blanks; a Qt filter stays as it is.
QString QtFileFilter(const QString& Filter);

// Installs responders for its lifetime and puts the previous ones back at the end. A kind left
// without a responder fails the request with an error naming it, so a test never blocks on a
// dialog nobody answers.
class TScopedModalResponder {
public:
    explicit TScopedModalResponder(TMessageResponder Messages = {}, TDialogResponder Dialogs = {},
                                   TFileResponder Files = {}, TFilesResponder MultiFiles = {});
    ~TScopedModalResponder();
    TScopedModalResponder(const TScopedModalResponder&) = delete;
    TScopedModalResponder& operator=(const TScopedModalResponder&) = delete;

private:
    TMessageResponder m_messages;
    TDialogResponder m_dialogs;
    TFileResponder m_files;
    TFilesResponder m_multiFiles;
};
