/*
 * Turns a page's rows into a cross table. setDataSet copies the rows into m_cdsSource and fills
 * the three boxes, the setters record which column serves as row, column and value, and Calculate
 * has BuildCrossTable write the result into m_cdsDest, which the grid shows through m_dsDest.
 * m_copied is the gate for all of this: a name or label outside it can be neither chosen nor
 * calculated, so setDataSet has to come first. The setters keep one column from serving two roles,
 * and a choice made in a box closes the result it no longer matches.
 */
#include "toolkit/FrameTwoDimData.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "toolkit/AnalysisFields.h"
#include "toolkit/ColumnKeys.h"
#include "toolkit/FieldValueReader.h"
#include "toolkit/KeyPairs.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString WholeFormat = u"###############0"_s;
const QString PivotMoneyFormat = u"#,###,###,###,###,##0.00"_s;

// Column types the cross table takes over from the page.
bool IsCopiedType(TFieldType t) {
    return IsStringType(t) || IsIntegerType(t) || IsFloatType(t) || IsDayType(t);
}
// An integer column passes both this test and IsPivotValueType, so it can stand in all three
// boxes; the setters then keep it from being used twice.
bool IsRowOrColType(TFieldType t) {
    return IsStringType(t) || IsIntegerType(t) || IsDayType(t);
}
bool IsPivotValueType(TFieldType t) {
    return IsIntegerType(t) || IsFloatType(t);
}

// The text of each distinct value of a column as the column's field shows it.
QStringList TextsOf(const TColumnKeys& Keys, const TField* Like) {
    // Filled in id order, so the text of id n is found at index n; BuildCrossTable relies on that.
    QStringList texts;
    if (Keys.IsText()) {
        for (int id = 0; id < Keys.Count(); ++id)
            texts << Keys.TextOf(uint32_t(id));
        return texts;
    }
    // Other types are turned into text by a scratch field of the same type and size. One appended
    // row is overwritten for each value and never posted, so the scratch set stays empty however
    // many values there are.
    TClientDataSet scratch;
    scratch.FieldDefs()->Add(u"V"_s, Like->DataType(), Like->Size());
    scratch.CreateDataSet();
    scratch.setLogChanges(false);
    scratch.Append();
    TField* v = scratch.FieldByName(u"V"_s);
    for (int id = 0; id < Keys.Count(); ++id) {
        v->setAsVariant(Keys.ValueOf(uint32_t(id)));
        texts << v->AsString();
    }
    scratch.Cancel();
    return texts;
}

} // namespace

TFrameTwoDimData::TFrameTwoDimData(QWidget* Owner) : QFrame(Owner) {
    setObjectName(UniqueComponentName(u"FrameTwoDimData"_s));
    m_cdsSource = new TClientDataSet(this);
    m_cdsSource->setObjectName(u"CdsSource"_s);
    m_cdsDest = new TClientDataSet(this);
    m_cdsDest->setObjectName(u"CdsDest"_s);
    m_dsDest = new TDataSource(this);
    m_dsDest->setObjectName(u"DsDest"_s);
    m_dsDest->setDataSet(m_cdsDest);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_panelTop = MakeNamed<QFrame>(this, u"PanelTop"_s);
    auto* top = new QHBoxLayout(m_panelTop);
    top->setContentsMargins(6, 4, 6, 4);
    const auto makeBox = [this](const QString& Name) {
        auto* box = MakeNamed<QComboBox>(m_panelTop, Name);
        box->setEditable(false);
        box->setMaxVisibleItems(24);
        box->setMinimumWidth(140);
        box->setStyleSheet(u"QComboBox { background: #c00000; color: white; }"
                           u" QComboBox QAbstractItemView { background: #c00000; color: white;"
                           u" selection-background-color: #800000; }"_s);
        return box;
    };
    m_comboBoxRow = makeBox(u"ComboBoxRow"_s);
    m_comboBoxCol = makeBox(u"ComboBoxCol"_s);
    m_comboBoxValue = makeBox(u"ComboBoxValue"_s);
    // activated fires only when the user picks an item, not on setCurrentIndex, so the setters can
    // change the boxes without running these handlers again.
    ConnectGuarded(m_comboBoxRow, &QComboBox::activated, this, [this] { ComboBoxRowChange(); });
    ConnectGuarded(m_comboBoxCol, &QComboBox::activated, this, [this] { ComboBoxColChange(); });
    ConnectGuarded(m_comboBoxValue, &QComboBox::activated, this, [this] { ComboBoxValueChange(); });
    m_buttonCalc = MakeButton(m_panelTop, u"ButtonCalc"_s, u"运算"_s, this, [this] { ButtonCalcClick(); });
    top->addWidget(MakeLabel(m_panelTop, u"行"_s));
    top->addWidget(m_comboBoxRow);
    top->addWidget(MakeLabel(m_panelTop, u"列"_s));
    top->addWidget(m_comboBoxCol);
    top->addWidget(MakeLabel(m_panelTop, u"值"_s));
    top->addWidget(m_comboBoxValue);
    top->addWidget(m_buttonCalc);
    top->addStretch(1);
    column->addWidget(m_panelTop);

    auto* toolBar = MakeNamed<QToolBar>(this, u"ToolBar1"_s);
    m_toolButtonExportData = MakeToolButton(toolBar, u"ToolButtonExportData"_s, u"导出数据"_s, this,
                                            [this] { ToolButtonExportDataClick(); });
    toolBar->addWidget(m_toolButtonExportData);
    column->addWidget(toolBar);

    // m_panelSum is null until this call sets it, so the panel can join the layout only
    // afterwards.
    m_sumDBGrid1 = analysis_fields::MakeResultGrid(this, m_dsDest, m_panelSum);
    column->addWidget(m_sumDBGrid1, 1);
    column->addWidget(m_panelSum);
    analysis_fields::FillParent(this);
}

