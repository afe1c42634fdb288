#pragma once

#include "platform/base/Currency.h"
#include "platform/data/DataSource.h"
#include "toolkit/Column.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFontMetrics;
class QFrame;
class QLabel;
class QVBoxLayout;
class TClientDataSet;
class TDataSetModel;
class TField;
class TGridTitleHeader;

// What OnDrawColumnCell may change for the cell being drawn, as on a canvas.
struct TGridCanvas {
    QFont Font;
    QColor FontColor;
    QColor BrushColor;
};

enum TGridDrawStateFlag { gdSelected = 1, gdFocused = 2 };

// The grid options pages switch.
enum TGridOption {
    dgEditing = 1,    // cells can be edited in place
    dgTitles = 2,     // the title row shows
    dgIndicator = 4,  // the indicator column shows
    dgColLines = 8,   // lines between columns
    dgRowLines = 16,  // lines between rows
    dgRowSelect = 32, // the whole current row is selected
    dgAlwaysShowSelection = 64
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

// The data grid of list pages, report tabs, pickers and bill lines: a data-aware grid over a
// data source that sorts by a sort text or a title click, shows sums of chosen columns on a
// panel under it, shows Boolean fields as check boxes, draws titles of several levels ("|"),
// fits column widths, tints the current row and never inserts, appends or deletes rows from
// the keyboard. A cell typed into is part of the row at once: the first keystroke puts the data
// set into edit state (as a keystroke in a data-aware edit does), and what the cell holds goes to
// its field before the data set posts or leaves the row, whoever asks for it.
class TSumDBGrid : public QTableView, public TTypedHolder {
    Q_OBJECT
public:
    explicit TSumDBGrid(QWidget* parent = nullptr);
    ~TSumDBGrid() override;

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    TClientDataSet* DataSet() const; // null unless open
    TDataSetModel* Model() const { return m_model; }
    TGridTitleHeader* TitleHeader() const { return m_header; }

    // --- columns (on-screen order) ---
    int ColumnCount() const { return int(m_columns.size()); }
    TColumn* Columns(int index) const;
    // The field names of the columns shown, in their on-screen order.
    QStringList VisibleFieldNames() const;
    // Adds a column; the grid then keeps its own column list instead of showing every visible
    // field of the data set.
    TColumn* AddColumn(const QString& fieldName);
    // The same for several columns, the view told once.
    void AddColumns(const QStringList& fieldNames);
    // Back to one column per visible field.
    void ClearColumns();
    bool HasPersistentColumns() const { return m_persistent; }
    TColumn* FindColumnByName(const QString& fieldName) const;
    TColumn* FindColumnByTitle(const QString& titleCaption) const;
    void MoveColumn(int from, int to);
    int SelectedIndex() const;
    void setSelectedIndex(int index);
    TColumn* SelectedColumn() const;
    TField* SelectedField() const;

    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    TGridOptions Options() const { return m_options; }
    void setOptions(TGridOptions options);

    // --- sorting ---
    QString SortFields() const { return m_sortFields; }
    void setSortFields(const QString& text);
    bool AutoSort = true;

    // --- sums ---
    QString SumFields() const { return m_sumFields; }
    void setSumFields(const QString& text);
    // A column whose sum is a rate of two other columns' sums (a margin: Numerator × 100 /
    // Denominator, to one decimal), empty while Denominator sums to 0; summing the rates of the
    // rows would mean nothing.
    void setSumRatio(const QString& Field, const QString& Numerator, const QString& Denominator);
    // The room a fitted column keeps beside its widest text (24 pixels; a board of small panels
    // that shows many columns at a glance keeps less). Set before the columns are fitted.
    void setCellPadding(int Pixels) { m_cellPadding = Pixels; }
    // A column whose empty cells are figures the user may not see (a list of bills of several
    // kinds, some valued at a price he may not view): the sum of rows that hold one is "*".
    void setSumMaskedWhenNull(const QString& Field);
    // The panel the sums show on, under the grid (MakeSumPanel).
    QWidget* DisplayPanel() const { return m_panel; }
    void setDisplayPanel(QWidget* panel);
    // The sums follow the rows (a bill's lines): a row added, edited or deleted sums them again
    // once the events of the change are handled, and sum fields written while the rows are not
    // browsing (not open yet, a row in edit) are kept for then. Otherwise only Refresh and the
    // writes above sum.
    void setSumsFollowRows(bool Follow) { m_sumsFollowRows = Follow; }
    // Repaints and recomputes the sums over the rows the data set now shows.
    void Refresh();
    // The sum label of a field read back: -1 without panel, data source or open data set, 0
    // when the field has no label. Raises EConvertError when the label is no number ("*").
    int SumValueAsInteger(const QString& fieldName) const;
    Currency SumValueAsCurrency(const QString& fieldName) const;
    QLabel* SumLabel(const QString& fieldName) const;

