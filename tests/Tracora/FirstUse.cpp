/*
 * Runs a first start while answering the connection dialog it opens. The zero-delay timer is
 * queued before startUp.run and fires once the dialog's modal loop runs. It types the server and
 * directory, presses BitBtn1, and records the status and whether BitBtn2 is enabled. Then it
 * presses BitBtn2, records Tag and presses BitBtn3. outcome is captured by reference, so the timer
 * has to fire before this function returns.
 */
#include "FirstUse.h"

#include "Config_Conexao/Config_Conexao.h"
#include "ui_Config_Conexao.h"
#include "widgets/Application.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>


FirstUse startForTheFirstTime(StartUp& startUp, const std::string& server,
                              const std::string& directory) {
    FirstUse outcome;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TFrmConfig_Conexao*>(QApplication::activeModalWidget());
        // Without the dialog the test fails and the start goes on with no answers.
        if (dialog == nullptr) {
            ADD_FAILURE() << "the connection dialog did not run";
            return;
        }
        dialog->ui->edServidor->setText(QString::fromStdString(server));
        dialog->ui->edCaminho->setText(QString::fromStdString(directory));
        dialog->ui->BitBtn1->click();
        outcome.statusAfterTest = dialog->statusText();
        outcome.saveEnabledAfterTest = dialog->ui->BitBtn2->isEnabled();
        dialog->ui->BitBtn2->click();
        outcome.tag = dialog->Tag;
        dialog->ui->BitBtn3->click();
    });
    auto& app = *widgets::Application::instance();
    app.setCommandLine({"tracora", "Quarzit_Bemmelsk"});
    outcome.started = startUp.run(app);
    return outcome;
}
