#pragma once

// The list page "零售门店": the own shops that have a location for the retail shop's map, with
// area, telephone, coordinates and address (no pictures), grouped by 区域 unless the user chose
// otherwise. 新建 picks shops without a location (each pick opens its dialog), 打开 opens the
// current shop's, 删除 removes its location; after a change the list is loaded again.

#include "toolkit/FrameBrowseBase.h"

class TDmO2ONode;

class TFrameO2ONodeBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    explicit TFrameO2ONodeBrowse(QWidget* Owner);

    void Open();
    void ToolButtonNewClick() override;
    void ToolButtonDeleteClick() override;
    // The shop's location dialog; after a change the list is loaded again on that shop.
    void OpenNodeEdit(const QString& NodeId);
    TClientDataSet* CdsResult() const { return m_cdsResult; }

protected:
    TFormEditBase* CreateEditDialog() override { return nullptr; }
    bool InnerExecEditDialog() override;
    void InnerReload() override { InnerQuery(); }

private:
    void InnerQuery();

    TDmO2ONode* m_dmO2ONode;
    TClientDataSet* m_cdsResult;
};
