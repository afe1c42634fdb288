#pragma once

// The family of a record form's controls: one borderless panel per column that carries the
// column's place on the form's grid (Row and Col, counted in rows of 28 pixels and thirds of the
// page; RowHeight and ColWidth), its caption and its binding to a field of the records
// (DataSource, DataField), with the real editor inside. The form builder (TFrameControlsCreator)
// makes one per visible column from the column's control type and lays them out; the default
// print templates read the built form.
//
// The setters of what a member passes on to its editor are virtual; an override stores the value
// through the base first. Members that follow the current record (pictures, attachments, Html and
// related records) listen to the data source's currentRecordChanged signal, so any number of them
// can share a form.
//
// Geometry of the labelled members: the caption 90 pixels wide at the left (margins left 16, top
// 4, word-wrapped), the parts right of it filling the rest (margins top and bottom 4), the
// rightmost visible part 16 pixels inside the right edge.

#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBFieldLink.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class TClientDataSet;
class TField;

class TControlType : public QFrame {
    Q_OBJECT
public:
    static constexpr int GridRowHeight = 28;

    explicit TControlType(QWidget* Owner);
    ~TControlType() override;

    int Row() const { return m_row; }
    void SetRow(int Value) { m_row = Value; }
    int Col() const { return m_col; }
    void SetCol(int Value) { m_col = Value; }
    int RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int Value) { m_rowHeight = Value; }
    int ColWidth() const { return m_colWidth; }
    void SetColWidth(int Value) { m_colWidth = Value; }

    // The column's label, shown beside or on the editor.
    const QString& Caption() const { return m_caption; }
    virtual void SetCaption(const QString& Value);
    // The editor's background; invalid: the parent's.
    const QColor& Color() const { return m_color; }
    virtual void SetColor(const QColor& Value);
    // The caption in bold type (required columns).
    bool Bold() const { return m_bold; }
    virtual void SetBold(bool Value);
    // The source of the records (not owned).
    TDataSource* DataSource() const { return m_dataSource; }
    virtual void SetDataSource(TDataSource* Value);
    // The column's field name in the records (its FieldName, "F001").
    const QString& DataField() const { return m_dataField; }
    virtual void SetDataField(const QString& Value);
    // The user may not change the value.
    bool ReadOnly() const { return m_readOnly; }
    virtual void SetReadOnly(bool Value);

    // The records, and the bound field of their current record; null when there is none.
    TClientDataSet* DataSet() const;
    TField* Field() const;

    // The editor that takes the focus (the first on the form, or the one whose field a rule
    // refused); null for members without one.
    QWidget* Editor() const { return m_editor; }
    // Hands what the user typed in the editor over to its field (before a save).
    void CommitEditor();

    QLabel* CaptionLabel() const { return m_label; }

protected:
    // The caption label at the left, made once; the base's SetCaption and SetBold write it.
    QLabel* MakeCaptionLabel();
    // A part right of the caption, left to right: Width 0 takes the room the others leave.
    void AddPart(QWidget* Part, int Width = 0);
    // The data-aware editor: the base binds it (DataSource, DataField), colours it, commits it
    // and hands it the focus.
    template <typename T> void SetDataEditor(T* Editor) {
        m_editor = Editor;
        m_bindSource = [Editor](TDataSource* Source) { Editor->setDataSource(Source); };
        m_bindField = [Editor](const QString& Name) { Editor->setDataField(Name); };
        m_commit = [Editor] {
            if (Editor->DataLink()->Modified()) Editor->UpdateRecord();
        };
    }
    // Puts the records into edit state unless they are editing or inserting; false without an
    // open data set.
    bool EditDataSet();
    // Lays the caption and the parts out again (members without a caption place their own).
    virtual void ArrangeParts();

    void resizeEvent(QResizeEvent* Event) override;

private:
    struct TPart {
        QPointer<QWidget> Widget;
        int Width = 0;
    };

    int m_row = 0;
    int m_col = 0;
    int m_rowHeight = 1;
    int m_colWidth = 1;
    QString m_caption;
    QColor m_color;
    bool m_bold = false;
    QPointer<TDataSource> m_dataSource;
    QString m_dataField;
    bool m_readOnly = false;

    QLabel* m_label = nullptr;
    std::vector<TPart> m_parts;
    QWidget* m_editor = nullptr;
    std::function<void(TDataSource*)> m_bindSource;
    std::function<void(const QString&)> m_bindField;
    std::function<void()> m_commit;
};
