/*
 * Tests the script splitter and the log schema's script. SET TERM changes the terminator, so a
 * trigger body's semicolons stay in one step, and COMMIT WORK becomes a step kind of its own. The
 * schema's steps and the action words must come in a fixed order.
 */
#include "firebird/ScriptRunner.h"
#include "schema/Schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Kind = firebird::ScriptStep::Kind;

TEST(ScriptSplit, HonoursSetTermAndCommitWork) {
    // Once the terminator is ^, the semicolons inside the trigger stay in its step; each step's
    // text loses its terminator and the whitespace before it.
    const auto steps = firebird::splitScript(
        "CREATE TABLE A (X INT);\nSET TERM ^ ;\nCREATE TRIGGER T FOR A AS BEGIN X = ';'; END\n ^\n"
        "COMMIT WORK ^\nSET TERM ; ^\nSELECT 1 FROM RDB$DATABASE");
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].text, "CREATE TABLE A (X INT)");
    EXPECT_EQ(steps[1].kind, Kind::SetTerm);
    EXPECT_EQ(steps[1].text, "^");
    EXPECT_EQ(steps[2].text, "CREATE TRIGGER T FOR A AS BEGIN X = ';'; END");
    EXPECT_EQ(steps[3].kind, Kind::Commit);
    EXPECT_EQ(steps[4].kind, Kind::SetTerm);
    EXPECT_EQ(steps[4].text, ";");
    EXPECT_EQ(steps[5].text, "SELECT 1 FROM RDB$DATABASE");
}

TEST(LogSchema, RunsItsStatementsInOrder) {
    std::vector<std::string> firstLines;
    std::vector<Kind> kinds;
    for (const auto& step : firebird::splitScript(schema::logSchemaScript())) {
        kinds.push_back(step.kind);
        // Keeps only each step's first line: for a SET TERM step this is the new terminator, and
        // the COMMIT step's text is empty.
        firstLines.push_back(step.text.substr(0, step.text.find('\n')));
    }
    EXPECT_THAT(
        firstLines,
        ::testing::ElementsAre("CREATE TABLE ACAO (", "CREATE TABLE LOG (", "CREATE TABLE TABLES (",
                               "CREATE TABLE USERS (", "CREATE INDEX IX_DATA ON LOG(DATA)",
                               "CREATE GENERATOR GEN_LOG", "^", "CREATE TRIGGER TBI_LOG FOR LOG",
                               "CREATE TRIGGER TBI_LOG_USERS FOR LOG",
                               "CREATE TRIGGER TBI_LOG_TABLES FOR LOG", "", ";"));
    EXPECT_EQ(kinds[10], Kind::Commit);
}

TEST(ActionVocabulary, HoldsTheNineWordsInTheirOrder) {
    EXPECT_THAT(schema::kActionVocabulary,
                ::testing::ElementsAre("INCLUIU", "ALTEROU", "EXCLUIU", "EXECUTOU", "ENTROU", "SAIU",
                                       "SQL", "ERRO", "MSG"));
}

}  // namespace
