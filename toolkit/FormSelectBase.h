#pragma once

// The base of the pickers (TFormSelect…): a modal dialog over its own copy of some rows
// (CdsResult), with the group tree, the search "查找:", the read-only grid and the buttons
// "选择 Enter", "关闭 Esc" and "全部选择". Every pick hands CdsResult, positioned on the picked
// row, to OnSelect and removes the row from the list, so it cannot be picked twice; with
// OnlyOnce the first pick closes the dialog. Enter anywhere picks, Up and Down move the row, a
// double click picks. Every close undoes the list's removals (the copy only: nothing here
// writes to a cache).
//
// A concrete picker names its controls, declares CdsResult's fields, fills the rows and says
// what the search looks in and which rows may not be picked.

#include "platform/ui/FormBase.h"

#include <QString>

#include <functional>

class QFrame;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TDataSource;
class TDBTreeView;
class TDmGlobal;
class TSumDBGrid;

// The component names and captions that differ between pickers.
struct TSelectLayout {
    const char16_t* SelectName = u"BitBtnSelect";
    const char16_t* CloseName = u"BitBtnCancel";
    const char16_t* QueryPanelName = u"Panel4";
    // The title panel with "使用帮助" (runs Help) and the 刷新 button (runs Refresh).
    bool TitlePanel = true;
    bool Refresh = true;
    // 全部选择 passes over rows that may not be picked (instead of refusing them).
    bool SelectAllSkipsDisabled = false;
};

class TFormSelectBase : public TFormBase {
    Q_OBJECT
public:
    using TSelectEvent = std::function<void(TClientDataSet* CdsResult)>;

    // The login object the pickers' lists come from; raises "尚未登录" before a sign-in.
    static TDmGlobal& SignedIn();

    TClientDataSet* CdsResult() const { return m_cdsResult; }

    bool OnlyOnce() const { return m_onlyOnce; }
    // True: the first pick closes the dialog, and 全部选择 is hidden.
    void SetOnlyOnce(bool On);

    // Called once per picked row, with CdsResult positioned on it. A handler that raises keeps
    // the row in the list.
    TSelectEvent OnSelect;

    // The buttons and the search, public so keys and tests drive them as clicks do.
    void BitBtnSelectClick();
    void ButtonSelectAllClick();
    void BitBtnCancelClick();
    void EditContentChange();

protected:
    TFormSelectBase(QWidget* Parent, TSelectLayout Layout);

    // The condition the trimmed search text gives (Literal is "'%text%'", quoted).
    virtual QString SearchCondition(const QString& Literal) const = 0;
    // Whether the current row may not be picked ("不能选择被禁用的数据").
    virtual bool RowDisabled() const = 0;
    virtual void Refresh() {}
    virtual void Help() {}

    // After the rows are in CdsResult: nothing pending, the tree grouped, the grid sorted, the
    // first row current, widths fitted, the search focused.
    void ShowRows(const QString& GroupFields, const QString& SortFields);
    // Removes the row with that value of Field (when there is one); the first row is current.
    void HideRow(const QString& Field, const QString& Value);

    TDBTreeView* Tree() const { return m_tree; }
    TSumDBGrid* Grid() const { return m_grid; }
    QLineEdit* EditContent() const { return m_editContent; }
    QPushButton* ButtonSelectAll() const { return m_buttonSelectAll; }
    void SetResultDataSet(TClientDataSet* DataSet);
    // The window's and the title panel's caption.
    void SetCaption(const QString& Caption);

    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;
    void done(int Result) override;

private:
    // Picks the current row; false when there is none.
    bool PickCurrent();
    void RefreshView();

    TSelectLayout m_layout;
    TClientDataSet* m_cdsResult = nullptr;
    TDataSource* m_dsResult;
    TDBTreeView* m_tree;
    QLineEdit* m_editContent;
    TSumDBGrid* m_grid;
    QPushButton* m_buttonSelectAll;
    bool m_onlyOnce = false;
};
