#pragma once

// The one guard for work on a data set that nobody should watch row by row (a walk to sum,
// measure, export or collect values; a batch of posts; a sort): while it lives the data set's
// controls are disabled and, unless only the controls are asked for, its AfterScroll handler and
// the data source's OnDataChange are detached. On every way out, an exception included, the
// position (when kept), the controls and both handlers come back. Views then repaint once.
//
//   {
//       TQuietScope quiet(Cds, DsProduct, qsKeepPosition);
//       for (Cds->First(); !Cds->Eof(); Cds->Next()) ...
//   }
//
// Views and pages that listen through TDataSource's signals or a TDataSetListener need no
// detaching: they are told nothing while controls are disabled.

#include "platform/data/DataTypes.h"

#include <QFlags>
#include <QPointer>

#include <functional>

class TClientDataSet;
class TDataSource;
class TField;

enum TQuietOption : uint8_t {
    qsKeepPosition = 1,    // back to the current record (by bookmark) when it still exists
    qsAfterScrollOnce = 2, // at a normal end, run the data set's AfterScroll handler once
    qsControlsOnly = 4     // only disable the controls; the handlers stay attached
};
Q_DECLARE_FLAGS(TQuietOptions, TQuietOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQuietOptions)

class TQuietScope {
public:
    explicit TQuietScope(TClientDataSet* DataSet, TDataSource* Source = nullptr, TQuietOptions Options = {});
    explicit TQuietScope(TClientDataSet* DataSet, TQuietOptions Options)
        : TQuietScope(DataSet, nullptr, Options) {}
    // May raise what the after-scroll handler raises (only with qsAfterScrollOnce, and never
    // while an exception is already on its way).
    ~TQuietScope() noexcept(false);
    TQuietScope(const TQuietScope&) = delete;
    TQuietScope& operator=(const TQuietScope&) = delete;

private:
    TClientDataSet* m_dataSet;
    QPointer<TDataSource> m_source;
    TQuietOptions m_options;
    int m_uncaught;
    TBookmark m_bookmark;
    std::function<void(TClientDataSet*)> m_afterScroll;
    std::function<void(TDataSource*, TField*)> m_dataChange;
};
