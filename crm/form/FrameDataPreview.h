#pragma once

// "预览": the current record as label and value lines, docked at the right of the record list,
// 200 pixels wide. It follows the record through a data source of its own, so the list's
// listeners are left as they are.

#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class TClientDataSet;
class TDataSource;
class TField;

class TFrameDataPreview : public QWidget {
    Q_OBJECT
public:
    TFrameDataPreview(QWidget* Owner, TClientDataSet* DataSet);

    // The lines shown: label and value text per visible field of the current record.
    QStringList Lines() const;
    void BuildLines();

private:
    TDataSource* m_dataSource;
    QScrollArea* m_scrollBox;
    QWidget* m_lines;
};
