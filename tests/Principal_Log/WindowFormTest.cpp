/*
 * Checks the form as it first shows. Its masked filter fields are blank, it has a title and a zero
 * count, and focus starts in the first date field. Its lookup lists are filled from the log and
 * from ACAO, and it has fonts, column widths, positions and a row indicator. When ACAO is empty
 * the start seeds nine actions, and a second start adds none. Rows already in ACAO are listed
 * unchanged. Key tests drive Enter, Return, Up and Down through the tab order and check that Down
 * and Up on a combo move focus without choosing an item.
 */
#include "MainWindowFixture.h"

#include "Principal_Log/Principal_Log.h"
#include "widgets/Fonts.h"
#include "widgets/GridLook.h"

#include "TestSupport.h"

#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

// The form as it opens: its filters, lookup lists, faces and layout, and the keys that move between
// its fields.
namespace {

using windowtest::MainWindow;

TEST_F(MainWindow, ShowsItsBlankFiltersAndSeedsTheVocabularyOnce) {
    insert("ANA", "ENTROU", "CLIENTES", "x");
    insert("BIA", "ENTROU", "PEDIDOS", "y");
    show();
    for (const auto& m : messages_.messages)
        ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(window_->windowTitle(), "[1.0.0.5] Visualizador de Log - Marbeton S/C Zozu Software");
    // The masks' placeholders show when the date and time are empty.
    EXPECT_EQ(ui().edData1->text(), "  /  /    ");
    EXPECT_EQ(ui().edHora2->text(), "  :  ");
    // Before any search the count reads " -> 0 registros encontrados", with a leading space,
    // unlike the "registro(s)" wording after a search.
    EXPECT_EQ(count(), " -> 0 registros encontrados");
    EXPECT_EQ(ui().Panel8->text(), " ->");
    EXPECT_EQ(ui().DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), ui().edData1);

    // Joins a combo's items with commas so a whole list compares as one string.
    auto items = [](QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l.join(u',');
    };
    EXPECT_EQ(items(ui().cbUsers), "ANA,BIA");
    EXPECT_EQ(items(ui().cbTabelas), "CLIENTES,PEDIDOS");
    // Seeded in the vocabulary's own order, which a new table gives back.
    EXPECT_EQ(items(ui().cbAcao), "INCLUIU,ALTEROU,EXCLUIU,EXECUTOU,ENTROU,SAIU,SQL,ERRO,MSG");

    // A second start inserts nothing more.
    start();
    show();
    EXPECT_EQ(ui().cbAcao->count(), 9);
    // Counts ACAO directly through the auxiliary query, apart from what the combo shows.
    auto& q = module_->sqlAux;
    q.setCommandText("SELECT COUNT(*) FROM ACAO");
    q.open();
    EXPECT_EQ(q.fieldAsText(0), "9");
    q.close();
}

TEST_F(MainWindow, AnyRowsInAcaoAreListedAsTheyAre) {
    // With ACAO not empty, nothing is seeded and only this row is listed.
    module_->BDLog.execute("INSERT INTO ACAO (ACAO) VALUES ('OUTRA')");
    show();
    ASSERT_EQ(ui().cbAcao->count(), 1);
    EXPECT_EQ(ui().cbAcao->itemText(0), "OUTRA");
}

TEST_F(MainWindow, EnterDownAndUpMoveAlongTheTabOrder) {
    show();
    struct Case {
        QWidget* from;
        int key;
        QWidget* to;
    };
    // Shift is held in every case to show it does not change the move; Up from edData1 wraps back
    // to DBMemo1.
    for (const Case& c : {Case{ui().edConteudo, Qt::Key_Return, ui().BitBtn1},
                          Case{ui().edData1, Qt::Key_Up, ui().DBMemo1},
                          Case{ui().cbTabelas, Qt::Key_Down, ui().edConteudo},
                          Case{ui().edData2, Qt::Key_Enter, ui().edHora1},
                          Case{ui().edHora1, Qt::Key_Up, ui().edData2},
                          Case{ui().cbUsers, Qt::Key_Return, ui().cbAcao}}) {
        c.from->setFocus();
        // The key goes to the widget that actually took focus, which may be a child of the one
        // asked.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target, static_cast<Qt::Key>(c.key), Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.to)
            << c.from->objectName().toStdString() << " -> "
            << QApplication::focusWidget()->objectName().toStdString();
    }
    // Other keys are left alone.
    ui().edConteudo->setFocus();
    // A plain letter is typed into the field and leaves focus where it was.
    QTest::keyClick(ui().edConteudo, Qt::Key_A);
    EXPECT_EQ(QApplication::focusWidget(), ui().edConteudo);
    EXPECT_EQ(ui().edConteudo->text(), "a");
}

