#pragma once

// What the picture ("图片框") and attachment ("附件框") boxes share: one button filling the panel
// (no tab stop) with the column's caption, marked "★ " while the record holds a content for the
// column, that opens the member's dialog on the content. The content is a blob stored on the
// server per module, column label and record (TDmRecords::GetBlob/SetBlob/HasBlob), written when
// the dialog closes and never part of the record's change set, so a record must be saved before
// it takes one. The mark is asked of the server once per record shown.

#include "crm/form/ControlType.h"

#include <QPointer>

class QPushButton;
class TDmRecords;
class TFormSetBlob;

class TControlTypeBlob : public TControlType {
    Q_OBJECT
public:
    void SetCaption(const QString& Value) override;
    void SetDataSource(TDataSource* Value) override;

    // The records module through which the content is read and written (not owned); set before
    // DataSource.
    TDmRecords* DmRecords() const { return m_dmRecords; }
    void SetDmRecords(TDmRecords* Value) { m_dmRecords = Value; }

    QPushButton* Button() const { return m_button; }
    // The caption, "★ " in front when the server holds a content for the record shown.
    void RefreshCaption();
    void ButtonClick();

protected:
    TControlTypeBlob(QWidget* Owner, const QString& SaveFirst);
    // The member's dialog, owned by the caller.
    virtual TFormSetBlob* CreateDialog() = 0;
    void ArrangeParts() override;

private:
    // The record shown is on the server (not being inserted, not a new record waiting to be sent).
    bool RecordSaved() const;

    QPushButton* m_button = nullptr;
    TDmRecords* m_dmRecords = nullptr;
    QMetaObject::Connection m_hook;
    QString m_saveFirst;
};
