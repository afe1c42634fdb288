/*
 * Turns the user's picks of columns into a grouped and summed result for a grid and a chart, and
 * stores such picks by name. Menu clicks and stored definitions both arrive as column captions,
 * which become items of m_listSelectedFields; Recalculate runs a TSumDataSet over them into
 * m_cdsDest and hands the result on. An active m_cdsDest is the sign that a result exists, and
 * saving relies on it. The settings keep a comma-separated list of names per module and one value
 * per name. Login, store and rows belong in place before the module name is set and the first
 * paint comes.
 */
#include "toolkit/FrameCustomDataSum.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComponentName.h"
#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/FlowLayout.h"
#include "platform/ui/FormLayout.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/AnalysisFields.h"
#include "toolkit/FormSetShortCut.h"
#include "toolkit/FrameCustomChart.h"
#include "toolkit/SumDBGrid.h"
#include "toolkit/SumDataSet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Marks a caption as a sum, in the menu, in stored definitions and in the labels of result columns
// alike. Definitions already stored contain it, so a changed text would make them load as plain
// columns or not at all.
const QString SumSuffix = u"(合计)"_s;

// The item form for a summed column: "Qty" gives "sum(Qty)", while a column to group by is its
// bare name.
QString SumItem(const QString& FieldName) {
    return u"sum("_s + FieldName + u')';
}

} // namespace

// The data sets, grid and chart are children of the frame, so Qt deletes them only after the
// destructor's body has run, which still reads them.
TFrameCustomDataSum::TFrameCustomDataSum(QWidget* Owner) : QFrame(Owner) {
    setObjectName(UniqueComponentName(u"FrameCustomDataSum"_s));
    m_cdsDest = new TClientDataSet(this);
    m_cdsDest->setObjectName(u"CdsDest"_s);
    m_dsDest = new TDataSource(this);
    m_dsDest->setObjectName(u"DsDest"_s);
    m_dsDest->setDataSet(m_cdsDest);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);

    m_panelTop = MakeNamed<QFrame>(this, u"PanelTop"_s);
    // The saved definitions' links wrap onto further rows rather than be cut.
    auto* top = new TFlowLayout(m_panelTop);
    top->setContentsMargins(4, 2, 4, 2);
    m_speedButtonNewShortCut = MakeToolButton(m_panelTop, u"SpeedButtonNewShortCut"_s, u"保存定义"_s, this,
                                              [this] { SpeedButtonNewShortCutClick(); });
    m_speedButtonDeleteShortCut = MakeToolButton(m_panelTop, u"SpeedButtonDeleteShortCut"_s, u"删除定义"_s,
                                                 this, [this] { SpeedButtonDeleteShortCutClick(); });
    for (QToolButton* b : {m_speedButtonNewShortCut, m_speedButtonDeleteShortCut}) {
        b->setAutoRaise(true);
        b->setStyleSheet(u"QToolButton { color: #0050c8; text-decoration: underline; }"_s);
        b->setCursor(Qt::PointingHandCursor);
        top->addWidget(b);
    }
    left->addWidget(m_panelTop);

    auto* toolBar = MakeNamed<QToolBar>(this, u"ToolBar1"_s);
    m_toolButtonAddItem = MakeToolButton(toolBar, u"ToolButtonAddItem"_s, u"添加统计项"_s, this,
                                         [this] { ToolButtonAddItemClick(); });
    m_toolButtonDeleteItem = MakeToolButton(toolBar, u"ToolButtonDeleteItem"_s, u"删除统计项"_s, this,
                                            [this] { ToolButtonDeleteItemClick(); });
    m_toolButtonExportData = MakeToolButton(toolBar, u"ToolButtonExportData"_s, u"导出数据"_s, this,
                                            [this] { ToolButtonExportDataClick(); });
    for (QToolButton* b : {m_toolButtonAddItem, m_toolButtonDeleteItem, m_toolButtonExportData})
        toolBar->addWidget(b);
    left->addWidget(toolBar);

    // Nothing else here assigns m_panelSum, so this call has to come before the panel is added to
    // the layout.
    m_sumDBGrid1 = analysis_fields::MakeResultGrid(this, m_dsDest, m_panelSum);
    left->addWidget(m_sumDBGrid1, 1);
    left->addWidget(m_panelSum);
    outer->addLayout(left, 1);

    m_popupMenuAddField = MakeNamed<QMenu>(this, u"PopupMenuAddField"_s);
    m_popupMenuDeleteField = MakeNamed<QMenu>(this, u"PopupMenuDeleteField"_s);
    m_popupMenuDeleteShortCut = MakeNamed<QMenu>(this, u"PopupMenuDeleteShortCut"_s);

    m_frameCustomChart = new TFrameCustomChart(this);
    outer->addWidget(m_frameCustomChart);
    analysis_fields::FillParent(this);
}

