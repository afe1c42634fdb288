#pragma once

// "Html框": a formatted document of the record (a web archive, ".mht"), shown in a viewer that runs
// nothing and loads nothing from outside the archive, and edited in the office program
// (LibreOffice Writer): "+" opens the document there as an HTML file with its pictures beside it,
// and when the editor is closed the document comes back as a web archive into the record's field
// (edit state first), whether or not it was changed. "×" empties the field after asking. Both work
// on a read-only column too. A content this client cannot read shows "无法显示" and is not edited.
// The document follows the current record and the box's own field.

#include "crm/form/ControlType.h"
#include "toolkit/TemplateEditor.h"

#include <QPointer>

#include <functional>
#include <memory>

class QTemporaryDir;
class QToolButton;
class TMhtBrowser;

class TControlTypeHtml : public TControlType {
    Q_OBJECT
public:
    explicit TControlTypeHtml(QWidget* Owner);
    ~TControlTypeHtml() override;

    void SetDataSource(TDataSource* Value) override;
    void SetDataField(const QString& Value) override;

    // "+": opens the content in the editor.
    void Edit();
    // "×" after its question: empties the field.
    void Clear();
    void ButtonClearClick();

    TMhtBrowser* WebBrowser() const { return m_webBrowser; }
    // The editor's session while the user edits; null otherwise.
    TTemplateEditSession* EditSession() const { return m_session; }
    // Starts the editor on the session's file: LibreOffice Writer unless replaced (tests).
    static std::function<void(TTemplateEditSession& Session)>& StartEditor();

private:
    // Shows the field's document.
    void ShowContent();
    // The editor was closed: the edited file goes back into the record it came from.
    void EditFinished(const QString& FileName);

    QWidget* m_panelContainer;
    QWidget* m_panelToolBar;
    QToolButton* m_buttonEdit;
    QToolButton* m_buttonClear;
    TMhtBrowser* m_webBrowser;
    QMetaObject::Connection m_hook;
    std::unique_ptr<QTemporaryDir> m_tempFolder;
    QPointer<TTemplateEditSession> m_session;
    QString m_editedId;
    bool m_loading = false;
};
