#pragma once

// The edit dialog of master data (TForm…Edit): a modal dialog over the current row of a data
// module's main set, with the title panel and "使用帮助", the button strip "新建 F1", "删除",
// "保存 F2", "取消" and its state rule, F1/F2 and Enter-as-Tab, the body the concrete dialog fills
// with data-aware controls, and the footer "修改:" with the modifier and the time.
//
//   TFormBankEdit::TFormBankEdit(QWidget* Parent) : TFormEditBase(Parent, u"银行账户"_s, u"DsBank"_s) {
//       auto* grid = BodyGrid(u"TabSheetBasic"_s, u"基本信息"_s);
//       m_dbEditBankName = MakeDB<TDBEdit>(u"DBEditBankName"_s, u"BankName"_s);
//       AddField(grid, u"银行账户"_s, m_dbEditBankName, u"例如：现金、工行。"_s, true);
//   }
//   void TFormBankEdit::FocusFirst() { m_dbEditBankName->setFocus(); }
//
// What the buttons do:
// - 新建 F1 appends a row and focuses FocusFirst(); 删除 asks "确定要删除数据吗？", deletes, saves
//   with RestOnFail and closes; 取消 asks "确定要取消对数据的修改吗？", drops the row's edit and every
//   pending change and closes; 保存 F2 hands over what is being typed, saves without RestOnFail
//   and writes a code the server gave into the row (nothing stays pending).
// - Closing while the row is being edited asks "是否保存数据？": Yes saves (a failure keeps the
//   dialog open), No runs 取消. The dialog never closes with the row still in edit: declining to
//   cancel too keeps it open with the user's values, so the shared data set is never left half
//   edited for the next form. A dialog over data of its own asks one question instead
//   (SetOneCloseQuestion).

#include "platform/ui/FormBase.h"
#include "toolkit/DataModule.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QTabWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TClientDataSet;
class TDataSource;
class TDBText;

class TFormEditBase : public TFormBase {
    Q_OBJECT
public:
    // Caption: the title, help title and module name ("商品"); SourceName: the data source's
    // component name ("DsProduct").
    TFormEditBase(QWidget* Parent, const QString& Caption, const QString& SourceName);
    ~TFormEditBase() override;

    // Binds the dialog to the module's main set: the row current there (or just appended) is the
    // row edited. Shows the first tab and focuses FocusFirst().
    void Open(TDataModule* Module);

    // True once the dialog saved or deleted anything (the page then refreshes).
    bool DataChanged() const { return m_dataChanged; }
    // Whether the dialog offers 新建 F1 (SetAppendVisible).
    bool AppendVisible() const { return m_appendVisible; }

    // The button actions (also reached by the keys).
    void ToolButtonAppendClick();
    // A dialog with rules of its own before the save (the retail price's picture) adds them.
    virtual void ToolButtonSaveClick();
    // Asks, deletes (DeleteRows), saves and closes; a refused delete puts the rows back and
    // closes the dialog too, the refusal said. A dialog whose delete needs a right checks it
    // before the question.
    virtual void ToolButtonDeleteClick();
    void ToolButtonCancelClick();
    void SpeedButtonShowHelpClick();

    // 新建 F1 when nothing is changed; 删除 when nothing is changed and there is a row; 保存 F2 and
    // 取消 when the row is being edited or changes are pending; the last three only on a row
    // that RowChangeable.
    virtual void InnerSetButtonState();

    // What the data-aware controls and the grids' cells hold goes to their fields (every button
    // and key asks it first; saving and closing too).
    void HandOverTyped() override;

protected:
    TDataModule* Module() const { return m_module; }
    TClientDataSet* DataSet() const;
    TDataSource* DataSource() const { return m_dataSource; }
    const QString& Caption() const { return m_caption; }

    // The body: a tab page of PageControl1 with a grid of label, control and hint rows.
    QGridLayout* BodyGrid(const QString& TabName, const QString& TabCaption);
    QTabWidget* PageControl() const { return m_pageControl; }
    // A data-aware control bound to the dialog's source and Field; the dialog commits what it
    // holds before saving and focuses it when a rule refuses its field.
    template <typename T> T* MakeDB(const QString& Name, const QString& Field, QWidget* Parent = nullptr) {
        T* w = Make<T>(Name, Parent);
        w->setDataSource(m_dataSource);
        w->setDataField(Field);
        std::function<void()> commit;
        if constexpr (requires { w->UpdateRecord(); })
            commit = [w] {
                if (w->DataLink()->Modified()) w->UpdateRecord();
            };
        m_controls.push_back({w, Field, std::move(commit)});
        return w;
    }
    // One row of the grid: caption (bold for required fields), control, purple hint below.
    QLabel* AddField(QGridLayout* Grid, const QString& Label, QWidget* Control,
                     const QString& Hint = QString(), bool Bold = false);
    // A control on a row of its own below the fields, from Column over ColumnSpan columns;
    // Stretch: the row takes the room left (a list), otherwise the room stays below it.
    void AddRow(QGridLayout* Grid, QWidget* Control, int Column = 0, int ColumnSpan = 2,
                Qt::Alignment Alignment = {}, bool Stretch = false);
    // A band caption across the grid (" 控制信息").
    QLabel* AddBand(QGridLayout* Grid, const QString& Caption);
    // A purple hint on a row of its own under the fields' captions, said once for the fields that
    // follow it (one row less per field than a hint under each).
    QLabel* AddHint(QGridLayout* Grid, const QString& Hint);
    // A further button on the strip, optionally with its function key.
    QToolButton* AddToolButton(const QString& Name, const QString& Caption, std::function<void()> Click,
                               int Key = 0);