// Without a result there is nothing to write, and the definition stored earlier stays as it was.
// No exception may leave a destructor, so every one ends here.
TFrameCustomDataSum::~TFrameCustomDataSum() {
    if (m_cdsDest->Active() && !m_moduleName.isEmpty()) {
        try {
            WriteDefinition(LastDefinition);
        } catch (...) {
            // Leaving the page never fails on the settings service.
        }
    }
}

// A PersonalStore counts as set once it has a GetPersonal. Otherwise a store is made on each call,
// so a Global assigned later is picked up by the next read or write.
TPersonalStore TFrameCustomDataSum::Store() const {
    if (PersonalStore.GetPersonal) return PersonalStore;
    return Global ? personal_settings::ErpStore(*Global) : personal_settings::ErpStore();
}

void TFrameCustomDataSum::WritePresets(const TPersonalStore& Store, const QString& ModuleName,
                                       const std::vector<std::pair<QString, QString>>& Definitions) {
    const QString list = Store.GetPersonal(ShortcutApp, ModuleName).trimmed();
    // A list with a name of the user's own is left alone. Once the user has deleted every named
    // definition, the presets come back on the next call.
    if (!list.isEmpty() && list != LastDefinition) return;
    QStringList names;
    for (const auto& [name, value] : Definitions)
        names << name;
    // "上一次" drops out of the list here, but its value under ModuleName.上一次 remains, and
    // LoadDefinition reads that key without looking at the list.
    Store.SetPersonal(ShortcutApp, ModuleName, names.join(u','));
    for (const auto& [name, value] : Definitions)
        Store.SetPersonal(ShortcutApp, ModuleName + u'.' + name, value);
}

// The order matters: the presets are written and the store is set before setModuleName, because
// that call reads the list of names to build the links.
TFrameCustomDataSum* TFrameCustomDataSum::Make(QWidget* Sheet, TDmGlobal& Global, TClientDataSet* Rows,
                                               const QString& ModuleName,
                                               const std::vector<std::pair<QString, QString>>& Presets) {
    const TPersonalStore store = personal_settings::ErpStore(Global);
    WritePresets(store, ModuleName, Presets);
    auto* frame = new TFrameCustomDataSum(Sheet);
    frame->Global = &Global;
    frame->PersonalStore = store;
    frame->setCanExport(Global.DmErpPermission()->CheckPermission(ModuleName, u"导出"_s, QString(), false));
    frame->setDataSet(Rows);
    frame->setModuleName(ModuleName);
    frame->FrameCustomChart()->Expand();
    return frame;
}

// The last definition is loaded at the first paint rather than in the constructor, when rows and
// module name are not yet known. A page that is never painted loads nothing.
void TFrameCustomDataSum::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    if (!m_firstRun) return;
    // Cleared before the load, since loading hides and shows the grid and may cause another paint;
    // a load that fails is not repeated either.
    m_firstRun = false;
    RunGuarded([this] { LoadDefinition(LastDefinition); });
}

// Keeps the caller's pointer and builds the menu from the columns as they are now. Columns changed
// later show up only after another call, and a result already shown is not recalculated.
void TFrameCustomDataSum::setDataSet(TClientDataSet* DataSet) {
    m_dataset = DataSet;
    BuildAddFieldMenu();
}

void TFrameCustomDataSum::setModuleName(const QString& Name) {
    m_moduleName = Name;
    ShowShortcutLabels();
}

// Text and date columns can only be grouped by and get one entry. A numeric column gets a submenu
// of two: "数量" groups by its values, "数量(合计)" sums them. The caption is the whole message to
// AddFieldMenuClick, so its suffix decides between the two.
void TFrameCustomDataSum::BuildAddFieldMenu() {
    m_popupMenuAddField->clear();
    if (!m_dataset) return;
    for (TField* f : *m_dataset->Fields()) {
        if (!analysis_fields::IsEligible(f)) continue;
        const TFieldType t = f->DataType();
        const QString label = f->DisplayLabel();
        if (IsStringType(t) || IsDateType(t)) {
            QAction* a = m_popupMenuAddField->addAction(label);
            ConnectGuarded(a, &QAction::triggered, this, [this, label] { AddFieldMenuClick(label); });
        } else if (IsNumericType(t)) {
            QMenu* sub = m_popupMenuAddField->addMenu(label);
            for (const QString& caption : {label, label + SumSuffix}) {
                QAction* a = sub->addAction(caption);
                ConnectGuarded(a, &QAction::triggered, this, [this, caption] { AddFieldMenuClick(caption); });
            }
        }
    }
}