void TFrameTwoDimData::setDataSet(TClientDataSet* DataSet) {
    m_dataset = DataSet;
    // Everything from the former data set goes before the check below, so a null or closed one
    // leaves empty lists and no result.
    m_cdsSource->Close();
    m_copied.clear();
    m_comboBoxRow->clear();
    m_comboBoxCol->clear();
    m_comboBoxValue->clear();
    CloseResult();
    if (!DataSet || !DataSet->Active()) return;
    // A packet copy is the cheapest copy of every row; the columns not taken over stay out of
    // every list and choice.
    DataSet->DisableControls();
    // Turns the page's controls back on at every way out, an exception from the copying included.
    struct TEnable {
        TClientDataSet* DataSet;
        ~TEnable() { DataSet->EnableControls(); }
    } enable{DataSet};
    m_cdsSource->setData(DataSet->Data());
    m_cdsSource->setLogChanges(false);
    for (TField* f : *DataSet->Fields()) {
        // A column is taken over only if the copy has it, it is a data field (not a calculated or
        // lookup one), its type fits and IsEligible accepts it. The others stay in m_cdsSource but
        // not in m_copied.
        TField* own = m_cdsSource->FindField(f->FieldName());
        if (!own || f->FieldKind() != fkData || !IsCopiedType(f->DataType()) ||
            !analysis_fields::IsEligible(f))
            continue;
        // The label has to be carried over: the boxes hold labels only, and FieldNameOfLabel finds
        // the column again by comparing them with the copy's labels.
        own->setDisplayLabel(f->DisplayLabel());
        own->setDisplayFormat(f->DisplayFormat());
        m_copied << f->FieldName();
        if (IsRowOrColType(f->DataType())) {
            m_comboBoxRow->addItem(f->DisplayLabel());
            m_comboBoxCol->addItem(f->DisplayLabel());
        }
        if (IsPivotValueType(f->DataType())) m_comboBoxValue->addItem(f->DisplayLabel());
    }
    // Adding the first item to an empty box makes it current, so the boxes are set back to no
    // choice.
    m_comboBoxRow->setCurrentIndex(-1);
    m_comboBoxCol->setCurrentIndex(-1);
    m_comboBoxValue->setCurrentIndex(-1);
}

// The strict lookup: it throws for a name that was not copied, even if m_cdsSource has such a
// field. CopiedLabel is the lenient one and answers with an empty text.
TField* TFrameTwoDimData::CopiedField(const QString& Name) const {
    for (const QString& copied : m_copied)
        if (copied.compare(Name, Qt::CaseInsensitive) == 0) return m_cdsSource->FieldByName(copied);
    throw EDatabaseError(u"字段“%1”不存在"_s.arg(Name));
}

