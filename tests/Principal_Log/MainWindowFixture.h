#pragma once

#include "Dados_Log/Dados_Log.h"
#include "Principal_Log/Principal_Log.h"
#include "ui_Principal_Log.h"

#include "TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace windowtest {

// A main window over a provisioned log database, made as start-up makes it;
// show() shows it.
class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the window and the data module again, as a new start does.
    void start();
    void show();
    void insert(const std::string& user, const std::string& action, const std::string& table,
                const std::string& text);
    // An entry whose text goes to the server as bytes, written at a given moment.
    void entry(const std::string& user, const std::string& action, const std::string& table,
               const std::string& text, const char* date, const char* time);
    Ui::TfrmPrincipal_Log& ui() { return *window_->ui; }
    void search() { ui().BitBtn1->click(); }
    QString count() { return ui().pnRecordCount->text(); }
    QString cell(int row, int column);

    testsupport::TempDir exeDir_;
    testsupport::TempDir dbDir_;
    testsupport::MessageCatcher messages_;
    std::unique_ptr<TdmLog> module_;
    std::unique_ptr<TfrmPrincipal_Log> window_;
};

// Records whether a modal window (the print preview) opened, and closes it.
class ModalWatcher {
  public:
    ModalWatcher();
    bool opened = false;
    QString title;

  private:
    void look();
};

}  // namespace windowtest
