#pragma once

// A signed-in client's workspace with every page of the program registered: its message boxes
// are answered by Answer (their texts kept in Questions) and its dialogs by Dialogs (rejected
// while it is unset).

#include "tests/support/WorkspaceFixture.h"

#include "aftersales/AfterSalesPages.h"
#include "crm/form/CrmForms.h"
#include "erp/reports/ReportPages.h"
#include "platform/ui/ModalSeam.h"
#include "shop/ShopPages.h"

#include <QDialog>
#include <QMessageBox>
#include <QStringList>

#include <functional>
#include <memory>

namespace kvo::test {

class TPagesTest : public TWorkspaceTest {
protected:
    void SetUp() override {
        TWorkspaceTest::SetUp();
        RegisterReportPages();
        RegisterCrmForms();
        RegisterAfterSalesPages();
        RegisterShopPages();
        m_answers = std::make_unique<TScopedModalResponder>(
            [this](const TMessageRequest& r) {
                Questions.append(r.Text);
                return Answer(r);
            },
            [this](QDialog& d) { return Dialogs ? Dialogs(d) : int(QDialog::Rejected); });
    }
    void TearDown() override {
        Dialogs = nullptr;
        m_answers.reset();
        TWorkspaceTest::TearDown();
    }
    // No where a box offers it (a question declined), OK otherwise.
    virtual QMessageBox::StandardButton Answer(const TMessageRequest& r) {
        return r.Buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    }
    // Yes where a box offers it (a question agreed to), OK otherwise.
    static QMessageBox::StandardButton Agree(const TMessageRequest& r) {
        return r.Buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    }

    std::function<int(QDialog&)> Dialogs;
    QStringList Questions;

private:
    std::unique_ptr<TScopedModalResponder> m_answers;
};

} // namespace kvo::test
