#pragma once

// The settings lists keyed by a wholesale customer or a product (credit limits, payment terms,
// markups, stock-age ceilings, safety stock, the price lists): a row exists only for a key
// that has the setting, 新建 picks keys through the customer or product picker (the listed
// ones hidden, the picker staying open for further picks) and each key is edited in a dialog of
// its own, with a module of its own, opened for the key. After a change the page reloads and
// the edited key is current again.

#include "toolkit/FormEditBase.h"
#include "toolkit/FrameBrowseBase.h"

#include <functional>
#include <memory>

class TField;
class TFormKeyedEdit;

enum class TKeyPicker { Customer, Product };

class TFrameKeyedBrowse : public TFrameBrowseBase {
    Q_OBJECT
public:
    TFrameKeyedBrowse(QWidget* Owner, TBrowseSpec Spec, TKeyPicker Picker);

    void ToolButtonNewClick() override;
    // Shows the key's dialog; after a change reloads and makes the key current.
    void OpenEditForm(const QString& Id);

protected:
    // The sample sheet: a set of its own with a row per customer or product, each carrying the
    // listed value where the list (as filtered) shows one, filled into the sheet's "明细" rows.
    // A sample set with the fields named like the list's fields (Key fields first, then Values).
    std::unique_ptr<TClientDataSet> NewSample(const QStringList& Keys, const QStringList& Values) const;
    // Copies the Values of every row the list shows into the sample row of the same Keys.
    void CopyListValues(TClientDataSet* Sample, const QStringList& Keys, const QStringList& Values);
    // Sorted by Order, filled into the workbook FileName and saved there.
    static void SaveSample(const QString& FileName, TClientDataSet* Sample, const QString& Order);
    // Every wholesale customer (disabled ones too) with the listed Value.
    void FillCustomerSample(const QString& FileName, const QString& Value);
    // Every product of the product cache with the listed Values, by type and full name.
    void FillProductSample(const QString& FileName, const QStringList& Values);

    virtual TFormKeyedEdit* CreateKeyedDialog() = 0;
    TFormEditBase* CreateEditDialog() override { return nullptr; }
    bool InnerExecEditDialog() override;

private:
    bool ExecKeyed(const QString& Id);
    TKeyPicker m_picker;
};
