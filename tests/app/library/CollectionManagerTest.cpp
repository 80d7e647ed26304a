/*
 * Exercises BookmarkManager over the real defaults storage and judges changes by the returned
 * value, the printed console lines and the bytes stored under one key. A typical test seeds that
 * key, through saveCollections or with a raw value, makes a change, then reads back with
 * loadCollections or storedBytes. The manager is a singleton over shared storage, so tests seed
 * what they need, and some count on an empty store at their start. The last tests make storage
 * fail or hold foreign values, and check that failures are reported and that old data survives.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/library/store/CollectionManager.h"
#include "platform/core/Uuid.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "tests/app/library/LibraryTestSupport.h"

using core::UserDefaults;
using core::testing::ConsoleCapture;
using librarytest::backupKeysNamed;
using librarytest::defaults;
using librarytest::storedBytes;

namespace {

// The store keeps all collections as one JSON array under this key, and the keys of its backups
// begin with it.
constexpr const char* kKey = "savedCollections";
// Lies before any test run, so a timestamp that was not refreshed falls outside the range
// isTimestampBetween accepts.
constexpr const char* kOldTime = "2020-01-01T00:00:00Z";

// Gives whole seconds with a closing Z, such as 2026-12-18T09:05:07Z, the form the store writes,
// so the two can be compared as text.
std::string utcNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(); }

// The default id is made anew on each call, so two posts with the same url still differ. The url
// comes first here although the struct starts with the id.
BookmarkedPost post(std::string url, std::string id = core::makeUuid()) {
    return {std::move(id), std::move(url), "18.12.2026", "", false};
}

PostCollection collection(std::string id, std::string name, std::vector<BookmarkedPost> posts = {}) {
    PostCollection result;
    result.id = std::move(id);
    result.name = std::move(name);
    result.posts = std::move(posts);
    result.createdAt = kOldTime;
    result.updatedAt = kOldTime;
    return result;
}

std::vector<std::string> names(const std::vector<PostCollection>& collections) {
    std::vector<std::string> result;
    for (const auto& c : collections) result.push_back(c.name);
    return result;
}

// Urls tell posts apart even where a test gives two of them the same id.
std::vector<std::string> urls(const PostCollection& collection) {
    std::vector<std::string> result;
    for (const auto& p : collection.posts) result.push_back(p.url);
    return result;
}

// Whether `stamp` is a 20-character UTC timestamp taken between `before` and `after`.
bool isTimestampBetween(const std::string& stamp, const std::string& before, const std::string& after) {
    // The fixed-width form runs from year to second, so comparing the text compares the times.
    // Both ends are included because stamps hold whole seconds: a change made in the same second
    // as `before` has an equal stamp.
    return std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")) && before <= stamp &&
           stamp <= after;
}

}  // namespace

TEST(CollectionStore, NewCollectionStandsLastWithAFreshIdAndNowTimestamps) {
    auto& manager = BookmarkManager::shared();
    ConsoleCapture console;
    const std::string before = utcNow();
    const auto travel = manager.createCollection("Travel");
    const auto food = manager.createCollection("Food");
    const std::string after = utcNow();

    ASSERT_TRUE(travel && food);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"✅ Koleksiyon oluşturuldu: Travel", "✅ Koleksiyon oluşturuldu: Food"}));
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(food->id, uuid)) << food->id;
    EXPECT_NE(food->id, travel->id);
    EXPECT_EQ(food->name, "Food");
    EXPECT_TRUE(food->posts.empty());
    EXPECT_TRUE(isTimestampBetween(food->createdAt, before, after)) << food->createdAt;
    EXPECT_EQ(food->updatedAt, food->createdAt);
    // Whole collections are compared, so what createCollection returned must be exactly what was
    // stored, in order of creation.
    EXPECT_EQ(manager.loadCollections(), (std::vector<PostCollection>{*travel, *food}));
}

TEST(CollectionStore, CreateRefusesOnlyACanonicallyEqualName) {
    struct Case {
        const char* name;
        bool created;
    };
    const Case cases[] = {
        {"Trips", false}, {"trips", true}, {"Trips ", true}, {" Trips", true},
        {"Cafe\u0301", false},  // the stored "Café" composed the other way
        {"", true},   {"", false}, {"   ", true},
    };
    auto& manager = BookmarkManager::shared();
    manager.saveCollections({collection("A", "Trips"), collection("B", "Caf\u00e9")});
    // The rounds share the store, so their order counts: "" is created once and then refused
    // because it is now stored, while "trips" is a new name beside "Trips".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "'");
        // Taken anew each round, since a successful create changes the value. A refusal must leave
        // the very same bytes, not merely an equal list.
        const auto before = storedBytes(kKey);
        ConsoleCapture console;
        const auto made = manager.createCollection(c.name);
        ASSERT_EQ(made.has_value(), c.created);
        if (c.created) {
            EXPECT_EQ(manager.loadCollections().back(), *made);
            EXPECT_EQ(console.lines(), std::vector<std::string>{std::string("✅ Koleksiyon oluşturuldu: ") + c.name});
        } else {
            EXPECT_EQ(storedBytes(kKey), before);
            EXPECT_EQ(console.lines(), std::vector<std::string>{"⚠️ Bu isimde bir koleksiyon zaten var"});
        }
    }
}

TEST(CollectionStore, RenameFindsTheIdFirstThenRefusesAnotherCollectionsName) {
    struct Case {
        const char* id;
        const char* newName;
        bool renamed;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"X", "Caf\u00e9", false, {"⚠️ Koleksiyon bulunamadı"}},  // an unknown id wins over a taken name
        {"A", "Caf\u00e9", false, {"⚠️ Bu isimde başka bir koleksiyon zaten var"}},
        {"A", "Cafe\u0301", false, {"⚠️ Bu isimde başka bir koleksiyon zaten var"}},
        {"A", "Trips", true, {}},  // its own name: only updatedAt changes
        {"A", "caf\u00e9", true, {}},
    };
    auto& manager = BookmarkManager::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " -> " + c.newName);
        // Seeded again in each round, as a successful rename would change the names that the next
        // round relies on.
        const std::vector<PostCollection> seed{collection("A", "Trips", {post("u")}), collection("B", "Caf\u00e9")};
        manager.saveCollections(seed);
        const auto before = storedBytes(kKey);
        const std::string start = utcNow();
        ConsoleCapture console;

        EXPECT_EQ(manager.renameCollection(c.id, c.newName), c.renamed);
        EXPECT_EQ(console.lines(), c.lines);
        const auto stored = manager.loadCollections();
        if (!c.renamed) {
            EXPECT_EQ(storedBytes(kKey), before);
            continue;
        }
        // The expected list is the seed with the new name and the stored updatedAt copied in, so
        // the comparison covers all the rest: posts, createdAt, order and the other collection.
        // The time itself is then checked separately.
        auto expected = seed;
        expected[0].name = c.newName;
        expected[0].updatedAt = stored[0].updatedAt;
        EXPECT_EQ(stored, expected);
        EXPECT_TRUE(isTimestampBetween(stored[0].updatedAt, start, utcNow())) << stored[0].updatedAt;
    }
}

TEST(CollectionStore, UnknownCollectionIdChangesNothing) {
    auto& manager = BookmarkManager::shared();
    struct Case {
        const char* operation;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"rename", [&] { return manager.renameCollection("nope", "New"); }},
        {"add post", [&] { return manager.addPost("nope", post("u")); }},
        {"remove post", [&] { return manager.removePost("nope", "P"); }},
        {"id differing in case", [&] { return manager.addPost("a", post("u")); }},
    };
    // The first pass has no stored value at all, the second has collection A. Post P exists then,
    // but under A, so removing it through an unknown collection still fails, and the id "a" does
    // not find "A".
    for (const bool empty : {true, false}) {
        if (empty) defaults().removeObject(kKey);
        else manager.saveCollections({collection("A", "Trips", {post("u", "P")})});
        const auto before = storedBytes(kKey);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.operation) + (empty ? " with no collections" : ""));
            ConsoleCapture console;
            EXPECT_FALSE(c.run());
            EXPECT_EQ(console.lines(), std::vector<std::string>{"⚠️ Koleksiyon bulunamadı"});
            EXPECT_EQ(storedBytes(kKey), before);
        }
    }
}

TEST(CollectionStore, DeleteStoresTheRestInOrderAlsoWhenNoIdMatches) {
    auto& manager = BookmarkManager::shared();
    const std::vector<PostCollection> seed{collection("A", "One"), collection("B", "Two"), collection("C", "Three")};
    manager.saveCollections(seed);
    ConsoleCapture console;

    // Unlike rename, add and remove, deleting with an unknown id counts as success: it returns
    // true and prints the same line, while the list stays equal.
    EXPECT_TRUE(manager.deleteCollection("nope"));
    EXPECT_EQ(manager.loadCollections(), seed);
    EXPECT_TRUE(manager.deleteCollection("B"));
    EXPECT_EQ(names(manager.loadCollections()), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"✅ Koleksiyon silindi", "✅ Koleksiyon silindi"}));
}

TEST(CollectionStore, PostsStandInTheOrderAddedEvenWhenTheyRepeat) {
    auto& manager = BookmarkManager::shared();
    manager.saveCollections({collection("A", "One"), collection("B", "Two")});
    const auto first = post("https://fb.com/p/1");
    const auto again = post("https://fb.com/p/1");
    const auto copy = first;  // same id, too
    ConsoleCapture console;
    const std::string start = utcNow();

    // addPost does not look for duplicates: neither an equal url nor an equal id stops it, so
    // three calls store three entries and print three lines.
    for (const auto& p : {first, again, copy}) EXPECT_TRUE(manager.addPost("B", p));
    const auto stored = manager.loadCollections();
    EXPECT_EQ(stored[1].posts, (std::vector<BookmarkedPost>{first, again, copy}));
    EXPECT_TRUE(isTimestampBetween(stored[1].updatedAt, start, utcNow())) << stored[1].updatedAt;
    EXPECT_EQ(stored[1].createdAt, kOldTime);
    // Equality with the seed includes updatedAt, so adding to B must not touch the times of A.
    EXPECT_EQ(stored[0], collection("A", "One"));
    EXPECT_EQ(console.lines(), std::vector<std::string>(3, "✅ Post koleksiyona eklendi"));
}

TEST(CollectionStore, RemovePostDropsEveryMatchAndAlwaysRefreshesUpdatedAt) {
    struct Case {
        const char* postId;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        {"P2", {"one", "three"}},
        {"P1", {"two"}},  // two posts share the id
        {"P9", {"one", "two", "three"}},
    };
    auto& manager = BookmarkManager::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.postId);
        // Seeding again restores all three posts and the old time. P1 takes out "one" and "three"
        // and leaves "two"; P9 matches nothing, yet the call succeeds and updatedAt still moves
        // on.
        manager.saveCollections({collection("A", "One", {post("one", "P1"), post("two", "P2"), post("three", "P1")})});
        ConsoleCapture console;
        const std::string start = utcNow();

        EXPECT_TRUE(manager.removePost("A", c.postId));
        const auto stored = manager.loadCollections();
        EXPECT_EQ(urls(stored[0]), c.remaining);
        EXPECT_TRUE(isTimestampBetween(stored[0].updatedAt, start, utcNow())) << stored[0].updatedAt;
        EXPECT_EQ(console.lines(), std::vector<std::string>{"✅ Post silindi"});
    }
}

TEST(CollectionStore, ReadsStoredFormsOfEarlierVersionsAndWritesOnlyItsOwnKeys) {
    // Earlier versions may have stored other key orders, escaped slashes, \u escapes and keys of their own.
    defaults().setData(kKey, R"([{"updatedAt":"2025-01-31T09:05:07Z","posts":[{"isVideo":true,"thumbnail":"QQ==",)"
                             R"("date":"31.01.2025","url":"https:\/\/fb.com\/p\/1","id":"P1","pinned":false}],)"
                             R"("name":"K\u00f6ln","createdAt":"2025-01-30T08:00:00Z","id":"C1","color":"red"},)"
                             R"({"id":"C2","name":"","posts":[],"createdAt":"2025-02-01T00:00:00Z",)"
                             R"("updatedAt":"2025-02-01T00:00:00Z"}])");
    auto& manager = BookmarkManager::shared();
    // Reading goes by key name: the order does not matter, `pinned` and `color` are skipped, and
    // the escaped ö and slashes are decoded.
    const auto collections = manager.loadCollections();
    auto first = collection("C1", "K\u00f6ln", {{"P1", "https://fb.com/p/1", "31.01.2025", "QQ==", true}});
    first.createdAt = "2025-01-30T08:00:00Z";
    first.updatedAt = "2025-01-31T09:05:07Z";
    auto second = collection("C2", "");
    second.createdAt = second.updatedAt = "2025-02-01T00:00:00Z";
    EXPECT_EQ(collections, (std::vector<PostCollection>{first, second}));

    // Saving writes the fields in one fixed order, with ö and slashes unescaped. The unknown keys
    // are not carried along, so a load followed by a save drops them.
    EXPECT_TRUE(manager.saveCollections(collections));
    EXPECT_EQ(*storedBytes(kKey),
              R"([{"id":"C1","name":"Köln","posts":[{"id":"P1","url":"https://fb.com/p/1","date":"31.01.2025",)"
              R"("thumbnail":"QQ==","isVideo":true}],"createdAt":"2025-01-30T08:00:00Z",)"
              R"("updatedAt":"2025-01-31T09:05:07Z"},{"id":"C2","name":"","posts":[],)"
              R"("createdAt":"2025-02-01T00:00:00Z","updatedAt":"2025-02-01T00:00:00Z"}])");
}

TEST(CollectionStore, UnreadableCollectionsReadAsNoneSilentlyAndAreBackedUpBeforeTheNextChange) {
    const std::string good = R"({"id":"A","name":"n","posts":[],"createdAt":"t","updatedAt":"t"})";
    const std::string goodPost = R"({"id":"P","url":"u","date":"d","thumbnail":"","isVideo":false})";
    // One faulty part makes the whole array unreadable: the second and fourth values hold a sound
    // collection or post before the bad one, and still nothing is loaded from them. A missing
    // field, a null and a wrong type are treated alike, as are a bare object and an array without
    // its end.
    const std::vector<std::string> unreadable{
        R"([{"id":"A","name":"n","posts":[],"createdAt":"t"}])",  // no updatedAt
        "[" + good + R"(,{"id":"B","name":"m","posts":[],"createdAt":"t","updatedAt":null}])",
        R"([{"id":"A","name":"n","posts":{},"createdAt":"t","updatedAt":"t"}])",
        R"([{"id":"A","name":"n","posts":[)" + goodPost + R"(,{"id":"Q","url":"u","date":"d","thumbnail":"",)"
            R"("isVideo":"no"}],"createdAt":"t","updatedAt":"t"}])",
        R"([{"id":7,"name":"n","posts":[],"createdAt":"t","updatedAt":"t"}])",
        good,  // not an array
        "[" + good,
    };
    auto& manager = BookmarkManager::shared();
    // Create and delete are both tried because each writes even when the list reads as empty, and
    // so would replace the unreadable value.
    for (const bool byCreate : {true, false}) {
        for (const auto& bytes : unreadable) {
            SCOPED_TRACE((byCreate ? "create after " : "delete after ") + bytes);
            defaults().setData(kKey, bytes);
            ConsoleCapture console;

            EXPECT_TRUE(manager.loadCollections().empty());
            // With the list read as empty, add and rename find no collection and give up before
            // writing. The bytes therefore stay in place and no backup is made yet.
            EXPECT_FALSE(manager.addPost("A", post("u")));
            EXPECT_FALSE(manager.renameCollection("A", "x"));
            EXPECT_EQ(storedBytes(kKey), bytes);
            EXPECT_TRUE(backupKeysNamed(console, kKey).empty());

            if (byCreate) {
                ASSERT_TRUE(manager.createCollection("Fresh"));
                EXPECT_EQ(names(manager.loadCollections()), std::vector<std::string>{"Fresh"});
            } else {
                EXPECT_TRUE(manager.deleteCollection("A"));
                // No id matched, but delete still stores the remaining list, which is empty, so
                // the unreadable bytes are replaced here too.
                EXPECT_EQ(storedBytes(kKey), "[]");
            }
            // Each round has its own capture and must yield one backup for the one value it
            // replaced. The key carries a UTC time with milliseconds, for example
            // savedCollections.unreadable.2026-12-18T09:05:07.123Z.
            const auto backups = backupKeysNamed(console, kKey);
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_TRUE(std::regex_match(
                backups[0], std::regex(R"(savedCollections\.unreadable\.\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
                << backups[0];
            EXPECT_EQ(defaults().typeForKey(backups[0]), UserDefaults::Type::data);
            EXPECT_EQ(storedBytes(backups[0]), bytes);
        }
    }
}

TEST(CollectionStore, ValueOfAnotherTypeReadsAsNoneAndIsKeptWithItsType) {
    auto& manager = BookmarkManager::shared();
    // An integer is not JSON data at all, so it reads as no collections without a message. Its
    // backup must again be the integer 42, not a text or data form of it.
    defaults().setInteger(kKey, 42);
    ConsoleCapture console;

    EXPECT_TRUE(manager.loadCollections().empty());
    EXPECT_TRUE(console.lines().empty());
    ASSERT_TRUE(manager.createCollection("Fresh"));
    const auto backups = backupKeysNamed(console, kKey);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(defaults().typeForKey(backups[0]), UserDefaults::Type::integer);
    EXPECT_EQ(defaults().integerForKey(backups[0]), 42);
    EXPECT_EQ(names(manager.loadCollections()), std::vector<std::string>{"Fresh"});
}

TEST(CollectionStore, EncodingFailureStoresNothing) {
    auto& manager = BookmarkManager::shared();
    struct Case {
        const char* operation;
        std::function<bool()> run;
    };
    // The byte 0xff does not occur in valid UTF-8, so the JSON encoding fails. The cases bring it
    // in through a new collection's name, a rename and a post's url.
    const Case cases[] = {
        {"create", [&] { return manager.createCollection("Bad \xff").has_value(); }},
        {"rename", [&] { return manager.renameCollection("A", "Bad \xff"); }},
        {"add post", [&] { return manager.addPost("A", post("https://fb.com/\xff")); }},
    };
    manager.saveCollections({collection("A", "Trips")});
    const auto before = storedBytes(kKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        ConsoleCapture console;
        EXPECT_FALSE(c.run());
        // Comparing all the lines, rather than searching them, also shows that no success line was
        // printed.
        EXPECT_EQ(console.lines(), std::vector<std::string>{"❌ Encoding hatası"});
        EXPECT_EQ(storedBytes(kKey), before);
    }
}

TEST(CollectionStore, AChangeThatWasNotStoredReturnsFalseAndSaysSo) {
    auto& manager = BookmarkManager::shared();
    struct Operation {
        const char* name;
        std::function<bool()> run;
    };
    // Each of these would succeed on the seeded data, collection A with post P, so a false result
    // comes from the storage and not from a missing id or a taken name.
    const Operation operations[] = {
        {"create", [&] { return manager.createCollection("New").has_value(); }},
        {"rename", [&] { return manager.renameCollection("A", "Renamed"); }},
        {"delete", [&] { return manager.deleteCollection("A"); }},
        {"add post", [&] { return manager.addPost("A", post("u2")); }},
        {"remove post", [&] { return manager.removePost("A", "P"); }},
        {"save", [&] { return manager.saveCollections({}); }},
    };
    struct Failure {
        const char* name;
        std::function<bool(librarytest::OtherConnection&)> apply;
    };
    const Failure failures[] = {
        {"another process holds the write lock", [](auto& other) { return other.holdWriteLock(); }},
        {"the disk refuses the write", [](auto& other) { return other.refuseWrites(kKey); }},
    };
    // Six operations under two failures make twelve rounds. The seed is saved before the failure
    // is set up, because that save would be refused as well.
    for (const auto& failure : failures) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(std::string(operation.name) + " while " + failure.name);
            ASSERT_TRUE(manager.saveCollections({collection("A", "Trips", {post("u", "P")})}));
            const auto before = storedBytes(kKey);
            {
                // The second connection lives in this inner block and lets go before the bytes are
                // compared and before the next round seeds again.
                librarytest::OtherConnection other;
                ASSERT_TRUE(failure.apply(other));
                ConsoleCapture console;
                EXPECT_FALSE(operation.run());
                EXPECT_TRUE(console.hasLine("❌ Encoding hatası"));
                EXPECT_FALSE(console.hasLineStartingWith("✅"));
                other.release();
            }
            EXPECT_EQ(storedBytes(kKey), before);
        }
    }
}

TEST(CollectionStore, AnUnavailableStoreCreatesNothingAndSaysSo) {
    // A directory stands where the database file belongs, so opening it fails. It is made before
    // the first call that needs the storage. Create then reports the same error as a refused
    // write, and loading gives an empty list.
    std::filesystem::create_directories(librarytest::standardDefaultsFile());  // not a database
    auto& manager = BookmarkManager::shared();
    ConsoleCapture console;
    EXPECT_FALSE(manager.createCollection("Trips").has_value());
    EXPECT_TRUE(console.hasLine("❌ Encoding hatası"));
    EXPECT_FALSE(console.hasLineStartingWith("✅"));
    EXPECT_TRUE(manager.loadCollections().empty());
}

TEST(CollectionStore, AnUnreadableValueThatCannotBeBackedUpStaysAsItIs) {
    auto& manager = BookmarkManager::shared();
    defaults().setData(kKey, "not json");
    librarytest::OtherConnection other;
    // The pattern covers the backup keys alone, so the main key could still be written. That its
    // value survives shows that the manager drops the change once the backup fails, rather than
    // overwrite data it could not keep elsewhere.
    ASSERT_TRUE(other.refuseWrites(std::string(kKey) + ".unreadable.*"));
    ConsoleCapture console;

    EXPECT_FALSE(manager.createCollection("Fresh").has_value());
    EXPECT_TRUE(console.hasLine("❌ Unreadable savedCollections could not be backed up; it stays stored as it is"));
    EXPECT_TRUE(backupKeysNamed(console, kKey).empty());
    EXPECT_TRUE(console.hasLine("❌ Encoding hatası"));
    EXPECT_EQ(storedBytes(kKey), "not json");
}

TEST(CollectionStore, AValueOfATypeThisVersionDoesNotKnowIsBackedUpAsItIs) {
    auto& manager = BookmarkManager::shared();
    librarytest::OtherConnection other;
    // Inserted with SQL directly, because the row needs a type that typeForKey does not recognise.
    ASSERT_TRUE(other.execute("INSERT INTO defaults (key, type, value) VALUES ('savedCollections', 'set', 'a,b')"));
    ConsoleCapture console;

    EXPECT_TRUE(manager.loadCollections().empty());
    ASSERT_TRUE(manager.createCollection("Fresh"));
    const auto backups = backupKeysNamed(console, kKey);
    ASSERT_EQ(backups.size(), 1u);
    // The backup is read over the second connection, since typeForKey returns nothing for it. Type
    // and value must both have been copied unchanged, "set" and "a,b".
    EXPECT_EQ(other.row(backups[0]), std::make_pair(std::string("set"), std::string("a,b")));
    EXPECT_FALSE(defaults().typeForKey(backups[0]).has_value());
    EXPECT_EQ(names(manager.loadCollections()), std::vector<std::string>{"Fresh"});
}
