#pragma once

// "设定关联关系": the default value of a 模板数据框 column, "{module} pairs": the related module (this
// one may be chosen too) and which of its columns must hold the values of which columns of this
// record.

#include "platform/ui/FormBase.h"

#include <QByteArray>

class QComboBox;
class QTableWidget;

class TFormDefineRelation : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDefineRelation(QWidget* Parent);

    const QString& DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(const QString& Value) { m_defaultValue = Value; }
    void SetFieldsData(const QByteArray& Value) { m_fieldsData = Value; }
    void SetModuleName(const QString& Value) { m_moduleName = Value; }

    QComboBox* ComboBoxModules() const { return m_comboBoxModules; }
    QTableWidget* StringGrid1() const { return m_stringGrid1; }

    void FormShow();
    void ComboBoxModulesChange();
    void ButtonOkClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QString m_defaultValue;
    QByteArray m_fieldsData;
    QString m_moduleName;
    QStringList m_labels;
    bool m_shown = false;
    QComboBox* m_comboBoxModules;
    QTableWidget* m_stringGrid1;
};
