/*
 * Draws a pie or bar chart of one numeric column summed per value of a category column, in a side
 * panel that folds down to a narrow strip. setDataset copies the caller's rows into m_cdsSource
 * and offers its columns in the two axis boxes; Calculate groups that copy into m_cdsDest, and
 * BuildSeries turns m_cdsDest into series and axes. A choice made by the user runs through a
 * setter and then Calculate, whereas the setters alone redraw nothing, so code that sets a type or
 * field must call Calculate afterwards. The box selections and the stored field names describe the
 * same choice and have to be changed together.
 */
#include "toolkit/FrameCustomChart.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/AnalysisFields.h"
#include "toolkit/ChartParts.h"
#include "toolkit/ColumnKeys.h"
#include "toolkit/FieldValueReader.h"

#include <QAbstractItemView>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// These texts are both the entries of the shape box and the values held in m_chartType, which is
// compared as a string. PieType has to stay the first entry, because Clear and setChartType fall
// back to index 0.
const QString PieType = u"饼型图"_s;
const QString BarType = u"直方图"_s;
const QString OtherCategory = u"【其它】"_s;

// Recognises a computed column by the mark in its title, such as "数量(合计)". FillColumnLists uses it
// to keep such columns out of the category box even when their type is text.
bool IsSummaryLabel(const QString& Label) {
    return Label.contains(u"(计数)"_s, Qt::CaseInsensitive) ||
           Label.contains(u"(平均)"_s, Qt::CaseInsensitive) ||
           Label.contains(u"(合计)"_s, Qt::CaseInsensitive);
}

// Decides which columns may be summed. Date and boolean types are not listed, so FillColumnLists
// never offers them as the vertical axis.
bool IsValueType(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency ||
           t == ftBCD || t == ftLargeint || t == ftShortint || t == ftByte || t == ftLongWord ||
           t == ftFMTBcd || t == ftExtended || t == ftSingle;
}

// Raw is an amount multiplied by Currency::Scale. Whole amounts are divided as integers, which
// drops any fraction; the others get two decimals with a point whatever the user's locale, since
// the C locale is used.
QString AmountText(int64_t Raw, bool Whole) {
    if (Whole) return QString::number(Raw / Currency::Scale);
    return QLocale::c().toString(double(Raw) / double(Currency::Scale), 'f', 2);
}

} // namespace

