#pragma once

// What a view of a data set (the Qt table model, data sources, data-aware editors) is told.
// Row numbers are 0-based display rows (see TClientDataSet::DisplayRowCount). While controls are
// disabled nothing is told; EnableControls then sends LayoutChanged and Scrolled once, when
// anything happened meanwhile. Rows changed through a clone cursor or a nested level are told to
// every cursor that shows them.

class TClientDataSet;
class TField;

class TDataSetListener {
public:
    virtual ~TDataSetListener() = default;
    // Rows and values may all have changed (open, close, sort, filter, cancel updates...):
    // everything must be read again.
    virtual void LayoutChanged(TClientDataSet*) {}
    // Values changed in many rows, the row set is the same (merge of the change log, enable
    // controls after a batch).
    virtual void DataSetChanged(TClientDataSet*) {}
    // Values of the row changed (a post, a field of the current record).
    virtual void RowChanged(TClientDataSet*, int /*row*/) {}
    // A field of the current record was set (Field null: the whole record).
    virtual void RecordChanged(TClientDataSet*, TField* /*field*/) {}
    virtual void RowsInserted(TClientDataSet*, int /*first*/, int /*count*/) {}
    virtual void RowsRemoved(TClientDataSet*, int /*first*/, int /*count*/) {}
    virtual void StateChanged(TClientDataSet*) {}
    // The current row moved.
    virtual void Scrolled(TClientDataSet*) {}
    // A rule refused the field's value: the control that edits it should take the focus. Told
    // even while controls are disabled.
    virtual void FocusControl(TClientDataSet*, TField* /*field*/) {}
    // The record being edited is about to be posted or left (Post, CheckBrowseMode): a view that
    // holds what the user typed and has not written yet (a grid's open cell, an edit being typed
    // into) writes it into its field now. What the field refuses is raised, and the post does
    // not happen. Told even while controls are disabled.
    virtual void UpdateRecord(TClientDataSet*) {}
    // The data set is being destroyed; drop every pointer to it.
    virtual void DataSetDestroyed(TClientDataSet*) {}
};
