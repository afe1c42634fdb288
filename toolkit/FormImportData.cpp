/*
 * Turns a workbook into records of a client data set, with the user tidying the table in between.
 * LoadFile fills the grid and swaps the file panel for the data panel; clicks on row 0 or column 0
 * open menus that delete columns or rows or rename titles. ButtonOkClick then maps each title to a
 * visible field and posts the grid row by row. Dataset and KeyField belong to the caller; Dataset
 * has to be set before LoadFile, because the rename menu is built there from its fields. The grid
 * is the only store for the table, so the import takes whatever text it shows at that moment.
 */
#include "toolkit/FormImportData.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/ExcelToGrid.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Set only while ButtonOkClick runs. The previous value is put back afterwards, so an import
// started from inside another one leaves the outer dialog current again.
TFormImportData* s_current = nullptr;

// A grid position may have no item at all; such a cell reads as empty text, so callers need no
// null check.
QString CellText(const QTableWidget* Grid, int Row, int Col) {
    const QTableWidgetItem* item = Grid->item(Row, Col);
    return item ? item->text() : QString();
}

// The platform's own exceptions carry their text as a QString; others only offer what(), whose
// bytes are read as UTF-8.
QString ErrorText(const std::exception& e) {
    if (const auto* k = dynamic_cast<const EKvoError*>(&e)) return k->message();
    return QString::fromUtf8(e.what());
}

} // namespace

TFormImportData* TFormImportData::Current() {
    return s_current;
}

TFormImportData::TFormImportData(QWidget* Parent) : TFormBase(Parent) {
    setObjectName(u"FormImportData"_s);
    setWindowTitle(u"导入数据"_s);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    // Nearly fills the primary screen: 1920 x 1080 gives 1680 x 960. The lower bounds keep the
    // dialog at 400 x 300 or more on a tiny screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        resize(qMax(400, r.width() - 240), qMax(300, r.height() - 120));
    }

    m_speedButtonShowHelp =
        MakeToolButton(u"SpeedButtonShowHelp"_s, u"使用帮助"_s, [this] { SpeedButtonShowHelpClick(); });

    m_panelSelectFile = MakeNamed<QWidget>(this, u"PanelSelectFile"_s);
    m_button1 = MakeButton(
        u"Button1"_s, u"选择文件"_s, [this] { Button1Click(); }, m_panelSelectFile);
    auto* fileLayout = new QHBoxLayout(m_panelSelectFile);
    fileLayout->addWidget(MakeLabel(m_panelSelectFile, u"从Excel文件中导入批量数据，不需要手工逐条录入。"_s));
    fileLayout->addWidget(m_button1);
    fileLayout->addStretch();

    m_panelData = MakeNamed<QWidget>(this, u"PanelData"_s);
    m_labelHint = MakeLabel(m_panelData,
                            u"点击表格上边的标题栏可以删除列或重命名列，点击表格左边的序号栏可以删除行。"_s,
                            u"LabelHint"_s);
    m_labelHint->setStyleSheet(u"color: red;"_s);
    m_stringGrid = MakeNamed<QTableWidget>(m_panelData, u"StringGrid"_s);
    // Titles and row numbers are ordinary cells in row 0 and column 0, so Qt's own headers are
    // hidden and clicks are caught through cellClicked below.
    m_stringGrid->horizontalHeader()->hide();
    m_stringGrid->verticalHeader()->hide();
    m_stringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // With per-item scrolling the scroll bars count rows and columns instead of pixels; ScrollTo
    // depends on this when it passes indexes as bar values.
    m_stringGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_stringGrid->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    m_buttonOk = MakeButton(
        u"ButtonOk"_s, u"开始导入"_s, [this] { ButtonOkClick(); }, m_panelData);
    m_buttonCancel = MakeButton(
        u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); }, m_panelData);
    auto* dataLayout = new QVBoxLayout(m_panelData);
    dataLayout->addWidget(m_labelHint);
    dataLayout->addWidget(m_stringGrid, 1);
    dataLayout->addLayout(ButtonRow({m_buttonOk, m_buttonCancel}));
    m_panelData->hide();

    auto* root = new QVBoxLayout(this);
    root->addLayout(ButtonRow({m_speedButtonShowHelp}));
    root->addWidget(m_panelSelectFile);
    root->addWidget(m_panelData, 1);

    m_popupMenuCol = new QMenu(this);
    m_popupMenuCol->setObjectName(u"PopupMenuCol"_s);
    m_menuDeleteCol = m_popupMenuCol->addAction(u"删除列"_s);
    m_menuDeleteCol->setObjectName(u"MenuDeleteCol"_s);
    m_menuChangeTitle = m_popupMenuCol->addMenu(u"把列标题更改为"_s);
    m_menuChangeTitle->setObjectName(u"MenuChangeTitle"_s);
    m_popupMenuRow = new QMenu(this);
    m_popupMenuRow->setObjectName(u"PopupMenuRow"_s);
    m_menuDeleteRow = m_popupMenuRow->addAction(u"删除行"_s);
    m_menuDeleteRow->setObjectName(u"MenuDeleteRow"_s);

    ConnectGuarded(m_menuDeleteCol, &QAction::triggered, this, [this] { MenuDeleteColClick(); });
    ConnectGuarded(m_menuDeleteRow, &QAction::triggered, this, [this] { MenuDeleteRowClick(); });
    // The signal delivers row first, while the handler takes the column first.
    ConnectGuarded(m_stringGrid, &QTableWidget::cellClicked, this, [this](int row, int col) {
        if (row == 0 || col == 0) StringGridFixedCellClick(col, row);
    });
}

