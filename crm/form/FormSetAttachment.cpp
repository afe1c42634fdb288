/*
 * Keeps a record's attachment in memory as a file name plus bytes, and supplies the content steps
 * that TFormSetBlob's buttons, loading and saving call. m_attachment is the shared state: loading,
 * importing and clearing change it and then call ShowName, which brings the label and the open
 * button into line. Importing and clearing touch only memory; the base class writes StoredContent
 * to the record when the dialog closes.
 */
#include "crm/form/FormSetAttachment.h"

#include "core/Global.h"
#include "crm/FormViewMessageBase.h"
#include "platform/base/Errors.h"
#include "platform/ui/ModalSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFormSetAttachment::TFormSetAttachment(QWidget* Parent) : TFormSetBlob(Parent, u"附件"_s, u"所有文件 (*)"_s) {
    m_toolButtonOpen = AddToolButton(u"ToolButtonOpen"_s, u"打开"_s, [this] { ToolButtonOpenClick(); });
    m_labelFile = Make<QLabel>(u"LabelFile"_s, ClientPanel());
    m_labelFile->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(ClientPanel());
    layout->addWidget(m_labelFile);
}

void TFormSetAttachment::ShowName() {
    m_toolButtonOpen->setEnabled(m_attachment.has_value());
    if (!m_attachment) {
        m_labelFile->clear();
        return;
    }
    m_labelFile->setText(m_attachment->FileName + u"\n"_s +
                         QLocale().formattedDataSize(m_attachment->Content.size()));
}

void TFormSetAttachment::ShowContent(const QVariant& Bytes) {
    // The previous attachment goes first, so a null value returns with an empty label and the open
    // button disabled.
    ClearContent();
    if (Bytes.isNull()) return;
    m_attachment = TRecordAttachment::Decode(Bytes.toByteArray());
    // Another program's attachment stays on the server as it is.
    if (!m_attachment) ShowNotice(u"无法显示"_s);
    ShowName();
}

void TFormSetAttachment::ImportFile(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EKvoError(u"无法打开文件 %1：%2"_s.arg(FileName, file.errorString()));
    // Only the last part of the path is kept, so "/home/a/b.txt" is stored as "b.txt". An open
    // failure has thrown by now, leaving the earlier attachment in place.
    m_attachment = TRecordAttachment{QFileInfo(FileName).fileName(), file.readAll()};
    ShowName();
}

void TFormSetAttachment::ClearContent() {
    m_attachment.reset();
    ShowName();
}

QString TFormSetAttachment::ExportName() const {
    return m_attachment ? TFormViewMessageBase::SafeFileName(m_attachment->FileName) : DisplayLabel();
}

// Needs an attachment: the base class checks HasContent() before it gets here.
void TFormSetAttachment::ExportFile(const QString& FileName) {
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed or
    // short write leaves an existing file as it was.
    QSaveFile out(FileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(m_attachment->Content) != m_attachment->Content.size() ||
        !out.commit())
        throw EKvoError(u"无法保存文件 %1：%2"_s.arg(FileName, out.errorString()));
}

QVariant TFormSetAttachment::StoredContent() const {
    // No attachment becomes a null QVariant, the same value ShowContent reads as "none".
    return m_attachment ? QVariant(m_attachment->Encode()) : QVariant();
}

void TFormSetAttachment::ToolButtonOpenClick() {
    if (!m_attachment) return;
    // The name comes with the record: only its plain file name is used, in a folder of its own.
    const QString name = TFormViewMessageBase::SafeFileName(m_attachment->FileName);
    if (!MessageBoxQuestion(u"确定要打开附件 "_s + name + u" 吗?"_s)) return;
    // Qt replaces XXXXXX with characters that make the folder unique, so two attachments of the
    // same name don't collide.
    QTemporaryDir folder(GetTempFolder() + u"kvo-附件-XXXXXX"_s);
    if (!folder.isValid()) throw EKvoError(u"无法创建临时文件夹：%1"_s.arg(folder.errorString()));
    // The program opening it reads it after this returns.
    folder.setAutoRemove(false);
    const QString path = QDir(folder.path()).filePath(name);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(m_attachment->Content) != m_attachment->Content.size() ||
        !out.commit())
        throw EKvoError(u"无法保存文件 %1：%2"_s.arg(path, out.errorString()));
    TFormViewMessageBase::ShellOpen()(path);
}
