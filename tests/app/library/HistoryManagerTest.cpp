/*
 * Drives the download history through loading, adding and saving, and compares the list, the raw
 * stored value, the console lines and the backups. All tests work on one defaults key, often
 * planting a value there directly to get a state the manager would not write itself. An add reads
 * the list, drops an entry with the same link, puts the new one in front, keeps a hundred and
 * saves. A value that cannot be read counts as an empty list and is copied to a backup key before
 * it is replaced. When a step fails, the stored value has to stay as it was.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <regex>
#include <string>
#include <vector>

#include "app/backend/Globals.h"
#include "app/library/store/HistoryManager.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "tests/app/library/LibraryTestSupport.h"

using core::UserDefaults;
using core::testing::ConsoleCapture;
using librarytest::backupKeysNamed;
using librarytest::defaults;
using librarytest::storedBytes;

namespace {

// Also the stem of every backup key and part of the backup error text, so the expectations below
// depend on this exact name.
constexpr const char* kKey = "downloadHistory";

// Keeps the order of the list, so comparing the result checks positions as well as membership.
std::vector<std::string> links(const std::vector<HistoryItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.postUrl);
    return result;
}

// A history of `count` entries, the newest ("p0") first.
std::vector<HistoryItem> seededHistory(int count) {
    std::vector<HistoryItem> items;
    // The list is stored in the order given. With a count of 100, "p99" is therefore the last and
    // oldest entry.
    for (int i = 0; i < count; ++i) items.push_back({"p" + std::to_string(i), "VGh1bWI=", "01.02.2025", i % 2 == 0});
    return items;
}

}  // namespace

TEST(HistoryStore, FirstAddStoresACompactArrayOfOneEntry) {
    // The date is taken before and after the add, because midnight may fall in between. The entry
    // has to match one of the two.
    const std::string before = Globals::shared().todayDateString();
    HistoryManager::shared().addHistoryItem("https://www.facebook.com/share/p/1AbC/", "QUJD", true);
    const std::string after = Globals::shared().todayDateString();

    // The list is stored as data. The same JSON stored as text is not accepted as a history.
    ASSERT_EQ(defaults().typeForKey(kKey), UserDefaults::Type::data);
    const auto items = HistoryManager::shared().loadHistory();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].date == before || items[0].date == after) << items[0].date;
    // Compares byte for byte: the order of the keys, no spaces and unescaped slashes are all part
    // of the written form.
    EXPECT_EQ(*storedBytes(kKey),
              R"([{"postUrl":"https://www.facebook.com/share/p/1AbC/","thumbnail":"QUJD","date":")" + items[0].date +
                  R"(","isVideo":true}])");
}

TEST(HistoryStore, ReadsEveryFormOfTheSameListAndWritesItsOwnCompactForm) {
    // The form the manager writes: é stands as itself, while quotes and backslashes inside a text
    // are escaped.
    const std::string own =
        R"([{"postUrl":"https://fb.com/p/café","thumbnail":"QQ==","date":"18.12.2026","isVideo":false},)"
        R"({"postUrl":"b \"q\" \\","thumbnail":"","date":"12/18/2026","isVideo":true}])";
    const std::vector<HistoryItem> expected{{"https://fb.com/p/café", "QQ==", "18.12.2026", false},
                                            {"b \"q\" \\", "", "12/18/2026", true}};
    struct Case {
        const char* form;
        std::string bytes;
    };
    const Case cases[] = {
        {"own", own},
        {"spaced out",
         " [ {\n \"postUrl\" : \"https://fb.com/p/café\",\t\"thumbnail\":\"QQ==\", \"date\":\"18.12.2026\",\r\n"
         "\"isVideo\" : false } ,{\"postUrl\":\"b \\\"q\\\" \\\\\",\"thumbnail\":\"\",\"date\":\"12/18/2026\","
         "\"isVideo\":true}]\n"},
        {"keys reordered, slashes and letters escaped",
         R"([{"isVideo":false,"date":"18.12.2026","thumbnail":"QQ==","postUrl":"https:\/\/fb.com\/p\/caf\u00e9"},)"
         R"({"isVideo":true,"date":"12\/18\/2026","thumbnail":"","postUrl":"b \u0022q\" \\"}])"},
        {"keys of another version",
         R"([{"postUrl":"https://fb.com/p/café","thumbnail":"QQ==","extra":{"a":[1,null]},"date":"18.12.2026",)"
         R"("isVideo":false},{"postUrl":"b \"q\" \\","thumbnail":"","date":"12/18/2026","isVideo":true,"rank":3}])"},
    };
    auto& history = HistoryManager::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        defaults().setData(kKey, c.bytes);
        ConsoleCapture console;
        const auto items = history.loadHistory();
        EXPECT_EQ(items, expected);
        EXPECT_TRUE(console.lines().empty());
        // Saving what was read brings each form back to the same bytes. The unknown keys are lost
        // in this step, since an entry has no place for them.
        history.saveHistory(items);
        EXPECT_EQ(storedBytes(kKey), own);
    }
}

TEST(HistoryStore, ReAddingALinkMovesItsEntryToTheFront) {
    auto& history = HistoryManager::shared();
    for (const char* link : {"a", "b", "c", "d", "e"}) history.addHistoryItem(link, "old", false);
    ASSERT_EQ(links(history.loadHistory()), (std::vector<std::string>{"e", "d", "c", "b", "a"}));

    // "c" is taken out of the middle and put in front, and the others keep their order: e d c b a
    // becomes c e d b a. The thumbnail and the flag are those of the new add.
    history.addHistoryItem("c", "new", true);
    const auto items = history.loadHistory();
    EXPECT_EQ(links(items), (std::vector<std::string>{"c", "e", "d", "b", "a"}));
    EXPECT_EQ(items[0].thumbnail, "new");
    EXPECT_TRUE(items[0].isVideo);
}

TEST(HistoryStore, LinksAreEqualOnlyAsWholeCanonicalTexts) {
    struct Case {
        const char* first;
        const char* second;
        std::size_t entries;
    };
    // Links are not trimmed and not compared as addresses, so a capital letter, a slash, a space
    // or a query makes a second entry. The last pair differs in bytes, é as one character against
    // e with a combining accent, but is canonically equal and gives one entry.
    const Case cases[] = {
        {"https://fb.com/p/1", "https://fb.com/p/1", 1},
        {"https://fb.com/p/1", "https://FB.com/p/1", 2},
        {"https://fb.com/p/1", "https://fb.com/p/1/", 2},
        {"https://fb.com/p/1", " https://fb.com/p/1", 2},
        {"https://fb.com/p/1", "https://fb.com/p/1 ", 2},
        {"https://fb.com/p/1", "https://fb.com/p/1?ref=share", 2},
        {"https://fb.com/caf\u00e9", "https://fb.com/cafe\u0301", 1},
    };
    auto& history = HistoryManager::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " | " + c.second);
        // Each pair starts without a list, or entries of the pair before would be counted too.
        defaults().removeObject(kKey);
        history.addHistoryItem(c.first, "", false);
        history.addHistoryItem(c.second, "", false);
        const auto items = history.loadHistory();
        ASSERT_EQ(items.size(), c.entries);
        // This compares bytes, so for the last pair it shows that the spelling added last is the
        // one kept, unchanged.
        EXPECT_EQ(items[0].postUrl, c.second);
    }
}

TEST(HistoryStore, KeepsTheNewestHundredEntries) {
    struct Case {
        const char* link;
        const char* last;
    };
    // Adding "p100" makes 101 entries, so "p99" falls off and "p98" is last. "p50" and "p99" are
    // removed before they go in front, which leaves 99 plus 1. Cutting before that removal would
    // lose "p99" in the second case and leave only 99 entries.
    const Case cases[] = {
        {"p100", "p98"},  // a new link pushes out the oldest
        {"p50", "p99"},   // a link already there makes room itself
        {"p99", "p98"},
    };
    auto& history = HistoryManager::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        history.saveHistory(seededHistory(100));
        history.addHistoryItem(c.link, "", true);
        const auto stored = links(history.loadHistory());
        ASSERT_EQ(stored.size(), 100u);
        EXPECT_EQ(stored.front(), c.link);
        EXPECT_EQ(std::count(stored.begin(), stored.end(), c.link), 1);
        EXPECT_EQ(stored.back(), c.last);
    }
}

TEST(HistoryStore, UnreadableHistoryReadsAsEmptyAndIsBackedUpBeforeTheNextAdd) {
    // Reading is all or nothing: one bad element makes the whole list unreadable, good neighbours
    // included. No field has a default, and neither a text nor a number is converted to a flag.
    const char* cases[] = {
        R"([{"postUrl":"a","thumbnail":"","date":"d"}])",                                  // no isVideo
        R"([{"postUrl":"a","thumbnail":"","date":"d","isVideo":"true"}])",                 // isVideo as text
        R"([{"postUrl":"a","thumbnail":"","date":"d","isVideo":1}])",                      // isVideo as number
        R"([{"postUrl":null,"thumbnail":"","date":"d","isVideo":true}])",                  // null link
        R"([{"postUrl":"a","thumbnail":"","date":"d","isVideo":true},{"postUrl":"b"}])",   // one bad element
        R"({"postUrl":"a","thumbnail":"","date":"d","isVideo":true})",                     // not an array
        R"(["a"])",                                                                        // not objects
        "[{\"postUrl\":\"a",                                                               // cut short
        "\xff\xfe",                                                                        // not even text
        "[{\"postUrl\":\"caf\xc3\",\"thumbnail\":\"\",\"date\":\"d\",\"isVideo\":true}]",            // broken UTF-8
        "[{\"postUrl\":\"a\x01\",\"thumbnail\":\"\",\"date\":\"d\",\"isVideo\":true}]",            // raw control byte
    };
    auto& history = HistoryManager::shared();
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        defaults().setData(kKey, bytes);
        ConsoleCapture console;

        EXPECT_TRUE(history.loadHistory().empty());
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_TRUE(console.hasLineStartingWith("❌ History decode error: "));
        // Loading reports the error but changes nothing, so the bytes are still there for the add
        // to back up.
        EXPECT_EQ(storedBytes(kKey), bytes);

        history.addHistoryItem("new", "", false);
        // The add started from an empty list. Nothing is rescued from the unreadable value, not
        // even its well-formed elements.
        EXPECT_EQ(links(history.loadHistory()), std::vector<std::string>{"new"});
        const auto backups = backupKeysNamed(console, kKey);
        ASSERT_EQ(backups.size(), 1u);
        // The key ends in a UTC time with milliseconds. All its parts have a fixed width, so
        // sorting the keys as text also sorts them by time.
        EXPECT_TRUE(std::regex_match(
            backups[0], std::regex(R"(downloadHistory\.unreadable\.\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
            << backups[0];
        EXPECT_EQ(defaults().typeForKey(backups[0]), UserDefaults::Type::data);
        // The copy is exact, even where the bytes are not valid UTF-8.
        EXPECT_EQ(storedBytes(backups[0]), bytes);
    }
}

TEST(HistoryStore, ValueOfAnotherTypeReadsAsEmptySilentlyAndIsKeptWithItsType) {
    auto& history = HistoryManager::shared();
    // The content would be a valid history. Only the type it is stored under keeps it from being
    // read.
    defaults().setText(kKey, R"([{"postUrl":"a","thumbnail":"","date":"d","isVideo":true}])");
    ConsoleCapture console;

    EXPECT_TRUE(history.loadHistory().empty());
    // Nothing is logged here, unlike for data that fails to decode.
    EXPECT_TRUE(console.lines().empty());

    history.addHistoryItem("new", "", false);
    EXPECT_EQ(defaults().typeForKey(kKey), UserDefaults::Type::data);
    const auto backups = backupKeysNamed(console, kKey);
    ASSERT_EQ(backups.size(), 1u);
    // The key itself now holds data, while the backup keeps the type text, so the old value can be
    // read back as what it was.
    EXPECT_EQ(defaults().typeForKey(backups[0]), UserDefaults::Type::text);
    EXPECT_EQ(defaults().stringForKey(backups[0]), R"([{"postUrl":"a","thumbnail":"","date":"d","isVideo":true}])");
}

TEST(HistoryStore, EveryBackupGetsAKeyOfItsOwn) {
    auto& history = HistoryManager::shared();
    ConsoleCapture console;
    const std::vector<std::string> unreadable{"first", "second", "third"};
    for (const auto& bytes : unreadable) {
        // The rounds follow each other so fast that two backups may fall into the same
        // millisecond. Their keys still have to differ, or a later backup would overwrite an
        // earlier one.
        defaults().setData(kKey, bytes);
        history.addHistoryItem("new", "", false);
        history.addHistoryItem("newer", "", false);  // a readable list is replaced without a backup
    }
    const auto backups = backupKeysNamed(console, kKey);
    ASSERT_EQ(backups.size(), unreadable.size());
    EXPECT_TRUE(std::is_sorted(backups.begin(), backups.end()));
    // is_sorted also accepts equal neighbours, so this rules them out. In a sorted list, equal
    // keys could only stand next to each other.
    EXPECT_EQ(std::adjacent_find(backups.begin(), backups.end()), backups.end());
    // The keys are logged in the order the backups were made, so position i belongs to the i-th
    // unreadable value.
    for (std::size_t i = 0; i < backups.size(); ++i) EXPECT_EQ(storedBytes(backups[i]), unreadable[i]);
}

TEST(HistoryStore, SaveErrorKeepsTheStoredList) {
    auto& history = HistoryManager::shared();
    history.addHistoryItem("kept", "", false);
    const auto before = storedBytes(kKey);
    ConsoleCapture console;

    history.addHistoryItem("https://fb.com/\xff", "", false);  // not UTF-8: cannot be encoded
    EXPECT_TRUE(console.hasLineStartingWith("❌ History save error: "));
    // A single line also means that no backup was announced: the stored list was readable and only
    // the new one failed.
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(storedBytes(kKey), before);
}

TEST(HistoryStore, DatesOfDifferentLocalesStandSideBySide) {
    auto& history = HistoryManager::shared();
    std::vector<std::string> dates;
    for (const char* locale : {"de_DE.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"}) {
        ::setenv("LC_ALL", locale, 1);
        // The date text follows the environment at the moment of the call, so changing LC_ALL
        // between two adds is enough.
        dates.push_back(Globals::shared().todayDateString());
        history.addHistoryItem(locale, "", false);
    }
    ::unsetenv("LC_ALL");
    const auto items = history.loadHistory();
    ASSERT_EQ(items.size(), 3u);
    // The history has the newest entry first, so it is read backwards to match the order of
    // adding. Each date stays the text it was stored as and is not rewritten in a later locale.
    EXPECT_EQ((std::vector<std::string>{items[2].date, items[1].date, items[0].date}), dates);
    EXPECT_NE(dates[0], dates[1]);
    EXPECT_NE(dates[1], dates[2]);
}

TEST(HistoryStore, AChangeThatWasNotStoredReturnsFalseAndSaysSo) {
    auto& history = HistoryManager::shared();
    // A way to make writing fail from a second connection. It returns whether the obstacle is in
    // place, since without it the round would prove nothing.
    struct Failure {
        const char* name;
        std::function<bool(librarytest::OtherConnection&)> apply;
    };
    const Failure failures[] = {
        {"another process holds the write lock", [](auto& other) { return other.holdWriteLock(); }},
        {"the disk refuses the write", [](auto& other) { return other.refuseWrites(kKey); }},
    };
    for (const auto& failure : failures) {
        for (const bool byAdd : {true, false}) {
            SCOPED_TRACE(std::string(byAdd ? "add" : "save") + " while " + failure.name);
            // Has to succeed before the obstacle is set up. From the second round on, it also
            // shows that the previous one is gone.
            ASSERT_TRUE(history.saveHistory(seededHistory(2)));
            const auto before = storedBytes(kKey);
            librarytest::OtherConnection other;
            ASSERT_TRUE(failure.apply(other));
            ConsoleCapture console;
            // Both calls would change the stored value if they went through, to three entries or
            // to an empty list, so unchanged bytes prove that nothing was written.
            EXPECT_FALSE(byAdd ? history.addHistoryItem("new", "", false) : history.saveHistory({}));
            EXPECT_TRUE(console.hasLineStartingWith("❌ History save error: "));
            // The obstacle is lifted before the value is read, so the comparison does not depend
            // on reading under a lock.
            other.release();
            EXPECT_EQ(storedBytes(kKey), before);
        }
    }
}

TEST(HistoryStore, AnUnreadableValueThatCannotBeBackedUpStaysAsItIs) {
    auto& history = HistoryManager::shared();
    defaults().setData(kKey, "not json");
    librarytest::OtherConnection other;
    // Only the backup keys are refused and the history key stays writable. That the old value
    // survives is therefore due to the failed backup, which stops the add before it replaces
    // anything.
    ASSERT_TRUE(other.refuseWrites(std::string(kKey) + ".unreadable.*"));
    ConsoleCapture console;

    EXPECT_FALSE(history.addHistoryItem("new", "", false));
    EXPECT_TRUE(console.hasLine("❌ Unreadable downloadHistory could not be backed up; it stays stored as it is"));
    // A backup that failed must not be announced with a key, as nothing is stored there.
    EXPECT_TRUE(backupKeysNamed(console, kKey).empty());
    EXPECT_TRUE(console.hasLineStartingWith("❌ History save error: "));
    EXPECT_EQ(storedBytes(kKey), "not json");
}

TEST(HistoryStore, AValueOfATypeThisVersionDoesNotKnowIsBackedUpAsItIs) {
    auto& history = HistoryManager::shared();
    librarytest::OtherConnection other;
    // The row goes in through SQL with the type "set", so the manager meets a type it has no
    // reading for.
    ASSERT_TRUE(other.execute("INSERT INTO defaults (key, type, value) VALUES ('downloadHistory', 'set', 'a,b')"));
    ConsoleCapture console;

    EXPECT_TRUE(history.loadHistory().empty());
    // An unknown type does not block the add, as long as the old value could be copied first.
    ASSERT_TRUE(history.addHistoryItem("new", "", false));
    const auto backups = backupKeysNamed(console, kKey);
    ASSERT_EQ(backups.size(), 1u);
    // Read as a raw row, because both the type name and the value have to survive the copy.
    EXPECT_EQ(other.row(backups[0]), std::make_pair(std::string("set"), std::string("a,b")));
    EXPECT_EQ(links(history.loadHistory()), std::vector<std::string>{"new"});
}
