#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/testing/ConsoleCapture.h"

using core::UserDefaults;
using namespace std::string_literals;

namespace {
std::filesystem::path storeFile(const char* name) { return core::Paths::dataDirectory() / name; }

using Value = std::variant<std::string, std::int64_t, bool, double>;
struct Entry {
    const char* key;
    UserDefaults::Type type;
    Value value;
};

void set(UserDefaults& defaults, const Entry& entry) {
    switch (entry.type) {
    case UserDefaults::Type::data: defaults.setData(entry.key, std::get<std::string>(entry.value)); break;
    case UserDefaults::Type::text: defaults.setText(entry.key, std::get<std::string>(entry.value)); break;
    case UserDefaults::Type::integer: defaults.setInteger(entry.key, std::get<std::int64_t>(entry.value)); break;
    case UserDefaults::Type::flag: defaults.setFlag(entry.key, std::get<bool>(entry.value)); break;
    case UserDefaults::Type::real: defaults.setReal(entry.key, std::get<double>(entry.value)); break;
    }
}

const std::vector<Entry>& sampleEntries() {
    static const std::vector<Entry> entries = {
        {"binary", UserDefaults::Type::data, "\x00\xff\xfe{\"a\":1}\x00"s},
        {"emptyData", UserDefaults::Type::data, ""s},
        {"json", UserDefaults::Type::text, "[{\"postUrl\":\"https://example.com/p/1\",\"date\":\"12.03.2024\"}]"s},
        {"emptyText", UserDefaults::Type::text, ""s},
        {"accented", UserDefaults::Type::text, "Koleksiyon oluşturuldu ✅"s},
        {"dCount", UserDefaults::Type::integer, std::int64_t{1}},
        {"largest", UserDefaults::Type::integer, std::numeric_limits<std::int64_t>::max()},
        {"smallest", UserDefaults::Type::integer, std::numeric_limits<std::int64_t>::min()},
        {"ds-promo", UserDefaults::Type::flag, true},
        {"off", UserDefaults::Type::flag, false},
        {"ratio", UserDefaults::Type::real, -2.75},
    };
    return entries;
}
}  // namespace

TEST(UserDefaults, EveryTypeSurvivesAReopen) {
    const auto file = storeFile("reopen.sqlite3");
    {
        UserDefaults defaults(file);
        for (const auto& entry : sampleEntries()) set(defaults, entry);
    }
    UserDefaults reopened(file);
    for (const auto& entry : sampleEntries()) {
        SCOPED_TRACE(entry.key);
        EXPECT_EQ(reopened.typeForKey(entry.key), entry.type);
        switch (entry.type) {
        case UserDefaults::Type::data: EXPECT_EQ(reopened.dataForKey(entry.key), std::get<std::string>(entry.value)); break;
        case UserDefaults::Type::text: EXPECT_EQ(reopened.stringForKey(entry.key), std::get<std::string>(entry.value)); break;
        case UserDefaults::Type::integer: EXPECT_EQ(reopened.integerForKey(entry.key), std::get<std::int64_t>(entry.value)); break;
        case UserDefaults::Type::flag: EXPECT_EQ(reopened.boolForKey(entry.key), std::get<bool>(entry.value)); break;
        case UserDefaults::Type::real: EXPECT_EQ(reopened.doubleForKey(entry.key), std::get<double>(entry.value)); break;
        }
    }
    EXPECT_FALSE(reopened.typeForKey("missing").has_value());
}

TEST(UserDefaults, EachGetterAnswersOnlyForItsOwnType) {
    struct Case {
        Entry entry;
        bool readsAsData, readsAsText;
        std::int64_t integer;
        bool flag;
        double real;
    };
    const Case cases[] = {
        {{"d", UserDefaults::Type::data, "12"s}, true, false, 0, false, 0},
        {{"t", UserDefaults::Type::text, "12"s}, false, true, 0, false, 0},
        {{"i", UserDefaults::Type::integer, std::int64_t{-3}}, false, false, -3, true, -3},
        {{"z", UserDefaults::Type::integer, std::int64_t{0}}, false, false, 0, false, 0},
        {{"f", UserDefaults::Type::flag, true}, false, false, 1, true, 1},
        {{"r", UserDefaults::Type::real, 2.9}, false, false, 2, true, 2.9},
        {{"n", UserDefaults::Type::real, -0.5}, false, false, 0, true, -0.5},
        {{"h", UserDefaults::Type::real, 1e300}, false, false, std::numeric_limits<std::int64_t>::max(), true, 1e300},
    };
    UserDefaults defaults(storeFile("types.sqlite3"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.key);
        set(defaults, c.entry);
        EXPECT_EQ(defaults.dataForKey(c.entry.key).has_value(), c.readsAsData);
        EXPECT_EQ(defaults.stringForKey(c.entry.key).has_value(), c.readsAsText);
        EXPECT_EQ(defaults.integerForKey(c.entry.key), c.integer);
        EXPECT_EQ(defaults.boolForKey(c.entry.key), c.flag);
        EXPECT_EQ(defaults.doubleForKey(c.entry.key), c.real);
    }
}

