#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The error dialog: every error that reaches the application-wide handler is shown here.
class TFormShowException : public QDialog {
    Q_OBJECT
public:
    explicit TFormShowException(QWidget* parent = nullptr);

    const QString& Msg() const { return m_msg; }
    // Normalises every line break to a single CR and fills the text box, one line per piece.
    void SetMsg(const QString& Value);

    void done(int r) override;

private:
    QLabel* m_image1 = nullptr;
    QPlainTextEdit* m_memo1 = nullptr;
    QPushButton* m_buttonOk = nullptr;
    QString m_msg;
};

// The first http:// (else https://) address in Text, lower-cased, up to the first character
// that cannot belong to it; empty when there is none.
QString FindUrl(const QString& Text);

// The application-wide handler: a conversion error shows "数据类型错误"; a text beginning
// "登录信息错误" shows the sign-out notice and ends the program; EAbort is silent; anything
// else opens the error dialog.
void ApplicationEvents1Exception(const std::exception& E);

// Makes ApplicationEvents1Exception the handler every guarded action reports to.
void InstallShowExceptionHandler();

// How the program is told to end after a sign-out notice, and how an address is opened in
// the browser. Tests replace them; an empty function restores the default.
void SetTerminateApplication(std::function<void()> fn);
// Tells the program to end: every event loop ends and the normal shutdown runs.
void TerminateApplication();
void SetOpenUrl(std::function<void(const QString&)> fn);