// Where two copied columns share a label, the one copied first is found.
QString TFrameTwoDimData::FieldNameOfLabel(const QString& Label) const {
    for (const QString& copied : m_copied)
        if (m_cdsSource->FieldByName(copied)->DisplayLabel().compare(Label, Qt::CaseInsensitive) == 0)
            return copied;
    return QString();
}

void TFrameTwoDimData::Select(QComboBox* Box, const QString& Name) {
    // findText gives -1 for a label the box does not offer, which leaves the box blank.
    Box->setCurrentIndex(Box->findText(CopiedField(Name)->DisplayLabel()));
}

void TFrameTwoDimData::setRowFieldName(const QString& Name) {
    // Select comes first because it throws for an unknown name, before any choice has changed.
    Select(m_comboBoxRow, Name);
    m_rowFieldName = Name;
    // A column serves one role at a time. If the month column is the column choice and is now
    // picked as row, the column choice is emptied and its box goes blank.
    if (m_colFieldName.compare(Name, Qt::CaseInsensitive) == 0)
        m_colFieldName.clear(), m_comboBoxCol->setCurrentIndex(-1);
    if (m_valueFieldName.compare(Name, Qt::CaseInsensitive) == 0)
        m_valueFieldName.clear(), m_comboBoxValue->setCurrentIndex(-1);
}

void TFrameTwoDimData::setColFieldName(const QString& Name) {
    Select(m_comboBoxCol, Name);
    m_colFieldName = Name;
    if (m_rowFieldName.compare(Name, Qt::CaseInsensitive) == 0)
        m_rowFieldName.clear(), m_comboBoxRow->setCurrentIndex(-1);
    if (m_valueFieldName.compare(Name, Qt::CaseInsensitive) == 0)
        m_valueFieldName.clear(), m_comboBoxValue->setCurrentIndex(-1);
}

void TFrameTwoDimData::setValueFieldName(const QString& Name) {
    Select(m_comboBoxValue, Name);
    m_valueFieldName = Name;
    if (m_rowFieldName.compare(Name, Qt::CaseInsensitive) == 0)
        m_rowFieldName.clear(), m_comboBoxRow->setCurrentIndex(-1);
    if (m_colFieldName.compare(Name, Qt::CaseInsensitive) == 0)
        m_colFieldName.clear(), m_comboBoxCol->setCurrentIndex(-1);
}

void TFrameTwoDimData::CloseResult() {
    m_cdsDest->Close();
}

void TFrameTwoDimData::ComboBoxRowChange() {
    const QString name = FieldNameOfLabel(m_comboBoxRow->currentText());
    if (name.isEmpty()) return;
    setRowFieldName(name);
    CloseResult();
}

void TFrameTwoDimData::ComboBoxColChange() {
    const QString name = FieldNameOfLabel(m_comboBoxCol->currentText());
    if (name.isEmpty()) return;
    setColFieldName(name);
    CloseResult();
}

void TFrameTwoDimData::ComboBoxValueChange() {
    const QString name = FieldNameOfLabel(m_comboBoxValue->currentText());
    if (name.isEmpty()) return;
    setValueFieldName(name);
    CloseResult();
}

void TFrameTwoDimData::ButtonCalcClick() {
    // Names and boxes are both checked: setDataSet blanks the boxes but leaves the three names as
    // they were, so a name alone does not prove a choice among the present columns.
    if (m_rowFieldName.isEmpty() || m_colFieldName.isEmpty() || m_valueFieldName.isEmpty() ||
        m_comboBoxRow->currentIndex() < 0 || m_comboBoxCol->currentIndex() < 0 ||
        m_comboBoxValue->currentIndex() < 0)
        throw EKvoError(u"请先设置: 行、列和值"_s);
    Calculate();
}

void TFrameTwoDimData::ToolButtonExportDataClick() {
    analysis_fields::ExportResult(Global, m_canExport, m_sumDBGrid1, u"二维表"_s);
}

