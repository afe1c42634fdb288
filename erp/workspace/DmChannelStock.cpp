/*
 * Holds two stock data sets, declared once in the constructor, and fills each on request: an Open
 * call hands its data set, a server query and the caller's filter to the inherited Run, which
 * passes the query its Id and filter.
 */
#include "erp/workspace/DmChannelStock.h"

#include "core/DmGlobal.h"
#include "erp/workspace/StockFields.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

using namespace stock_fields;

TDmChannelStock::TDmChannelStock(QObject* Owner) : TDmStockQueries(Owner) {
    m_in = Declare(this, u"CdsChannelIn"_s, InFields(false));
    m_out = Declare(this, u"CdsChannelOut"_s, OutFields(false));
}

void TDmChannelStock::OpenChannelIn(const QString& Filter) {
    Run(
        m_in,
        [this](const QString& Id, const QString& F) {
            return Global().RIOErpWeb()->GetChannelInStock(Id, F, {});
        },
        Filter);
}

void TDmChannelStock::OpenChannelOut(const QString& Filter) {
    Run(
        m_out,
        [this](const QString& Id, const QString& F) {
            return Global().RIOErpWeb()->GetChannelOutStock(Id, F, {});
        },
        Filter);
}