QString TFrameCustomDataSum::FieldNameOfLabel(const QString& Label) const {
    return analysis_fields::FieldNameOfLabel(m_dataset, Label);
}

// Splits the caption into label and suffix and looks the label up in the source rows. A label they
// lack is skipped silently, so a stored definition still loads with the columns that remain.
void TFrameCustomDataSum::AddSelectedField(const QString& Caption) {
    QString label = Caption;
    const bool sum = label.endsWith(SumSuffix, Qt::CaseInsensitive);
    if (sum) label.remove(SumSuffix, Qt::CaseInsensitive);
    const QString field = FieldNameOfLabel(label);
    if (field.isEmpty()) return;
    // A column is in the list once, grouped or summed, never both. With "数量" naming Qty, adding
    // "数量(合计)" to "Brand,Qty" gives "Brand,sum(Qty)"; adding a column again moves it to the end.
    m_listSelectedFields.removeIf([&](const QString& item) {
        return item.compare(field, Qt::CaseInsensitive) == 0 ||
               item.compare(SumItem(field), Qt::CaseInsensitive) == 0;
    });
    m_listSelectedFields << (sum ? SumItem(field) : field);
}

// Removes just the form the caption names: "数量" leaves an item "sum(Qty)" in place. Captions come
// from the result's columns but are looked up in the source rows, so both have to carry the same
// labels.
void TFrameCustomDataSum::RemoveSelectedField(const QString& Caption) {
    if (Caption == u"全部删除"_s) {
        m_listSelectedFields.clear();
        return;
    }
    QString label = Caption;
    const bool sum = label.endsWith(SumSuffix, Qt::CaseInsensitive);
    if (sum) label.remove(SumSuffix, Qt::CaseInsensitive);
    const QString field = FieldNameOfLabel(label);
    if (field.isEmpty()) return;
    const QString item = sum ? SumItem(field) : field;
    m_listSelectedFields.removeIf(
        [&](const QString& s) { return s.compare(item, Qt::CaseInsensitive) == 0; });
}

// The field definitions go too, because the next result may have other columns. Until then the
// inactive data set tells the other methods that there is no result.
void TFrameCustomDataSum::CloseResult() {
    m_cdsDest->Close();
    m_cdsDest->FieldDefs()->Clear();
}

// Raises an error when nothing is selected, so callers that may have an empty list check it first.
// They also close the old result beforehand.
void TFrameCustomDataSum::Recalculate() {
    if (m_listSelectedFields.isEmpty()) throw EKvoError(u"请添加要统计的列"_s);
    THourGlass hourGlass;
    m_sumDBGrid1->hide();
    // Shows the grid again on every way out, so an error in the calculation does not leave it
    // hidden.
    struct TShowAgain {
        TSumDBGrid* Grid;
        ~TShowAgain() { Grid->show(); }
    } showAgain{m_sumDBGrid1};
    {
        TSumDataSet sum;
        sum.setSourceDataSet(m_dataset);
        sum.setDestDataset(m_cdsDest);
        sum.setFieldNames(m_listSelectedFields.join(u','));
        sum.Execute();
    }
    // The columns to total are found by the labels of the new result, so this has to follow
    // Execute.
    UpdateSumFields();
    m_sumDBGrid1->AutoColWidth();
    // The chart works on a copy, so it is given the result anew after each calculation.
    m_frameCustomChart->setDataset(m_cdsDest);
    m_frameCustomChart->Calculate();
}

// A result with the labels 品牌 and 数量(合计) gives the grid only the second column's field name;
// several are joined with semicolons.
void TFrameCustomDataSum::UpdateSumFields() {
    QStringList sums;
    for (TField* f : *m_cdsDest->Fields())
        if (f->DisplayLabel().endsWith(SumSuffix)) sums << f->FieldName();
    m_sumDBGrid1->setSumFields(sums.join(u';'));
}

