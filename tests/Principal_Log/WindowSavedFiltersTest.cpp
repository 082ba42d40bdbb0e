#include "MainWindowFixture.h"

#include "TestSupport.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

// The filters saved under a name and filled back from "Filtros salvos".
namespace {

using windowtest::MainWindow;

// Runs `act` on the modal window once it runs.
void whenModal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
}

// Gives the name dialog `name`, after checking what it offers.
void answerName(const QString& offered, const QString& name, std::function<void()> next = nullptr) {
    whenModal([=](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Salvar filtros");
        EXPECT_EQ(dialog->labelText(), "Nome:");
        EXPECT_EQ(dialog->textValue(), offered);
        dialog->setTextValue(name);
        dialog->accept();
        if (next)
            next();
    });
}

class ConfigHome {
  public:
    explicit ConfigHome(const std::string& path) : previous_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(path));
    }
    ~ConfigHome() {
        if (previous_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previous_);
    }

  private:
    QByteArray previous_;
};

TEST_F(MainWindow, SavedFiltersFillTheFieldsBackWithoutSearching) {
    testsupport::TempDir config;
    const ConfigHome home(config.path());
    const std::string file = config.file("tracora/filtros-salvos.ini");
    std::filesystem::create_directories(config.file("tracora"));
    testsupport::writeFile(file, "[Antigo]\nConteudo=\"velho\"\nlixo\n");
    start();  // the commands take the user's folder of this start
    show();
    auto fields = [this] {
        return QStringList{ui().edData1->text(),          ui().edData2->text(),
                           ui().edHora1->text(),          ui().edHora2->text(),
                           ui().cbUsers->currentText(),   ui().cbAcao->currentText(),
                           ui().cbTabelas->currentText(), ui().edConteudo->text()};
    };
    // Offscreen, no window manager gives the window back its activation after a dialog.
    auto activate = [this] {
        window_->activateWindow();
        return QTest::qWaitForWindowActive(window_.get());
    };
    ui().edData1->setText("01/03/2014");
    ui().edHora1->setText("08:30");
    ui().cbUsers->setEditText("JOÃO");
    ui().cbTabelas->setEditText("CLIENTES");
    ui().edConteudo->setText("primeiro");

    // Ctrl+S in a filter field; the damage of the file is told before the name is asked.
    answerName("", "  Março ");
    QTest::keyClick(ui().edConteudo, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].caption, "Filtros salvos");
    EXPECT_TRUE(messages_.messages[0].text.contains("linha 3:"))
        << messages_.messages[0].text.toStdString();

    // From the grid, under the same name in other letters: asked, replaced.
    ui().edConteudo->setText("; # ação = 'x'");
    ASSERT_TRUE(activate());
    answerName("Março", "MARÇO", [] {
        whenModal([](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text().contains("\"Março\".\nSubstituir?"))
                << box->text().toStdString();
            box->button(QMessageBox::Yes)->click();
        });
    });
    QTest::keyClick(ui().DBGrid1, Qt::Key_S, Qt::ControlModifier);
    const QStringList saved = fields();
    ASSERT_EQ(saved[0], "01/03/2014");

    ui().BitBtn2->click();
    ASSERT_NE(fields(), saved);
    const QString countBefore = count();

    // Ctrl+Shift+F in a filter field; the second set is chosen with the keyboard.
    ASSERT_TRUE(activate());
    QStringList listed;
    whenModal([&](QWidget* w) {
        auto* list = w == nullptr ? nullptr : w->findChild<QTreeWidget*>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(w->windowTitle(), "Filtros salvos");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            listed << list->topLevelItem(i)->text(0);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
    });
    QTest::keyClick(ui().edData1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(listed, (QStringList{"Antigo", "MARÇO"}));
    EXPECT_EQ(fields(), saved);
    EXPECT_EQ(messages_.messages.size(), 1u) << "the damage is told once";
    EXPECT_FALSE(module_->cdsPesq.active()) << "no search ran";
    EXPECT_EQ(count(), countBefore);

    EXPECT_TRUE(testsupport::readFile(file).find("[MARÇO]") != std::string::npos);
    EXPECT_EQ(testsupport::filesIn(exeDir_.path()), std::vector<std::string>{"system.ini"});
}

}  // namespace
