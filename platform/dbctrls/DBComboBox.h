#pragma once

#include <QComboBox>

class TDataSource;
class TDBFieldLink;
class TField;

// A combo box bound to a field. As a list (the default) the user can only pick one of Items and
// the pick is written at once; with free text (setFreeText(true)) the user may also type, and
// the text is written when the user presses Enter, picks an item or leaves the box. A field
// that cannot change refuses both.
class TDBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    ~TDBComboBox() override;

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QString DataField() const;
    void setDataField(const QString& fieldName);
    TField* Field() const;
    TDBFieldLink* DataLink() const { return m_link; }

    bool FreeText() const { return isEditable(); }
    void setFreeText(bool on);
    void setItems(const QStringList& items);

    // Writes the shown text into the field.
    void UpdateRecord();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DataChange();
    void OnActivated(int index);
    void OnTextEdited(const QString& text);

    TDBFieldLink* m_link = nullptr;
    bool m_loading = false;
};