void TFrameCustomDataSum::AddFieldMenuClick(const QString& Caption) {
    CloseResult();
    AddSelectedField(Caption);
    Recalculate();
}

void TFrameCustomDataSum::DeleteFieldMenuClick(const QString& Caption) {
    CloseResult();
    RemoveSelectedField(Caption);
    // After the last item is gone the result simply stays closed, as Recalculate would raise an
    // error.
    if (!m_listSelectedFields.isEmpty()) Recalculate();
}

void TFrameCustomDataSum::ToolButtonAddItemClick() {
    m_popupMenuAddField->popup(m_toolButtonAddItem->mapToGlobal(QPoint(16, m_toolButtonAddItem->height())));
}

// Rebuilt on each click, since the entries are the columns of the current result. "全部删除" is there
// even without one and is set apart by a separator.
void TFrameCustomDataSum::ToolButtonDeleteItemClick() {
    m_popupMenuDeleteField->clear();
    QStringList captions{u"全部删除"_s};
    if (m_cdsDest->Active())
        for (TField* f : *m_cdsDest->Fields())
            captions << f->DisplayLabel();
    for (int i = 0; i < captions.size(); ++i) {
        const QString caption = captions[i];
        QAction* a = m_popupMenuDeleteField->addAction(caption);
        ConnectGuarded(a, &QAction::triggered, this, [this, caption] { DeleteFieldMenuClick(caption); });
        if (i == 0) m_popupMenuDeleteField->addSeparator();
    }
    m_popupMenuDeleteField->popup(
        m_toolButtonDeleteItem->mapToGlobal(QPoint(16, m_toolButtonDeleteItem->height())));
}

void TFrameCustomDataSum::ToolButtonExportDataClick() {
    analysis_fields::ExportResult(Global, m_canExport, m_sumDBGrid1, u"统计"_s + m_moduleName);
}

void TFrameCustomDataSum::SpeedButtonNewShortCutClick() {
    // WriteDefinition takes its labels from the result's columns, so a definition needs a result
    // first.
    if (!m_cdsDest->Active()) throw EKvoError(u"请先设置统计项"_s);
    TFormSetShortCut dialog(window());
    if (ExecModal(dialog) != QDialog::Accepted) return;
    SaveDefinition(dialog.ShotcutName());
}

void TFrameCustomDataSum::SpeedButtonDeleteShortCutClick() {
    m_popupMenuDeleteShortCut->clear();
    int count = 0;
    for (const QString& piece : ReadList().split(u',')) {
        const QString name = piece.trimmed();
        if (name.isEmpty() || name == LastDefinition) continue;
        QAction* a = m_popupMenuDeleteShortCut->addAction(name);
        ConnectGuarded(a, &QAction::triggered, this, [this, name] { DeleteDefinition(name); });
        ++count;
    }
    // "上一次" is not offered for deletion, so a list holding only that name also ends here instead
    // of opening an empty menu.
    if (count == 0) throw EKvoError(u"没有快捷方式可删除"_s);
    m_popupMenuDeleteShortCut->popup(
        m_speedButtonDeleteShortCut->mapToGlobal(QPoint(0, m_speedButtonDeleteShortCut->height())));
}

QString TFrameCustomDataSum::ReadList() const {
    return Store().GetPersonal(ShortcutApp, m_moduleName);
}

// Needs an active result. The value is the column labels, a semicolon, then chart type, category
// field and value field, as in "品牌,数量(合计);饼型图,X,Y". Columns are stored by label, the chart's by
// field name, and LoadDefinition reads them back the same way.
void TFrameCustomDataSum::WriteDefinition(const QString& Name) {
    QStringList labels;
    for (TField* f : *m_cdsDest->Fields())
        labels << f->DisplayLabel();
    const TFrameCustomChart* chart = m_frameCustomChart;
    const QString value = labels.join(u',') + u';' + chart->ChartType() + u',' + chart->XFieldName() + u',' +
                          chart->YFieldName();
    const TPersonalStore store = Store();
    // Written before the list, so a failure in between leaves no listed name without its value.
    store.SetPersonal(ShortcutApp, m_moduleName + u'.' + Name, value);
    const QString list = store.GetPersonal(ShortcutApp, m_moduleName);
    // An empty list takes the name alone; appending would start it with a comma.
    if (list.isEmpty()) {
        store.SetPersonal(ShortcutApp, m_moduleName, Name);
        return;
    }
    const QStringList pieces = list.split(u',');
    if (!pieces.contains(Name, Qt::CaseInsensitive))
        store.SetPersonal(ShortcutApp, m_moduleName, list + u',' + Name);
}

