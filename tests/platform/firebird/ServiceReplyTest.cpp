#include "firebird/DatabaseError.h"
#include "firebird/ServiceManager.h"
#include "firebird/ServiceReply.h"

#include "PrivateServer.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using ::testing::Contains;

// One account as the server lists it: name, the three empty names, uid, gid.
std::string userRecord(const std::string& name) {
    std::string r = "\x07"s + static_cast<char>(name.size()) + '\0' + name;
    r += "\x0a\x00\x00\x0b\x00\x00\x0c\x00\x00"s;
    r += "\x05\x00\x00\x00\x00\x06\x00\x00\x00\x00"s;
    return r;
}

TEST(ServiceReply, ReadsTheItemAndWhatFollowsIt) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::string> data;  // none: must throw
        bool truncated = false;
        bool notReady = false;
    };
    const Case cases[] = {
        {"data",
         "\x44\x03\x00"
         "abc\x01"s,
         "abc"},
        {"end of the list", "\x44\x00\x00\x01\x00\x00"s, ""},
        {"nothing yet", "\x44\x00\x00\x04\x01"s, "", false, true},
        {"no room for the header", "\x02\x01\x00\x00"s, "", true},
        {"data, then truncated",
         "\x44\x02\x00"
         "ab\x02"s,
         "ab", true},
        {"buffer full without an end",
         "\x44\x02\x00"
         "ab"s,
         "ab", true},
        {"length past the end",
         "\x44\xff\x00"
         "ab\x01"s,
         std::nullopt},
        {"length cut off", "\x44\x05"s, std::nullopt},
        {"another item", "\x45\x00\x00\x01"s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.data) {
            EXPECT_THROW(firebird::parseServiceChunk(c.reply, isc_info_svc_get_users),
                         firebird::DatabaseError);
            continue;
        }
        const auto chunk = firebird::parseServiceChunk(c.reply, isc_info_svc_get_users);
        EXPECT_EQ(chunk.data, *c.data);
        EXPECT_EQ(chunk.truncated, c.truncated);
        EXPECT_EQ(chunk.notReady, c.notReady);
        EXPECT_EQ(chunk.finished(), c.data->empty() && !c.truncated && !c.notReady);
    }
}

TEST(ServiceReply, ReadsTheUserListAndRefusesBrokenOnes) {
    const std::string two = userRecord("SYSDBA") + userRecord("MBCXOVA8");
    struct Case {
        const char* name;
        std::string stream;
        std::optional<std::vector<std::string>> users;  // none: must throw
    };
    const Case cases[] = {
        {"empty", "", std::vector<std::string>{}},
        {"two accounts", two, std::vector<std::string>{"SYSDBA", "MBCXOVA8"}},
        {"admin flag and names",
         "\x07\x02\x00"
         "AB\x0a\x03\x00"
         "Ana\x0d\x01\x00\x00\x00"s,
         std::vector<std::string>{"AB"}},
        {"end marker", userRecord("A") + "\x01" + "garbage", std::vector<std::string>{"A"}},
        {"name past the end",
         userRecord("A") + "\x07\x40\x00"
                           "B"s,
         std::nullopt},
        {"first name past the end",
         "\x07\x01\x00"
         "A\x0a\xff\xff"s,
         std::nullopt},
        {"length cut off", "\x07\x01"s, std::nullopt},
        {"number cut off", "\x05\x00\x00"s, std::nullopt},
        {"unknown tag", userRecord("A") + "\x63", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.users)
            EXPECT_EQ(firebird::parseUserList(c.stream), *c.users);
        else
            EXPECT_THROW(firebird::parseUserList(c.stream), firebird::DatabaseError);
    }
    // Cut anywhere, a list parses as far as it goes or throws; it never reads on.
    for (std::size_t n = 0; n < two.size(); ++n) {
        const std::string cut = two.substr(0, n);
        try {
            EXPECT_LE(firebird::parseUserList(cut).size(), 2u);
        } catch (const firebird::DatabaseError&) {
        }
    }
}

// A list longer than one reply: hundreds of accounts with the longest names,
// on a server of the test's own so the shared server's accounts stay as they are.
TEST(ServiceUsers, ListsEveryAccountWhateverTheReplySize) {
    REQUIRE_TEST_SERVER();  // the server binary comes with the test set-up
    testsupport::PrivateServer server;
    server.start();
    firebird::ServiceManager s = testsupport::administrator(server.host());
    constexpr int kAccounts = 300;
    for (int i = 0; i < kAccounts; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "TRACORA_MANY_ACCOUNTS_%04d_XXXX", i);  // 31 bytes
        s.addUser(name, "x");
        if (i == kAccounts / 2)
            s.addUser("MBCXOVA8", "wund");
    }

    // 200 bytes splits the list over many replies, records cut in the middle.
    for (const std::uint16_t size : {std::uint16_t{32 * 1024}, std::uint16_t{200}}) {
        SCOPED_TRACE(size);
        s.queryBufferSize = size;
        const auto users = s.listUsers();
        EXPECT_EQ(users.size(), kAccounts + 2u);
        EXPECT_THAT(users, Contains("MBCXOVA8"));
        EXPECT_THAT(users, Contains("TRACORA_MANY_ACCOUNTS_0299_XXXX"));
    }
    // The list was read to its end, so the service takes the next request.
    s.deleteUser("MBCXOVA8");
    const auto users = s.listUsers();
    EXPECT_EQ(users.size(), kAccounts + 1u);
    EXPECT_EQ(std::count(users.begin(), users.end(), "MBCXOVA8"), 0);
}

}  // namespace
