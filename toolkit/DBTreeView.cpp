/*
 * Groups the rows of a data set into a tree, one level for each group field, and filters the data
 * set to the rows of the selected node. Rebuild makes the root and fills it, then restores the
 * earlier selection; after that, FillBelow collects values as nodes are expanded or searched for.
 * Collecting sets the data set's own filter to the node being filled, so whoever fills must put
 * the selected node's filter back. While m_building is set, the tree's signals are ignored.
 * Without an active data set, filling, filtering and rebuilding do nothing.
 */
#include "toolkit/DBTreeView.h"

#include "toolkit/FieldValueReader.h"
#include "toolkit/GroupValues.h"
#include "toolkit/QueryText.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/QuietScope.h"
#include "platform/ui/ConnectGuarded.h"

#include <QHeaderView>

#include <memory>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

// Marks a node whose children have been collected, even when there were none, so that an empty
// node is not walked again.
constexpr int FilledRole = Qt::UserRole + 1;
const QString AllDataText = u"所有数据"_s;

// Every kind the group dialog offers: texts, whole numbers of every width, dates and date-times.
bool IsGroupable(const TField* f) {
    const TFieldType t = f->DataType();
    return IsStringType(t) || IsIntegerType(t) || IsDayType(t);
}

// Blanks as the grouping trims them: every character up to U+0020.
QStringView TrimmedView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.sliced(begin, end - begin);
}

bool IsFilled(const QTreeWidgetItem* node) {
    return node->data(0, FilledRole).toBool();
}

void MarkFilled(QTreeWidgetItem* node) {
    node->setData(0, FilledRole, true);
}

// The values of one group level collected over rows, with the key each row falls under.
class TLevelCollector {
public:
    TLevelCollector(TFieldValueReader& reader, int maxLimit) : m_reader(reader), m_values(maxLimit) {}

    // Adds the value of the row being read; returns the index of the node it falls under
    // (-1: an empty value, a full level, or a text with blanks around it that no node's
    // condition matches).
    int AddRow() {
        switch (m_reader.GroupKind()) {
        case TFieldValueReader::Kind::Text: {
            const QStringView raw = m_reader.Text(m_buffer);
            const QStringView trimmed = TrimmedView(raw);
            // The trimmed text still becomes a node when the row itself has blanks around it; such
            // a row returns -1 and adds nothing to the level below.
            const int index = m_values.Add(trimmed);
            return trimmed.size() == raw.size() ? index : -1;
        }
        case TFieldValueReader::Kind::Integer:
            if (m_reader.IsNull()) return -1;
            return ByNumber(m_reader.Integer(), false);
        case TFieldValueReader::Kind::Day:
            if (m_reader.IsNull()) return -1;
            return ByNumber(m_reader.Day(), true);
        default:
            return m_values.Add(TrimmedView(m_reader.AsString()).toString());
        }
    }

    // Finds the node of the row among values added beforehand (no new values).
    int Match() {
        switch (m_reader.GroupKind()) {
        case TFieldValueReader::Kind::Text: {
            const QStringView raw = m_reader.Text(m_buffer);
            // Looked up with its blanks, unlike in AddRow, where the trimmed text is what gets
            // stored.
            return raw.isEmpty() ? -1 : m_values.Find(raw);
        }
        case TFieldValueReader::Kind::Integer:
            return m_reader.IsNull() ? -1 : m_values.Find(QString::number(m_reader.Integer()));
        case TFieldValueReader::Kind::Day:
            return m_reader.IsNull() ? -1 : m_values.Find(TFieldValueReader::DayText(m_reader.Day()));
        default:
            return m_values.Find(TrimmedView(m_reader.AsString()));
        }
    }

    TGroupValues& Values() { return m_values; }

private:
    // Remembers the index by number, so a value met again needs no text made for it. The lookup
    // comes before the test for a full level: rows of known values still find their node there,
    // while a new value gets -1.
    int ByNumber(int64_t key, bool day) {
        const auto it = m_numbers.find(key);
        if (it != m_numbers.end()) return it->second;
        if (m_values.Full()) return -1;
        const int index = m_values.Add(day ? TFieldValueReader::DayText(key) : QString::number(key));
        if (index >= 0) m_numbers.emplace(key, index);
        return index;
    }

    TFieldValueReader& m_reader;
    TGroupValues m_values;
    std::unordered_map<int64_t, int> m_numbers;
    QString m_buffer;
};

