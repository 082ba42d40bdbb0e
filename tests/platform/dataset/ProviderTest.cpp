/*
 * Tests dataset::Provider against a live Firebird test server. Each test fills the LOG table
 * through the fixture's connection, points a firebird::SqlDataSet at a statement, and has the
 * Provider open a dataset::ResultSet from it. The checks cover the field definitions and packet
 * parameters the provider derives from the statement and the table, texts of every size under
 * several inline limits, and the XML packet of the opened set. They also cover how failed or
 * cancelled opens leave the set closed while the connection stays usable. The progress and waiting
 * callbacks slow, observe and cancel a fetch, from another thread or from the caller's own.
 */
#include "dataset/Provider.h"
#include "dataset/XmlPacket.h"

#include "firebird/DatabaseError.h"
#include "firebird/SqlConnection.h"
#include "firebird/SqlDataSet.h"
#include "firebird/Transaction.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <future>
#include <optional>
#include <string>
#include <thread>

namespace {

using dataset::FieldType;

// Bytes 1..255 in an order that shows any shifted or reordered piece.
std::string textOf(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 131 + seed + i / 997) % 255 + 1);
    return text;
}

// Each test gets a new test database with the LOG table and an index on its DATA column, and a
// connection opened with the admin login, locale code 0000 and dialect 3.
class ProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_SERVER();
        db_.emplace();
        db_->createLogTable();
        db_->execute("CREATE INDEX IX_DATA ON LOG(DATA)");
        auto& p = connection_.params();
        testsupport::addAdminLogin(p, db_->dsn());
        // Locale code 0000 gives the packet LCID 0 that the first test expects; the packet test
        // sets other codes case by case.
        p.add("LocaleCode=0000");
        p.add("SQLDialect=3");
        connection_.open();
    }

    // Inserts one LOG row with a fixed date, time, user and action, and passes the text as the
    // statement's single parameter; the tests expect a nullopt to read back as a null LOG.
    void insertText(int id, const std::optional<std::string>& text) {
        testsupport::executeWithTextBlob(
            connection_.attachment(),
            "INSERT INTO LOG (ID, DATA, HORA, USUARIO, ACAO, LOG) VALUES (" + std::to_string(id) +
                ", '2014-03-04', '08:05:07.25', 'ANA', 'SQL', ?)",
            text);
    }

    // Fills LOG on the server in one statement: IDs 1 to count, user 'U' and LOG 'texto ' followed
    // by the ID, with the other columns not given.
    void insertRows(int count) {
        connection_.execute(
            "EXECUTE BLOCK AS DECLARE i INT = 1; BEGIN WHILE (i <= " + std::to_string(count) +
            ") DO BEGIN INSERT INTO LOG (ID, USUARIO, LOG) VALUES (:i, 'U', 'texto ' || :i); "
            "i = i + 1; END END");
    }

    std::optional<testsupport::TestDatabase> db_;
    firebird::SqlConnection connection_;
};

