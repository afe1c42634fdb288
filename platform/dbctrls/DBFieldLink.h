#pragma once

#include "platform/data/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TClientDataSet;
class TField;

// What a data-aware control shares with every other: the data source and field it shows, the
// test whether the user may change the field (putting the data set into edit state on the way),
// and one signal whenever the control must show the field's value again. A control that is typed
// into says how it writes what it holds (SetUpdateData): the data set's post asks it first.
class TDBFieldLink : public QObject, public TTypedHolder {
    Q_OBJECT
public:
    explicit TDBFieldLink(QObject* owner);
    ~TDBFieldLink() override;

    TDataSource* DataSource() const { return m_source; }
    void setDataSource(TDataSource* source);
    const QString& DataField() const { return m_fieldName; }
    void setDataField(const QString& fieldName);

    // The bound field; null without an open data set or when it has no such field.
    TField* Field() const;
    TClientDataSet* DataSet() const;
    bool Active() const;
    // The data set is editing or inserting.
    bool Editing() const;

    // True when the field may be changed by the user now: the data set is put into edit state
    // when its source allows (AutoEdit) and the field and data set can be modified.
    bool Edit();
    // Whether Edit would succeed, without changing the state.
    bool CanModify() const;

    // The control holds a value the user typed that is not in the field yet.
    bool Modified() const { return m_modified; }
    void setModified(bool on) { m_modified = on; }

    // Asks the control to show the field again (and forget what was typed).
    void Reset();

    // How the control writes what was typed into the field (raising what the field refuses).
    void SetUpdateData(std::function<void()> Update) { m_updateData = std::move(Update); }
    // The typed text, if any, goes to the field now.
    void HandOverTyped() override;
    bool HoldsTyped() const override { return m_modified; }

Q_SIGNALS:
    void DataChange();
    // The data set's state changed (edit, browse, open, closed).
    void StateChange();

private:
    void OnRecordChanged(TField* field);
    void OnRowChanged(int row);
    // The control is still what it was made as: once its own destructor has run it is told
    // nothing more (a data set's last word would reach a half-destroyed control).
    bool OwnerWhole() const;

    QPointer<TDataSource> m_source;
    QString m_fieldName;
    bool m_modified = false;
    const QMetaObject* m_ownerType = nullptr;
    std::function<void()> m_updateData;
};