void TFrameCustomDataSum::SaveDefinition(const QString& Name) {
    WriteDefinition(Name);
    ShowShortcutLabels();
}

void TFrameCustomDataSum::DeleteDefinition(const QString& Name) {
    const TPersonalStore store = Store();
    // An empty value is what LoadDefinition takes for no definition.
    store.SetPersonal(ShortcutApp, m_moduleName + u'.' + Name, QString());
    QStringList kept;
    for (const QString& piece : store.GetPersonal(ShortcutApp, m_moduleName).split(u',')) {
        const QString name = piece.trimmed();
        if (!name.isEmpty() && name.compare(Name, Qt::CaseInsensitive) != 0) kept << name;
    }
    store.SetPersonal(ShortcutApp, m_moduleName, kept.join(u','));
    ShowShortcutLabels();
}

// Replaces the selection with the stored one and recalculates. For "品牌,数量(合计);饼型图,X,Y" the part
// before the semicolon gives two items and the rest gives chart type, X and Y. Without a stored
// value only the old result is closed.
void TFrameCustomDataSum::LoadDefinition(const QString& Name) {
    THourGlass hourGlass;
    CloseResult();
    const QString value = Store().GetPersonal(ShortcutApp, m_moduleName + u'.' + Name);
    if (value.isEmpty()) return;
    m_listSelectedFields.clear();
    const qsizetype semicolon = value.indexOf(u';');
    const QString items = semicolon < 0 ? QString() : value.left(semicolon);
    const QString chart = semicolon < 0 ? QString() : value.mid(semicolon + 1);
    for (const QString& piece : items.split(u',', Qt::SkipEmptyParts))
        AddSelectedField(piece.trimmed());
    if (!m_listSelectedFields.isEmpty()) Recalculate();
    // None of the stored columns exists in the rows, so there is nothing to chart.
    if (!m_cdsDest->Active()) return;
    const QStringList parts = chart.split(u',');
    // The chart needs the new rows before its columns are named, because it checks the names
    // against its own copy and raises an error for an unknown one.
    m_frameCustomChart->setDataset(m_cdsDest);
    if (parts.size() > 0 && !parts[0].isEmpty()) m_frameCustomChart->setChartType(parts[0]);
    if (parts.size() > 1) m_frameCustomChart->setXFieldName(parts[1]);
    if (parts.size() > 2) m_frameCustomChart->setYFieldName(parts[2]);
    m_frameCustomChart->Calculate();
}

void TFrameCustomDataSum::ShowShortcutLabels() {
    // Deleted at once, which also takes them out of the layout. This is possible because a click
    // on a link runs LoadDefinition, which does not come here, so no label is deleted inside its
    // own signal.
    for (QLabel* label : m_panelTop->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->objectName().startsWith(u"LabelShortcut"_s)) delete label;
    if (m_moduleName.isEmpty()) return;
    QLayout* row = m_panelTop->layout();
    const QStringList pieces = ReadList().split(u',');
    for (int i = 0; i < pieces.size(); ++i) {
        const QString name = pieces[i].trimmed();
        if (name.isEmpty() || name == LastDefinition) continue;
        // The name is escaped for rich text, and the plain one is kept in the ShortcutName
        // property for ShortcutLabels. The link's target is a dummy that only makes linkActivated
        // fire.
        auto* label = MakeLabel(m_panelTop, u"<a href=\"#\">"_s + name.toHtmlEscaped() + u"</a>"_s,
                                u"LabelShortcut"_s + QString::number(i));
        label->setProperty("ShortcutName", name);
        label->setContentsMargins(10, 0, 10, 0);
        label->setCursor(Qt::PointingHandCursor);
        label->setTextFormat(Qt::RichText);
        ConnectGuarded(label, &QLabel::linkActivated, this, [this, name] { LoadDefinition(name); });
        row->addWidget(label);
    }
}

// The two buttons share this layout, so the labels are told apart by the start of their object
// names.
QStringList TFrameCustomDataSum::ShortcutLabels() const {
    QStringList names;
    auto* row = m_panelTop->layout();
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* w = row->itemAt(i)->widget(); w && w->objectName().startsWith(u"LabelShortcut"_s))
            names << w->property("ShortcutName").toString();
    return names;
}
