#pragma once

// "班次": the shifts by name; 打开 and 新建 edit a shift in the dialog over the page's module; an
// import only adds shifts (a name held already, or twice in the sheet, refuses the sheet).

#include "toolkit/FrameBrowseBase.h"

class TDmWorkClass;

class TFrameWorkClassBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameWorkClassBrowse(QWidget* Owner);
    TDmWorkClass* DmWorkClass() const { return m_dmWorkClass; }
    // Loads the list again (every click of the home page's entry).
    void Open();

protected:
    TFormEditBase* CreateEditDialog() override;
    void InnerCheckImportData(TFormImportData* Import) override;

private:
    TDmWorkClass* m_dmWorkClass;
};
