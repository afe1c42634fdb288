/*
 * Supplies the shared blob button with the attachment dialog and its own save-first message.
 */
#include "crm/form/ControlTypeAttachment.h"

#include "crm/form/FormSetAttachment.h"

using namespace Qt::StringLiterals;

TControlTypeAttachment::TControlTypeAttachment(QWidget* Owner)
    : TControlTypeBlob(Owner, u"请先保存数据后再添加附件"_s) {}

TFormSetBlob* TControlTypeAttachment::CreateDialog() {
    return new TFormSetAttachment(this);
}
