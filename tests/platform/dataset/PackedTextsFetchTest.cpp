// The fetch with packed texts against a plain cursor over the same statement,
// and the server's packing against the reference packer.

#include "dataset/LateTexts.h"
#include "dataset/Provider.h"
#include "dataset/ResultDescription.h"
#include "dataset/fetch/FetchCancel.h"
#include "dataset/fetch/FetchPlan.h"
#include "dataset/fetch/PackedTextFetch.h"
#include "dataset/fetch/PackedTexts.h"
#include "dataset/fetch/RowFetch.h"

#include "firebird/DatabaseError.h"
#include "firebird/SqlConnection.h"
#include "firebird/SqlDataSet.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include "PackedTextPacker.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Format = dataset::PackedTextFormat;
using Rows = std::vector<std::vector<std::optional<std::string>>>;

// A round trip for which the fetch plan packs the texts, and reads them once
// the rows are in.
constexpr std::chrono::microseconds kSlowLink = std::chrono::milliseconds(2);
// One for which it reads them alongside the rows.
constexpr std::chrono::microseconds kSlowerLink = std::chrono::milliseconds(20);
// One for which texts after the rows of a statement ordered by the primary key
// are named by their place, in the rows' transaction.
constexpr std::chrono::microseconds kFastLink{500};

// Bytes 1..255 in an order that shows any shifted or reordered piece.
std::string textOf(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 131 + seed + i / 997) % 255 + 1);
    return text;
}

std::string number(double d) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", d);
    return b;
}

class PackedTextsFetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_SERVER();
        db_.emplace();
        db_->createLogTable();
        auto& p = connection_.params();
        testsupport::addAdminLogin(p, db_->dsn());
        p.add("SQLDialect=3");
        connection_.open();
        admin_ = db_->attachAsSysdba();
    }

    void insertText(double id, const std::optional<std::string>& text) {
        testsupport::executeWithTextBlob(
            connection_.attachment(),
            "INSERT INTO LOG (ID, DATA, HORA, USUARIO, ACAO, LOG) VALUES (" + std::to_string(id) +
                ", '2014-03-04', '08:05:07.25', 'ANA', NULL, ?)",
            text);
    }

    // Rows 1..count with short texts and, from row `longFrom` on, every
    // `longEvery`th with a text of `longBytes`, made by the server.
    void insertRows(int count, int longFrom, int longEvery, int longBytes) {
        connection_.execute(
            "EXECUTE BLOCK AS DECLARE i INT = 1; BEGIN WHILE (i <= " + std::to_string(count) +
            ") DO BEGIN INSERT INTO LOG (ID, DATA, USUARIO, LOG) VALUES (:i, '2015-01-02', 'U', "
            "IIF(:i >= " +
            std::to_string(longFrom) + " AND MOD(:i, " + std::to_string(longEvery) +
            ") = 0, CAST(RPAD('', 30000, 'ab' || :i) AS BLOB SUB_TYPE TEXT) || RPAD('', " +
            std::to_string(longBytes - 30000) + ", 'cd'), 'texto ' || :i)); i = i + 1; END END");
    }

    // Every row of the statement through a plain cursor, every blob read: each
    // value as the bytes that name it, null as an absent one.
    Rows plainCursor(const std::string& sql) {
        firebird::Attachment db = db_->attachAsSysdba();
        Rows rows;
        firebird::TransactionOptions options;
        options.isolation = firebird::TransactionOptions::Isolation::Concurrency;
        firebird::Transaction tr = firebird::Transaction::start(db, options);
        {
            firebird::Statement st = firebird::Statement::prepare(db, tr, sql);
            st.execute();
            while (st.fetch()) {
                auto& row = rows.emplace_back();
                for (int c = 0; c < static_cast<int>(st.columns().size()); ++c) {
                    using firebird::ColumnType;
                    const ColumnType type = st.columns()[static_cast<std::size_t>(c)].type;
                    if (st.isNull(c))
                        row.emplace_back();
                    else if (type == ColumnType::Blob)
                        row.emplace_back(st.blobValue(c));
                    else if (type == ColumnType::Double || type == ColumnType::Float)
                        row.emplace_back(number(st.doubleValue(c)));
                    else if (type == ColumnType::Date)
                        row.emplace_back(std::to_string(st.dateValue(c)));
                    else if (type == ColumnType::Time)
                        row.emplace_back(std::to_string(st.timeValue(c)));
                    else
                        row.emplace_back(std::string(st.textValue(c)));
                }
            }
        }
        tr.commit();
        return rows;
    }

    // The same through the result set.
    static Rows held(const dataset::ResultSet& set) {
        Rows rows;
        for (std::size_t r = 0; r < set.recordCount(); ++r) {
            auto& row = rows.emplace_back();
            for (int f = 0; f < static_cast<int>(set.fields().size()); ++f) {
                if (set.isNull(r, f)) {
                    row.emplace_back();
                    continue;
                }
                switch (set.fields()[static_cast<std::size_t>(f)].type) {
                    case dataset::FieldType::Float:
                        row.emplace_back(number(set.floatValue(r, f)));
                        break;
                    case dataset::FieldType::Date:
                        row.emplace_back(std::to_string(set.rawDate(r, f)));
                        break;
                    case dataset::FieldType::Time:
                        row.emplace_back(std::to_string(set.rawTime(r, f)));
                        break;
                    default:
                        row.emplace_back(std::string(set.text(r, f)));
                }
            }
        }
        return rows;
    }

    // Compared by hand: a failure must not print megabytes.
    static void expectSame(const Rows& got, const Rows& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t r = 0; r < got.size(); ++r) {
            for (std::size_t f = 0; f < got[r].size(); ++f) {
                const auto& a = got[r][f];
                const auto& b = want[r][f];
                EXPECT_EQ(a.has_value(), b.has_value()) << "row " << r << " field " << f;
                if (a && b) {
                    EXPECT_EQ(a->size(), b->size()) << "row " << r << " field " << f;
                    EXPECT_TRUE(*a == *b) << "row " << r << " field " << f;
                }
            }
        }
    }

    // The connection's attachment on the server; asked anew each time, for a
    // lost attachment makes the connection again.
    std::int64_t mine() {
        firebird::Transaction tr = firebird::Transaction::start(connection_.attachment());
        firebird::Statement st = firebird::Statement::prepare(
            connection_.attachment(), tr, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        st.execute();
        st.fetch();
        return st.integerValue(0);
    }

    int attachmentsOpen() {
        firebird::Transaction tr = firebird::Transaction::start(admin_);
        firebird::Statement st = firebird::Statement::prepare(
            admin_, tr,
            "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
            "MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        st.execute();
        st.fetch();
        return static_cast<int>(st.integerValue(0));
    }

    // The attachment on which the packing block runs, waited for up to five
    // seconds; none when it has ended or not started by then.
    std::optional<long long> packingAttachment() {
        for (int i = 0; i < 500; ++i) {
            firebird::Transaction tr = firebird::Transaction::start(admin_);
            firebird::Statement st = firebird::Statement::prepare(
                admin_, tr,
                "SELECT FIRST 1 MON$ATTACHMENT_ID FROM MON$STATEMENTS WHERE MON$STATE > 0 AND "
                "MON$SQL_TEXT STARTING WITH 'EXECUTE BLOCK' AND "
                "MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
            st.execute();
            if (st.fetch())
                return st.integerValue(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // An attachment whose client closed its link the server ends in its own
    // time: the count, once it is `expected` or five seconds have passed.
    int attachmentsOpenOnceSettled(int expected) {
        int open = attachmentsOpen();
        for (int i = 0; i < 100 && open != expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            open = attachmentsOpen();
        }
        return open;
    }

    std::optional<testsupport::TestDatabase> db_;
    firebird::SqlConnection connection_;
    firebird::Attachment admin_;
};

TEST_F(PackedTextsFetchTest, EveryTextArrivesWholeAndInTheStatementsOrder) {
    const std::size_t n = dataset::Provider::kDefaultInlineLimit;
    const std::size_t piece = 1000;
    const std::size_t most = Format::kMaxText;
    const std::size_t column = Format::kColumnBytes;
    const std::size_t whole = column - Format::kHeaderRoom;
    const std::vector<std::optional<std::string>> texts = {
        std::string("a\xE7\xE3o \x80\xFF"),
        std::string(),
        std::nullopt,
        textOf(n, 1),
        textOf(n + 1, 2),
        textOf(2 * piece, 3),
        textOf(2 * piece + 1, 4),
        textOf(whole, 9),
        textOf(whole + 1, 10),
        textOf(column, 11),
        textOf(column + 1, 12),
        textOf(75'000, 5),
        textOf(most, 6),
        textOf(most + 1, 7),
        textOf(3'000'000, 8),
        std::string(n + 5, '\0') + "\xFF",
    };
    // Inserted in an order the statement's ORDER BY turns around.
    for (std::size_t i = 0; i < texts.size(); ++i)
        insertText(static_cast<double>(texts.size() - i), texts[i]);
    const std::string sql = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID DESC";
    const auto want = plainCursor(sql);

    for (const std::size_t limit : {n, std::size_t{16}}) {
        SCOPED_TRACE("inline limit " + std::to_string(limit));
        firebird::SqlDataSet statement(connection_, sql);
        dataset::Provider provider(statement);
        provider.setRoundTrip(kSlowLink);
        provider.setInlineTextLimit(limit);
        dataset::ResultSet set;
        provider.open(set);
        EXPECT_TRUE(provider.inlinedTexts());
        // Only the texts too long to be packed.
        EXPECT_EQ(provider.blobsRead(), 2u);
        expectSame(held(set), want);
        EXPECT_EQ(statement.commandText(), sql);
    }
    EXPECT_EQ(attachmentsOpen(), 1);  // the test's own connection
}

TEST_F(PackedTextsFetchTest, TheServerPacksByteForByteAsTheFormatSays) {
    const std::size_t whole = Format::kColumnBytes - Format::kHeaderRoom;
    const std::size_t sizes[] = {0,
                                 1,
                                 170,
                                 whole,
                                 whole + 1,
                                 Format::kColumnBytes,
                                 Format::kColumnBytes + 1,
                                 2 * Format::kColumnBytes + 7};
    // Every size after every other, so each starts at many places of a column;
    // nulls among them, and the longest text packed and one too long.
    int id = 0;
    const auto insert = [&](const std::optional<std::size_t>& size) {
        ++id;
        insertText(id,
                   size ? std::optional(textOf(*size, static_cast<unsigned>(id))) : std::nullopt);
    };
    for (const std::size_t a : sizes) {
        for (const std::size_t b : sizes) {
            insert(a);
            insert(b);
        }
        insert(std::nullopt);
    }
    insert(Format::kMaxText);
    insert(170);
    insert(Format::kMaxText + 1);
    insert(1);
    const std::string sql = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID DESC";
    firebird::Attachment& db = connection_.attachment();
    firebird::Transaction tr = firebird::Transaction::start(db);
    firebird::Statement described = firebird::Statement::prepare(db, tr, sql);
    using Keys = dataset::PackedTextKeys;
    for (const Keys keys : {Keys::RecordVersions, Keys::Places}) {
        SCOPED_TRACE(keys == Keys::Places ? "by place" : "by record version");
        const auto q = dataset::packedTextQueries(sql, described.columns(), keys);
        ASSERT_TRUE(q);

        // By place each text is named by its place among those not null.
        std::vector<packing::Text> texts;
        std::int64_t place = 0;
        firebird::Statement rows = firebird::Statement::prepare(db, tr, q->rows);
        rows.execute();
        while (rows.fetch()) {
            const int text = q->textColumn;
            const auto bytes =
                rows.isNull(text) ? std::nullopt : std::optional(rows.blobValue(text));
            if (keys == Keys::Places)
                texts.push_back({"", bytes ? place++ : 0, bytes});
            else
                texts.push_back({std::string(rows.textValue(q->recordKeyColumn)),
                                 rows.integerValue(q->versionColumn), bytes});
        }
        ASSERT_EQ(texts.size(), static_cast<std::size_t>(id));
        const std::vector<packing::Row> want =
            packing::pack(texts, keys == Keys::Places ? Format::kColumnsByPlace : Format::kColumns);

        firebird::Statement packed = firebird::Statement::prepare(db, tr, q->texts);
        packed.execute();
        std::size_t r = 0;
        while (packed.fetch()) {
            ASSERT_LT(r, want.size());
            for (int c = 0; c < static_cast<int>(Format::kColumns); ++c) {
                const auto& w = want[r][static_cast<std::size_t>(c)];
                ASSERT_EQ(packed.isNull(c), !w) << "row " << r << " column " << c;
                // Compared by hand: a failure must not print kilobytes.
                EXPECT_TRUE(!w || packed.textValue(c) == *w) << "row " << r << " column " << c;
            }
            ++r;
        }
        EXPECT_EQ(r, want.size());
    }
}

TEST_F(PackedTextsFetchTest, RowsCommittedDuringTheFetchAreNeitherDuplicatedNorMixed) {
    insertRows(3000, 1000, 50, 40000);
    const std::string sql = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID";
    const auto want = plainCursor(sql);
    // New rows among the old ones, two long texts changed and two rows deleted.
    const auto change = [&] {
        firebird::Transaction tr = firebird::Transaction::start(admin_);
        for (const char* sql :
             {"INSERT INTO LOG (ID, LOG) SELECT ID + 0.5, CAST(RPAD('', 30000, 'new') AS "
              "BLOB SUB_TYPE TEXT) || RPAD('', 9000, 'x') FROM LOG WHERE ID > 0 AND "
              "MOD(CAST(ID AS INTEGER), 50) = 0",
              "UPDATE LOG SET LOG = CAST(RPAD('', 30000, 'upd') AS BLOB SUB_TYPE TEXT) || "
              "RPAD('', 5000, 'y') WHERE ID IN (1500, 2000)",
              "DELETE FROM LOG WHERE ID IN (1550, 2950)"}) {
            firebird::Statement st = firebird::Statement::prepare(admin_, tr, sql);
            st.execute();
        }
        tr.commit();
    };

    {
        SCOPED_TRACE("committed while the provider fetches");
        firebird::SqlDataSet statement(connection_, sql);
        dataset::Provider provider(statement);
        provider.setRoundTrip(kSlowLink);
        bool changed = false;
        // Called at once when the fetch has started: after the fetch's own
        // snapshot and, as a rule, before the packed texts' attachment makes
        // its own, which then sees the changes.
        provider.setWaiting([&](std::size_t) {
            if (!changed) {
                changed = true;
                change();
            }
        });
        dataset::ResultSet set;
        provider.open(set);
        ASSERT_TRUE(changed);
        expectSame(held(set), want);
    }

    // Back as they were, then changed for certain between the rows' snapshot
    // and the packed texts': the texts of the records changed or deleted
    // meanwhile do not match the rows' record versions, and are read as blobs.
    db_->execute("DELETE FROM LOG");
    insertRows(3000, 1000, 50, 40000);
    const auto before = plainCursor(sql);
    firebird::Attachment& db = connection_.attachment();
    firebird::TransactionOptions snapshot;
    snapshot.isolation = firebird::TransactionOptions::Isolation::Concurrency;
    firebird::Transaction tr = firebird::Transaction::start(db, snapshot);
    firebird::Statement described = firebird::Statement::prepare(db, tr, sql);
    change();
    const dataset::FetchPlan plan =
        dataset::chooseFetchPlan(kSlowLink, sql, described.columns(), 1000);
    dataset::RowStore rows(dataset::fieldDefs(described.columns()));
    std::size_t blobs = 0;
    dataset::RowFetchOptions options;
    options.connection = connection_.connectionParams();
    options.blobsRead = &blobs;
    dataset::FetchCancel cancel;
    EXPECT_EQ(dataset::fetchRows(plan, db, tr, described, rows, options, cancel),
              dataset::TextWay::Packed);
    EXPECT_EQ(blobs, 4u) << "the two texts changed and the two rows deleted";
    dataset::ResultSet set;
    set.open(std::move(rows), {});
    expectSame(held(set), before);
}

// A text read ahead on the rows' attachment while they arrive holds them: no
// row is read until it lets go, so its requests go out at once rather than
// after the rows' next one.
TEST_F(PackedTextsFetchTest, TheRowsWaitWhileARequestOnTheirAttachmentHoldsThem) {
    insertRows(50, 1000, 50, 10);
    const std::string sql = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID";
    firebird::Attachment& db = connection_.attachment();
    firebird::Transaction tr = firebird::Transaction::start(db);
    firebird::Statement described = firebird::Statement::prepare(db, tr, sql);
    const dataset::FetchPlan plan =
        dataset::chooseFetchPlan(kSlowLink, sql, described.columns(), 1000);
    dataset::RowStore rows(dataset::fieldDefs(described.columns()));
    dataset::RowsPause pause;
    std::atomic<std::size_t> fetched{0};
    dataset::RowFetchOptions options;
    options.connection = connection_.connectionParams();
    options.pause = &pause;
    options.fetchedRows = &fetched;
    dataset::FetchCancel cancel;
    std::optional<dataset::RowsPause::Hold> hold(std::in_place, pause);
    std::exception_ptr failed;
    std::thread fetch([&] {
        try {
            dataset::fetchRows(plan, db, tr, described, rows, options, cancel);
        } catch (...) {
            failed = std::current_exception();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(fetched.load(), 0u);
    hold.reset();
    fetch.join();
    if (failed)
        std::rethrow_exception(failed);
    EXPECT_EQ(rows.size(), 50u);
}

// Over a slow link the texts' attachment is made before the statement is
// known; a statement whose texts do not come packed, or that the server
// refuses, leaves it unused, and it goes with the fetch.
TEST_F(PackedTextsFetchTest, TheTextsAttachmentMadeAheadGoesWithAFetchThatDoesNotUseIt) {
    insertText(1, std::string("a"));
    struct Case {
        const char* sql;
        bool refused;
    };
    const Case cases[] = {
        {"SELECT ID, LOG FROM LOG", false},         // not of the plain form
        {"SELECT * FROM LOG WHERE ID < 0", false},  // no rows
        {"SELECT * FROM NO_SUCH_TABLE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        firebird::SqlDataSet statement(connection_, c.sql);
        dataset::Provider provider(statement);
        provider.setRoundTrip(kSlowLink);
        dataset::ResultSet set;
        if (c.refused)
            EXPECT_THROW(provider.open(set), firebird::DatabaseError);
        else
            provider.open(set);
        EXPECT_EQ(set.active(), !c.refused);
        EXPECT_EQ(attachmentsOpen(), 1);  // the test's own connection
    }
}

// By record version the packing block is first prepared on the texts' own
// attachment. A block that server refuses, or describes otherwise than
// promised, brings no text and no error: each row then reads its blob.
TEST_F(PackedTextsFetchTest, APackingBlockTheServerRefusesBringsNoTextAndNoError) {
    insertText(1, std::string("a"));
    for (const char* block : {"SELECT * FROM NO_SUCH_TABLE", "SELECT LOG FROM LOG"}) {
        SCOPED_TRACE(block);
        {
            dataset::FetchCancel cancel;
            dataset::PackedTextFetch texts(connection_.connectionParams(), cancel, true);
            texts.start(block);
            std::optional<std::string> text;
            EXPECT_NO_THROW(text = texts.take(std::string(Format::kKeyBytes, '\0'), 0));
            EXPECT_EQ(text, std::nullopt);
        }
        EXPECT_EQ(attachmentsOpenOnceSettled(1), 1);
    }
}

TEST_F(PackedTextsFetchTest, CancelOrALostAttachmentEndsTheFetchCleanlyAndTheNextOneWorks) {
    // More long text than the packed texts' attachment reads ahead, so it is
    // still busy when it is cut off.
    insertRows(4000, 1, 10, 60000);
    const std::string sql = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID";

    // The rows come on the connection's attachment in every plan; the packed
    // texts on one of their own.
    enum class Cut { Cancel, Rows, Packed };
    const std::chrono::microseconds loopback{0};
    const struct {
        const char* name;
        std::chrono::microseconds roundTrip;
        Cut cut;
    } cases[] = {
        {"cancel", kSlowerLink, Cut::Cancel},
        {"the rows' attachment lost, texts inline", loopback, Cut::Rows},
        {"the packed texts' attachment lost", kSlowerLink, Cut::Packed},
        {"the rows' attachment lost, texts packed", kSlowerLink, Cut::Rows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long me = mine();
        firebird::SqlDataSet statement(connection_, sql);
        dataset::Provider provider(statement);
        provider.setRoundTrip(c.roundTrip);
        bool cut = false;
        provider.setProgress(
            [&](std::size_t) {
                if (cut)
                    return;
                cut = true;
                if (c.cut == Cut::Cancel) {
                    provider.cancel();
                    return;
                }
                // With texts packed, waits until their attachment is reading:
                // to be cut, or to be busy while the rows' one is.
                std::optional<long long> packed;
                for (int i = 0; i < 500 && c.roundTrip == kSlowerLink && !packed; ++i) {
                    firebird::Transaction tr = firebird::Transaction::start(admin_);
                    firebird::Statement st = firebird::Statement::prepare(
                        admin_, tr,
                        "SELECT FIRST 1 s.MON$ATTACHMENT_ID FROM MON$STATEMENTS s WHERE "
                        "s.MON$STATE > 0 AND s.MON$SQL_TEXT STARTING WITH 'EXECUTE BLOCK' AND "
                        "s.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND s.MON$ATTACHMENT_ID <> " +
                            std::to_string(me));
                    st.execute();
                    if (st.fetch())
                        packed = st.integerValue(0);
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ASSERT_EQ(packed.has_value(), c.roundTrip == kSlowerLink);
                const long long victim = c.cut == Cut::Packed ? *packed : me;
                admin_.executeImmediate("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                                        std::to_string(victim));
            },
            100);
        dataset::ResultSet set;
        try {
            provider.open(set);
            ADD_FAILURE() << "the fetch went on";
        } catch (const firebird::DatabaseError& e) {
            if (c.cut == Cut::Cancel)
                EXPECT_EQ(e.engineCode(), isc_cancelled);
            else
                EXPECT_NE(e.engineCode(), 0) << e.what();
            EXPECT_NE(std::string(e.what()), "");
        }
        EXPECT_TRUE(cut);
        EXPECT_FALSE(set.active());

        // Nothing left open but the connection. A lost attachment ends the
        // connection's too, for the server may have stopped answering on all
        // of them: the next search makes it again.
        if (c.cut != Cut::Cancel) {
            EXPECT_THROW(firebird::Transaction::start(connection_.attachment()),
                         firebird::DatabaseError)
                << "the connection was left to ask a server that may not answer";
            connection_.close();
            connection_.open();
        }
        EXPECT_EQ(attachmentsOpen(), 1);
        provider.setProgress(nullptr);
        provider.open(set);
        EXPECT_EQ(set.recordCount(), 4000u);
        EXPECT_EQ(set.text(9, 6).size(), 60000u);
    }
}

// The rows first, their texts after: a text asked for while the others
// arrive comes ahead of them, and the whole result is the plain cursor's.
// Rows ordered by the primary key bring their texts by place, in their own
// transaction; others by record version, on an attachment of their own.
TEST_F(PackedTextsFetchTest, TextsThatComeAfterTheRowsArriveWholeAndOneAskedForComesAhead) {
    // More text than the packed texts read ahead of the rows, so they are
    // still arriving when the rows are in.
    insertRows(2000, 1, 2, 60000);
    const struct {
        const char* name;
        const char* sql;
        bool onTheRowsAttachment;
    } cases[] = {
        {"by place", "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID", true},
        {"by record version", "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID DESC", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long me = mine();
        const auto want = plainCursor(c.sql);
        firebird::SqlDataSet statement(connection_, c.sql);
        dataset::Provider provider(statement);
        provider.setRoundTrip(kFastLink);
        provider.setTextsAfterRows(true);
        dataset::ResultSet set;
        provider.open(set);
        ASSERT_EQ(set.recordCount(), want.size());
        const auto progress = provider.textsProgress();
        ASSERT_TRUE(progress.has_value());
        EXPECT_TRUE(progress->rowsEnded);

        const std::size_t last = set.recordCount() - 1;
        EXPECT_FALSE(set.rows().arrivedText(last, 6).has_value()) << "the texts came too fast";
        EXPECT_EQ(std::string(set.text(last, 6)), *want[last][6]);
        // A row without a text has nothing to wait for.
        EXPECT_TRUE(set.isNull(0, 6) == !want[0][6].has_value());
        const std::optional<long long> packing = packingAttachment();
        ASSERT_TRUE(packing.has_value()) << "the texts came too fast";
        EXPECT_EQ(*packing == me, c.onTheRowsAttachment);

        provider.finishTexts();
        EXPECT_FALSE(provider.textsProgress().has_value());
        expectSame(held(set), want);
        // The first rows ask for their texts before the reading starts: by
        // place they are named by their place all the same.
        EXPECT_EQ(provider.blobsRead(), 0u) << "every text comes packed";
        EXPECT_EQ(attachmentsOpen(), 1);
    }
}

// A stream of texts ended, or cut off, after the rows: one error at most,
// nothing left open, and the next search works.
TEST_F(PackedTextsFetchTest, TextsCutOffAfterTheRowsEndWithOneErrorAndTheNextSearchWorks) {
    insertRows(2000, 1, 2, 60000);
    // Texts by place are read on the rows' attachment; by record version on
    // one of their own.
    const std::string byPlace = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID";
    const std::string byVersion = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID DESC";
    enum class Cut { Ended, Packed, Rows };
    const struct {
        const char* name;
        const std::string& sql;
        Cut cut;
    } cases[] = {
        {"the stream ended by a new search", byPlace, Cut::Ended},
        {"the stream by record version ended by a new search", byVersion, Cut::Ended},
        {"the packed texts' attachment lost", byVersion, Cut::Packed},
        {"the rows' attachment lost, texts by place", byPlace, Cut::Rows},
        {"the rows' attachment lost, texts by record version", byVersion, Cut::Rows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& sql = c.sql;
        const auto want = plainCursor(sql);
        const long long me = mine();
        firebird::SqlDataSet statement(connection_, sql);
        dataset::Provider provider(statement);
        provider.setRoundTrip(kFastLink);
        provider.setTextsAfterRows(true);
        dataset::ResultSet set;
        provider.open(set);
        ASSERT_TRUE(provider.textsProgress().has_value());
        ASSERT_FALSE(provider.textsProgress()->complete()) << "the texts came too fast";

        if (c.cut == Cut::Ended) {
            provider.endTexts();
            EXPECT_FALSE(provider.textsProgress().has_value());
        } else {
            std::string victim = std::to_string(me);
            if (c.cut == Cut::Packed)
                victim =
                    "(SELECT FIRST 1 s.MON$ATTACHMENT_ID FROM MON$STATEMENTS s WHERE "
                    "s.MON$STATE > 0 AND s.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                    "s.MON$ATTACHMENT_ID <> " +
                    std::to_string(me) + ")";
            // The packed texts start once the rows are in: waited for.
            std::optional<long long> found;
            for (int i = 0; i < 500 && !found; ++i) {
                firebird::Transaction tr = firebird::Transaction::start(admin_);
                firebird::Statement st = firebird::Statement::prepare(
                    admin_, tr, "SELECT " + victim + " FROM RDB$DATABASE");
                st.execute();
                st.fetch();
                if (!st.isNull(0))
                    found = st.integerValue(0);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_TRUE(found.has_value()) << "no attachment to cut";
            victim = std::to_string(*found);
            admin_.executeImmediate("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                                    victim);
            std::optional<dataset::LateTexts::Progress> progress;
            do {
                progress = provider.waitForTexts(std::chrono::seconds(30));
            } while (progress && !progress->error && !progress->complete());
            try {
                provider.finishTexts();
                // The cut came after the last request the texts needed: no
                // error, and the result is whole.
                expectSame(held(set), want);
            } catch (const firebird::DatabaseError& e) {
                EXPECT_NE(e.engineCode(), 0) << e.what();
            }
            EXPECT_FALSE(provider.textsProgress().has_value());
            if (c.cut == Cut::Rows) {
                connection_.close();
                connection_.open();
            }
        }
        EXPECT_EQ(attachmentsOpenOnceSettled(1), 1);
        provider.setTextsAfterRows(false);
        provider.open(set);
        expectSame(held(set), want);
    }
}

// A text read ahead comes in one request by its record's key, up to the
// statement's limit; a longer one says so, and comes as its blob.
TEST_F(PackedTextsFetchTest, OneTextByItsRecordsKeyComesWholeOrSaysItIsLonger) {
    const std::size_t most = Format::kOneBytes;
    const std::vector<std::optional<std::string>> texts = {
        std::string("a\xE7\xE3o \x80\xFF"), std::string(), textOf(most, 1), textOf(most + 1, 2),
        std::string(3, '\0') + "x"};
    for (std::size_t i = 0; i < texts.size(); ++i)
        insertText(static_cast<double>(i + 1), texts[i]);
    const std::string sql = "SELECT * FROM LOG ORDER BY ID";
    firebird::Attachment& db = connection_.attachment();
    firebird::Transaction tr = firebird::Transaction::start(db);
    firebird::Statement described = firebird::Statement::prepare(db, tr, sql);
    const auto queries = dataset::packedTextQueries(sql, described.columns());
    ASSERT_TRUE(queries.has_value());
    firebird::Statement rows = firebird::Statement::prepare(db, tr, queries->rows);
    firebird::Statement one = firebird::Statement::prepare(db, tr, queries->one);
    rows.execute();
    for (const auto& text : texts) {
        ASSERT_TRUE(rows.fetch());
        const std::string key(rows.textValue(queries->recordKeyColumn));
        ASSERT_TRUE(one.executeSingleton({key}));
        EXPECT_EQ(one.integerValue(1), static_cast<std::int64_t>(text->size()));
        if (text->size() > most) {
            EXPECT_TRUE(one.isNull(0));
            std::string longer;
            one.readBlob(2, longer);
            EXPECT_TRUE(longer == *text);
        } else {
            ASSERT_FALSE(one.isNull(0));
            EXPECT_TRUE(one.textValue(0) == *text);
        }
    }
    EXPECT_FALSE(one.executeSingleton({std::string(Format::kKeyBytes, '\xFF')}));
}

}  // namespace