void TFrameTwoDimData::SetChoices(const QStringList& Labels, const QStringList& Values) {
    // Only what the copy holds is offered: a column left out (a figure masked for the user) is in
    // no list, whatever the page would offer.
    const auto offered = [this](const QStringList& From, bool Value) {
        QStringList out;
        for (const QString& label : From) {
            const QString name = FieldNameOfLabel(label);
            if (name.isEmpty()) continue;
            const TFieldType t = m_cdsSource->FieldByName(name)->DataType();
            // The type is tested as well as the name, so a text column listed in Values is dropped
            // rather than offered as something to sum.
            if (Value ? IsPivotValueType(t) : IsRowOrColType(t)) out << label;
        }
        return out;
    };
    const QStringList labels = offered(Labels, false), values = offered(Values, true);
    const auto fill = [](QComboBox* Box, const QStringList& Items) {
        Box->clear();
        Box->addItems(Items);
    };
    fill(m_comboBoxRow, labels);
    fill(m_comboBoxCol, labels);
    fill(m_comboBoxValue, values);
    // A box shows the choice 运算 takes, or none.
    ShowChoice(m_comboBoxRow, m_rowFieldName);
    ShowChoice(m_comboBoxCol, m_colFieldName);
    ShowChoice(m_comboBoxValue, m_valueFieldName);
}

void TFrameTwoDimData::ShowChoice(QComboBox* Box, QString& Name) {
    const int at = Name.isEmpty() ? -1 : Box->findText(CopiedLabel(Name));
    // Name is the caller's own member: emptying it keeps a column that is no longer offered from
    // being calculated behind a blank box.
    if (at < 0) Name.clear();
    Box->setCurrentIndex(at);
}

QString TFrameTwoDimData::CopiedLabel(const QString& Name) const {
    for (const QString& copied : m_copied)
        if (copied.compare(Name, Qt::CaseInsensitive) == 0)
            return m_cdsSource->FieldByName(copied)->DisplayLabel();
    return QString();
}

void TFrameTwoDimData::Preset(const QString& Row, const QString& Col, const QString& Value) {
    // A preset the lists do not offer (a figure the user may not see) gives way to the first
    // choice they offer that is not taken yet, so the boxes show what 运算 takes.
    const auto choose = [this](QComboBox* Box, const QString& Name, const QStringList& Taken) {
        const QString label = CopiedLabel(Name);
        if (!label.isEmpty() && Box->findText(label) >= 0) return FieldNameOfLabel(label);
        // The fallback in numbers: if neither the row nor the column preset is offered, row takes
        // item 0, and column, with that name in Taken, passes over item 0 and takes item 1. With
        // nothing left the result is empty.
        for (int i = 0; i < Box->count(); ++i) {
            const QString other = FieldNameOfLabel(Box->itemText(i));
            if (!Taken.contains(other, Qt::CaseInsensitive)) return other;
        }
        return QString();
    };
    const QString row = choose(m_comboBoxRow, Row, {});
    const QString col = choose(m_comboBoxCol, Col, {row});
    const QString value = choose(m_comboBoxValue, Value, {row, col});
    // Emptied first, so a role for which nothing was found ends up empty instead of keeping its
    // former column, and the calculation below is then left out.
    m_rowFieldName.clear();
    m_colFieldName.clear();
    m_valueFieldName.clear();
    CloseResult();
    if (!row.isEmpty()) setRowFieldName(row);
    if (!col.isEmpty()) setColFieldName(col);
    if (!value.isEmpty()) setValueFieldName(value);
    ShowChoice(m_comboBoxRow, m_rowFieldName);
    ShowChoice(m_comboBoxCol, m_colFieldName);
    ShowChoice(m_comboBoxValue, m_valueFieldName);
    if (!m_rowFieldName.isEmpty() && !m_colFieldName.isEmpty() && !m_valueFieldName.isEmpty()) Calculate();
}

namespace {

QStringList ItemsOf(const QComboBox* Box) {
    QStringList out;
    for (int i = 0; i < Box->count(); ++i)
        out << Box->itemText(i);
    return out;
}

} // namespace

QStringList TFrameTwoDimData::LabelChoices() const {
    return ItemsOf(m_comboBoxRow);
}

QStringList TFrameTwoDimData::ValueChoices() const {
    return ItemsOf(m_comboBoxValue);
}

