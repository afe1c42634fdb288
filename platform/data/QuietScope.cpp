/*
 * Detaches the handlers and disables the controls on construction, and undoes this on destruction
 * in a fixed order: the cursor goes back first, while controls and handlers are still off, then
 * the controls come on, and the handlers return last.
 */
#include "platform/data/QuietScope.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

#include <exception>
#include <utility>

TQuietScope::TQuietScope(TClientDataSet* DataSet, TDataSource* Source, TQuietOptions Options)
    : m_dataSet(DataSet), m_source(Source), m_options(Options), m_uncaught(std::uncaught_exceptions()) {
    if (!m_options.testFlag(qsControlsOnly)) {
        m_afterScroll = std::exchange(m_dataSet->AfterScroll, nullptr);
        if (m_source) m_dataChange = std::exchange(m_source->OnDataChange, nullptr);
    }
    if (m_options.testFlag(qsKeepPosition) && m_dataSet->Active() && !m_dataSet->IsEmpty())
        m_bookmark = m_dataSet->GetBookmark();
    m_dataSet->DisableControls();
}

TQuietScope::~TQuietScope() noexcept(false) {
    if (!m_bookmark.isEmpty() && m_dataSet->Active() && m_dataSet->State() == dsBrowse) {
        try {
            if (m_dataSet->BookmarkValid(m_bookmark)) m_dataSet->GotoBookmark(m_bookmark);
        } catch (...) {
            // The row is gone or filtered out: the cursor stays where the work left it.
        }
    }
    m_dataSet->EnableControls();
    if (m_options.testFlag(qsControlsOnly)) return;
    if (m_source) m_source->OnDataChange = std::move(m_dataChange);
    m_dataSet->AfterScroll = std::move(m_afterScroll);
    // The exception count taken at construction tells a normal end from unwinding: a guard built
    // during a cleanup finds equal counts and still runs the handler, where a plain test for zero
    // would not.
    if (m_options.testFlag(qsAfterScrollOnce) && m_dataSet->AfterScroll &&
        std::uncaught_exceptions() == m_uncaught)
        m_dataSet->AfterScroll(m_dataSet);
}
