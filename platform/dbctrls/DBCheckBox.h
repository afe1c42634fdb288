#pragma once

#include <QCheckBox>

using namespace Qt::StringLiterals;

class TDataSource;
class TDBFieldLink;
class TField;

// A check box bound to a Boolean field (or a text field holding ValueChecked / ValueUnchecked).
// A click on a field that cannot change leaves the box as it is; otherwise the record goes into
// edit state and the field is set at once (posting is the data set owner's business).
class TDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);
    ~TDBCheckBox() override;

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QString DataField() const;
    void setDataField(const QString& fieldName);
    TField* Field() const;
    TDBFieldLink* DataLink() const { return m_link; }

    // Texts a non-Boolean field holds for ticked and not ticked ("True" and "False").
    QString ValueChecked() const { return m_valueChecked; }
    void setValueChecked(const QString& v) { m_valueChecked = v; }
    QString ValueUnchecked() const { return m_valueUnchecked; }
    void setValueUnchecked(const QString& v) { m_valueUnchecked = v; }

protected:
    void nextCheckState() override;

private:
    void DataChange();

    TDBFieldLink* m_link = nullptr;
    QString m_valueChecked = u"True"_s;
    QString m_valueUnchecked = u"False"_s;
};
