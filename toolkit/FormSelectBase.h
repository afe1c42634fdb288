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
// what the search looks in and which rows may not be picked. Pickers of a short list (depots,
// open order lines) leave out the tree, the search or 全部选择; pickers with a grouping key keep
// the user's grouping: read with GroupingOr, changed with "分组", stored when the picker goes.

#include "platform/ui/FormBase.h"

#include <QString>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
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
    const char16_t* SelectCaption = u"选择 Enter";
    const char16_t* CloseCaption = u"关闭 Esc";
    // Every picker has its title panel with "使用帮助" (runs Help). "分组" over the group tree;
    // the 刷新 button (runs Refresh).
    bool GroupButton = true;
    bool Refresh = true;
    // The group tree on the left, the search "查找:" and 全部选择 (without OnlyOnce).
    bool GroupTree = true;
    bool Search = true;
    bool SelectAll = true;
    // 全部选择 passes over rows that may not be picked (instead of refusing them).
    bool SelectAllSkipsDisabled = false;
    // A pick from an empty list closes the dialog as cancelled (instead of doing nothing).
    bool EmptyPickCloses = false;
    // The key under which the user's grouping is kept; null: the grouping is fixed and "分组"
    // offers nothing.
    const char16_t* GroupingKey = nullptr;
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
    ~TFormSelectBase() override;

    // The condition the trimmed search text gives (Literal is "'%text%'", quoted, the text's
    // wildcards escaped).
    virtual QString SearchCondition(const QString& Literal) const = 0;
    // Whether the current row may not be picked ("不能选择被禁用的数据").
    virtual bool RowDisabled() const = 0;
    virtual void Refresh() {}
    virtual void Help() {}

    // Empties CdsResult (creating it the first time), change log off, for a new fill.
    void RestartRows();
    // Refills CdsResult with the rows of Source that Take accepts (given a cursor of its own on
    // Source, so the source's current row stays), every field of CdsResult copied by name.
    void CopyRows(TClientDataSet* Source, const std::function<bool(TClientDataSet* Row)>& Take);
    // After the rows are in CdsResult: nothing pending, the tree grouped, the grid sorted, the
    // first row current, widths fitted, the search focused.
    void ShowRows(const QString& GroupFields, const QString& SortFields);
    // Widens the picker to its list's columns, within the screen (ShowRows does it).
    void FitWidthToColumns();
    // Removes the row with that value of Field (when there is one); the first row is current.
    void HideRow(const QString& Field, const QString& Value);
    // Removes every row Match accepts (called on each row in turn); the first row is current.
    void HideRows(const std::function<bool(TClientDataSet*)>& Match);
    // The grouping stored under the layout's key, Default when none is (or there is no key).
    QString GroupingOr(const QString& Default) const;
    // "分组": the grouping dialog over the list; a confirmed grouping regroups the tree.
    void SpeedButtonGroupClick();

    TDBTreeView* Tree() const { return m_tree; }
    TSumDBGrid* Grid() const { return m_grid; }
    QLineEdit* EditContent() const { return m_editContent; }
    QPushButton* ButtonSelectAll() const { return m_buttonSelectAll; }
    void SetResultDataSet(TClientDataSet* DataSet);
    // The window's and the title panel's caption.
    void SetCaption(const QString& Caption);

    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers) override;
    void done(int Result) override;
    // Adds a button of the picker's own at the left of the button row.
    void AddButton(QPushButton* Button);
    // Adds a line above the list, in red, hidden while blank (a picker's description).
    QLabel* AddTopNote(const QString& Name);

private:
    // Picks the current row; false when there is none.
    bool PickCurrent();
    void RefreshView();

    TSelectLayout m_layout;
    QVBoxLayout* m_root;
    TClientDataSet* m_cdsResult = nullptr;
    TDataSource* m_dsResult;
    TDBTreeView* m_tree;
    QFrame* m_panelLeft;
    QLineEdit* m_editContent;
    TSumDBGrid* m_grid;
    QPushButton* m_buttonSelectAll;
    QHBoxLayout* m_buttons;
    bool m_onlyOnce = false;
};
