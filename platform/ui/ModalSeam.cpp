/*
 * Puts message boxes, modal dialogs and file choosers behind one set of replaceable responders.
 * Each request is built here and goes to the installed responder; when there is none, the matching
 * Qt dialog runs with the active window as parent. The four responders form one process-wide
 * state, which TScopedModalResponder swaps out and later puts back. File filters are brought into
 * Qt's form before either a responder or a Qt dialog gets them.
 */
#include "platform/ui/ModalSeam.h"

#include "platform/base/Errors.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// An empty member means that no responder is installed for that kind, so the real Qt dialog is
// used.
struct TResponders {
    TMessageResponder Messages;
    TDialogResponder Dialogs;
    TFileResponder Files;
    TFilesResponder MultiFiles;
};

TResponders& Responders() {
    static TResponders r;
    return r;
}

QWidget* ActiveWindow() {
    return QApplication::activeWindow();
}

// While the user answers a dialog, the arrow: a busy cursor an action set before showing it
// (the hourglass) comes back once the dialog closes.
class TArrowWhileAsked {
public:
    // Override cursors form a stack: the arrow is pushed over the busy cursor, and popping it
    // uncovers that cursor again. m_busy records whether a push took place, so the destructor
    // never pops an entry that belongs to someone else.
    TArrowWhileAsked() : m_busy(QGuiApplication::overrideCursor() != nullptr) {
        if (m_busy) QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~TArrowWhileAsked() {
        if (m_busy) QGuiApplication::restoreOverrideCursor();
    }
    TArrowWhileAsked(const TArrowWhileAsked&) = delete;
    TArrowWhileAsked& operator=(const TArrowWhileAsked&) = delete;

private:
    bool m_busy;
};

} // namespace

QString ApplicationTitle() {
    return u"榕岫星笺平台"_s;
}

QMessageBox::StandardButton MessageBoxShow(QMessageBox::Icon Icon, const QString& Text,
                                           QMessageBox::StandardButtons Buttons,
                                           QMessageBox::StandardButton DefaultButton) {
    TMessageRequest request{Icon, ApplicationTitle(), Text, Buttons, DefaultButton};
    // Built before the responder is consulted, so the cursor is handled alike on both paths and
    // restored even if the responder throws.
    const TArrowWhileAsked arrow;
    if (Responders().Messages) return Responders().Messages(request);
    QMessageBox box(Icon, request.Caption, Text, Buttons, ActiveWindow());
    // NoButton leaves the choice of the default button to QMessageBox.
    if (DefaultButton != QMessageBox::NoButton) box.setDefaultButton(DefaultButton);
    return QMessageBox::StandardButton(box.exec());
}

void ShowMessage(const QString& Text) {
    MessageBoxShow(QMessageBox::Information, Text);
}

void ShowWarning(const QString& Text) {
    MessageBoxShow(QMessageBox::Warning, Text);
}

bool MessageBoxQuestion(const QString& Text) {
    return MessageBoxShow(QMessageBox::Question, Text, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::Yes) == QMessageBox::Yes;
}

bool MessageBoxConfirm(const QString& Text) {
    return MessageBoxShow(QMessageBox::Question, Text, QMessageBox::Ok | QMessageBox::Cancel,
                          QMessageBox::Ok) == QMessageBox::Ok;
}

namespace {

int g_modalLevel = 0;

} // namespace

int ModalLevel() {
    return g_modalLevel;
}

int ExecModal(QDialog& Dialog) {
    ++g_modalLevel;
    // The count drops in a destructor, so it is also right when a responder or the dialog's loop
    // leaves by an exception.
    struct Done {
        ~Done() { --g_modalLevel; }
    } done;
    const TArrowWhileAsked arrow;
    if (Responders().Dialogs) {
        const int result = Responders().Dialogs(Dialog);
        // Code that reads Dialog.result() afterwards sees the same answer as the caller, just as
        // after a real exec().
        Dialog.setResult(result);
        return result;
    }
    return ExecDialog(Dialog);
}

int ExecDialog(QDialog& Dialog) {
    // The dialog may be deleted while its own loop runs; the guarded pointer then turns null and
    // the dialog is not touched again.
    QPointer<QDialog> dialog(&Dialog);
    const int result = Dialog.exec();
    // A loop ended from outside (the program told to end) leaves the dialog shown: it hides now,
    // whole, rather than in its destructor, half gone (an editor losing the focus writes its text).
    if (dialog && dialog->isVisible()) dialog->hide();
    return result;
}

namespace {

// The patterns of a filter item, separated by blanks.
QString JoinPatterns(const QString& Patterns) {
    return Patterns.split(QRegularExpression(u"[;\\s]+"_s), Qt::SkipEmptyParts).join(u' ');
}

// A description without the patterns it repeats in brackets at its end.
QString BareDescription(const QString& Description) {
    const QString d = Description.trimmed();
    if (!d.endsWith(u')')) return d;
    // Cuts at the last opening bracket, so "Data (old) (*.dat)" gives "Data (old)". A text that
    // does not end in ")" is returned whole apart from outer blanks.
    const qsizetype open = d.lastIndexOf(u'(');
    return open < 0 ? d : d.left(open).trimmed();
}

} // namespace

