// The fetch that brings the texts beside the rows, and the rows over a
// compressed attachment of their own, against a plain cursor over the same
// statement.

#include "dataset/InlineTexts.h"
#include "dataset/Provider.h"

#include "firebird/DatabaseError.h"
#include "firebird/SqlConnection.h"
#include "firebird/SqlDataSet.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using dataset::LinkChoice;

// Bytes 1..255 in an order that shows any shifted or reordered piece.
std::string textOf(std::size_t size, unsigned seed) {
    // Each byte is (i*131 + seed + i/997) mod 255 plus 1, so it lies in 1..255 and is never zero;
    // with seed 1, byte 0 is 2 and byte 1 is 133. The i/997 term moves the pattern every 997
    // bytes, and distinct seeds keep texts of near-equal size apart.
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 131 + seed + i / 997) % 255 + 1);
    return text;
}

std::string number(double d) {
    char b[64];
    // Seventeen significant digits tell any two doubles apart, so cursor values and result set
    // values compare exactly as text.
    std::snprintf(b, sizeof b, "%.17g", d);
    return b;
}

// Pairs a LinkChoice handed to Provider::setLinkChoice with the name shown in SCOPED_TRACE; the
// fetch tests run once per entry of kStrategies.
struct Strategy {
    const char* name;
    LinkChoice choice;
};
const Strategy kStrategies[] = {
    {"texts beside", {true, false, 1}},
    {"texts beside in two streams, rows compressed", {true, true, 2}},
};

class TextsBesideTest : public ::testing::Test {
  protected:
    // The database is created only after the server check, then the connection under test logs in
    // as admin with dialect 3. admin_ is a separate sysdba attachment used to watch, change and
    // cut the fetch from outside it.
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

    // Any size of text, written piece by piece as a blob.
    void insertText(double id, const std::optional<std::string>& text) {
        // The blob is created and filled in the same transaction as the INSERT that references it,
        // and both are committed together at the end.
        firebird::Attachment& db = connection_.attachment();
        firebird::Transaction tr = firebird::Transaction::start(db);
        ISC_QUAD blob{};
        short nullFlag = text ? 0 : -1;
        if (text) {
            firebird::StatusVector sv;
            isc_blob_handle handle = 0;
            isc_create_blob2(sv.get(), db.handle(), tr.handle(), &handle, &blob, 0, nullptr);
            sv.check();
            // A segment length is an unsigned short, so the text goes in pieces of at most 32000
            // bytes: 75,000 bytes are written as 32000, 32000 and 11000.
            for (std::size_t at = 0; at < text->size(); at += 32000) {
                const auto n =
                    static_cast<unsigned short>(std::min<std::size_t>(32000, text->size() - at));
                isc_put_segment(sv.get(), &handle, n, text->data() + at);
                sv.check();
            }
            isc_close_blob(sv.get(), &handle);
            sv.check();
        }
        XSQLDA in{};
        in.version = SQLDA_VERSION1;
        in.sqln = in.sqld = 1;
        // SQL_BLOB plus one marks the parameter nullable, so sqlind is read: -1 sends NULL and the
        // zeroed blob id is not used.
        in.sqlvar[0].sqltype = SQL_BLOB + 1;
        in.sqlvar[0].sqllen = sizeof blob;
        in.sqlvar[0].sqldata = reinterpret_cast<char*>(&blob);
        in.sqlvar[0].sqlind = &nullFlag;
        // Every row gets the same date, time and user; only ID and LOG differ, and ID decides
        // where the row lands in the ORDER BY.
        const std::string sql = "INSERT INTO LOG (ID, DATA, HORA, USUARIO, ACAO, LOG) VALUES (" +
                                std::to_string(id) +
                                ", '2014-03-04', '08:05:07.25', 'ANA', NULL, ?)";
        firebird::StatusVector sv;
        isc_dsql_execute_immediate(sv.get(), db.handle(), tr.handle(), 0, sql.c_str(), 3, &in);
        sv.check();
        tr.commit();
    }