TEST_F(ProviderTest, FieldsComeFromTheDescriptionAndRowsInOrder) {
    connection_.execute(
        "INSERT INTO LOG VALUES (2, '2014-03-04', '00:00:05', 'D''AVILA', 'EXECUTOU', NULL, "
        "'A&B, <x>' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'C:\\DIR')");
    connection_.execute(
        "INSERT INTO LOG (ID, USUARIO, TABELA, LOG) VALUES (1, '\xE7\xE3', '', '')");
    firebird::SqlDataSet sql(connection_, "SELECT * FROM LOG ORDER BY ID");
    dataset::Provider provider(sql);
    dataset::ResultSet set;
    provider.open(set);
    ASSERT_TRUE(set.active());
    // The default inline limit is in force here; the next test shows inlinedTexts turns false only
    // when the limit is 0.
    EXPECT_TRUE(provider.inlinedTexts());

    struct Expected {
        const char* name;
        FieldType type;
        int size;
        bool required;
    };
    // The expected fields follow the table's column order, with ID as a required Float and LOG as
    // a Memo of size 0.
    const Expected expected[] = {
        {"ID", FieldType::Float, 0, true},     {"DATA", FieldType::Date, 0, false},
        {"HORA", FieldType::Time, 0, false},   {"USUARIO", FieldType::String, 30, false},
        {"ACAO", FieldType::String, 8, false}, {"TABELA", FieldType::String, 31, false},
        {"LOG", FieldType::Memo, 0, false}};
    ASSERT_EQ(set.fields().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const dataset::FieldDef& f = set.fields()[i];
        EXPECT_EQ(f.name, expected[i].name);
        EXPECT_EQ(f.type, expected[i].type) << f.name;
        EXPECT_EQ(f.size, expected[i].size) << f.name;
        EXPECT_EQ(f.required, expected[i].required) << f.name;
    }

    // ORDER BY ID makes row 0 the ID 1 row, whose empty TABELA and LOG must read as empty values
    // and not as nulls, while the ID 2 row leaves TABELA null.
    ASSERT_EQ(set.recordCount(), 2u);
    EXPECT_EQ(set.floatValue(0, 0), 1.0);
    EXPECT_TRUE(set.isNull(0, 1));
    EXPECT_EQ(set.text(0, 3), "\xE7\xE3");
    EXPECT_FALSE(set.isNull(0, 5));
    EXPECT_FALSE(set.isNull(0, 6));
    EXPECT_EQ(set.text(0, 6), "");
    const auto date = set.date(1, 1);
    EXPECT_EQ(std::tie(date.year, date.month, date.day), std::make_tuple(2014, 3, 4));
    EXPECT_TRUE(set.isNull(1, 5));

    // Row ID 1 carries only ID, USUARIO and the empty TABELA: its null columns and its empty LOG
    // memo get no attribute. HORA is written as hh:mm:ss followed by three digits of milliseconds.
    // The apostrophe, ampersand, angle brackets, CR, LF and backslash become entities.
    EXPECT_EQ(dataset::toXmlPacket(set).substr(dataset::toXmlPacket(set).find("<PARAMS")),
              "<PARAMS DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" UNIQUE_KEY=\"1\" "
              "LCID=\"0\"/></METADATA><ROWDATA>"
              "<ROW ID=\"1\" USUARIO=\"\xE7\xE3\" TABELA=\"\"/>"
              "<ROW ID=\"2\" DATA=\"20140304\" HORA=\"00:00:05000\" USUARIO=\"D&apos;AVILA\" "
              "ACAO=\"EXECUTOU\" LOG=\"A&amp;B, "
              "&lt;x&gt;&#013;&#010;C:&#092;DIR\"/></ROWDATA></DATAPACKET>");
}