// Adds the collected values as nodes: the node's children and their children, sorted.
void AddNodes(QTreeWidgetItem* node, bool fillNode, bool fillChildren, TLevelCollector& children,
              std::vector<std::unique_ptr<TLevelCollector>>& grand) {
    // Nodes are created in sorted order, but grand is indexed in the order of collection, so each
    // new node carries its collection index. If B was met first and A second, node A comes first
    // on screen, holds 1 and takes its children from grand[1].
    if (fillNode) {
        for (int index : children.Values().SortedOrder()) {
            auto* item = new QTreeWidgetItem(node, {children.Values().At(index)});
            item->setData(0, Qt::UserRole, index);
        }
        MarkFilled(node);
    }
    if (fillChildren) {
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* child = node->child(i);
            if (IsFilled(child)) continue;
            // Children that existed before this fill carry no index from this collection and are
            // found by their text.
            const int index =
                fillNode ? child->data(0, Qt::UserRole).toInt() : children.Values().Find(child->text(0));
            // A child under which no value was collected has no entry in grand; it gets no nodes
            // and is still marked as filled.
            if (index >= 0 && size_t(index) < grand.size() && grand[size_t(index)]) {
                TGroupValues& values = grand[size_t(index)]->Values();
                for (int v : values.SortedOrder())
                    new QTreeWidgetItem(child, {values.At(v)});
            }
            MarkFilled(child);
        }
    }
}

} // namespace

TDBTreeView::TDBTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(false);
    setMouseTracking(true);
    setUniformRowHeights(true);
    ConnectGuarded(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!m_building) Change(current);
    });
    ConnectGuarded(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        if (!m_building) Expanding(node);
    });
}

TDBTreeView::~TDBTreeView() = default;

TDataSource* TDBTreeView::DataSource() const {
    return m_source;
}

// Keeps the source without building anything; the tree appears with the next Refresh,
// setGroupFields or setDatasetFilter made while the source is active.
void TDBTreeView::setDataSource(TDataSource* source) {
    m_source = source;
}

TClientDataSet* TDBTreeView::DataSet() const {
    return (m_source && m_source->IsActive()) ? m_source->DataSet() : nullptr;
}

QTreeWidgetItem* TDBTreeView::Root() const {
    return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
}