TFrameCustomChart::TFrameCustomChart(QWidget* Owner) : QFrame(Owner) {
    setObjectName(UniqueComponentName(u"FrameCustomChart"_s));
    m_cdsSource = new TClientDataSet(this);
    m_cdsSource->setObjectName(u"CdsSource"_s);
    m_cdsDest = new TClientDataSet(this);
    m_cdsDest->setObjectName(u"CdsDest"_s);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_labelVisible = MakeLabel(this, u"展开图表"_s, u"LabelVisible"_s);
    m_labelVisible->setFixedWidth(ShrunkWidth);
    m_labelVisible->setWordWrap(true);
    m_labelVisible->setAlignment(Qt::AlignCenter);
    m_labelVisible->setCursor(Qt::PointingHandCursor);
    m_labelVisible->setAutoFillBackground(true);
    m_labelVisible->setStyleSheet(u"QLabel { background: black; color: #d0d0d0; }"_s);
    // A QLabel has no click signal, so eventFilter watches the label for a mouse release and
    // treats that as the click.
    m_labelVisible->installEventFilter(this);
    outer->addWidget(m_labelVisible);

    m_content = new QWidget(this);
    m_content->setObjectName(u"PanelChart"_s);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(2, 2, 2, 2);
    m_labelTitle = MakeLabel(m_content, u"图表"_s, u"LabelTitle"_s);
    QFont bold = m_labelTitle->font();
    bold.setBold(true);
    m_labelTitle->setFont(bold);
    column->addWidget(m_labelTitle);
    m_panelTitle = MakeNamed<QFrame>(m_content, u"PanelTitle"_s);
    // Two rows: the shape and 保存图表, then the two axes with the room of the whole width, so a
    // column title such as "数量(合计)" reads whole.
    auto* rows = new QVBoxLayout(m_panelTitle);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QHBoxLayout;
    auto* axes = new QHBoxLayout;
    rows->addLayout(strip);
    rows->addLayout(axes);
    // Builds the three boxes alike. The size policy with a minimum of six characters keeps a long
    // column title from widening the panel, whose width is fixed.
    const auto makeBox = [this](const QString& Name, int Rows) {
        auto* box = MakeNamed<QComboBox>(m_panelTitle, Name);
        box->setEditable(false);
        box->setMaxVisibleItems(Rows);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
        // The box may be narrower than a long column title: its list opens wide enough, and the
        // chosen title is offered whole as the box's tooltip.
        ConnectGuarded(box, &QComboBox::currentTextChanged, box, [box](const QString& Text) {
            // The text width plus 30 pixels for the rest of the box is compared with the box's
            // present width. At a width of 100, a text of 80 pixels gets a tooltip (110 > 100) and
            // one of 60 does not.
            box->setToolTip(box->fontMetrics().horizontalAdvance(Text) + 30 > box->width() ? Text
                                                                                           : QString());
            int widest = 0;
            for (int i = 0; i < box->count(); ++i)
                widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
            box->view()->setMinimumWidth(widest + 40);
        });
        return box;
    };
    m_comboBoxType = makeBox(u"ComboBoxType"_s, 8);
    m_comboBoxType->addItems({PieType, BarType});
    m_comboBoxX = makeBox(u"ComboBoxX"_s, 16);
    m_comboBoxY = makeBox(u"ComboBoxY"_s, 16);
    m_buttonSaveBmp =
        MakeButton(m_panelTitle, u"ButtonSaveBmp"_s, u"保存图表"_s, this, [this] { ButtonSaveBmpClick(); });
    strip->addWidget(MakeLabel(m_panelTitle, u"形状"_s));
    strip->addWidget(m_comboBoxType);
    strip->addStretch(1);
    strip->addWidget(m_buttonSaveBmp);
    axes->addWidget(MakeLabel(m_panelTitle, u"横坐标"_s));
    axes->addWidget(m_comboBoxX, 1);
    axes->addWidget(MakeLabel(m_panelTitle, u"纵坐标"_s));
    axes->addWidget(m_comboBoxY, 1);
    column->addWidget(m_panelTitle);
    // activated is emitted only for a choice by the user, not for setCurrentIndex. The setters can
    // therefore adjust the boxes while Calculate runs without starting it again.
    ConnectGuarded(m_comboBoxType, &QComboBox::activated, this, [this] { ComboBoxTypeCloseUp(); });
    ConnectGuarded(m_comboBoxX, &QComboBox::activated, this, [this] { ComboBoxXCloseUp(); });
    ConnectGuarded(m_comboBoxY, &QComboBox::activated, this, [this] { ComboBoxYCloseUp(); });

    m_chart = new QChart();
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(1, 1, 1, 1));
    m_chart->setBackgroundRoundness(0);
    // With ObjectBoundingMode the gradient's coordinates run from 0 to 1 over the chart's area, so
    // the fade from top to bottom follows every resize.
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, QColor(255, 255, 204));
    gradient.setColorAt(1, Qt::white);
    m_chart->setBackgroundBrush(gradient);
    m_chartView = new QChartView(m_chart, m_content);
    m_chartView->setObjectName(u"DBChart1"_s);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    column->addWidget(m_chartView, 1);
    outer->addWidget(m_content, 1);
    // Nothing chosen yet, nothing drawn.
    ShowNoData(m_chart, true);

    Shrink();
}

TFrameCustomChart::~TFrameCustomChart() = default;

