#pragma once

// The link between a client data set and what shows it (grid model, data-aware editors, pages).
// It listens to the data set and passes on what happened twice: as the page events OnDataChange
// and OnStateChange (which pages may detach for a while), and as Qt signals that the views and
// every other listener use (currentRecordChanged says what OnDataChange says).

#include "platform/data/DataSetListener.h"
#include "platform/data/DataTypes.h"

#include <QObject>

#include <functional>
#include <vector>

class TClientDataSet;
class TField;

// A view of a source that may hold what the user typed and has not written yet (a grid's open
// cell, an edit being typed into).
class TTypedHolder {
public:
    virtual ~TTypedHolder() = default;
    // Writes what was typed into its field; raises what the field refuses (the text stays).
    virtual void HandOverTyped() = 0;
    // Holds typed text not written yet.
    virtual bool HoldsTyped() const = 0;
};

class TDataSource : public QObject, public TDataSetListener {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    TClientDataSet* DataSet() const { return m_dataSet; }
    void setDataSet(TClientDataSet* dataSet);

    // A disabled source shows its views no data set at all.
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on);

    // Editors put the data set into edit state when the user starts typing.
    bool AutoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

    // The data set's state; dsInactive without an enabled, open data set.
    TDataSetState State() const;
    // True while the source shows an open data set.
    bool IsActive() const;

    // Puts the data set into edit state when AutoEdit allows it and it is browsing; true when
    // it is (now) editing or inserting.
    bool Edit();

    // The owner begins to go: from now on the source tells nobody anything (its listeners may be
    // half destroyed). A source does this by itself once an owner says it is destroyed; a dialog
    // says it earlier, before it hides (an editor losing the focus then writes its text).
    void OwnerGoing();
    bool IsOwnerGoing() const { return m_ownerDying; }

    // Views that hold what the user typed register here: before the data set posts or leaves
    // the record (TClientDataSet::UpdateRecord) each hands it over, so no save can miss it.
    void AddTypedHolder(TTypedHolder* Holder);
    void RemoveTypedHolder(TTypedHolder* Holder);
    // A view holds typed text not written to its field yet.
    bool HoldsTyped() const;
    // The one test of unsaved work every form, tab and page asks before it lets the user go on:
    // the record in edit or insert, changes not saved yet, or typed text held by a view.
    bool Unsaved() const;

    // Page events. Field is null when the whole record (or the row set) changed.
    std::function<void(TDataSource* Sender, TField* Field)> OnDataChange;
    std::function<void(TDataSource* Sender)> OnStateChange;

Q_SIGNALS:
    // The data set, its fields or its rows may all be different: read everything again.
    void layoutChanged();
    // Values of many rows changed; rows may have come or gone too (after disabled controls).
    void dataChanged();
    void rowChanged(int row);
    // A field of the current record changed (null: all of them).
    void recordChanged(TField* field);
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);
    void stateChanged();
    // The current row moved.
    void scrolled();
    // The control that edits the field should take the focus.
    void focusControl(TField* field);
    // What OnDataChange tells, for every listener: what the current record shows may be
    // different (Field: only that field; null: the whole record, another record or another set).
    void currentRecordChanged(TField* field);

protected:
    void LayoutChanged(TClientDataSet*) override;
    void DataSetChanged(TClientDataSet*) override;
    void RowChanged(TClientDataSet*, int row) override;
    void RecordChanged(TClientDataSet*, TField* field) override;
    void RowsInserted(TClientDataSet*, int first, int count) override;
    void RowsRemoved(TClientDataSet*, int first, int count) override;
    void StateChanged(TClientDataSet*) override;
    void Scrolled(TClientDataSet*) override;
    void FocusControl(TClientDataSet*, TField* field) override;
    void UpdateRecord(TClientDataSet*) override;
    void DataSetDestroyed(TClientDataSet*) override;

private:
    void FireDataChange(TField* field);
    void FireStateChange();
    // Pages and dialogs connect their own handlers to the sources they own, and their data sets
    // may go before their sources (children die in creation order): once an owner begins its
    // destruction the source tells nothing more, so no handler runs on a half-destroyed page.
    void WatchOwners();
    bool Quiet() const { return !m_enabled || m_ownerDying; }

    TClientDataSet* m_dataSet = nullptr;
    bool m_ownerDying = false;
    bool m_enabled = true;
    bool m_autoEdit = true;
    TDataSetState m_lastState = dsInactive;
    std::vector<TTypedHolder*> m_typedHolders;
};

// Unsaved on any source of Root (a page, a tab's frame, a dialog) or Root itself.
bool AnyUnsaved(const QObject* Root);