    // Rows 1..count with short texts and, from row `longFrom` on, every
    // `longEvery`th with a text of `longBytes`, made by the server.
    void insertRows(int count, int longFrom, int longEvery, int longBytes) {
        // Runs on the server as one EXECUTE BLOCK. A long text is 30000 bytes of RPAD joined to
        // longBytes - 30000 more, so longBytes must be at least 30000. insertRows(3000, 1000, 50,
        // 40000) gives 40000-byte texts to rows 1000, 1050 up to 3000, which is 41 rows, and short
        // texts to the rest.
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
    std::vector<std::vector<std::optional<std::string>>> plainCursor(const std::string& sql) {
        // A separate sysdba attachment in a concurrency transaction reads every row from one
        // snapshot, apart from the connection the provider uses.
        firebird::Attachment db = db_->attachAsSysdba();
        std::vector<std::vector<std::optional<std::string>>> rows;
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
                    // Values are rendered as held renders them: doubles through number, dates and
                    // times as their raw integers, blobs and everything else as their bytes.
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
    static std::vector<std::vector<std::optional<std::string>>> held(
        const dataset::ResultSet& set) {
        std::vector<std::vector<std::optional<std::string>>> rows;
        // recordCount and fields() drive the loops, so the shape comes from the set and rows keep
        // the set's order.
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
    static void expectSame(const std::vector<std::vector<std::optional<std::string>>>& got,
                           const std::vector<std::vector<std::optional<std::string>>>& want) {
        // Row counts must match before any field is looked at. Each mismatch then reports its row
        // and field index, with sizes printed and contents checked through a bare bool.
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

    // Counts user attachments other than admin_ itself; after a fetch ends, the only one expected
    // is connection_'s.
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

    // Optional, so no database is created when SetUp stops at the server check.
    std::optional<testsupport::TestDatabase> db_;
    firebird::SqlConnection connection_;
    firebird::Attachment admin_;
};

TEST_F(TextsBesideTest, EveryTextArrivesWholeAndInTheStatementsOrder) {
    const std::size_t n = dataset::Provider::kDefaultInlineLimit;
    const std::size_t piece = 1000;
    const std::size_t most = 256 * 1024;
    const std::size_t slot = dataset::RowFetchOptions{}.slotBytes;
    const std::size_t whole = slot - dataset::SplitTextQueries::kHeaderRoom;
    // Sizes sit one byte either side of each named bound: n, two pieces, a slot less its header
    // room, and a slot. 256 KiB, 75,000 and 3,000,000 bytes are also covered. The last text checks
    // that zero bytes inside a text are kept.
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
        textOf(slot, 11),
        textOf(slot + 1, 12),
        textOf(75'000, 5),
        textOf(most, 6),
        textOf(most + 1, 7),
        textOf(3'000'000, 8),
        std::string(n + 5, '\0') + "\xFF",
    };
    // Inserted in an order the statement's ORDER BY turns around.
    for (std::size_t i = 0; i < texts.size(); ++i)
        insertText(static_cast<double>(texts.size() - i), texts[i]);
    // The 16 texts got IDs 16 down to 1 in list order, so ORDER BY ID DESC returns them in the
    // order of the list.
    const std::string sql = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID DESC";
    const auto want = plainCursor(sql);

    for (const Strategy& s : kStrategies) {
        // Each strategy also runs with a 16-byte limit, which every text but the first three
        // exceeds.
        for (const std::size_t limit : {n, std::size_t{16}}) {
            SCOPED_TRACE(std::string(s.name) + ", inline limit " + std::to_string(limit));
            firebird::SqlDataSet statement(connection_, sql);
            dataset::Provider provider(statement);
            provider.setLinkChoice(s.choice);
            provider.setInlineTextLimit(limit);
            dataset::ResultSet set;
            provider.open(set);
            EXPECT_TRUE(provider.inlinedTexts());
            // Only the texts too long to be packed.
            EXPECT_EQ(provider.blobsRead(), 2u);
            expectSame(held(set), want);
            // The provider must leave the statement's text as it was, whatever query it sends in
            // its place.
            EXPECT_EQ(statement.commandText(), sql);
        }
    }
    // Checked once after both strategies and both limits: no attachment opened for a fetch
    // outlives it.
    EXPECT_EQ(attachmentsOpen(), 1);  // the test's own connection
}

TEST_F(TextsBesideTest, RowsCommittedDuringTheFetchAreNeitherDuplicatedNorMixed) {
    // Rows 1000 to 3000 in steps of 50 carry 40000-byte texts; the rest are short.
    insertRows(3000, 1000, 50, 40000);
    const std::string sql = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID";
    // want is read before the callback commits anything, so it is the state the fetch's snapshot
    // must return.
    const auto want = plainCursor(sql);

    for (const Strategy& s : kStrategies) {
        SCOPED_TRACE(s.name);
        firebird::SqlDataSet statement(connection_, sql);
        dataset::Provider provider(statement);
        provider.setLinkChoice(s.choice);
        bool changed = false;
        // Called at once when the fetch has started: after the fetch's own
        // snapshot and, as a rule, before the texts' attachment makes its own,
        // which then sees the changes.
        provider.setWaiting([&](std::size_t) {
            // The flag makes the changes happen on the first call only, and lets the test check
            // that the callback ran at all.
            if (changed)
                return;
            changed = true;
            // New rows among the old ones, a long text changed and a row
            // deleted, committed while the rows arrive.
            firebird::Transaction tr = firebird::Transaction::start(admin_);
            // Every ID that is a multiple of 50, 60 of them, gains a twin at ID + 0.5 with a
            // 39000-byte text. Rows 1500 and 2000 get a 35000-byte text, and rows 1550 and 2950
            // go.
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
        });
        dataset::ResultSet set;
        provider.open(set);
        ASSERT_TRUE(changed);
        // The set must equal the snapshot taken before the changes, texts included, with no row
        // doubled, dropped or mixed.
        expectSame(held(set), want);

        // Back as they were for the next case.
        db_->execute("DELETE FROM LOG");
        insertRows(3000, 1000, 50, 40000);
    }
}

// The attachments the fetch uses besides the test's own and the connection's.
struct FetchAttachments {
    std::optional<long long> rows;    // the compressed one for the rows
    std::optional<long long> beside;  // one of those for the texts
};

TEST_F(TextsBesideTest, CancelOrALostAttachmentEndsTheFetchCleanlyAndTheNextOneWorks) {
    // More long text than the second attachment reads ahead, so it is still
    // busy when it is cut off.
    insertRows(4000, 1, 10, 60000);
    // 400 rows, every tenth from ID 10, carry 60000-byte texts, about 24 MB in all.
    const std::string sql = "SELECT * FROM LOG WHERE ID > 0 ORDER BY ID";
    // Asked anew each time: a lost attachment makes the connection again.
    const auto mine = [&] {
        // Reads connection_'s own attachment id, so the monitoring query can leave it out and the
        // Connection case can cut it.
        firebird::Transaction tr = firebird::Transaction::start(connection_.attachment());
        firebird::Statement st = firebird::Statement::prepare(
            connection_.attachment(), tr, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        st.execute();
        st.fetch();
        return st.integerValue(0);
    };

    enum class Cut { Cancel, Connection, Rows, Beside };
    const struct {
        const char* name;
        Cut cut;
    } cases[] = {
        {"cancel", Cut::Cancel},
        {"the rows' attachment lost", Cut::Rows},
        {"the long texts' attachment lost", Cut::Beside},
        {"the connection's attachment lost", Cut::Connection},
    };
    // The cases run in turn on the same connection and data, so each relies on the one before
    // having left the connection usable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long me = mine();
        firebird::SqlDataSet statement(connection_, sql);
        dataset::Provider provider(statement);
        // Texts in two streams with compressed rows, so a rows attachment and a texts attachment
        // both exist to be found and cut.
        provider.setLinkChoice(LinkChoice{true, true, 2});
        bool cut = false;
        // The callback acts once. It either cancels the provider, or waits for the fetch's
        // attachments and deletes one from MON$ATTACHMENTS, which ends that attachment on the
        // server.
        provider.setProgress(
            [&](std::size_t) {
                if (cut)
                    return;
                cut = true;
                if (c.cut == Cut::Cancel) {
                    provider.cancel();
                    return;
                }
                // Waits until the fetch's attachments are there to be cut.
                FetchAttachments seen;
                // Polls up to 500 times, 10 ms apart, about five seconds, until both attachments
                // are seen.
                for (int i = 0; i < 500 && !(seen.rows && seen.beside); ++i) {
                    firebird::Transaction tr = firebird::Transaction::start(admin_);
                    // For each user attachment other than admin_ and connection_, counts running
                    // statements starting with EXECUTE BLOCK and with SELECT LOG.*; MON$STATE > 0
                    // keeps only statements still active.
                    firebird::Statement st = firebird::Statement::prepare(
                        admin_, tr,
                        "SELECT a.MON$ATTACHMENT_ID, (SELECT COUNT(*) FROM MON$STATEMENTS s "
                        "WHERE s.MON$ATTACHMENT_ID = a.MON$ATTACHMENT_ID AND s.MON$STATE > 0 AND "
                        "s.MON$SQL_TEXT STARTING WITH 'EXECUTE BLOCK'), (SELECT COUNT(*) FROM "
                        "MON$STATEMENTS s WHERE s.MON$ATTACHMENT_ID = a.MON$ATTACHMENT_ID AND "
                        "s.MON$STATE > 0 AND s.MON$SQL_TEXT STARTING WITH 'SELECT LOG.*') FROM "
                        "MON$ATTACHMENTS a WHERE a.MON$SYSTEM_FLAG = 0 AND a.MON$ATTACHMENT_ID <> "
                        "CURRENT_CONNECTION AND a.MON$ATTACHMENT_ID <> " +
                            std::to_string(me));
                    st.execute();
                    // By what each is running: a text attachment that has
                    // ended its reading is of no use to cut.
                    while (st.fetch()) {
                        // An attachment running the EXECUTE BLOCK is taken as the texts' one, and
                        // one running SELECT LOG.* as the rows'; the last seen of each wins.
                        if (st.integerValue(1) > 0)
                            seen.beside = st.integerValue(0);
                        else if (st.integerValue(2) > 0)
                            seen.rows = st.integerValue(0);
                    }
                    if (!(seen.rows && seen.beside))
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ASSERT_TRUE(seen.rows && seen.beside);
                const long long victim = c.cut == Cut::Connection ? me
                                         : c.cut == Cut::Rows     ? *seen.rows
                                                                  : *seen.beside;
                admin_.executeImmediate("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                                        std::to_string(victim));
            },
            100);
        dataset::ResultSet set;
        // open must not return normally: the cut has to surface as a DatabaseError.
        try {
            provider.open(set);
            ADD_FAILURE() << "the fetch went on";
        } catch (const firebird::DatabaseError& e) {
            // Cancel has its own engine code; a lost attachment may surface as any nonzero one.
            if (c.cut == Cut::Cancel)
                EXPECT_EQ(e.engineCode(), isc_cancelled);
            else
                EXPECT_NE(e.engineCode(), 0) << e.what();
            EXPECT_NE(std::string(e.what()), "");
        }
        EXPECT_TRUE(cut);
        // A failed open leaves the set inactive rather than partly filled.
        EXPECT_FALSE(set.active());

        // Nothing left open but the connection. A lost attachment ends the
        // connection's too, for the server may have stopped answering on all
        // of them: the next search makes it again.
        if (c.cut != Cut::Cancel) {
            EXPECT_THROW(firebird::Transaction::start(connection_.attachment()),
                         firebird::DatabaseError)
                << "the connection was left to ask a server that may not answer";
            // Reopening gives the connection a new attachment, whose id the next case's mine()
            // reads.
            connection_.close();
            connection_.open();
        }
        // Checked for every case, cancel included.
        EXPECT_EQ(attachmentsOpen(), 1);
        provider.setProgress(nullptr);
        // With the callback removed, the same provider fetches the whole table again.
        provider.open(set);
        EXPECT_EQ(set.recordCount(), 4000u);
        // Row index 9 is ID 10, the first row with a 60000-byte text, so that text must arrive
        // whole in field 6.
        EXPECT_EQ(set.text(9, 6).size(), 60000u);
    }
}

}  // namespace
