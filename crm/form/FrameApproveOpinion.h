#pragma once

// The approval opinions of the record shown, beside it at the right of the edit dialog (180
// pixels): one item per submission or approval step in the order given, agreements grey,
// refusals red, with a red line before each opinion that follows a refusal; the last one scrolled
// into view.

#include "platform/data/DataSource.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class TApproveOpinionItem;

class TFrameApproveOpinion : public QWidget {
    Q_OBJECT
public:
    explicit TFrameApproveOpinion(QWidget* Owner);

    const QString& ModuleName() const { return m_moduleName; }
    void SetModuleName(const QString& Value) { m_moduleName = Value; }
    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* Value) { m_dataSource = Value; }

    // Reloads the opinions of the record shown (none for a record not saved yet).
    void Open();
    QList<TApproveOpinionItem*> Items() const;

private:
    QString m_moduleName;
    QPointer<TDataSource> m_dataSource;
    QScrollArea* m_scrollBox1;
    QWidget* m_box;
};