void TFrameTwoDimData::Calculate() {
    THourGlass hourGlass;
    if (m_rowFieldName.isEmpty() || m_colFieldName.isEmpty() || m_valueFieldName.isEmpty())
        throw EKvoError(u"请先设置: 行、列和值"_s);
    // Called only for the exception: a name that is not among the copied columns stops here,
    // before m_cdsDest is touched.
    CopiedField(m_rowFieldName);
    CopiedField(m_colFieldName);
    CopiedField(m_valueFieldName);
    m_cdsDest->DisableControls();
    struct TEnable {
        TClientDataSet* DataSet;
        ~TEnable() { DataSet->EnableControls(); }
    } enable{m_cdsDest};
    BuildCrossTable(m_cdsSource, m_rowFieldName, m_colFieldName, m_valueFieldName, m_cdsDest);
    // Field 0 is the row column and all others are sums, so two distinct column values give
    // "Col0;Col1;ColSum". The names exist only once the table is built, hence the order.
    QStringList sums;
    for (int i = 1; i < m_cdsDest->FieldCount(); ++i)
        sums << m_cdsDest->Fields()->Fields(i)->FieldName();
    m_sumDBGrid1->setSumFields(sums.join(u';'));
    m_sumDBGrid1->AutoColWidth();
    m_sumDBGrid1->MaxExpandColWidth(m_rowFieldName);
    m_cdsDest->First();
}