TEST_F(ProviderTest, EveryTextArrivesWholeWhateverItsSize) {
    // The sizes sit one below, at and one above the default inline limit, plus 100 000 and ten
    // million bytes, an empty text, a null, and 16 and 17 bytes on either side of the limit 16
    // used below.
    const std::size_t n = dataset::Provider::kDefaultInlineLimit;
    const std::vector<std::optional<std::string>> texts = {std::string("a\xE7\xE3o \x80\xFF"),
                                                           std::string(),
                                                           std::nullopt,
                                                           textOf(n - 1, 1),
                                                           textOf(n, 2),
                                                           textOf(n + 1, 3),
                                                           textOf(100'000, 4),
                                                           textOf(10'000'000, 5),
                                                           textOf(16, 6),
                                                           textOf(17, 7)};
    for (std::size_t i = 0; i < texts.size(); ++i)
        insertText(static_cast<int>(i) + 1, texts[i]);

    // Every blob read, the inline texts of the chosen limit, and a limit that the short ones cross.
    for (const std::size_t limit : {std::size_t{0}, n, std::size_t{16}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        firebird::SqlDataSet sql(connection_, "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID");
        dataset::Provider provider(sql);
        // The plan of a loopback link: a busy machine can make its round trip
        // look like a slow link's, which brings the texts packed.
        provider.setRoundTrip(std::chrono::microseconds{0});
        provider.setInlineTextLimit(limit);
        dataset::ResultSet set;
        provider.open(set);
        // With limit 0 no text is inlined, so every LOG here must come through a blob read and
        // still arrive whole.
        EXPECT_EQ(provider.inlinedTexts(), limit != 0);
        ASSERT_EQ(set.recordCount(), texts.size());
        for (std::size_t r = 0; r < texts.size(); ++r) {
            EXPECT_EQ(set.isNull(r, 6), !texts[r].has_value()) << "row " << r;
            // Compared by hand: a failure must not print ten megabytes.
            const std::string_view got = set.text(r, 6);
            const std::string& want = texts[r].value_or("");
            EXPECT_EQ(got.size(), want.size()) << "row " << r;
            EXPECT_TRUE(got == want) << "row " << r;
            EXPECT_EQ(set.text(r, 3), "ANA");
            // HORA was inserted as 08:05:07.25, so its millisecond must read 250 under every
            // limit.
            EXPECT_EQ(set.time(r, 2).millisecond, 250);
        }
    }
}

TEST_F(ProviderTest, PacketAttributesFollowTheStatementAndTheTable) {
    connection_.execute(
        "CREATE TABLE PAIR (A DOUBLE PRECISION NOT NULL, B VARCHAR(5) NOT NULL, C VARCHAR(5), "
        "PRIMARY KEY (B, A))");
    // A unique index on C lets the last case show the primary key (B, A) taking the unique key's
    // place ahead of it.
    connection_.execute("CREATE UNIQUE INDEX UQ_C ON PAIR (C)");
    struct Case {
        const char* sql;
        const char* localeCode;
        dataset::PacketParams params;
    };
    // PacketParams holds the default order, the primary key and the unique key as 1-based column
    // positions, then the LCID. In the second case ID is column 2, so ORDER BY LOG, ID gives {1,
    // 2}, and locale code 0416 gives LCID 0x416. A descending order gives no default order, and an
    // empty code gives LCID 0. In the PAIR case the key B, A lists as columns 3 and 2.
    const Case cases[] = {
        {"SELECT * FROM LOG ORDER BY ID", "0000", {{1}, {1}, {1}, 0}},
        {"SELECT LOG, ID FROM LOG ORDER BY LOG, ID", "0416", {{1, 2}, {2}, {2}, 0x416}},
        {"SELECT USUARIO FROM LOG", "", {{}, {}, {}, 0}},  // the key is not in the set
        {"SELECT * FROM LOG ORDER BY ID DESC", "0000", {{}, {1}, {1}, 0}},
        {"SELECT * FROM LOG L JOIN LOG M ON M.ID = L.ID", "0000", {{}, {}, {}, 0}},  // ID twice
        // The primary key counts as the unique key before any other unique index.
        {"SELECT C, A, B FROM PAIR ORDER BY B", "0000", {{3}, {3, 2}, {3, 2}, 0}},
    };
    // One provider for them all, as the window has: what it keeps of a table
    // must not answer for another.
    firebird::SqlDataSet sql(connection_);
    dataset::Provider provider(sql);
    dataset::ResultSet set;
    for (const Case& c : cases) {
        // The locale code is changed on the open connection's parameters before each open of the
        // shared provider.
        connection_.params().setValue("LocaleCode", c.localeCode);
        sql.setCommandText(c.sql);
        provider.open(set);
        EXPECT_EQ(set.params().defaultOrder, c.params.defaultOrder) << c.sql;
        EXPECT_EQ(set.params().primaryKey, c.params.primaryKey) << c.sql;
        EXPECT_EQ(set.params().uniqueKey, c.params.uniqueKey) << c.sql;
        EXPECT_EQ(set.params().lcid, c.params.lcid) << c.sql;
    }
}

TEST_F(ProviderTest, FailedStatementLeavesTheSetClosedAndTheConnectionUsable) {
    insertRows(3);
    firebird::SqlDataSet sql(connection_, "SELECT * FROM LOG ORDER BY ID");
    dataset::Provider provider(sql);
    dataset::ResultSet set;
    std::vector<dataset::ResultSetEvent> events;
    set.subscribe([&](dataset::ResultSetEvent e) { events.push_back(e); });
    provider.open(set);

    // Refused by the server, and a column the set has no type for.
    for (const char* failing : {"SELECT * FROM NO_SUCH_TABLE", "SELECT COUNT(*) FROM LOG"}) {
        sql.setCommandText(failing);
        EXPECT_THROW(provider.open(set), firebird::DatabaseError) << failing;
        EXPECT_FALSE(set.active());
    }
    // Only the first failing open closes the set. The second finds it already closed and tells
    // nothing, so exactly one Opened and one Closed are heard.
    EXPECT_EQ(events,
              (std::vector{dataset::ResultSetEvent::Opened, dataset::ResultSetEvent::Closed}));

    // A last open on the same provider and data set must succeed and return IDs 2 and 3, so
    // neither failure left the statement or the connection unusable.
    sql.setCommandText("SELECT * FROM LOG WHERE ID >= 2 ORDER BY ID");
    provider.open(set);
    EXPECT_EQ(set.recordCount(), 2u);
}

TEST_F(ProviderTest, CancelFromAnotherThreadEndsTheOpenAndTheConnectionGoesOn) {
    insertRows(20000);
    firebird::SqlDataSet sql(connection_, "SELECT * FROM LOG ORDER BY ID");
    dataset::Provider provider(sql);
    std::promise<void> fetching, cancelled;
    std::size_t calls = 0;
    // The progress callback runs every 1000 fetched rows, and each call must report 1000 times its
    // own count. The first call blocks the fetch until the other thread has called cancel, so the
    // cancel lands while rows are still to come.
    provider.setProgress(
        [&](std::size_t rows) {
            EXPECT_EQ(rows, 1000 * ++calls);
            if (calls == 1) {
                fetching.set_value();
                cancelled.get_future().wait();
            }
        },
        1000);
    dataset::ResultSet set;
    // The canceller waits for the first progress call, cancels, and only then releases the blocked
    // fetch.
    std::thread canceller([&] {
        fetching.get_future().wait();
        provider.cancel();
        cancelled.set_value();
    });
    try {
        provider.open(set);
        ADD_FAILURE() << "not cancelled";
    } catch (const firebird::DatabaseError& e) {
        EXPECT_EQ(e.engineCode(), isc_cancelled);
    }
    canceller.join();
    EXPECT_FALSE(set.active());

    // Nothing of the cancel is left over for the next statements.
    provider.setProgress(nullptr);
    provider.open(set);
    EXPECT_EQ(set.recordCount(), 20000u);
    connection_.execute("INSERT INTO LOG (ID) VALUES (0)");
}

TEST_F(ProviderTest, AWaitingCallerCancelsWhatTheServerIsStillWorkingOn) {
    insertRows(10);
    // Seconds of work on the server before it could give a first row.
    firebird::SqlDataSet sql(connection_,
                             "SELECT l.* FROM LOG l, RDB$FIELDS a, RDB$FIELDS b, RDB$FIELDS c "
                             "WHERE a.RDB$FIELD_NAME = b.RDB$FIELD_NAME || 'x'");
    dataset::Provider provider(sql);
    std::vector<std::size_t> seen;
    const auto caller = std::this_thread::get_id();
    // While open waits, the waiting callback runs every 20 ms with the rows fetched so far, on the
    // thread that called open. Cancelling from inside it on the third call must end the open with
    // isc_cancelled.
    provider.setWaiting(
        [&](std::size_t rows) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            seen.push_back(rows);
            if (seen.size() == 3)
                provider.cancel();
        },
        std::chrono::milliseconds(20));
    dataset::ResultSet set;
    try {
        provider.open(set);
        ADD_FAILURE() << "not cancelled";
    } catch (const firebird::DatabaseError& e) {
        EXPECT_EQ(e.engineCode(), isc_cancelled);
    }
    EXPECT_FALSE(set.active());
    EXPECT_GE(seen.size(), 3u);
    // The statement gives no row until the server's work is done, so the first call must see 0
    // rows.
    EXPECT_EQ(seen.front(), 0u);

    // Waiting the whole way through brings every row, on the caller's thread.
    sql.setCommandText("SELECT * FROM LOG ORDER BY ID");
    seen.clear();
    // With no interval given the callback's default interval applies, and the ten rows must arrive
    // with at least one waiting call made.
    provider.setWaiting([&](std::size_t rows) { seen.push_back(rows); });
    provider.open(set);
    EXPECT_EQ(set.recordCount(), 10u);
    EXPECT_FALSE(seen.empty());
}

TEST_F(ProviderTest, AWaitingCallerGetsTheFirstRowsAtOnceAndTheLaterOnesAtMostAsOftenAsAsked) {
    insertRows(20000);
    firebird::SqlDataSet sql(connection_, "SELECT * FROM LOG ORDER BY ID");
    dataset::Provider provider(sql);
    // A fetch slow enough for many calls of the caller.
    provider.setProgress(
        [](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }, 1000);
    struct Case {
        std::chrono::milliseconds appendEvery;
        bool grows;  // the set grows while waiting, once the first rows are shown
    };
    for (const Case c :
         {Case{std::chrono::milliseconds(0), true}, Case{std::chrono::hours(1), false}}) {
        std::vector<std::size_t> counts;
        dataset::ResultSet set;
        // The callback keeps each distinct record count in the order seen, and the set counts as 0
        // while not yet active. Calls come every 1 ms. appendEvery sets how often fetched rows
        // reach the set once the first ones are shown: 0 lets it grow on every call, and an hour
        // holds it at its first rows until open returns.
        provider.setWaiting(
            [&](std::size_t) {
                const std::size_t n = set.active() ? set.recordCount() : 0;
                if (counts.empty() || counts.back() != n)
                    counts.push_back(n);
            },
            std::chrono::milliseconds(1), c.appendEvery);
        provider.open(set);
        SCOPED_TRACE(c.appendEvery.count());
        // Every row at the end, whatever came before.
        EXPECT_EQ(set.recordCount(), 20000u);
        // The first rows, up to a screen and more, as they come.
        counts.erase(
            std::remove_if(counts.begin(), counts.end(),
                           [](std::size_t n) { return n < dataset::Provider::kFirstRows; }),
            counts.end());
        // Counts below kFirstRows were dropped, so at least one count at or above it must have
        // been seen, and it must be below the full 20000.
        ASSERT_FALSE(counts.empty()) << "no screen of rows shown while the fetch ran";
        EXPECT_LT(counts.front(), 20000u);
        // More than one remaining count means the set grew during the wait, which only appendEvery
        // 0 must allow.
        EXPECT_EQ(counts.size() > 1, c.grows);
    }
}

}  // namespace