// Consumes the release on the folding label, whichever mouse button it came from; every other
// event takes the normal path.
bool TFrameCustomChart::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == m_labelVisible && Event->type() == QEvent::MouseButtonRelease) {
        RunGuarded([this] { LabelVisibleClick(); });
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

// Fixes the frame at its full width and shows the content. The label text set here is also what
// LabelVisibleClick reads to choose the next action, so the texts in the three methods must stay
// the same.
void TFrameCustomChart::Expand() {
    m_expanded = true;
    setFixedWidth(ExpandedWidth);
    m_content->show();
    m_labelVisible->setText(u"收缩图表"_s);
}

// Hides only m_content. The label lies outside it and has the same fixed width as the shrunk
// frame, so it remains as the strip that opens the panel again.
void TFrameCustomChart::Shrink() {
    m_expanded = false;
    setFixedWidth(ShrunkWidth);
    m_content->hide();
    m_labelVisible->setText(u"展开图表"_s);
}

void TFrameCustomChart::HideControlTitle() {
    m_panelTitle->hide();
}

void TFrameCustomChart::LabelVisibleClick() {
    if (m_labelVisible->text() == u"收缩图表"_s)
        Shrink();
    else
        Expand();
}

// Returns to the state before any choice: no series or axes, pie type, empty boxes and no field
// names. setDataset relies on this so that names from the former dataset are not looked up in the
// new one.
void TFrameCustomChart::Clear() {
    m_chart->removeAllSeries();
    // removeAxis hands the axis back to the caller, hence the delete. axes() returns a list of its
    // own, so removing from the chart does not disturb the loop.
    for (QAbstractAxis* axis : m_chart->axes())
        m_chart->removeAxis(axis), delete axis;
    m_pointLabels.clear();
    m_chartType = PieType;
    m_comboBoxType->setCurrentIndex(0);
    ShowNoData(m_chart, true);
    m_xFieldName.clear();
    m_yFieldName.clear();
    m_comboBoxX->clear();
    m_comboBoxY->clear();
    m_comboBoxX->setCurrentIndex(-1);
    m_comboBoxY->setCurrentIndex(-1);
}

// Takes a copy of the rows, so later changes in DataSet appear only after another call. With a
// null or inactive DataSet the source stays closed and the boxes stay empty, and Calculate then
// draws nothing.
void TFrameCustomChart::setDataset(TClientDataSet* DataSet) {
    Clear();
    m_dataset = DataSet;
    m_cdsSource->Close();
    if (!DataSet || !DataSet->Active()) return;
    m_cdsSource->setData(DataSet->Data());
    m_cdsSource->setLogChanges(false);
    // Titles, visibility and display format are carried over field by field because the column
    // lists depend on them: titles are the box entries, hidden fields are skipped and the format
    // "*" marks a masked column.
    for (TField* f : *DataSet->Fields()) {
        if (TField* own = m_cdsSource->FindField(f->FieldName())) {
            own->setDisplayLabel(f->DisplayLabel());
            own->setVisible(f->Visible());
            own->setDisplayFormat(f->DisplayFormat());
        }
    }
    FillColumnLists();
}

// Replaces the lists FillColumnLists made with titles picked by the caller. It needs setDataset to
// have run first, since the masked columns are found in m_cdsSource; a title that matches no field
// there is still listed.
void TFrameCustomChart::SetChoices(const QStringList& Categories, const QStringList& Values) {
    m_comboBoxX->clear();
    m_comboBoxX->addItems(Categories);
    m_comboBoxY->clear();
    // A column the user sees as "*" is not charted: its sums would show what the cells hide.
    for (const QString& label : Values) {
        const QString name = FieldNameOfLabel(label);
        const TField* f = name.isEmpty() ? nullptr : m_cdsSource->FindField(name);
        if (!f || f->DisplayFormat() != u"*") m_comboBoxY->addItem(label);
    }
}

// Offers visible text columns as categories and visible numeric columns as amounts, in field
// order. That order matters, because Calculate takes the first entry of a box in which nothing is
// chosen.
void TFrameCustomChart::FillColumnLists() {
    m_comboBoxX->clear();
    m_comboBoxY->clear();
    if (!m_cdsSource->Active()) return;
    for (TField* f : *m_cdsSource->Fields()) {
        if (!f->Visible()) continue;
        if (IsStringType(f->DataType()) && !IsSummaryLabel(f->DisplayLabel()))
            m_comboBoxX->addItem(f->DisplayLabel());
        if (IsValueType(f->DataType()) && f->DisplayFormat() != u"*") m_comboBoxY->addItem(f->DisplayLabel());
    }
    // QComboBox selects the first item added to an empty box by itself. Going back to -1 keeps the
    // boxes showing no choice until a setter or Calculate makes one.
    m_comboBoxX->setCurrentIndex(-1);
    m_comboBoxY->setCurrentIndex(-1);
}

QString TFrameCustomChart::FieldNameOfLabel(const QString& Label) const {
    return m_cdsSource->Active() ? analysis_fields::FieldNameOfLabel(m_cdsSource, Label) : QString();
}

// Shows a field in its box through its title. FieldName must be empty or name a field of
// m_cdsSource, as the field found is used directly; a title absent from the list leaves the box at
// -1.
void TFrameCustomChart::SelectLabel(QComboBox* Box, const QString& FieldName) {
    if (FieldName.isEmpty()) {
        Box->setCurrentIndex(-1);
        return;
    }
    TField* f = m_cdsSource->FieldByName(FieldName);
    Box->setCurrentIndex(Box->findText(f->DisplayLabel()));
}

// Keeps Type as given, but a text not in the list shows the first entry. The two still agree,
// because BuildSeries draws a pie for anything other than BarType.
void TFrameCustomChart::setChartType(const QString& Type) {
    m_chartType = Type;
    const int i = m_comboBoxType->findText(Type);
    m_comboBoxType->setCurrentIndex(i < 0 ? 0 : i);
}

// One column cannot serve both axes: naming the present Y field here clears Y, ignoring case. The
// emptied box is at -1, which lets Calculate choose its first entry again.
void TFrameCustomChart::setXFieldName(const QString& Name) {
    SelectLabel(m_comboBoxX, Name);
    m_xFieldName = Name;
    if (!Name.isEmpty() && Name.compare(m_yFieldName, Qt::CaseInsensitive) == 0) {
        m_yFieldName.clear();
        m_comboBoxY->setCurrentIndex(-1);
    }
}

void TFrameCustomChart::setYFieldName(const QString& Name) {
    // Nor is a masked column charted when a page names it.
    if (const TField* f = m_cdsSource->Active() && !Name.isEmpty() ? m_cdsSource->FindField(Name) : nullptr;
        f && f->DisplayFormat() == u"*") {
        // A masked field leaves Y empty rather than keeping the former one, so no chart appears
        // under a column that was not asked for.
        m_yFieldName.clear();
        m_comboBoxY->setCurrentIndex(-1);
        return;
    }
    SelectLabel(m_comboBoxY, Name);
    m_yFieldName = Name;
    if (!Name.isEmpty() && Name.compare(m_xFieldName, Qt::CaseInsensitive) == 0) {
        m_xFieldName.clear();
        m_comboBoxX->setCurrentIndex(-1);
    }
}

void TFrameCustomChart::ComboBoxTypeCloseUp() {
    if (m_comboBoxType->currentText().isEmpty()) return;
    setChartType(m_comboBoxType->currentText());
    Calculate();
}

// The box holds titles while the setters take field names. A title that resolves to no field
// changes nothing and leaves the present chart standing.
void TFrameCustomChart::ComboBoxXCloseUp() {
    const QString name = FieldNameOfLabel(m_comboBoxX->currentText());
    if (name.isEmpty()) return;
    setXFieldName(name);
    Calculate();
}

void TFrameCustomChart::ComboBoxYCloseUp() {
    const QString name = FieldNameOfLabel(m_comboBoxY->currentText());
    if (name.isEmpty()) return;
    setYFieldName(name);
    Calculate();
}

// Splits 100.0% into tenths that add up to exactly 1000 whenever some value is positive; negative
// values count as nothing. For {1, 1, 1} each share floors to 333, which gives 999, and the
// missing tenth goes to the first, so 33.4%, 33.3% and 33.3%. With no positive value all shares
// are 0.
std::vector<int> TFrameCustomChart::PercentTenths(const std::vector<int64_t>& Values) {
    std::vector<int> tenths(Values.size(), 0);
    __int128 whole = 0;
    for (const int64_t v : Values)
        whole += v > 0 ? v : 0;
    if (whole <= 0) return tenths;
    // Each share floored to a tenth; the tenths still missing go to the largest remainders.
    std::vector<std::pair<__int128, size_t>> remainders;
    int given = 0;
    for (size_t i = 0; i < Values.size(); ++i) {
        // 128 bits are needed because a 64-bit amount times 1000, or the sum of many amounts, can
        // exceed int64_t.
        const __int128 scaled = __int128(Values[i] > 0 ? Values[i] : 0) * 1000;
        tenths[i] = int(scaled / whole);
        given += tenths[i];
        remainders.emplace_back(scaled % whole, i);
    }
    // The stable sort gives equal remainders their extra tenth in input order, so the same data
    // always yields the same percentages. Fewer tenths are missing than there are non-zero
    // remainders, so one pass is enough and a value of nothing never gains one.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t k = 0; given < 1000 && k < remainders.size(); ++k, ++given)
        ++tenths[remainders[k].second];
    return tenths;
}

// Rebuilds the whole chart from m_cdsSource. The old drawing goes first, so that each early return
// leaves an empty chart and not one for a former choice.
void TFrameCustomChart::Calculate() {
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes())
        m_chart->removeAxis(axis), delete axis;
    m_pointLabels.clear();
    m_pointNames.clear();
    ShowNoData(m_chart, true); // until something is drawn
    // Fills in whatever is unchosen: pie for the shape and the first listed column for each axis.
    // The setters are used so that box and field name change together.
    if (m_comboBoxType->currentIndex() < 0) setChartType(PieType);
    if (m_comboBoxX->currentIndex() < 0 && m_comboBoxX->count() > 0)
        setXFieldName(FieldNameOfLabel(m_comboBoxX->itemText(0)));
    if (m_comboBoxY->currentIndex() < 0 && m_comboBoxY->count() > 0)
        setYFieldName(FieldNameOfLabel(m_comboBoxY->itemText(0)));
    if (!m_cdsSource->Active() || m_xFieldName.isEmpty() || m_yFieldName.isEmpty()) {
        // Rows that offer no column to chart by (a statistic grouped by a date only) leave the
        // chart blank: saying there is no data would misstate them.
        if (m_cdsSource->Active() && !m_cdsSource->IsEmpty() &&
            (m_comboBoxX->count() == 0 || m_comboBoxY->count() == 0))
            ShowNoData(m_chart, false);
        return;
    }

    TField* x = m_cdsSource->FieldByName(m_xFieldName);
    TField* y = m_cdsSource->FieldByName(m_yFieldName);
    const bool wholeY = IsIntegerType(y->DataType());

    // Sum per distinct category text in one pass, then per cut category.
    TFieldValueReader xReader(x), yReader(y);
    TColumnKeys keys(&xReader);
    // Indexed by the key id of the category. The vector grows as ids turn up: with three sums
    // held, a row of id 3 resizes it to four, the new one starting at zero.
    std::vector<int64_t> sums;
    TFieldValueReader::ForEachShownRowInline(m_cdsSource, {&xReader, &yReader}, [&] {
        const uint32_t id = keys.IdOfRow();
        if (id >= sums.size()) sums.resize(size_t(id) + 1, 0);
        sums[id] += yReader.CurrencyRaw();
    });
    // Joins ids whose values read as the same text. byCategory maps the text to its position in
    // categories and totals, so if ids 0 and 2 both read "A", their sums end up in one total.
    QHash<QString, int> byCategory;
    std::vector<QString> categories;
    std::vector<int64_t> totals;
    for (uint32_t id = 0; id < uint32_t(keys.Count()); ++id) {
        // A category is the whole value: two models that share their first characters (小米Redmi
        // K70, 小米Redmi Note 13 Pro) are two slices; only their labels are cut.
        const QString category = keys.IsText() ? keys.TextOf(id) : keys.ValueOf(id).toString();
        auto it = byCategory.find(category);
        if (it == byCategory.end()) {
            it = byCategory.insert(category, int(categories.size()));
            categories.push_back(category);
            totals.push_back(0);
        }
        totals[size_t(*it)] += sums[id];
    }
    // The result set the chart draws: one row per category; beyond five, the largest five by
    // the descending index and the rest summed into "【其它】"; then ordered by category.
    m_cdsDest->Close();
    // m_cdsDest is reused on every run, so the index and field definitions of the former choice,
    // which carry its field names, are removed before new ones are added.
    m_cdsDest->setIndexFieldNames(QString());
    m_cdsDest->IndexDefs()->Clear();
    m_cdsDest->FieldDefs()->Clear();
    const TFieldType xType = IsStringType(x->DataType()) ? x->DataType() : ftWideString;
    // A text the client composed holds its whole length (size 0), here too.
    const bool whole = IsStringType(x->DataType()) && x->Size() == 0;
    // A text column keeps its size but gets at least 40, which also leaves room for "【其它】": a size
    // of 20 becomes 40, 80 stays 80, and a column that is not text becomes wide text of 40.
    m_cdsDest->FieldDefs()->Add(m_xFieldName, xType,
                                whole ? 0 : std::max(IsStringType(x->DataType()) ? x->Size() : 0, 40));
    m_cdsDest->FieldDefs()->Add(m_yFieldName, y->DataType(), IsBcdType(y->DataType()) ? y->Size() : 0);
    m_cdsDest->CreateDataSet();
    m_cdsDest->setLogChanges(false);
    TField* destX = m_cdsDest->FieldByName(m_xFieldName);
    TField* destY = m_cdsDest->FieldByName(m_yFieldName);
    destX->setDisplayLabel(x->DisplayLabel());
    destY->setDisplayLabel(y->DisplayLabel());
    // Writes a scaled total in the form the Y column has, so that an integer column stays integer
    // and is later shown without decimals.
    const auto setY = [&](int64_t Raw) {
        if (wholeY)
            destY->setAsLargeInt(Raw / Currency::Scale);
        else
            destY->setAsCurrency(Currency::fromRaw(Raw));
    };
    for (size_t i = 0; i < categories.size(); ++i) {
        m_cdsDest->Append();
        destX->setAsString(categories[i]);
        setY(totals[i]);
        m_cdsDest->Post();
    }
    if (categories.size() > 5) {
        m_cdsDest->IndexDefs()->Add(u"CustomChart_Desc"_s, m_yFieldName, ixDescending);
        m_cdsDest->setIndexName(u"CustomChart_Desc"_s);
        const auto raw = [&] { return destY->IsNull() ? int64_t(0) : destY->AsCurrency().raw(); };
        // Categories as large as the fifth stay beside it: equal amounts never fall on both sides
        // of the fold (categories of nothing have no share to show either way).
        m_cdsDest->setRecNo(5);
        const int64_t fifth = raw();
        // Counts the rows that stay. For 90, 80, 70, 60, 50, 50, 10 the fifth is 50, the sixth
        // equals it and kept becomes 6, so only the 10 is folded. If all rows equal the fifth,
        // nothing is folded.
        int kept = 5;
        for (m_cdsDest->Next(); fifth > 0 && !m_cdsDest->Eof() && raw() == fifth; m_cdsDest->Next())
            ++kept;
        int64_t rest = 0;
        // Must be read before the loop, which ends with exactly kept rows.
        const bool folded = m_cdsDest->RecordCount() > kept;
        while (m_cdsDest->RecordCount() > kept) {
            // Each Delete moves the next row up into position kept + 1, so the same position is
            // read until no surplus row is left.
            m_cdsDest->setRecNo(kept + 1);
            rest += raw();
            m_cdsDest->Delete();
        }
        if (folded) {
            m_cdsDest->Append();
            destX->setAsString(OtherCategory);
            setY(rest);
            m_cdsDest->Post();
        }
    }
    // Replaces the order by amount with order by category text. "【其它】" is sorted among the others
    // and not held at the end.
    m_cdsDest->setIndexFieldNames(m_xFieldName);
    m_cdsDest->First();
    BuildSeries();
}