// A "|" anywhere selects the old form; otherwise the text is taken as Qt items separated by ";;".
QString QtFileFilter(const QString& Filter) {
    QStringList items;
    if (Filter.contains(u'|')) {
        const QStringList parts = Filter.split(u'|');
        // Parts are read in pairs, description then patterns: "Text|*.txt;*.log" gives "Text
        // (*.txt *.log)". A last part without a partner is ignored, a pair without patterns is
        // left out, and a missing description leaves the patterns alone as the item.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            const QString patterns = JoinPatterns(parts[i + 1]);
            if (patterns.isEmpty()) continue;
            const QString description = BareDescription(parts[i]);
            items << (description.isEmpty() ? patterns : description + u" ("_s + patterns + u')');
        }
        return items.join(u";;"_s);
    }
    for (const QString& item : Filter.split(u";;"_s)) {
        const QString t = item.trimmed();
        // Only the bracketed tail is rewritten: for "A (*.b;*.c)" the bracket is at 2 and the size
        // is 11, so the 7 characters from 3 become "*.b *.c". An item without such a tail is kept
        // as it is.
        const qsizetype open = t.lastIndexOf(u'(');
        if (t.endsWith(u')') && open >= 0)
            items << t.left(open) + u'(' + JoinPatterns(t.mid(open + 1, t.size() - open - 2)) + u')';
        else
            items << item;
    }
    return items.join(u";;"_s);
}

namespace {

// Takes the request by value because the filter is replaced before the request is passed on; the
// folder kind carries an empty filter, which stays empty.
QString ChooseFile(TFileRequest request) {
    request.Filter = QtFileFilter(request.Filter);
    const TArrowWhileAsked arrow;
    if (Responders().Files) return Responders().Files(request);
    switch (request.Kind) {
    case TFileRequestKind::ExistingFolder:
        return QFileDialog::getExistingDirectory(ActiveWindow(), request.Caption, request.Folder);
    case TFileRequestKind::OpenFile:
        return QFileDialog::getOpenFileName(ActiveWindow(), request.Caption, request.Folder, request.Filter);
    case TFileRequestKind::SaveFile:
        return QFileDialog::getSaveFileName(ActiveWindow(), request.Caption, request.Folder, request.Filter);
    // Several files cannot be returned as one path; ChooseOpenFiles handles that kind itself, and
    // here it would yield an empty path.
    case TFileRequestKind::OpenFiles:
        break;
    }
    return {};
}

} // namespace

QString ChooseExistingFolder(const QString& Caption, const QString& Folder) {
    return ChooseFile({TFileRequestKind::ExistingFolder, Caption, Folder, QString()});
}

QString ChooseOpenFile(const QString& Caption, const QString& Folder, const QString& Filter) {
    return ChooseFile({TFileRequestKind::OpenFile, Caption, Folder, Filter});
}

QString ChooseSaveFile(const QString& Caption, const QString& Folder, const QString& Filter) {
    return ChooseFile({TFileRequestKind::SaveFile, Caption, Folder, Filter});
}

QStringList ChooseOpenFiles(const QString& Caption, const QString& Folder, const QString& Filter) {
    const TFileRequest request{TFileRequestKind::OpenFiles, Caption, Folder, QtFileFilter(Filter)};
    const TArrowWhileAsked arrow;
    if (Responders().MultiFiles) return Responders().MultiFiles(request);
    // The single-file responder still sees the kind OpenFiles, so it can tell this request from
    // the others.
    if (Responders().Files) {
        const QString one = Responders().Files(request);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    return QFileDialog::getOpenFileNames(ActiveWindow(), Caption, Folder, request.Filter);
}

// The installed responders are moved into the members first, and only then does the body replace
// all four. A missing message, dialog or file responder becomes a lambda that throws EKvoError
// with the text, window title or caption of the request.
TScopedModalResponder::TScopedModalResponder(TMessageResponder Messages, TDialogResponder Dialogs,
                                             TFileResponder Files, TFilesResponder MultiFiles)
    : m_messages(std::move(Responders().Messages)), m_dialogs(std::move(Responders().Dialogs)),
      m_files(std::move(Responders().Files)), m_multiFiles(std::move(Responders().MultiFiles)) {
    if (!Messages)
        Messages = [](const TMessageRequest& r) -> QMessageBox::StandardButton {
            throw EKvoError(u"未预期的消息框："_s + r.Text);
        };
    if (!Dialogs)
        Dialogs = [](QDialog& d) -> int { throw EKvoError(u"未预期的对话框："_s + d.windowTitle()); };
    if (!Files)
        Files = [](const TFileRequest& r) -> QString {
            throw EKvoError(u"未预期的文件对话框："_s + r.Caption);
        };
    // Without its own answer for several files, a scope answers them through Files (never an
    // outer scope's).
    Responders() = {std::move(Messages), std::move(Dialogs), std::move(Files), std::move(MultiFiles)};
}

// Puts back what the constructor took, so nested scopes must end in the reverse order of their
// creation.
TScopedModalResponder::~TScopedModalResponder() {
    Responders() = {std::move(m_messages), std::move(m_dialogs), std::move(m_files), std::move(m_multiFiles)};
}
