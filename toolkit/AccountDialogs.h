#pragma once

// The account dialogs of the main window and the login dialog: 更改密码, 在线用户 (with the
// forced sign-out), 操作日志, 手机星笺, 注册使用 and 重置管理员密码. RegisterAccountDialogs makes
// the main window's commands open them.

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// Registers every account, support and payment dialog under its class name.
void RegisterAccountDialogs();

// What the account dialogs share.
namespace account_dialogs {

// A grey note under a field, wrapped.
QLabel* Hint(QWidget* Parent, const QString& Text);
// A password edit of at most 30 characters.
QLineEdit* PasswordEdit(QLineEdit* Edit);
// Trims the edit in place and answers its text.
QString Trimmed(QLineEdit* Edit);
// Focuses the control (when given) and refuses with the text.
[[noreturn]] void Refuse(QWidget* Control, const QString& Text);

} // namespace account_dialogs
