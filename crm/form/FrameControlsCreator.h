#pragma once

// The record form of a module, built from its column definitions (CdsFields, in Sequence order)
// and the signed-in user's column rights (CdsPermissions): pages (a "分页" split starts one) with a
// grid of three equal columns and rows of 28 pixels, holding one control of the TControlType family
// per column the user may see, and at the right a list of picture and attachment buttons. The
// splits "空出一列", "空出二列", "空出一行", "换行" and "分隔线" move the place of the next column; a
// column the user may not see keeps its place empty. Formula columns are read-only for everyone,
// single-line and date formula columns pale yellow; required columns have a bold caption.
//
// Who sees and changes what: administrators every column (formulas read-only); other users as
// their column rights say (a column without a right row not at all), every column read-only when
// no rights are given; a related-records column as their rights in the related module ("查看",
// "编辑"). The record edit dialog hosts a builder; the module designer's preview uses one without
// rights or data source; print templates read the built form (StylePages).
//
//   auto* form = new TFrameControlsCreator(PanelData);
//   form->SetCdsFields(records->DmFields()->CdsFields());
//   form->SetCdsPermissions(records->DmFieldsPermission()->CdsFieldsPermission());
//   form->SetDataSource(DsRecord);
//   form->SetDmRecords(records);
//   form->CreateControls();

#include "platform/office/StyleForm.h"

#include "platform/data/DataSource.h"
#include <QList>

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class TClientDataSet;
class TControlType;
class TDmGlobal;
class TDmRecords;

class TFrameControlsCreator : public QWidget {
    Q_OBJECT
public:
    explicit TFrameControlsCreator(QWidget* Owner);
    ~TFrameControlsCreator() override;

    TClientDataSet* CdsFields() const { return m_cdsFields; }
    void SetCdsFields(TClientDataSet* Value) { m_cdsFields = Value; }
    TClientDataSet* CdsPermissions() const { return m_cdsPermissions; }
    void SetCdsPermissions(TClientDataSet* Value) { m_cdsPermissions = Value; }
    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* Value) { m_dataSource = Value; }
    TDmRecords* DmRecords() const { return m_dmRecords; }
    void SetDmRecords(TDmRecords* Value) { m_dmRecords = Value; }
    const QString& ModuleName() const { return m_moduleName; }
    void SetModuleName(const QString& Value) { m_moduleName = Value; }

    // Builds the form, once.
    void CreateControls();
    // Shows the first page and gives the focus to its first control.
    void FocusFirstControl();
    // Places every control of every page on its page's grid.
    void ArrangeControls();

    QTabWidget* PageControl() const { return m_pageControl; }
    QScrollArea* ScrollBoxGraphic() const { return m_scrollBoxGraphic; }
    // The controls of a page's grid (page 0 first), in creation order.
    QList<TControlType*> PageControls(int Page) const;
    // The picture and attachment buttons, in Sequence order.
    QList<TControlType*> GraphicControls() const;
    // Every control of the form: the pages' in order, then the buttons.
    QList<TControlType*> Controls() const;
    // The control bound to a field (by name, without regard to case); null when none.
    TControlType* ControlOfField(const QString& FieldName) const;
    // The form as the default print templates read it.
    QList<TStylePage> StylePages() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TPage {
        QScrollArea* Area;
        QWidget* Box;
        QList<TControlType*> Controls;
    };
    TDmGlobal& Global() const;
    void AddPage(const QString& Caption);
    void ArrangePage(TPage& Page);

    TClientDataSet* m_cdsFields = nullptr;
    TClientDataSet* m_cdsPermissions = nullptr;
    QPointer<TDataSource> m_dataSource;
    TDmRecords* m_dmRecords = nullptr;
    QString m_moduleName;
    bool m_created = false;

    QTabWidget* m_pageControl;
    QScrollArea* m_scrollBoxGraphic;
    QWidget* m_graphicBox;
    QVBoxLayout* m_graphicList;
    QList<TPage> m_pages;
    QList<TControlType*> m_graphics;
};
