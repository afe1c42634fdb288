/*
 * Keeps a label in step with one field: m_link holds the source and field name, and its DataChange
 * signal makes the label read the field again.
 */
#include "platform/dbctrls/DBText.h"

#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBFieldLink.h"
#include "platform/dbctrls/DataSetModel.h"

TDBText::TDBText(QWidget* parent) : QLabel(parent), m_link(new TDBFieldLink(this)) {
    // A value such as "<b>" must appear as typed, not as markup.
    setTextFormat(Qt::PlainText);
    connect(m_link, &TDBFieldLink::DataChange, this, &TDBText::DataChange);
}

TDBText::~TDBText() = default;

TDataSource* TDBText::DataSource() const {
    return m_link->DataSource();
}

void TDBText::setDataSource(TDataSource* source) {
    m_link->setDataSource(source);
}

QString TDBText::DataField() const {
    return m_link->DataField();
}

void TDBText::setDataField(const QString& fieldName) {
    m_link->setDataField(fieldName);
}

TField* TDBText::Field() const {
    return m_link->Field();
}

void TDBText::DataChange() {
    const TField* f = Field();
    // Without a bound field the label goes blank.
    setText(f ? TDataSetModel::CellText(f) : QString());
}