QString TFrameCustomChart::CategoryName(const QString& Category) {
    if (Category == OtherCategory) return Category;
    // A two-level column title as category (the stock-age bands, "库存数量|0-30天") is named by
    // its lower level, the one that tells the categories apart.
    return Category.mid(Category.lastIndexOf(u'|') + 1);
}

// With Length 2, "AB1" and "AB2" both start as "AB", count as two, and grow to "AB1" and "AB2". A
// name stops growing at its full length, so the loop ends even when two names are identical, and
// those keep equal labels. A Length below 1 is taken as 1.
QStringList TFrameCustomChart::DistinctLabels(const QStringList& Names, int Length) {
    // Each name cut to Length characters, and those that would read alike longer, a character at
    // a time, until no two do (two models of one series differ only at their ends).
    std::vector<int> lengths(size_t(Names.size()), std::max(Length, 1));
    QStringList labels;
    for (qsizetype i = 0; i < Names.size(); ++i)
        labels << Names[i].left(lengths[size_t(i)]).trimmed();
    for (bool grown = true; grown;) {
        grown = false;
        // Counted afresh each round, since a label that has grown can match another one that was
        // distinct before.
        QHash<QString, int> count;
        for (const QString& l : std::as_const(labels))
            ++count[l];
        for (qsizetype i = 0; i < Names.size(); ++i)
            if (count.value(labels[i]) > 1 && lengths[size_t(i)] < Names[i].size()) {
                labels[i] = Names[i].left(++lengths[size_t(i)]).trimmed();
                grown = true;
            }
    }
    return labels;
}