// Keeps Current() from handing out a destroyed dialog.
TFormImportData::~TFormImportData() {
    if (s_current == this) s_current = nullptr;
}

QString TFormImportData::Cells(int Col, int Row) const {
    return CellText(m_stringGrid, Row, Col);
}

int TFormImportData::RowCount() const {
    return m_stringGrid->rowCount();
}

// The search starts at column 1, because column 0 holds row numbers and its cell in row 0 is no
// title.
int TFormImportData::FindCol(const QString& TitleCaption) const {
    if (m_stringGrid->rowCount() == 0) return -1;
    for (int c = 1; c < m_stringGrid->columnCount(); ++c) {
        if (CellText(m_stringGrid, 0, c).compare(TitleCaption, Qt::CaseInsensitive) == 0) return c;
    }
    return -1;
}

// Picks the top row that places Row next to last in the view. With 30-pixel rows and a 300-pixel
// viewport, 10 rows fit, so row 50 gives 50 - 10 + 2 = 42 and rows 42 to 51 show. Rows near the
// start are held at 1.
int TFormImportData::TopRowFor(int Row) const {
    const int h = qMax(1, m_stringGrid->verticalHeader()->defaultSectionSize());
    const int visible = qMax(1, m_stringGrid->viewport()->height() / h);
    return qMax(Row - visible + 2, 1);
}

// Same sum as TopRowFor, but with an assumed width of 100 pixels per column, so the result is an
// estimate when columns are wider or narrower.
int TFormImportData::LeftColFor(int Col) const {
    const int w = 100;
    const int visible = qMax(1, m_stringGrid->viewport()->width() / w);
    return qMax(Col - visible + 2, 1);
}

void TFormImportData::ScrollTo(int Row, int Col) {
    m_stringGrid->verticalScrollBar()->setValue(Row);
    m_stringGrid->horizontalScrollBar()->setValue(Col);
}

void TFormImportData::FocusCell(int Col, int Row) {
    ScrollTo(TopRowFor(Row), LeftColFor(Col));
    m_stringGrid->clearSelection();
    m_stringGrid->setCurrentCell(Row, Col);
    m_stringGrid->setFocus();
}

// The current cell moves with NoUpdate so that it does not touch the selection; the range set next
// then marks the whole row, number cell included. FocusCol does the same for a column.
void TFormImportData::FocusRow(int Row) {
    ScrollTo(TopRowFor(Row), 1);
    m_stringGrid->clearSelection();
    m_stringGrid->setCurrentCell(Row, 0, QItemSelectionModel::NoUpdate);
    m_stringGrid->setRangeSelected(QTableWidgetSelectionRange(Row, 0, Row, m_stringGrid->columnCount() - 1),
                                   true);
    m_stringGrid->setFocus();
}