    // --- widths ---
    // Columns take the width of their content (and title), at most KMaxAutoWidth; a longer text
    // is shown cut with an ellipsis and offered whole as the cell's tooltip. The content is
    // measured over a sample of at most KSampleRows rows (the first ones and some spread over
    // the rest), so fitting costs the same over a thousand rows or a million. Columns are fitted
    // once the first rows arrive unless a width was chosen (setWidth, the user's drag);
    // AutoColWidth fits every column again to the rows shown now. Values that arrive later
    // (rows added, cells edited) widen their column when they would not fit, once the events
    // of the change are handled.
    // A number is never cut: a numeric column is as wide as its widest value over every row
    // (and its sum), whatever the sample, the cap or a chosen width.
    static constexpr int KMaxAutoWidth = 300;
    static constexpr int KSampleRows = 200;
    void AutoColWidth();
    // The display rows measured out of Rows, ascending.
    static std::vector<int> SampleRows(int Rows);
    // The cell's whole text when the column shows it cut, else empty.
    QString CellToolTip(const QModelIndex& Index) const;
    // Widens the columns to the values that arrived since the last fit (what the grid does by
    // itself once the events of a change are handled).
    void WidenToValues();
    void MaxExpandColWidth(const QString& fieldName);
    void AvgColWidth();
    // Every column within the grid's width (a panel of a board read at a glance): columns wider
    // together than the rows' room give way in their plain texts (names), the widest first and
    // never below their titles, cut with an ellipsis (and offered whole as the cell's tooltip);
    // numbers and dates keep their width. Kept over later fits, widened values and resizes.
    void setFitToWidth(bool On);
    // A list whose texts are cut at the cap while its columns leave room at the right (a notice's
    // text beside its date): the cut texts share that room, each up to its whole width, and give
    // it back when the grid narrows. Not over a width chosen, a fitting grid or MaxExpandColWidth.
    void setRoomToCutTexts(bool On);

    // One shot: the next Boolean cell drawn gets no check box.
    bool IgnoreDrawingCurrentCell = false;
    // The canvas of the cell being drawn (for OnDrawColumnCell).
    TGridCanvas& Canvas() { return m_canvas; }