    // A dialog whose new rows come from elsewhere (a picker on the list) offers no 新建 F1.
    void SetAppendVisible(bool Visible);
    // 保存 F2 closes the dialog once it saved (dialogs over a list whose rows hold only together).
    void SetCloseAfterSave(bool Close) { m_closeAfterSave = Close; }
    // Closing asks one question (a dialog over data of its own, a bill's): "是否保存数据？" with
    // 是 (save; a failure keeps the dialog open), 否 (drop the changes and close) and 取消 (stay
    // on them); nothing at all while there is nothing to lose (Untouched).
    void SetOneCloseQuestion(bool One) { m_oneCloseQuestion = One; }

    // For dialogs whose body is not a grid of fields (a form built at run time):
    // the title, help title and module name once it is known;
    void SetCaption(const QString& Caption);
    // another caption for one of the strip's buttons (by component name);
    void SetToolButtonCaption(const QString& Name, const QString& Caption);
    // a body of their own in place of the tab pages;
    void SetBody(QWidget* Body);
    // a control made elsewhere, committed before a save and focused when a rule refuses Field;
    void RegisterControl(QWidget* Control, const QString& Field, std::function<void()> Commit);
    // a further stamp in the footer before "修改:" (Caption, then the user and the time fields).
    void InsertFooterStamp(const QString& Caption, const QString& UserField, const QString& TimeField);
    // The footer rebuilt as one row of captions, each followed by its field ("制单人:" ModifyUser,
    // "制单时间:" ModifyTime, …), in place of "修改:".
    struct TFooterField {
        QString Caption;
        QString Field;
    };
    void SetFooterFields(const std::vector<TFooterField>& Fields);
    // A further row of captions and fields under the footer ("门店地址:" NodeAddr, …).
    void AddFooterRow(const std::vector<TFooterField>& Fields);
    // 取消 on a row the server holds drops the changes and leaves the dialog open on the row as
    // last loaded; only a row never saved closes the dialog.
    void SetKeepSavedOnCancel(bool Keep) { m_keepSavedOnCancel = Keep; }

    // The row is being edited or inserted; or that, or changes are pending. A dialog over a head
    // with its lines counts the lines too.
    virtual bool Editing() const;
    virtual bool Changed() const;
    // Closing now would lose nothing the user typed, picked or scanned: a new row as it was made,
    // an edit that changed nothing (asked after the controls handed over what they hold).
    virtual bool Untouched() const;
    // What 取消 drops once confirmed: the row's edit and every pending change.
    virtual void DropChanges();

    // Whether the current row may be changed or deleted here at all (another shop's row may
    // not): 删除, 保存 F2 and 取消 need it.
    virtual bool RowChangeable() const { return true; }

    // What 删除 removes before the save: the current row; a dialog over several rows of one key
    // removes them all.
    virtual void DeleteRows();
    // A save or delete made by a concrete dialog's own action.
    void MarkDataChanged() { m_dataChanged = true; }
    // The control 新建 F1 focuses.
    virtual void FocusFirst() {}
    // After Open, a save and a delete (value lists of combo boxes are filled again).
    virtual void Refill() {}
    // The field a data-aware control of the dialog shows (empty for any other widget).
    QString BoundField(const QWidget* Control) const;
    // The fields of the data-aware controls a user sees, in the order they were made.
    QStringList ShownFields() const;
    // Hands what the controls hold to their fields (the focused one first, by a Tab; a grid's
    // cell hands its text over without one, which would open the next cell).
    void CommitControls();
    // Hands what one control holds to its field.
    void CommitControl(QWidget* Control);

    void done(int Result) override;
    void showEvent(QShowEvent* Event) override;

private:
    static QLabel* MakeHint(QGridLayout* Grid, const QString& Hint);
    bool CloseQuery();
    QWidget* FooterStamp(const QString& Caption, const QString& UserField, const QString& TimeField);
    TDBText* FooterText(const QString& Field, QWidget* Stamp);
    void FitBody();
    void FocusField(TField* Field);

    struct TBoundControl {
        QPointer<QWidget> Widget;
        QString Field;
        std::function<void()> Commit;
    };

    QString m_caption;
    QPointer<TDataModule> m_module;
    TDataSource* m_dataSource;
    QToolBar* m_toolBar;
    QToolButton* m_toolButtonAppend;
    QToolButton* m_toolButtonDelete;
    QToolButton* m_toolButtonSave;
    QToolButton* m_toolButtonCancel;
    QTabWidget* m_pageControl;
    QWidget* m_body;
    QFrame* m_panelTitle;
    QVBoxLayout* m_footerRows;
    QHBoxLayout* m_footerRow;
    std::vector<TBoundControl> m_controls;
    bool m_dataChanged = false;
    bool m_appendVisible = true;
    bool m_inCloseQuery = false;
    bool m_closeAfterSave = false;
    bool m_oneCloseQuestion = false;
    bool m_keepSavedOnCancel = false;
};