// Index is a position in m_pointNames, in the order of the rows and not of the bars. Leaving a
// point or an index out of range hides the tooltip.
void TFrameCustomChart::ShowPointToolTip(bool Shown, int Index) {
    if (!Shown || Index < 0 || Index >= m_pointNames.size()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(QCursor::pos(), m_pointNames[Index], m_chartView);
}

// Reads the prepared rows of m_cdsDest in category order. It appends to m_pointNames and
// m_pointLabels, so it must follow the clearing at the start of Calculate.
void TFrameCustomChart::BuildSeries() {
    TField* destX = m_cdsDest->FieldByName(m_xFieldName);
    TField* destY = m_cdsDest->FieldByName(m_yFieldName);
    const bool wholeY = IsIntegerType(destY->DataType());
    QStringList names;
    std::vector<int64_t> values;
    for (m_cdsDest->First(); !m_cdsDest->Eof(); m_cdsDest->Next()) {
        names << CategoryName(destX->AsString());
        values.push_back(destY->IsNull() ? 0 : destY->AsCurrency().raw());
    }
    m_cdsDest->First();
    const QStringList labels = DistinctLabels(names, m_maxLabelLength);
    // A pie needs at least one positive amount, while bars can also show negative ones. Totals of
    // -5 and 0 therefore draw bars but no pie.
    bool drawn = false;
    for (const int64_t v : values)
        drawn = drawn || v > 0;
    if (m_chartType == BarType)
        for (const int64_t v : values)
            drawn = drawn || v != 0;
    ShowNoData(m_chart, !drawn);
    if (!drawn) return;
    // Hovered, a bar or slice tells its whole name and amount.
    for (size_t i = 0; i < values.size(); ++i)
        m_pointNames << names[int(i)] + u' ' + AmountText(values[i], wholeY);
    if (m_chartType == BarType) {
        // A view that is hidden or not yet laid out reports no useful width, so up to 100 pixels
        // the full panel width is assumed.
        const int width =
            m_chartView->width() > 100 ? std::min(m_chartView->width(), ExpandedWidth) : ExpandedWidth;
        auto* axisX = new QBarCategoryAxis();
        const QFontMetrics fm(axisX->labelsFont());
        // The widest label decides how the bars lie. At a width of 460 with five categories each
        // has (460 - 60) / 5 = 80 pixels, so labels up to 72 pixels stand upright. The division
        // needs at least one label, which drawn being true ensures.
        int longest = 0;
        for (const QString& l : labels)
            longest = std::max(longest, fm.horizontalAdvance(l));
        // Names that fit under their bars stand there; longer ones lay the bars down and are
        // written on them, whole as far as the chart's width allows.
        const bool upright = longest + 8 <= (width - 60) / int(labels.size());
        auto* set = new QBarSet(destY->DisplayLabel());
        QStringList categories;
        const int count = int(values.size());
        for (int i = 0; i < count; ++i)
            m_pointLabels << labels[i] + u' ' + AmountText(values[size_t(i)], wholeY);
        // Laid down, the first category reads on top: the axis lists from the bottom up.
        for (int k = 0; k < count; ++k) {
            // For three bars laid down, k = 0, 1, 2 takes categories 2, 1, 0. Values and axis
            // texts are added in the same pass, so they stay paired.
            const int i = upright ? k : count - 1 - k;
            *set << double(values[size_t(i)]) / double(Currency::Scale);
            // Laid down, the bar carries the full name rather than the shortened label, cut in the
            // middle only beyond two thirds of the usable width: 266 pixels at a width of 460. The
            // amount is added after the cut and so stays whole.
            categories << (upright ? labels[i]
                                   : fm.elidedText(names[i], Qt::ElideMiddle, (width - 60) * 2 / 3) +
                                         u"  "_s + AmountText(values[size_t(i)], wholeY));
        }
        // Qt reports the position of the bar, so for bars laid down it is turned back into a row:
        // bar 2 of three is row 0.
        ConnectGuarded(set, &QBarSet::hovered, this, [this, upright, count](bool status, int index) {
            ShowPointToolTip(status, upright ? index : count - 1 - index);
        });
        auto* axisY = new QValueAxis();
        // Both start at zero, so the range includes the zero line even when all amounts have the
        // same sign.
        double low = 0, top = 0;
        for (const int64_t v : values) {
            low = std::min(low, double(v) / double(Currency::Scale));
            top = std::max(top, double(v) / double(Currency::Scale));
        }
        if (upright) {
            auto* series = new QBarSeries();
            set->setLabelColor(Qt::black);
            series->append(set);
            series->setLabelsVisible(true);
            series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
            series->setLabelsFormat(u"@value"_s);
            series->setLabelsPrecision(15); // whole amounts, never in exponent form
            // Qt attaches an axis only when series and axis already belong to the chart, so adding
            // comes before attachAxis. The chart then owns both.
            m_chart->addSeries(series);
            axisX->append(categories);
            m_chart->addAxis(axisX, Qt::AlignBottom);
            series->attachAxis(axisX);
            // Room above the highest bar for its value.
            SetWholeTicks(axisY, 0, top > 0 ? top * 1.15 : 1);
            m_chart->addAxis(axisY, Qt::AlignLeft);
            series->attachAxis(axisY);
            return;
        }
        auto* series = new QHorizontalBarSeries();
        // Light bars: their names are written on them.
        set->setColor(QColor(0x9C, 0xCC, 0xEE));
        set->setBorderColor(QColor(0x5B, 0x9B, 0xD5));
        series->append(set);
        m_chart->addSeries(series);
        axisX->append(categories);
        m_chart->addAxis(axisX, Qt::AlignLeft);
        series->attachAxis(axisX);
        SetWholeTicks(axisY, low, top > 0 ? top : 1);
        m_chart->addAxis(axisY, Qt::AlignBottom);
        series->attachAxis(axisY);
        NameBarsOnThem(m_chart, series, axisX);
        return;
    }
    auto* series = new QPieSeries();
    const std::vector<int> tenths = PercentTenths(values);
    for (size_t i = 0; i < values.size(); ++i) {
        // The share is put together from integer tenths, so the shown percentages keep the exact
        // sum: 334 gives "33.4%" and 5 gives "0.5%".
        const QString share = QString::number(tenths[i] / 10) + u'.' + QString::number(tenths[i] % 10) + u'%';
        const QString text = labels[int(i)] + u' ' + share;
        // The name over its share: a label of one line beside a slice at the pie's side would
        // reach beyond the chart and be cut ("181天及以上…").
        QPieSlice* slice = series->append(labels[int(i)].toHtmlEscaped() + u"<br>"_s + share,
                                          std::max(0.0, double(values[i]) / double(Currency::Scale)));
        // A slice of nothing has no place on the pie: its label would lie on its neighbours'.
        slice->setLabelVisible(values[i] > 0);
        ConnectGuarded(slice, &QPieSlice::hovered, this,
                       [this, i](bool status) { ShowPointToolTip(status, int(i)); });
        m_pointLabels << text;
    }
    // The smaller pie leaves space around it for the labels, which stand outside the slices.
    series->setPieSize(0.6);
    m_chart->addSeries(series);
}

// Renders the live chart at the wanted size by resizing it for the moment, although the method is
// const. Activating the layout applies the new size at once; otherwise the picture could show the
// old arrangement.
QImage TFrameCustomChart::ChartImage(const QSize& Size) const {
    QImage image(Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QRectF old = m_chart->geometry();
    m_chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(Size)));
    if (m_chart->layout()) m_chart->layout()->activate();
    {
        // The inner block ends the painter before the image is returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_chart->scene()->render(&painter, QRectF(0, 0, Size.width(), Size.height()),
                                 QRectF(0, 0, Size.width(), Size.height()));
    }
    if (m_chartView->isVisible()) m_chart->setGeometry(old);
    return image;
}