// The root is level 0, so a node of level 1 belongs to the first group field.
int TDBTreeView::Level(const QTreeWidgetItem* node) {
    int level = 0;
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

TField* TDBTreeView::LevelField(int level) const {
    const TClientDataSet* ds = DataSet();
    if (!ds || level < 1) return nullptr;
    const QStringList names = m_groupFields.split(u',');
    if (level > names.size()) return nullptr;
    // A level whose field is missing or not groupable has no nodes, and so none below it.
    for (int l = 1; l <= level; ++l) {
        TField* f = ds->FindField(names[l - 1].trimmed());
        if (!f || !IsGroupable(f)) return nullptr;
        if (l == level) return f;
    }
    return nullptr;
}

void TDBTreeView::setGroupFields(const QString& fields) {
    QString text = fields;
    // Semicolons are accepted as separators too; LevelField splits at commas and trims the names.
    text.replace(u';', u',');
    m_groupFields = text;
    if (DataSet()) Rebuild();
}

void TDBTreeView::setDatasetFilter(const QString& filter) {
    m_datasetFilter = filter.trimmed();
    if (DataSet()) Rebuild();
}

void TDBTreeView::Refresh() {
    if (DataSet()) Rebuild();
    viewport()->update();
}

// Lists the texts from level 1 down to the current node. The root is left out, so with the root or
// nothing selected the path is empty.
QStringList TDBTreeView::SelectedPath() const {
    QStringList path;
    for (const QTreeWidgetItem* n = currentItem(); n && n->parent(); n = n->parent())
        path.prepend(n->text(0));
    return path;
}

// Walks from the node up to the root and joins one condition per level, the deepest first. The
// root adds none, so its condition is empty and leaves all rows to the page's own filter.
QString TDBTreeView::NodeCondition(QTreeWidgetItem* node) const {
    QStringList parts;
    for (QTreeWidgetItem* n = node; n && n->parent(); n = n->parent()) {
        const TField* f = LevelField(Level(n));
        if (!f) continue;
        const QString name = f->FieldName();
        const QString text = n->text(0);
        if (IsNumericType(f->DataType())) {
            parts.append(u'(' + name + u" = "_s + text + u')');
        } else if (IsDayType(f->DataType())) {
            // The whole day, fractions of the last second included.
            const QDate day = QDate::fromString(text, u"yyyy-MM-dd"_s);
            parts.append(u"("_s + name + u" >= '"_s + text + u" 00:00:00') and ("_s + name + u" < '"_s +
                         day.addDays(1).toString(u"yyyy-MM-dd"_s) + u" 00:00:00')"_s);
        } else {
            parts.append(u'(' + name + u" = "_s + query_text::QuoteLiteral(text) + u')');
        }
    }
    return parts.join(u" and "_s);
}

QString TDBTreeView::NodeFilter(QTreeWidgetItem* node) const {
    const QString condition = NodeCondition(node);
    if (m_datasetFilter.isEmpty()) return condition;
    if (condition.isEmpty()) return m_datasetFilter;
    // Both sides need their brackets. With the condition (A = 1) and the page's filter B = 2 or B
    // = 3 the result is ((A = 1)) and (B = 2 or B = 3); without them, rows with B = 3 would come
    // in from other nodes.
    return u"("_s + condition + u") and ("_s + m_datasetFilter + u")"_s;
}

// A null node has no condition, which leaves the page's filter alone. The cursor goes to the first
// row even when the filter is unchanged.
void TDBTreeView::ApplyNodeFilter(QTreeWidgetItem* node) {
    TClientDataSet* ds = DataSet();
    if (!ds) return;
    const QString text = NodeFilter(node);
    // A node also takes in the rows whose text differs from its own in letter case alone.
    const TFilterOptions options = TFilterOptions(foCaseInsensitive);
    // The same filter over the same rows gives the same view: no second pass over the data.
    if (!(ds->Filtered() && ds->FilterOptions() == options && ds->Filter() == text)) {
        ds->setFilterOptions(options);
        ds->setFilter(text);
        ds->setFiltered(true);
    }
    ds->First();
}

// Fills two levels in one walk over the node's rows: its children and their children, so that the
// view can tell which children have something to expand. Parts already filled are kept. On return
// after a walk the data set is still filtered to this node, and the caller has to set the filter
// it wants.
void TDBTreeView::FillBelow(QTreeWidgetItem* node) {
    TClientDataSet* ds = DataSet();
    if (!ds) return;
    const int level = Level(node);
    TField* childField = LevelField(level + 1);
    if (!childField) {
        MarkFilled(node);
        return;
    }
    TField* grandField = LevelField(level + 2);
    const bool fillNode = !IsFilled(node);
    bool fillChildren = false;
    if (grandField) {
        for (int i = 0; i < node->childCount(); ++i)
            if (!IsFilled(node->child(i))) fillChildren = true;
        // Children about to be created are unfilled as well, so they count as pending although the
        // loop above cannot see them.
        fillChildren = fillChildren || fillNode;
    }
    if (!fillNode && !fillChildren) return;

    TFieldValueReader childReader(childField);
    std::unique_ptr<TFieldValueReader> grandReader;
    std::vector<TFieldValueReader*> readers{&childReader};
    if (fillChildren) {
        grandReader = std::make_unique<TFieldValueReader>(grandField);
        readers.push_back(grandReader.get());
    }
    ApplyNodeFilter(node);
    // Values are collected in the store's order when that is possible; when the data set is
    // sorted and the order could matter (a value met in several spellings keeps the first, a
    // limit keeps the first values), they are collected again in the shown order.
    const bool sorted = !ds->IndexName().isEmpty() || !ds->IndexFieldNames().isEmpty();
    for (bool allowStore = true;; allowStore = false) {
        TLevelCollector children(childReader, fillNode ? m_maxLimit : 0);
        // Existing children are known values; rows are only matched to them.
        for (int i = 0; i < node->childCount(); ++i)
            children.Values().Add(node->child(i)->text(0));
        std::vector<std::unique_ptr<TLevelCollector>> grand;
        struct Walk {
            TLevelCollector* children;
            std::vector<std::unique_ptr<TLevelCollector>>* grand;
            TFieldValueReader* grandReader;
            int maxLimit;
            bool fillNode;
            bool fillChildren;
        } walk{&children, &grand, grandReader.get(), m_maxLimit, fillNode, fillChildren};
        Walk* w = &walk;
        const bool direct = TFieldValueReader::ForEachShownRow(
            ds, readers,
            [w] {
                // With a limit the first level stops growing; nothing else is left to collect.
                if (w->fillNode && !w->fillChildren && w->children->Values().Full()) return;
                const int index = w->fillNode ? w->children->AddRow() : w->children->Match();
                if (!w->fillChildren || index < 0) return;
                // Entry i of grand belongs to value i of children, and collectors are made when a
                // row first needs them.
                if (size_t(index) >= w->grand->size()) w->grand->resize(size_t(index) + 1);
                auto& g = (*w->grand)[size_t(index)];
                if (!g) g = std::make_unique<TLevelCollector>(*w->grandReader, w->maxLimit);
                if (!g->Values().Full()) g->AddRow();
            },
            allowStore);
        if (direct && sorted) {
            bool orderMatters = children.Values().HasSpellingVariants() || children.Values().Full();
            for (const auto& g : grand)
                if (g && (g->Values().HasSpellingVariants() || g->Values().Full())) orderMatters = true;
            // Going on to the next round sets allowStore to false. The collectors are declared
            // inside the loop, so that round starts empty, and the tree has not been touched yet
            // because AddNodes runs after this test.
            if (orderMatters) continue;
        }
        AddNodes(node, fillNode, fillChildren, children, grand);
        break;
    }
}

// Goes down from the root, ignoring letter case, and returns the deepest node reached, at worst
// the root. A value with no matching child is passed over, and the next one is tried among the
// same children.
QTreeWidgetItem* TDBTreeView::SelectPath(const QStringList& values) {
    QTreeWidgetItem* current = Root();
    if (!current) return nullptr;
    for (const QString& text : values) {
        for (int i = 0; i < current->childCount(); ++i) {
            QTreeWidgetItem* child = current->child(i);
            if (child->text(0).compare(text, Qt::CaseInsensitive) == 0) {
                current = child;
                // Filled by hand, because both callers set m_building and the expansion on the
                // next line is therefore ignored by the itemExpanded handler. This keeps the
                // collected levels ahead of the search.
                FillBelow(current);
                current->setExpanded(true);
                break;
            }
        }
    }
    return current;
}

void TDBTreeView::Rebuild() {
    TClientDataSet* ds = DataSet();
    if (!ds) return;
    const TQuietScope quiet(ds);
    // Selecting nodes while building applies no filter of its own and tells the page nothing.
    m_building = true;
    // Clears the flag on any way out, an exception included; left set, it would make the tree
    // ignore clicks from then on.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_building};

    // Read before clear() deletes the nodes. The selection is kept as texts and looked up again in
    // the new tree.
    const QStringList path = SelectedPath();
    clear();
    auto* root = new QTreeWidgetItem(this, {AllDataText});
    FillBelow(root);
    root->setExpanded(true);
    QTreeWidgetItem* node = SelectPath(path);
    setCurrentItem(node);
    // Filling may have left the filter on another node, and the selection handler is off while
    // building, so the selected node's filter is set here.
    ApplyNodeFilter(node);
}

QTreeWidgetItem* TDBTreeView::FindPosition(const QStringList& values) {
    TClientDataSet* ds = DataSet();
    if (!ds) return nullptr;
    QTreeWidgetItem* node = nullptr;
    {
        // The block ends before the node is selected, so that m_building is false again and the
        // selection reaches Change.
        const TQuietScope quiet(ds);
        m_building = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{m_building};
        node = SelectPath(values);
    }
    // Selecting the node that is already current sends no signal, so Change is called directly. It
    // is needed even then, since SelectPath may have moved the filter.
    if (currentItem() == node)
        Change(node);
    else
        setCurrentItem(node);
    return node;
}

void TDBTreeView::setSelected(QTreeWidgetItem* node) {
    // Selecting the current node again still applies its filter and calls OnChange, which
    // setCurrentItem alone would not do.
    if (currentItem() == node)
        Change(node);
    else
        setCurrentItem(node);
}

// The quiet scope closes before OnChange is called, so the page's handler runs outside it with the
// node's filter already in place.
void TDBTreeView::Change(QTreeWidgetItem* node) {
    if (TClientDataSet* ds = DataSet()) {
        const TQuietScope quiet(ds);
        ApplyNodeFilter(node);
    }
    if (OnChange) OnChange(this, node);
}

void TDBTreeView::Expanding(QTreeWidgetItem* node) {
    TClientDataSet* ds = DataSet();
    if (!ds || !node) return;
    const int level = Level(node);
    // The node's children were collected along with the node itself; what may be missing is the
    // level under them. Without a group field two levels down there is nothing to collect.
    if (!LevelField(level + 2)) return;
    bool pending = false;
    for (int i = 0; i < node->childCount(); ++i)
        if (!IsFilled(node->child(i))) pending = true;
    if (!pending) return;
    const TQuietScope quiet(ds);
    FillBelow(node);
    // Collecting moved the filter: the selected node's rows come back.
    ApplyNodeFilter(currentItem());
}