// Replaces the structure and rows of Dest. The source is read once; after that the work is done on
// small integer ids, which are mapped to column and row numbers, and the cells are then written
// out row by row. Source and Dest must be different data sets, as Dest is closed and defined anew.
void TFrameTwoDimData::BuildCrossTable(TClientDataSet* Source, const QString& RowField,
                                       const QString& ColField, const QString& ValueField,
                                       TClientDataSet* Dest) {
    TField* row = Source->FieldByName(RowField);
    TField* col = Source->FieldByName(ColField);
    TField* value = Source->FieldByName(ValueField);

    // One pass: row and column values to ids, each (row, column) pair to a cell, sums exact.
    TFieldValueReader rowReader(row), colReader(col), valueReader(value);
    TColumnKeys rowKeys(&rowReader), colKeys(&colReader);
    TKeyPairs cells;
    std::vector<int64_t> cellSums;
    TFieldValueReader::ForEachShownRowInline(Source, {&rowReader, &colReader, &valueReader}, [&] {
        const uint32_t r = rowKeys.IdOfRow();
        const uint32_t c = colKeys.IdOfRow();
        const uint32_t cell = cells.IdOf(r, c);
        // A pair seen for the first time gets the next free id, which equals the size of cellSums,
        // so the vector grows in step and cellSums[cell] is always there.
        if (cell == cellSums.size()) cellSums.push_back(0);
        // Amounts are added as whole numbers of 1/Currency::Scale, so no binary rounding creeps in
        // over many rows.
        cellSums[cell] += valueReader.CurrencyRaw();
    });

    // Columns in the column's order, values equal but for letter case sharing the first one's.
    const QStringList colTexts = TextsOf(colKeys, col);
    // Maps a column id to its place in the table; several ids can share one place.
    std::vector<int> columnOf(size_t(colKeys.Count()), 0);
    QStringList titles;
    QHash<QString, int> byFolded;
    for (const uint32_t id : colKeys.SortedIds()) {
        const QString& text = colTexts[int(id)];
        const QString folded = text.toCaseFolded();
        auto it = byFolded.find(folded);
        if (it == byFolded.end()) {
            // The size before the title is added is the new title's index. If "Red" sorts before
            // "RED", "Red" opens column 0, and "RED" folds to the same key and gets column 0 too.
            it = byFolded.insert(folded, int(titles.size()));
            titles << (text.isEmpty() ? u" "_s : text);
        }
        columnOf[id] = *it;
    }
    const int columns = int(titles.size());

    // Rows by their text: a null and an empty text are one row.
    std::vector<uint32_t> rowOf(size_t(rowKeys.Count()));
    std::vector<uint32_t> rowIds; // the id that stands for each row
    {
        QHash<QString, uint32_t> textRow;
        for (uint32_t id = 0; id < uint32_t(rowKeys.Count()); ++id) {
            if (rowKeys.IsText()) {
                auto it = textRow.find(rowKeys.TextOf(id));
                if (it != textRow.end()) {
                    rowOf[id] = *it;
                    continue;
                }
                textRow.insert(rowKeys.TextOf(id), uint32_t(rowIds.size()));
            }
            rowOf[id] = uint32_t(rowIds.size());
            rowIds.push_back(id);
        }
    }
    const std::vector<uint32_t> rowRanks = rowKeys.Ranks();
    // Holds row numbers, not ids: each is sorted by the rank of the id that stands for it, while
    // rowOf and start keep their numbering.
    std::vector<uint32_t> rowOrder(rowIds.size());
    for (uint32_t i = 0; i < rowOrder.size(); ++i)
        rowOrder[i] = i;
    std::sort(rowOrder.begin(), rowOrder.end(),
              [&](uint32_t a, uint32_t b) { return rowRanks[rowIds[a]] < rowRanks[rowIds[b]]; });

    // Cells grouped by row (counting sort), then each row's columns in a dense strip.
    std::vector<uint32_t> start(rowIds.size() + 1, 0);
    for (int cell = 0; cell < cells.Count(); ++cell)
        ++start[rowOf[cells.First(uint32_t(cell))] + 1];
    // With 2, 1 and 3 cells in three rows, start goes from 0,2,1,3 to 0,2,3,6: the cells of row 1
    // begin at byRow[2] and end before byRow[3].
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<uint32_t> byRow(size_t(cells.Count()));
    {
        // A copy that moves on as cells are placed; start itself must stay unchanged, as it bounds
        // each row's cells in the loop at the end.
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (int cell = 0; cell < cells.Count(); ++cell)
            byRow[next[rowOf[cells.First(uint32_t(cell))]]++] = uint32_t(cell);
    }

    // BCD columns become currency in the result, which matches the form the sums are kept in.
    TFieldType valueType = value->DataType();
    if (IsBcdType(valueType)) valueType = ftCurrency;
    TFieldType rowType = row->DataType();
    if (IsBcdType(rowType)) rowType = ftCurrency;
    const bool whole = IsIntegerType(valueType);
    Dest->Close();
    // Dest is used again for each calculation, so an index from the last table must go: it could
    // name a Col field that the new table does not have.
    Dest->setIndexFieldNames(QString());
    Dest->IndexDefs()->Clear();
    Dest->FieldDefs()->Clear();
    Dest->FieldDefs()->Add(row->FieldName(), rowType, IsStringType(rowType) ? row->Size() : 0);
    // The fields get numbered names because a title is free text from the data and may be blank;
    // the title goes into the display label instead.
    for (int c = 0; c < columns; ++c)
        Dest->FieldDefs()->Add(u"Col"_s + QString::number(c), valueType);
    Dest->FieldDefs()->Add(u"ColSum"_s, valueType);
    Dest->CreateDataSet();
    Dest->setLogChanges(false);
    TField* destRow = Dest->Fields()->Fields(0);
    destRow->setDisplayLabel(row->DisplayLabel());
    destRow->setDisplayFormat(row->DisplayFormat());
    std::vector<TField*> destCells;
    // One step more than there are columns: the last is the total, so destCells and strip share
    // the same index.
    for (int c = 0; c <= columns; ++c) {
        TField* f = Dest->Fields()->Fields(c + 1);
        f->setDisplayLabel(c < columns ? titles[c] : u"合计"_s);
        f->setDisplayFormat(whole ? WholeFormat : PivotMoneyFormat);
        f->setEditFormat(whole ? WholeFormat : PivotMoneyFormat);
        destCells.push_back(f);
    }
    std::vector<int64_t> strip(size_t(columns) + 1, 0);
    const auto put = [&](TField* f, int64_t raw) {
        if (raw == 0) return; // a zero sum stays empty
        // A whole sum of 7 is held as 7 * Currency::Scale, and since each amount added was whole
        // the division leaves no remainder.
        if (whole)
            f->setAsLargeInt(raw / Currency::Scale);
        else
            f->setAsCurrency(Currency::fromRaw(raw));
    };
    // Rows are appended already sorted, so Dest shows them in order without an index.
    for (const uint32_t r : rowOrder) {
        std::fill(strip.begin(), strip.end(), 0);
        for (uint32_t k = start[r]; k < start[r + 1]; ++k) {
            const uint32_t cell = byRow[k];
            const int64_t sum = cellSums[cell];
            // Added, not assigned, because several cells can meet in one column: 3 under "Red" and
            // 4 under "RED" give 7 there, and 7 in the total.
            strip[size_t(columnOf[cells.Second(cell)])] += sum;
            strip[size_t(columns)] += sum;
        }
        Dest->Append();
        const uint32_t id = rowIds[r];
        if (rowKeys.IsText())
            destRow->setAsString(rowKeys.TextOf(id));
        else if (!rowKeys.IsNullId(id))
            destRow->setAsVariant(rowKeys.ValueOf(id));
        for (int c = 0; c <= columns; ++c)
            put(destCells[size_t(c)], strip[size_t(c)]);
        Dest->Post();
    }
    Dest->First();
}
