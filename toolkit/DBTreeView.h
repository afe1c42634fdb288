#pragma once

#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

class TClientDataSet;
class TDataSource;
class TField;

// The grouping tree beside a grid: one level per group field under the root "所有数据"; choosing
// a node filters the data set to that node's rows (combined by "and" with DatasetFilter, the
// keyword search's condition). Levels are filled lazily, one level ahead of what is open.
class TDBTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDBTreeView(QWidget* parent = nullptr);
    ~TDBTreeView() override;

    TDataSource* DataSource() const;
    // Only stores the source; the tree is built by GroupFields, DatasetFilter or Refresh.
    void setDataSource(TDataSource* source);

    QString GroupFields() const { return m_groupFields; }
    void setGroupFields(const QString& fields);
    QString DatasetFilter() const { return m_datasetFilter; }
    void setDatasetFilter(const QString& filter);
    // Above 0: collecting one level's values stops once more than MaxLimit are held.
    int MaxLimit() const { return m_maxLimit; }
    void setMaxLimit(int limit) { m_maxLimit = limit; }

    // Rebuilds the tree from the data, keeping the selected path where it still exists.
    void Refresh();
    // Selects and expands the path of node texts (matched ignoring case, as far as it exists)
    // and returns the deepest node reached; its filter is applied.
    QTreeWidgetItem* FindPosition(const QStringList& values);

    // The root, "所有数据" whatever narrowed the rows below it (the page says what it shows).
    QTreeWidgetItem* Root() const;
    QTreeWidgetItem* Selected() const { return currentItem(); }
    // Selecting null shows every row that passes DatasetFilter.
    void setSelected(QTreeWidgetItem* node);
    // The texts from below the root down to the selected node.
    QStringList SelectedPath() const;
    // The node's condition (empty for the root).
    QString NodeCondition(QTreeWidgetItem* node) const;
    // The filter a node applies: its condition and DatasetFilter.
    QString NodeFilter(QTreeWidgetItem* node) const;

    // Fired after a node was chosen and its filter applied.
    std::function<void(TDBTreeView* Sender, QTreeWidgetItem* Node)> OnChange;

    static int Level(const QTreeWidgetItem* node);

protected:
    // Applies the node's filter, then fires OnChange.
    virtual void Change(QTreeWidgetItem* node);
    // Fills the children of the node's children (the tree's own expanding handler).
    void Expanding(QTreeWidgetItem* node);

private:
    TClientDataSet* DataSet() const;
    void Rebuild();
    void ApplyNodeFilter(QTreeWidgetItem* node);
    // Walks the node's rows once: fills the node's children (when it has none yet) and the
    // children of each child not filled yet.
    void FillBelow(QTreeWidgetItem* node);
    QTreeWidgetItem* SelectPath(const QStringList& values);
    TField* LevelField(int level) const; // 1-based level; null when missing or not groupable

    QPointer<TDataSource> m_source;
    QString m_groupFields;
    QString m_datasetFilter;
    int m_maxLimit = 0;
    bool m_building = false;
};
