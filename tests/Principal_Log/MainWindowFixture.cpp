/*
 * Implements the shared fixture for the main-window tests. SetUp points the executable directory
 * at a temporary one and writes a system.ini there naming the test server and a database
 * directory; start() then builds the window and the data module and binds them. TearDown destroys
 * the window before the module and clears the override. insert puts a row into LOG as plain SQL,
 * while entry uses parameters and then stamps the row with a chosen date and time. ModalWatcher
 * waits for the event loop's next turn, then looks for a modal window and closes it.
 */
#include "MainWindowFixture.h"

#include "firebird/ParamStatement.h"
#include "firebird/Transaction.h"
#include "ini/IniFile.h"
#include "os/Os.h"
#include "widgets/Application.h"

#include <QApplication>
#include <QTimer>

namespace windowtest {

void MainWindow::SetUp() {
    REQUIRE_TEST_SERVER();
    // Must come before the ini is written and the module is made, since both use the executable
    // directory.
    os::setExecutableDirectoryForTesting(exeDir_.path());
    ini::IniFile ini(exeDir_.file("system.ini"));
    ini.writeString("SYSTEM", "Servidor", *testsupport::testServer());
    ini.writeString("SYSTEM", "Caminho", dbDir_.path());
    auto* app = widgets::Application::instance();
    app->resetTermination();
    app->setCommandLine({"tracora", "Quarzit_Bemmelsk"});
    start();
    ASSERT_TRUE(module_->BDLog.connected());
}

void MainWindow::TearDown() {
    window_.reset();
    module_.reset();
    os::setExecutableDirectoryForTesting({});
}

void MainWindow::start() {
    // Destroys the old window before its module, so the module outlives the window bound to it;
    // the same order holds when a new pair is built.
    window_.reset();
    module_.reset();
    window_ = std::make_unique<TfrmPrincipal_Log>();
    module_.reset(TdmLog::Create());
    window_->bindDataModule(*module_);
}

void MainWindow::show() {
    window_->show();
    QApplication::processEvents();
}

void MainWindow::insert(const std::string& user, const std::string& action,
                        const std::string& table, const std::string& text) {
    module_->BDLog.execute("INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES ('" + user +
                           "', '" + action + "', " + (table.empty() ? "NULL" : "'" + table + "'") +
                           ", '" + text + "')");
}

void MainWindow::entry(const std::string& user, const std::string& action, const std::string& table,
                       const std::string& text, const char* date, const char* time) {
    auto& attachment = module_->BDLog.attachment();
    auto tr = firebird::Transaction::start(attachment);
    auto insert = firebird::ParamStatement::prepare(
        attachment, tr, "INSERT INTO LOG (USUARIO, ACAO, TABELA, LOG) VALUES (:U, :A, :T, :L)");
    insert.setString("U", user);
    insert.setString("A", action);
    if (table.empty())
        insert.setNull("T");
    else
        insert.setString("T", table);
    insert.setText("L", text);
    insert.execute();
    tr.commit();
    // The row just inserted has the highest ID, and this second statement sets its DATA and HORA,
    // which the insert does not set.
    module_->BDLog.execute(std::string("UPDATE LOG SET DATA = '") + date + "', HORA = '" + time +
                           "' WHERE ID = (SELECT MAX(ID) FROM LOG)");
}

QString MainWindow::cell(int row, int column) {
    return ui().DBGrid1->model()->index(row, column).data().toString();
}

ModalWatcher::ModalWatcher() {
    // A zero-delay timer fires when control next returns to an event loop, such as the one a modal
    // window runs, so look() can see that window.
    QTimer::singleShot(0, [this] { look(); });
}

void ModalWatcher::look() {
    // Looks only once: if no modal window is active at that moment, opened stays false.
    if (QWidget* w = QApplication::activeModalWidget()) {
        opened = true;
        title = w->windowTitle();
        w->close();
    }
}

}  // namespace windowtest
