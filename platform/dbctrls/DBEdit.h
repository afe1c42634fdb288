#pragma once

#include <QLineEdit>

class TDataSource;
class TDBFieldLink;
class TField;

// A one-line edit bound to a field: it shows the field of the current record (the display text,
// the edit text while it has the focus), puts the data set into edit state when the user starts
// typing, refuses typing into a field that cannot change, and writes the text into the field
// when the user presses Enter or leaves the edit.
class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QString DataField() const;
    void setDataField(const QString& fieldName);
    TField* Field() const;
    TDBFieldLink* DataLink() const { return m_link; }
    // QLineEdit's own redoes the whole change (cursor, input hints, an event) even when nothing
    // changes; a record form sets it on every one of its editors.
    void setReadOnly(bool ReadOnly) {
        if (isReadOnly() != ReadOnly) QLineEdit::setReadOnly(ReadOnly);
    }

    // Writes what was typed into the field (raises the field's conversion or validation error;
    // the typed text stays).
    void UpdateRecord();

protected:
    // Asked whenever the user's typing changes the text: puts the data set into edit state when
    // it may and tells whether the field can be modified.
    virtual bool EditCanModify();
    // Shows the field's value.
    virtual void DataChange();

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The text a paste of Pasted would leave fits the field (refused with its width otherwise).
    bool PasteFitsField(const QString& Pasted);
    void OnTextEdited(const QString& text);

    TDBFieldLink* m_link = nullptr;
    bool m_loading = false;
};
