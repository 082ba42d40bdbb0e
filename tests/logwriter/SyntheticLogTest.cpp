/*
 * Checks SyntheticLog without a server. The same seed and span always give the same entries and
 * moments, while another seed gives something different. Each entry must fit the log's columns and
 * vocabulary, follow a login, take its length from the long-text cadence, and add up over 5000
 * entries to a varied, mostly 8-bit, multi-line log.
 */
#include "SyntheticLog.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(SyntheticLog, TheSameSeedGivesTheSameEntriesAndMoments) {
    const logwriter::Span span{90, 3};
    logwriter::SyntheticLog a(7, 300, 50, span), b(7, 300, 50, span), c(8, 300, 50, span);
    // The moments depend on the seed and the span alone, not on the texts.
    logwriter::SyntheticLog shortTexts(7, 300, 0, span);
    // One difference from seed 8 anywhere in 300 entries is enough.
    bool differs = false;
    for (int i = 0; i < 300; ++i) {
        const auto x = a.next();
        const auto y = b.next();
        ASSERT_EQ(x.entry, y.entry) << i;
        ASSERT_EQ(x.at, y.at) << i;
        ASSERT_EQ(x.at, shortTexts.next().at) << i;
        const auto z = c.next();
        differs = differs || !(x.entry == z.entry) || x.at != z.at;
    }
    EXPECT_TRUE(differs);
}

TEST(SyntheticLog, EntriesFitTheLogAndLookLikeADaysWork) {
    const std::set<std::string> vocabulary = {"INCLUIU", "ALTEROU", "EXCLUIU", "EXECUTOU", "ENTROU",
                                              "SAIU",    "SQL",     "ERRO",    "MSG"};
    constexpr std::size_t kLongEvery = 100;
    logwriter::SyntheticLog log(1, 5000, kLongEvery);
    std::set<std::string> loggedIn, users, tables, actions;
    std::size_t withoutTable = 0, eightBit = 0, multiLine = 0;
    for (std::size_t n = 1; n <= 5000; ++n) {
        const auto e = log.next().entry;
        // The columns' widths: a longer text would be refused by the server.
        ASSERT_LE(e.usuario.size(), 30u);
        ASSERT_FALSE(e.usuario.empty());
        // The action column holds eight characters.
        ASSERT_LE(e.acao.size(), 8u);
        ASSERT_TRUE(vocabulary.count(e.acao)) << e.acao;
        if (e.tabela) {
            ASSERT_LE(e.tabela->size(), 31u);
            tables.insert(*e.tabela);
        } else {
            ++withoutTable;
        }
        // Any action other than a login needs an earlier login by the same user.
        if (e.acao == "ENTROU")
            loggedIn.insert(e.usuario);
        else
            EXPECT_TRUE(loggedIn.count(e.usuario)) << e.usuario << " acts before logging in";
        users.insert(e.usuario);
        actions.insert(e.acao);
        // Every kLongEvery-th entry, unless it is a login or logout, carries at least 16000 bytes;
        // every other entry stays under 1000.
        if (n % kLongEvery == 0 && e.acao != "ENTROU" && e.acao != "SAIU")
            EXPECT_GE(e.log.size(), 16000u) << n;
        else
            EXPECT_LT(e.log.size(), 1000u) << n;
        // Counts entries, not bytes: the loop stops at the first byte of 0x80 or above.
        for (unsigned char ch : e.usuario + e.log)
            if (ch >= 0x80) {
                ++eightBit;
                break;
            }
        multiLine += e.log.find("\r\n") != std::string::npos;
    }
    EXPECT_EQ(actions, vocabulary);
    EXPECT_GE(users.size(), 24u);
    EXPECT_GE(tables.size(), 24u);
    // Each threshold is a share of the 5000 entries: over 10% without a table, over half with
    // 8-bit bytes, over 90% with several lines.
    EXPECT_GT(withoutTable, 500u);
    EXPECT_GT(eightBit, 2500u);
    EXPECT_GT(multiLine, 4500u);
}

}  // namespace