    // --- page events ---
    std::function<void(TSumDBGrid* Sender, TColumn* Column)> OnTitleClick;
    // Fired before a data cell is drawn; the data set's fields read the drawn row meanwhile.
    std::function<void(TSumDBGrid* Sender, const QRect& Rect, int DataCol, TColumn* Column, int State)>
        OnDrawColumnCell;
    std::function<void(TSumDBGrid* Sender, TColumn* Column)> OnCellClick;
    // Key may be set to 0 to swallow the key.
    std::function<void(TSumDBGrid* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    std::function<void(TSumDBGrid* Sender)> OnDblClick;
    std::function<void(TSumDBGrid* Sender)> OnColEnter;
    std::function<void(TSumDBGrid* Sender)> OnEditButtonClick;
    std::function<void(TSumDBGrid* Sender, QMouseEvent* Event)> OnMouseMove;

    // --- the grid's own handling, public so that pages and tests can drive it ---
    void TitleClick(TColumn* column);
    void CellClick(TColumn* column);
    void ColumnMoved(int from, int to);
    // Hands the text of the cell being edited to its field and closes the editor.
    void CommitEdit();
    // Writes what was typed into the open cell into its field, the editor staying open; raises
    // what the field refuses (the text stays in the cell). Nothing when no cell holds typing.
    void HandOverTyped() override;
    // The open cell holds text typed since it showed its field.
    bool HoldsTyped() const override;
    // Runs the key handling of the grid (the swallowing rules, the page's OnKeyDown, Space).
    // True when the key was swallowed before the page saw it.
    bool KeyDown(int key, Qt::KeyboardModifiers shift);

    // Used by the cell painter.
    int CurrentRow() const;
    void PlaceSumLabels();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every cell editor joins the hand-over of what is typed, whichever delegate made it.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private Q_SLOTS:
    // The value of an open editor of another delegate changed.
    void ForeignEditorChanged();

private:
    friend class TColumn;
    class TCellDelegate;

    void ColumnChanged(TColumn* column);
    // The cell's editor was typed into (not filled by the grid): the row goes into edit state,
    // or the editor closes when the row may not change.
    void CellTyped(QWidget* Editor);
    // The data set left edit state (posted, cancelled): typing still held in a cell is stale.
    void DropStaleTyping();
    void PushColumns();
    // A column at the end, the view not yet told.
    TColumn* AppendColumn(const QString& fieldName);
    void ApplyColumnGeometry();
    void RebuildDefaultColumns();
    void SyncCurrentFromDataSet();
    void CreateSumLabels();
    void CalcSums();
    // The sum labels' texts over the rows shown now.
    void SetSumTexts();
    // Stored texts without formatting are measured in place, the rest through their display text.
    static bool IsPlainText(const TField* Field);
    // Fits every column (All) or those neither fitted to rows yet nor given a width.
    void FitColumns(bool All);
    // The column of MaxExpandColWidth takes the width the others leave.
    void ExpandColumn();
    // setFitToWidth: the columns' full widths, narrowed where they do not fit the rows' room.
    void ShrinkToWidth();
    // setRoomToCutTexts: the room the columns leave shared among the texts cut at the cap.
    void GiveRoomToCutTexts();
    bool m_roomToCutTexts = false;
    QString SumText(TField* field, int64_t raw) const;
    // The sum line's text of a rate column (setSumRatio); null without one.
    std::optional<QString> RatioText(TField* field) const;
    struct TSumRatio {
        QString field, numerator, denominator;
    };
    std::vector<TSumRatio> m_sumRatios;
    QStringList m_sumMaskedWhenNull;
    int m_cellPadding = 24;
    // The width the widest value of a numeric column takes over every row (cached while the
    // rows stay as they are); 0 for other columns.
    int NumberWidth(const TColumn* column);
    // Rows changed (from..to, display rows; -1, -1 for all): their values are measured soon.
    void ValuesChanged(int from, int to);
    // The width a cell text needs.
    int TextWidth(const QString& text) const;
    // TextWidth of the sum text of label `Label`, measured again only when the text, the font or
    // the padding changed (a refresh mostly sets the same sums again, and shaping costs more
    // than the sum itself).
    int SumTextWidth(size_t Label, const QString& Text);

    TDataSetModel* m_model = nullptr;
    TGridTitleHeader* m_header = nullptr;
    TCellDelegate* m_delegate = nullptr;
    std::vector<std::unique_ptr<TColumn>> m_columns;
    bool m_persistent = false;
    bool m_readOnly = false;
    TGridOptions m_options = dgEditing | dgTitles | dgIndicator | dgColLines | dgRowLines;
    bool m_moving = false;
    bool m_syncing = false;
    bool m_applyingGeometry = false;
    QString m_sortFields;
    QString m_expandField; // the column MaxExpandColWidth widens, again on every fit and resize
    bool m_fitToWidth = false;
    QString m_sumFields;
    bool m_sumsFollowRows = false;
    // Rows whose values are still to be measured (WidenToValues).
    bool m_widenPending = false;
    bool m_changedAll = false;
    int m_changedFrom = -1, m_changedTo = -1;
    struct TNumberWidth {
        QString field;
        uint64_t generation = 0;
        int rows = -1;
        int width = 0;
    };
    std::vector<TNumberWidth> m_numberWidths;
    QPointer<QWidget> m_panel;
    std::vector<QPointer<QLabel>> m_sumLabels;
    struct TSumWidth {
        QString text;
        QFont font;
        int padding = 0;
        int width = -1;
    };
    std::vector<TSumWidth> m_sumWidths; // per sum label
    TGridCanvas m_canvas;
    // The editor of the open cell and what the grid is doing with it (re-entry guards).
    QPointer<QWidget> m_cellEditor;
    // The view shows a field again in an open editor of another delegate (no typing).
    bool m_showingField = false;
    bool m_cellBusy = false;
};

// The sum panel of a grid whose rows are edited (a bill's lines, pay lines, summary), named Name,
// as tall as its sum line, to lay out right under the grid; the grid's sums follow its rows, sum
// fields written afterwards included.
QFrame* MakeSumPanel(TSumDBGrid* Grid, const QString& Name);
// The grid and its sum panel (MakeSumPanel) right under it, as a layout to put where the grid
// goes (the grid takes the height).
QVBoxLayout* WithSumPanel(TSumDBGrid* Grid, const QString& PanelName);
