#pragma once

// "模板预览": field-definition data shown as the empty data-entry form a user would get (a
// combined report shows only "这是组合报表，无法预览"). Embedded full size in the design centre's
// preview tab and in the catalogue, or modal before an imported module is installed, where
// "安装这个模板" first checks that a combined report's source modules exist.

#include "platform/ui/FormBase.h"

#include <QByteArray>

class QLabel;
class TClientDataSet;
class TFrameControlsCreator;

class TFormPreviewModule : public TFormBase {
    Q_OBJECT
public:
    explicit TFormPreviewModule(QWidget* Parent);

    const QByteArray& Data() const { return m_data; }
    // Keeps the packet and sets ModuleType.
    void SetData(const QByteArray& Value);
    void SetFullSize(bool Value) { m_fullSize = Value; }
    void SetModuleName(const QString& Value) { m_moduleName = Value; }
    const QString& ModuleName() const { return m_moduleName; }
    const QString& ModuleType() const { return m_moduleType; }
    // "R" when a row's FieldName is "FieldsA" (any case), else "T".
    static QString DetectModuleType(const QByteArray& Data);

    // Builds the preview (also on the first show).
    void FormShow();
    // "请先安装模板: " + the first source module of a combined report the company lacks.
    void CheckReportRelation();
    void ButtonInstallClick();
    QLabel* LabelReport() const { return m_labelReport; }
    TFrameControlsCreator* FrameControlsCreator() const { return m_frameControlsCreator; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QByteArray m_data;
    bool m_fullSize = false;
    bool m_shown = false;
    QString m_moduleName;
    QString m_moduleType;
    TClientDataSet* m_cds;
    QWidget* m_panelTitle;
    QLabel* m_labelTitle;
    QWidget* m_panelButtons;
    QWidget* m_panelPreview;
    QLabel* m_labelReport = nullptr;
    TFrameControlsCreator* m_frameControlsCreator = nullptr;
};
