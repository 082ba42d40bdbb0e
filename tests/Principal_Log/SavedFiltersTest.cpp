/*
 * Tests SavedFilters, a file-backed store of named filter sets, and SavedFiltersDialog, which
 * lists them. The helpers turn a FiltrosPesquisa into its eight texts in a fixed order and back,
 * so each set compares as a QStringList headed by its name. The tests cover round trips through
 * the file, trimmed names matched without regard to case, damaged files loaded with a report,
 * failed saves that leave the old file in place, filterSummary, and the dialog's delete question,
 * answered by timers while its modal loop runs.
 */
#include "Principal_Log/SavedFilters.h"
#include "Principal_Log/SavedFiltersDialog.h"

#include "DiskFault.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The order is data1, data2, hora1, hora2, acao, usuario, tabela, conteudo, and filters below must
// take the same order. The file's keys go by name, not by place: the damaged-file text writes
// Usuario before Acao.
QStringList texts(const FiltrosPesquisa& f) {
    return {f.data1, f.data2, f.hora1, f.hora2, f.acao, f.usuario, f.tabela, f.conteudo};
}

// Takes the texts by position, so t needs at least eight entries.
FiltrosPesquisa filters(const QStringList& t) {
    return {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
}

// Each set as its name and its eight texts.
std::vector<QStringList> contents(const SavedFilters& store) {
    // Follows the store's order, so comparing the vectors checks that order too.
    std::vector<QStringList> out;
    for (const SavedFilter& f : store.filters())
        out.push_back(QStringList{f.name} + texts(f.filtros));
    return out;
}

SavedFilters loadedFrom(const std::string& path) {
    // A fresh store reads the file as it is now, which is how the tests see what save wrote.
    SavedFilters store(path);
    store.load();
    return store;
}

// The texts of an untouched form: each date field shows its mask's slashes, each time field its
// colon, and the rest are empty. filterSummary reads this as no filters.
const QStringList kBlank{"  /  /    ", "  /  /    ", "  :  ", "  :  ", "", "", "", ""};

TEST(SavedFilters, ReadBackExactlyInTheOrderSaved) {
    testsupport::TempDir dir;
    const std::string path = dir.file("pasta/nova/filtros.ini");  // the folder is made
    // Names and values with brackets, quotes, equal signs, semicolons, hashes, backslashes, spaces
    // at the ends and line breaks, which a reader of the file could take as syntax. All must come
    // back unchanged.
    const std::vector<QStringList> sets = {
        {"Ações de março", "01/03/2014", "31/03/2014", "08:00", "  :  ", "ALTEROU", "JOÃO",
         "CLIENTES", "Situação: Ativo"},
        {"[x] \"y\" ]", "01/  /    ", "  /  /    ", "  :  ", "23:59", "", "", "", ""},
        {"a=b;c", "", "", "", "", "=", "[SEÇÃO]", "\"", "; # comentário"},
        {"\\", "", "", "", "", "\\", "\\n", "\"entre\" aspas\\", "   blancos nas pontas   "},
        {"quebras", "", "", "", "", "", "", "", "linha\num\r\ndois\\r"},
    };
    SavedFilters store(path);
    store.load();
    // A file that does not exist yet loads as an empty store with no report.
    EXPECT_TRUE(store.filters().empty());
    EXPECT_TRUE(store.damage().isEmpty());
    for (const QStringList& s : sets)
        ASSERT_TRUE(store.put(s[0], filters(s.mid(1))));
    store.save();

    // Read through a second store, so what is checked is the file and not the first store's
    // memory.
    const SavedFilters again = loadedFrom(path);
    EXPECT_EQ(again.damage(), "");
    EXPECT_EQ(contents(again), sets);
    EXPECT_NE(testsupport::readFile(path).find("[Ações de março]"), std::string::npos)
        << "names are written in UTF-8";
}

TEST(SavedFilters, NamesAreTrimmedAndMatchWithoutRegardToCase) {
    testsupport::TempDir dir;
    SavedFilters store(dir.file("f.ini"));
    const QStringList one{"01/01/2020", "", "", "", "", "", "", "um"};
    const QStringList two{"02/02/2020", "", "", "", "", "", "", "dois"};
    // A name of blanks alone trims to nothing and is refused.
    EXPECT_FALSE(store.put("  \t ", filters(one)));
    ASSERT_TRUE(store.put("  Ação  ", filters(one)));
    ASSERT_TRUE(store.put("Compras", filters(one)));
    // find trims the name and folds the case of accented letters as well.
    ASSERT_TRUE(store.find(" AÇÃO "));

    // A save under a known name replaces that set in its place, with the new spelling.
    ASSERT_TRUE(store.put("AÇÃO", filters(two)));
    // The replaced set keeps first place ahead of Compras, with two's texts and the name as last
    // written.
    EXPECT_EQ(contents(store),
              (std::vector<QStringList>{QStringList{"AÇÃO"} + two, QStringList{"Compras"} + one}));

    // remove returns false for an unknown name and, like find, trims and ignores case.
    EXPECT_FALSE(store.remove("Vendas"));
    EXPECT_TRUE(store.remove("compras "));
    store.save();
    EXPECT_EQ(contents(loadedFrom(store.path())),
              (std::vector<QStringList>{QStringList{"AÇÃO"} + two}));
}

// A damaged file gives what can be read and one report naming the lines; the
// next save keeps all of it.
TEST(SavedFilters, ADamagedFileLoadsWhatItCanAndSavesItAgain) {
    // A well-formed set with quoted values whose keys are not in field order.
    const std::string good =
        "[Boa]\nData1=\"01/01/2020\"\nData2=\"\"\nHora1=\"\"\nHora2=\"\"\n"
        "Usuario=\"ANA\"\nAcao=\"\"\nTabela=\"\"\nConteudo=\"x\"\n";
    const QStringList boa = QStringList{"Boa", "01/01/2020", "", "", "", "", "ANA", "", "x"};
    // An empty name and eight empty texts; named gives it the name that a set with no readable
    // keys keeps.
    const QStringList empty = QStringList{""} + QStringList(8, "");
    auto named = [](QString name, QStringList set) {
        set[0] = name;
        return set;
    };
    struct Case {
        const char* what;
        std::string text;
        std::vector<QStringList> loaded;
        const char* line;  // the report names it
    };
    // Lines outside a set, unknown keys and control bytes are skipped, but a header still starts a
    // set. A value cut off at the end of the file keeps what was read. A value without quotes
    // keeps its inner spaces and semicolons. Bytes that are not UTF-8 become U+FFFD. A name
    // repeated without regard to case gets " (2)".
    const Case cases[] = {
        {"garbage before, between and inside sets",
         "Data1=\"solto\"\n" + good + "lixo\n\x01\x02\n[Outra]\nCampo=\"?\"\n",
         {boa, named("Outra", empty)},
         "linha 11:"},
        {"a set cut inside a value",
         good + "[Cortada]\nData1=\"02/02/2020\"\nUsuario=\"BI",
         {boa, named("Cortada", {"", "02/02/2020", "", "", "", "", "BI", "", ""})},
         "linha 12:"},
        {"a set cut inside its name", good + "[Cort", {boa, named("Cort", empty)}, "linha 10:"},
        {"a value without quotes",
         "[Sem aspas]\nConteudo= ; texto \n" + good,
         {named("Sem aspas", {"", "", "", "", "", "", "", "", " ; texto "}), boa},
         "linha 2:"},
        {"invalid UTF-8",
         good + "[Inv\xe1lido]\nConteudo=\"a\xff\"\n",
         {boa, named("Inv\uFFFDlido", {"", "", "", "", "", "", "", "", "a\uFFFD"})},
         "linha 10:"},
        {"a repeated name",
         good + "\n[BOA]\n" + good.substr(6),
         {boa, named("BOA (2)", boa)},
         "linha 11:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string path = dir.file("f.ini");
        // Each case writes its own file in a fresh directory, and the report must name that path
        // as well as the line.
        testsupport::writeFile(path, c.text);
        SavedFilters store = loadedFrom(path);
        EXPECT_EQ(contents(store), c.loaded);
        EXPECT_TRUE(store.damage().contains(c.line)) << store.damage().toStdString();
        EXPECT_TRUE(store.damage().contains(QString::fromStdString(path)));

        // Saving what was loaded must give a file that loads with no damage and the same sets, the
        // renamed duplicate included.
        store.save();
        const SavedFilters again = loadedFrom(path);
        EXPECT_EQ(again.damage(), "");
        EXPECT_EQ(contents(again), c.loaded);
    }
}

TEST(SavedFilters, AFailedWriteKeepsThePreviousFile) {
    // For each kind of disk fault, save must throw runtime_error, the old file must stay as it
    // was, and no partial or temporary file may be left beside it.
    for (const auto fault : {testsupport::DiskFault::NotWritable, testsupport::DiskFault::Full,
                             testsupport::DiskFault::DirectoryInTheWay}) {
        SCOPED_TRACE(testsupport::toString(fault));
        testsupport::FaultyDirectory dir(fault, "f.ini", "[Antiga]\nConteudo=\"x\"\n");
        SavedFilters store(dir.file());
        store.load();
        store.put("Nova", filters(kBlank));
        // Armed only after load and put, so that only save meets the fault.
        dir.arm();
        EXPECT_THROW(store.save(), std::runtime_error);
        dir.disarm();
        EXPECT_TRUE(dir.previousIntact());
        EXPECT_EQ(dir.strayFiles(), std::vector<std::string>{});
    }
}

TEST(SavedFilters, SummaryShowsTheGivenFilters) {
    const struct {
        QStringList filters;
        QString summary;
    } cases[] = {
        {kBlank, "Sem filtros"},
        {{"01/03/2014", "31/03/2014", "08:00", "  :  ", "MSG", "ANA", "", ""},
         "Data: 01/03/2014 à 31/03/2014; Hora: desde 08:00; Usuário: ANA; Ação: MSG"},
        {{"  /  /    ", "05/05/2015", "", "12:30", "", "", " CLIENTES ", QString(50, 'x')},
         "Data: até 05/05/2015; Hora: até 12:30; Tabela: CLIENTES; Conteúdo: " + QString(40, 'x') +
             "…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterSummary(filters(c.filters)), c.summary);
}

// Runs `act` on the modal window once it runs.
void whenModal(std::function<void(QWidget*)> act) {
    // A zero-delay timer fires once an event loop turns, here inside the dialog's exec, so act
    // gets the modal widget.
    QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
}

// Answers the question about deleting "B" whenever it comes: a button's
// shortcut clicks it a moment later. True once answered.
std::shared_ptr<bool> answerQuestion(QMessageBox::StandardButton answer) {
    auto answered = std::make_shared<bool>(false);
    // Polls every 5 ms, since the question opens in its own nested loop some time after the key or
    // click.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        // Stops at the first box found, so each call answers a single question.
        poll->stop();
        poll->deleteLater();
        EXPECT_EQ(box->text(), "Excluir os filtros \"B\"?");
        box->button(answer)->click();
        *answered = true;
    });
    poll->start(5);
    return answered;
}

TEST(SavedFiltersDialog, DeletesAfterAskingAndUsesWithTheKeyboard) {
    testsupport::TempDir dir;
    SavedFilters store(dir.file("f.ini"));
    // Each set's user is its own name, so row 1's summary reads "Usuário: B".
    for (const char* name : {"A", "B", "C"})
        store.put(name, filters({"", "", "", "", "", name, "", ""}));
    // The file holds all three sets before the dialog opens.
    store.save();

    SavedFiltersDialog dialog(store);
    EXPECT_EQ(dialog.windowTitle(), "Filtros salvos");
    ASSERT_EQ(dialog.list()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.list()->topLevelItem(1)->text(1), "Usuário: B");
    whenModal([&](QWidget* w) {
        ASSERT_EQ(w, &dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));  // for its Delete shortcut
        // Moves the current item to B, the set the question names.
        QTest::keyClick(dialog.list(), Qt::Key_Down);
        // Declined, then confirmed: the file loses it only then.
        const auto declined = answerQuestion(QMessageBox::No);
        QTest::keyClick(dialog.list(), Qt::Key_Delete);
        // Waits until the declining answer has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return *declined; }));
        EXPECT_EQ(loadedFrom(store.path()).filters().size(), 3u);
        const auto confirmed = answerQuestion(QMessageBox::Yes);
        dialog.deleteButton()->click();
        // Checked straight after the click, since the question's loop ran and was answered within
        // it.
        EXPECT_TRUE(*confirmed);
        // The deletion is written at once: the file matches the store.
        EXPECT_EQ(contents(loadedFrom(store.path())), contents(store));
        ASSERT_EQ(dialog.list()->topLevelItemCount(), 2);
        // After B goes, the current item is the one that followed it.
        EXPECT_EQ(dialog.list()->currentItem()->text(0), "C");
        QTest::keyClick(dialog.list(), Qt::Key_Return);
    });
    // exec runs the loop in which whenModal's act fires; Return accepted the dialog with C.
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen().name, "C");
    EXPECT_EQ(dialog.chosen().filtros.usuario, "C");
    EXPECT_EQ(store.filters().size(), 2u);
}

}  // namespace
