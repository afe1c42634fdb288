#pragma once

// The designer of a table module's columns: a grid of the field-definition rows with 添加列,
// 删除列, 上移列, 下移列, 保存 and 取消, and a dialog behind each cell whose value is chosen
// (data type, split type, split caption, control type, width, height, default value). Changes
// stay in the module's rows until 保存 normalises, checks and sends them.

#include "platform/ui/UnsavedWork.h"

#include <QByteArray>
#include <QWidget>

class QToolButton;
class TDataSource;
class TDmFields;
class TSumDBGrid;

class TFrameDesignModuleT : public QWidget, public TUnsavedWork {
    Q_OBJECT
public:
    explicit TFrameDesignModuleT(QWidget* Owner);
    ~TFrameDesignModuleT() override;

    TDmFields* DmFields() const { return m_dmFields; }
    const QString& ModuleName() const { return m_moduleName; }
    TSumDBGrid* DBGrid1() const { return m_dbGrid1; }

    void Open(const QString& ModuleName);
    // Replaces the module's columns by the rows of a module file or template and saves them.
    void LoadFields(const QByteArray& Data);

    void ToolButtonAppendClick();
    void ToolButtonDeleteClick();
    void ToolButtonMoveUpClick();
    void ToolButtonMoveDownClick();
    void ToolButtonSaveClick();
    void ToolButtonCancelClick();
    bool HasUnsavedWork() const override;
    void SaveWork() override { ToolButtonSaveClick(); }
    void DropWork() override { ToolButtonCancelClick(); }
    // The dialog behind the current row's cell of that field.
    void EditButtonClick(const QString& FieldName);
    void UpdateButtons();
    // 默认值 takes the width the other columns leave, so that a formula reads whole; at least 41
    // pixels. Run whenever the grid or its columns change size.
    void FitLastColumn();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Move(int Step);
    // The default value's dialog of the row's control type.
    void EditDefaultValue();

    TDmFields* m_dmFields;
    TDataSource* m_dsFields;
    QString m_moduleName;
    TSumDBGrid* m_dbGrid1;
    QToolButton* m_toolButtonAppend;
    QToolButton* m_toolButtonDelete;
    QToolButton* m_toolButtonMoveUp;
    QToolButton* m_toolButtonMoveDown;
    QToolButton* m_toolButtonSave;
    QToolButton* m_toolButtonCancel;
};