TEST_F(MainWindow, WalkingThroughTheListsChoosesNothing) {
    insert("ANA", "ENTROU", "CLIENTES", "x");
    insert("BIA", "ENTROU", "PEDIDOS", "y");
    show();
    struct Case {
        QComboBox* from;
        int key;
        QWidget* to;
    };
    for (const Case& c : {Case{ui().cbUsers, Qt::Key_Down, ui().cbAcao},
                          Case{ui().cbAcao, Qt::Key_Down, ui().cbTabelas},
                          Case{ui().cbTabelas, Qt::Key_Up, ui().cbAcao},
                          Case{ui().cbAcao, Qt::Key_Up, ui().cbUsers}}) {
        // Each list must have items, so a wrongly chosen item would show in currentText and
        // currentIndex.
        ASSERT_GT(c.from->count(), 0);
        c.from->setFocus();
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(c.key));
        EXPECT_EQ(QApplication::focusWidget(), c.to) << c.from->objectName().toStdString();
        EXPECT_EQ(c.from->currentText(), "") << c.from->objectName().toStdString();
        EXPECT_EQ(c.from->currentIndex(), -1) << c.from->objectName().toStdString();
    }
    // Alt+Down still drops the list down, where it is.
    ui().cbUsers->setFocus();
    // With Alt held, Down opens the popup instead of moving focus, and closing it still chooses
    // nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(ui().cbUsers->view()->isVisible());
    ui().cbUsers->hidePopup();
    EXPECT_EQ(ui().cbUsers->currentText(), "");
}

TEST_F(MainWindow, DrawnInTheFacesOfItsLayout) {
    show();
    // Tahoma comes from the fonts-wine package; without it the face checks below mean nothing, so
    // the test stops.
    ASSERT_TRUE(widgets::hasFace("Tahoma")) << "fonts-wine is not installed";
    EXPECT_EQ(window_->font().family(), "Tahoma");
    EXPECT_EQ(window_->font().pixelSize(), 11);
    EXPECT_EQ(ui().Label3->font().family(), "MS Sans Serif");
    // The banner's 24 px is larger than any size of that bitmap face.
    EXPECT_EQ(ui().Label8->font().family(), "Tahoma");
    EXPECT_GE(QFontInfo(ui().Label8->font()).pixelSize(), 24);

    // Every column holds the widest value of its kind, with the cell's margins.
    const QFontMetrics grid(ui().DBGrid1->font());
    // One focus-frame margin plus 1 px on each side of a cell.
    const int margins = 2 * (ui().DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    struct Case {
        int column;
        QString widest;
    };
    // Columns 0 to 2 are DATA, HORA and ACAO; each sample is the widest text of its kind.
    for (const Case& c : {Case{0, "00/00/0000"}, Case{1, "00:00:00"}, Case{2, "EXECUTOU"}}) {
        EXPECT_LE(grid.horizontalAdvance(c.widest) + margins, ui().DBGrid1->columnWidth(c.column))
            << c.widest.toStdString();
    }
    EXPECT_EQ(ui().pnRecordCount->width(), 216);
    // A count of a million is shown whole.
    const QString million = "-> 1000000 registro(s) encontrado(s)";
    // Seven digits must fit inside the 216 px panel without clipping.
    window_->showCount(million);
    QApplication::processEvents();
    EXPECT_LE(ui().pnRecordCount->fontMetrics().horizontalAdvance(million),
              ui().pnRecordCount->contentsRect().width());
}

TEST_F(MainWindow, LaidOutAsGiven) {
    show();
    // The shadowed title, measured from the banner.
    EXPECT_EQ(ui().Label8->mapTo(ui().pnBanner, QPoint(0, 0)), QPoint(56, 7));
    EXPECT_EQ(ui().Label9->mapTo(ui().pnBanner, QPoint(0, 0)), QPoint(54, 5));
    // Lines between columns only, and a row indicator marking the current row.
    EXPECT_FALSE(ui().DBGrid1->showGrid());
    auto* indicator = ui().DBGrid1->verticalHeader();
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->width(), widgets::RowIndicator::kWidth);
    EXPECT_NE(qobject_cast<widgets::RowIndicator*>(indicator), nullptr);

    // The arrow stands at the current row, and at no other.
    insert("ANA", "MSG", "", "um");
    insert("ANA", "MSG", "", "dois");
    ui().cbUsers->setEditText("ANA");
    search();
    ui().DBGrid1->setCurrentIndex(ui().DBGrid1->model()->index(1, 0));
    QApplication::processEvents();
    // Grabs the indicator as drawn and counts pixels with gray below 64 inside one section's rows.
    const QImage picture = indicator->viewport()->grab().toImage();
    auto darkPixels = [&](int section) {
        const int top = indicator->sectionViewportPosition(section);
        int dark = 0;
        for (int y = top; y < top + indicator->sectionSize(section); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                dark += qGray(picture.pixel(x, y)) < 64 ? 1 : 0;
        }
        return dark;
    };
    // Row 1 is current, so only its section carries the dark arrow.
    EXPECT_EQ(darkPixels(0), 0);
    EXPECT_GT(darkPixels(1), 5);
}

}  // namespace
