#pragma once

#include <QLabel>

class TDataSource;
class TDBFieldLink;
class TField;

// A label showing a field's display text of the current record.
class TDBText : public QLabel {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);
    ~TDBText() override;

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QString DataField() const;
    void setDataField(const QString& fieldName);
    TField* Field() const;

private:
    void DataChange();

    TDBFieldLink* m_link = nullptr;
};
