/*
 * Supplies the shared blob button with the picture dialog and its own save-first message.
 */
#include "crm/form/ControlTypeImage.h"

#include "crm/form/FormSetImage.h"

using namespace Qt::StringLiterals;

TControlTypeImage::TControlTypeImage(QWidget* Owner)
    : TControlTypeBlob(Owner, u"请先保存数据后再添加图片"_s) {}

TFormSetBlob* TControlTypeImage::CreateDialog() {
    return new TFormSetImage(this);
}
