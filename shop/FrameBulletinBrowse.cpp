/*
 * Sets up the shared browse page for a shop's bulletins, with grouping by date, newest first and
 * no import. The derived page supplies the caption and the data module, which is loaded during
 * construction; Open then hands it to the base page.
 */
#include "shop/FrameBulletinBrowse.h"

#include "shop/DmBulletin.h"

using namespace Qt::StringLiterals;

TFrameBulletinBrowse::TFrameBulletinBrowse(QWidget* Owner, const QString& Caption, const QString& SourceName,
                                           TDmBulletin* Module)
    : TFrameBrowseBase(Owner, {.Caption = Caption,
                               .SourceName = SourceName,
                               .GroupFields = u"FillDate"_s,
                               .FixedGrouping = true,
                               .SortFields = u"FillDate Desc"_s,
                               .Columns = {u"FillDate"_s, u"Note"_s},
                               .KeyField = u"Id"_s}),
      m_dmBulletin(Module) {
    // The module arrives without a parent; from here on the page owns it.
    m_dmBulletin->setParent(this);
    SetCommandVisible(TBrowseCommand::Import, false);
    m_dmBulletin->Open();
}

void TFrameBulletinBrowse::Open() {
    OpenOn(m_dmBulletin);
}
