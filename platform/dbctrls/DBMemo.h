#pragma once

#include <QPlainTextEdit>

class TDataSource;
class TDBFieldLink;
class TField;

// A multi-line edit bound to a text or memo field; like TDBEdit it edits only a field that may
// change and writes the text when the user leaves it.
class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);
    ~TDBMemo() override;

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QString DataField() const;
    void setDataField(const QString& fieldName);
    TField* Field() const;
    TDBFieldLink* DataLink() const { return m_link; }

    // Line breaks typed by the user are kept (off: Enter is left to the dialog).
    bool WantReturns() const { return m_wantReturns; }
    void setWantReturns(bool on) { m_wantReturns = on; }
    // Tab characters are kept (off, the default: Tab and Shift+Tab move the focus, and a tab in a
    // pasted text becomes a blank).
    bool WantTabs() const { return !tabChangesFocus(); }
    void setWantTabs(bool on) { setTabChangesFocus(!on); }

    void UpdateRecord();
    // The field's width for a text of one (typing stops there); 0: none.
    int MaxLength() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void DataChange();
    void OnTextChanged();

    TDBFieldLink* m_link = nullptr;
    bool m_loading = false;
    bool m_wantReturns = true;
    QString m_shown;
    // Where the document's last change added text, and how much.
    int m_addedAt = 0;
    int m_added = 0;
};