// Saves at the size on screen, or at 640 by 480 when the view is hidden or at most 50 pixels wide.
// Only a name ending in ".bmp" gives a bitmap; any other name is written as PNG. The result is
// false when writing fails.
bool TFrameCustomChart::SaveChart(const QString& FileName) const {
    const QSize size =
        m_chartView->isVisible() && m_chartView->width() > 50 ? m_chartView->size() : QSize(640, 480);
    const bool bmp = FileName.endsWith(u".bmp"_s, Qt::CaseInsensitive);
    return ChartImage(size).convertToFormat(QImage::Format_RGB32).save(FileName, bmp ? "BMP" : "PNG");
}

// An empty name means the dialog was cancelled. A name with neither extension gets ".png", so
// "chart.v2" becomes "chart.v2.png", and a failed save is raised as an error that names the path.
void TFrameCustomChart::ButtonSaveBmpClick() {
    QString name = ChooseSaveFile(u"保存图表"_s, QString(), u"PNG 图片 (*.png);;Bitmaps (*.bmp)"_s);
    if (name.isEmpty()) return;
    if (!name.endsWith(u".png"_s, Qt::CaseInsensitive) && !name.endsWith(u".bmp"_s, Qt::CaseInsensitive))
        name += u".png"_s;
    if (!SaveChart(name)) throw EKvoError(u"无法保存图表: "_s + name);
}
