#pragma once

#include "toolkit/QueryText.h"

#include <QFrame>

#include <functional>

class QComboBox;
class QLineEdit;
class QToolButton;
class TClientDataSet;

// The keyword search box of list pages: the user types keywords separated by blanks, the frame
// turns them into one condition (Sql) that keeps a row when every keyword is found in one of
// its searchable fields, and fires OnExecute.
class TFrameFastFilter : public QFrame {
    Q_OBJECT
public:
    explicit TFrameFastFilter(QWidget* parent = nullptr);

    // Fired after Execute built Sql, with the frame as sender.
    std::function<void(TFrameFastFilter* Sender)> OnExecute;

    void SetDataset(TClientDataSet* dataSet);
    TClientDataSet* Dataset() const { return m_dataSet; }
    // The same as SetDataset from a plain field description.
    void SetFields(TQueryFields fields);

    void SetDefaultField(const QString& fieldName);
    QString DefaultField() const { return m_defaultField; }
    void SetDefaultContent(const QString& text);
    QString DefaultContent() const { return m_defaultContent; }
    QString Sql() const { return m_sql; }

    // Builds Sql from the edit's text and fires OnExecute. Raises "查询时需要输入2个以上的字符",
    // "列名不存在: " or "请输入正确的查询关键字"; Sql then keeps its value.
    void Execute();
    void SpeedButtonOkClick();
    // A list held whole searches as the user types, as the pickers do: each edit of the text
    // searches once it makes a search (an emptied box shows every row again); Enter and the
    // button still search and say what is wrong. Off for lists whose search asks the server.
    void SetSearchAsYouType(bool On) { m_asYouType = On; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* m_speedButtonOk = nullptr;
    QComboBox* m_comboBoxKeyField = nullptr;
    QLineEdit* m_editContent = nullptr;
    // The field box's least width; it grows to its longest field name, up to twice this.
    static constexpr int KeyFieldWidth = 100;
    void UpdateWidth();
    // An edit of the text while searching as one types: quietly no search until it makes one.
    void EditContentEdited();
    // The field the search is narrowed to ("" for every field); raises "列名不存在: ".
    QString KeyFieldName() const;
    bool m_asYouType = false;

    TClientDataSet* m_dataSet = nullptr;
    TQueryFields m_fields;
    QString m_defaultField;
    QString m_defaultContent;
    QString m_sql;
};