void TFormImportData::FocusCol(int Col) {
    ScrollTo(1, LeftColFor(Col));
    m_stringGrid->clearSelection();
    m_stringGrid->setCurrentCell(0, Col, QItemSelectionModel::NoUpdate);
    m_stringGrid->setRangeSelected(QTableWidgetSelectionRange(0, Col, m_stringGrid->rowCount() - 1, Col),
                                   true);
    m_stringGrid->setFocus();
}

void TFormImportData::Button1Click() {
    const QString file = ChooseOpenFile(u"选择文件"_s, QString(), u"Excel 文件 (*.xls *.xlsx)"_s);
    // An empty name means no file was chosen, and the dialog stays as it was.
    if (file.isEmpty()) return;
    LoadFile(file);
}

// Fills the grid first and switches panels only afterwards, so an exception from the reader leaves
// the file panel in place.
void TFormImportData::LoadFile(const QString& FileName) {
    THourGlass hourGlass;
    TExcelToGrid reader;
    reader.FileName = FileName;
    reader.Grid = m_stringGrid;
    reader.Execute();
    FillTitleMenu();
    m_panelSelectFile->hide();
    m_panelData->show();
    // Two rows are the least that can be imported: the titles and one data row. ButtonOkClick
    // checks the same limit again.
    m_buttonOk->setEnabled(m_stringGrid->rowCount() >= 2);
    // Positions chosen in an earlier table mean nothing in the new one.
    m_selCol = m_selRow = -1;
}

// Offers the display labels of the visible fields, the same texts ButtonOkClick compares titles
// with, so a title picked here will match a field. Clearing first prevents doubled entries after
// another load; without a Dataset the menu stays empty.
void TFormImportData::FillTitleMenu() {
    m_menuChangeTitle->clear();
    if (!Dataset) return;
    for (TField* f : *Dataset->Fields()) {
        if (!f->Visible()) continue;
        const QString label = f->DisplayLabel();
        QAction* a = m_menuChangeTitle->addAction(label);
        ConnectGuarded(a, &QAction::triggered, this, [this, label] { MenuChangeTitleClick(label); });
    }
}

// Remembers the clicked column or row for the menu commands and resets the other to -1, so only
// one target exists at a time. The corner cell (0, 0) fits neither branch and does nothing.
void TFormImportData::StringGridFixedCellClick(int ACol, int ARow) {
    const int dataCols = m_stringGrid->columnCount() - 1;
    const int dataRows = m_stringGrid->rowCount() - 1;
    if (ARow == 0 && ACol >= 1 && dataRows >= 1) {
        m_selCol = ACol;
        m_selRow = -1;
        m_stringGrid->clearSelection();
        m_stringGrid->setRangeSelected(QTableWidgetSelectionRange(0, ACol, dataRows, ACol), true);
        // The last data column may not be deleted; the row branch applies the same rule to data
        // rows.
        m_menuDeleteCol->setEnabled(dataCols > 1);
        const QRect r = m_stringGrid->visualRect(m_stringGrid->model()->index(ARow, ACol));
        m_popupMenuCol->popup(m_stringGrid->viewport()->mapToGlobal(r.bottomRight()));
    } else if (ACol == 0 && ARow >= 1 && dataCols >= 1) {
        m_selRow = ARow;
        m_selCol = -1;
        m_stringGrid->clearSelection();
        m_stringGrid->setRangeSelected(QTableWidgetSelectionRange(ARow, 0, ARow, dataCols), true);
        m_menuDeleteRow->setEnabled(dataRows > 1);
        const QRect r = m_stringGrid->visualRect(m_stringGrid->model()->index(ARow, ACol));
        m_popupMenuRow->popup(m_stringGrid->viewport()->mapToGlobal(r.bottomRight()));
    }
}

void TFormImportData::MenuChangeTitleClick(const QString& Label) {
    if (m_selCol < 1 || m_selCol >= m_stringGrid->columnCount()) return;
    // A title cell without an item gets a new one, which the grid then owns. Only the grid changes
    // here; the field is looked up when the import starts.
    if (QTableWidgetItem* item = m_stringGrid->item(0, m_selCol))
        item->setText(Label);
    else
        m_stringGrid->setItem(0, m_selCol, new QTableWidgetItem(Label));
}