TEST(UserDefaults, OverwritesReplaceTheTypeAndRemovalIsKept) {
    const auto file = storeFile("remove.sqlite3");
    {
        UserDefaults defaults(file);
        defaults.setData("history", "bytes");
        defaults.setText("history", "text");
        defaults.setInteger("count", 4);
        defaults.removeObject("count");
        defaults.removeObject("never-set");
    }
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.typeForKey("history"), UserDefaults::Type::text);
    EXPECT_FALSE(reopened.dataForKey("history").has_value());
    EXPECT_EQ(reopened.stringForKey("history"), "text");
    EXPECT_FALSE(reopened.typeForKey("count").has_value());
    EXPECT_EQ(reopened.integerForKey("count"), 0);
}

TEST(UserDefaults, SetsFromManyThreadsAllLand) {
    UserDefaults defaults(storeFile("threads.sqlite3"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 25; ++i) defaults.setInteger("k" + std::to_string(t * 100 + i), t * 100 + i);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) EXPECT_EQ(defaults.integerForKey("k" + std::to_string(t * 100 + i)), t * 100 + i);
    }
}

TEST(UserDefaults, StandardStoreLivesInTheConfigFolderInDurableWalMode) {
    UserDefaults::standard().setInteger("dCount", 1);
    const auto file = core::Paths::configHome() / "keepsake" / "defaults.sqlite3";
    ASSERT_TRUE(std::filesystem::exists(file));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(UserDefaults, AStoreThatCannotBeOpenedSaysSoOnceAndBehavesAsEmpty) {
    const auto junk = storeFile("junk.sqlite3");
    std::ofstream(junk) << "this is not a database, just some text that is long enough to be a header....";
    const auto folder = storeFile("folder.sqlite3");
    std::filesystem::create_directories(folder);

    for (const auto& file : {junk, folder}) {
        SCOPED_TRACE(file);
        core::testing::ConsoleCapture console;
        UserDefaults defaults(file);
        EXPECT_FALSE(defaults.setText("name", "lost"));
        EXPECT_FALSE(defaults.setFlag("flag", true));
        EXPECT_FALSE(defaults.transaction([] { return true; }));
        EXPECT_FALSE(defaults.stringForKey("name").has_value());
        EXPECT_FALSE(defaults.boolForKey("flag"));
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_TRUE(console.hasLineStartingWith("❌ User defaults unavailable: " + file.string()));
        EXPECT_NE(console.lines()[0].find("will be kept"), std::string::npos);
    }
}

TEST(UserDefaults, ASetWhileAnotherProcessHoldsTheLockFailsAfterTheBusyTimeoutAndSaysSo) {
    const auto file = storeFile("locked.sqlite3");
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.setInteger("count", 1));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        core::testing::ConsoleCapture console;
        EXPECT_FALSE(defaults.setInteger("count", 2));
        EXPECT_FALSE(defaults.transaction([&] { return defaults.setInteger("count", 3); }));
        EXPECT_EQ(defaults.integerForKey("count"), 1);  // readers are never blocked
        EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                       "❌ User defaults: could not save \"count\": database is locked",
                                       "❌ User defaults: could not start a change: database is locked"}));
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(defaults.setInteger("count", 4));
    EXPECT_EQ(defaults.integerForKey("count"), 4);
}

TEST(UserDefaults, ATransactionKeepsAllOrNothingOfItsChanges) {
    UserDefaults defaults(storeFile("transaction.sqlite3"));
    defaults.setText("a", "before");
    EXPECT_FALSE(defaults.transaction([&] {
        defaults.setText("a", "changed");
        defaults.setText("b", "added");
        return false;
    }));
    EXPECT_EQ(defaults.stringForKey("a"), "before");
    EXPECT_FALSE(defaults.contains("b"));

    EXPECT_TRUE(defaults.transaction([&] {
        return defaults.setText("a", defaults.stringForKey("a").value_or("") + " and after") &&
               defaults.copyValue("a", "copy");
    }));
    EXPECT_EQ(defaults.stringForKey("a"), "before and after");
    EXPECT_EQ(defaults.stringForKey("copy"), "before and after");
}

TEST(UserDefaults, AValueOfAnUnknownTypeIsThereAndCopiesAsItIs) {
    const auto file = storeFile("unknown.sqlite3");
    UserDefaults defaults(file);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO defaults VALUES ('future', 'set', x'0102')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);

    EXPECT_TRUE(defaults.contains("future"));
    EXPECT_FALSE(defaults.typeForKey("future").has_value());
    EXPECT_FALSE(defaults.dataForKey("future").has_value());
    ASSERT_TRUE(defaults.copyValue("future", "kept"));
    EXPECT_TRUE(defaults.contains("kept"));
    EXPECT_FALSE(defaults.copyValue("missing", "nothing"));
    EXPECT_FALSE(defaults.contains("nothing"));
}