void TFormImportData::MenuDeleteColClick() {
    // Checked again here because the method is public and can be called without the menu. A column
    // count of 2 means the number column and a single data column, which has to stay.
    if (m_selCol < 1 || m_selCol >= m_stringGrid->columnCount() || m_stringGrid->columnCount() <= 2) return;
    m_stringGrid->removeColumn(m_selCol);
    // After the removal the old index would name the next column, so a second call must not reuse
    // it.
    m_selCol = -1;
    m_stringGrid->setCurrentCell(1, 1);
}

void TFormImportData::MenuDeleteRowClick() {
    if (m_selRow < 1 || m_selRow >= m_stringGrid->rowCount() || m_stringGrid->rowCount() <= 2) return;
    m_stringGrid->removeRow(m_selRow);
    // Closes the gap in the numbers: after row 3 of 5 is removed, the former rows 4 and 5 read 3
    // and 4.
    for (int r = 1; r < m_stringGrid->rowCount(); ++r) {
        if (QTableWidgetItem* item = m_stringGrid->item(r, 0)) item->setText(QString::number(r));
    }
    m_selRow = -1;
    m_stringGrid->setCurrentCell(1, 1);
}

// Checks the input, maps titles to fields, then posts every row; accept() is reached only when all
// of them succeeded. Each failure leaves by exception, which keeps the dialog open with the grid
// still filled, so the user can correct it and try again.
void TFormImportData::ButtonOkClick() {
    const int cols = m_stringGrid->columnCount();
    const int rows = m_stringGrid->rowCount();
    if (cols < 2 || rows < 2) throw EKvoError(u"没有数据可以导入"_s);
    if (!Dataset) throw EKvoError(u"没有指定要导入的数据"_s);

    THourGlass hourGlass({m_buttonOk, m_buttonCancel});
    // Its destructor runs on success and on every exception alike. Locals are destroyed in reverse
    // order, so logGuard finishes first, then quiet, and Current() is reset last.
    struct Guard {
        TFormImportData* form;
        TFormImportData* previous;
        ~Guard() {
            s_current = previous;
            form->m_stringGrid->setFocus();
        }
    } guard{this, s_current};
    const TQuietScope quiet(Dataset, qsControlsOnly);
    s_current = this;

    // Runs before the titles are read, so the callback may still change them, and Current()
    // already answers with this dialog. The callback has to keep the grid's size, since cols and
    // rows were taken earlier.
    if (BeforeOkClick) BeforeOkClick(this);

    // Entry c - 1 belongs to grid column c. Every data column needs a matching visible field, so
    // surplus columns must be deleted or renamed first. If two columns carry the same title, both
    // write to one field and the later non-empty cell wins.
    QStringList fieldNames;
    for (int c = 1; c < cols; ++c) {
        const QString title = CellText(m_stringGrid, 0, c);
        QString name;
        for (TField* f : *Dataset->Fields()) {
            if (f->Visible() && f->DisplayLabel().compare(title, Qt::CaseInsensitive) == 0) {
                name = f->FieldName();
                break;
            }
        }
        if (name.isEmpty()) throw EKvoError(u"数据中不存在列 "_s + title);
        fieldNames.append(name);
    }

    // Both separators are accepted and blanks dropped: "A, B;;C" gives A, B and C. An empty list
    // means that every row is appended without a search.
    QStringList keyNames;
    for (const QString& part : QString(KeyField).replace(u',', u';').split(u';')) {
        if (!part.trimmed().isEmpty()) keyNames.append(part.trimmed());
    }

    // Done before the change count is taken, so whatever it does to a record still being edited
    // counts as earlier work, not as part of this import.
    Dataset->CheckBrowseMode();
    // Only this import's own changes may be undone when a row fails: the user's earlier unsent
    // edits stay. Each post of this import adds one entry to the change log; undoing no more
    // entries than this import posted, and never below the count it started from, removes
    // exactly its rows. A data set that keeps no change log logs for the import's duration.
    const bool logWasOff = !Dataset->LogChanges();
    if (logWasOff) Dataset->setLogChanges(true);
    // Covers the exits by exception: the log is folded in and switched off again, provided the
    // data set is still open.
    struct LogGuard {
        TClientDataSet* ds;
        bool restore;
        ~LogGuard() {
            if (restore && ds->Active()) {
                ds->MergeChangeLog();
                ds->setLogChanges(false);
            }
        }
    } logGuard{Dataset, logWasOff};
    const int changesBefore = Dataset->ChangeCount();
    int posted = 0;
    for (int r = 1; r < rows; ++r) {
        // Moving the current cell shows progress. User input is held back while events are
        // processed, so no click can alter the grid or start a second import in mid-loop.
        m_stringGrid->setCurrentCell(r, 1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        try {
            if (!keyNames.isEmpty()) {
                QStringList keyFields;
                QVariantList keyValues;
                for (const QString& key : keyNames) {
                    // Finds the grid column that supplies this key; fieldNames index 2 means grid
                    // column 3. The result is the same for every row, so a key without a column
                    // already fails at row 1, before anything is posted.
                    int index = -1;
                    for (int i = 0; i < fieldNames.size(); ++i) {
                        if (fieldNames[i].compare(key, Qt::CaseInsensitive) == 0) {
                            index = i;
                            break;
                        }
                    }
                    if (index < 0) throw EKvoError(u"无法导入，索引字段不存在："_s + key);
                    keyFields.append(fieldNames[index]);
                    // Trimmed like the values stored below, so a key with stray blanks still finds
                    // its record. A later row with the same key therefore edits the record an
                    // earlier row has just posted.
                    keyValues.append(CellText(m_stringGrid, r, index + 1).trimmed());
                }
                // A single key is passed as a plain value, several as a list in the order of
                // keyFields.
                const QVariant values = keyValues.size() == 1 ? keyValues.first() : QVariant(keyValues);
                if (Dataset->Locate(keyFields.join(u';'), values, loCaseInsensitive))
                    Dataset->Edit();
                else
                    Dataset->Append();
            } else {
                Dataset->Append();
            }
            for (int c = 1; c < cols; ++c) {
                const QString text = CellText(m_stringGrid, r, c).trimmed();
                if (QTableWidgetItem* item = m_stringGrid->item(r, c)) item->setText(text);
                // Empty cells are skipped: when an existing record is edited, its old value stays,
                // so an import cannot clear a field.
                if (!text.isEmpty()) Dataset->FieldByName(fieldNames[c - 1])->setAsString(text);
            }
            Dataset->Post();
            // Counted only after Post has returned, so the failing row is not among those to undo.
            ++posted;
        } catch (const std::exception& e) {
            const QString message = ErrorText(e);
            // The half-filled record is dropped first, so the loop below meets posted entries
            // only. With 4 changes before the import and rows 1 to 3 posted, the count is 7 and
            // three undos bring it back to 4.
            if (Dataset->State() == dsEdit || Dataset->State() == dsInsert) Dataset->Cancel();
            for (; posted > 0 && Dataset->ChangeCount() > changesBefore; --posted) {
                if (!Dataset->UndoLastChange(false)) break;
            }
            FocusRow(r);
            // The row's number too: the message box may hide the selected row.
            throw EKvoError(u"无法保存当前行，错误: "_s + message + u"（第%1行）"_s.arg(r));
        }
    }

    // On success the log is merged here rather than in the guard, so AfterOkClick already sees
    // logging switched off; clearing restore prevents a second merge.
    if (logWasOff) {
        Dataset->MergeChangeLog();
        Dataset->setLogChanges(false);
        logGuard.restore = false;
    }
    // Current() still answers here. An exception from the callback keeps the dialog open, but the
    // posted rows stay, because the undo belongs to the row loop only.
    if (AfterOkClick) AfterOkClick(this);
    accept();
}

void TFormImportData::ButtonCancelClick() {
    reject();
}

void TFormImportData::SpeedButtonShowHelpClick() {
    // The caller's object takes precedence over the global one; with neither there is nothing that
    // could open the document.
    TDmGlobal* g = Global ? Global : DmGlobal;
    if (!g) throw EKvoError(u"帮助文档不可用"_s);
    g->ShowHelpDoc(u"导入数据"_s);
}
