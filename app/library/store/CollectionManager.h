#pragma once

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/backend/Field.h"
#include "platform/core/UserDefaults.h"

// One post filed into a collection; never changed.
struct BookmarkedPost {
    std::string id;  // upper-case UUID text, made by whoever files the post
    std::string url;
    std::string date;       // the day of filing as todayDateString gave it; never parsed
    std::string thumbnail;  // base64 JPEG, or empty when none could be made
    bool isVideo = false;

    static constexpr auto fields = std::tuple{
        backend::field("id", &BookmarkedPost::id), backend::field("url", &BookmarkedPost::url),
        backend::field("date", &BookmarkedPost::date), backend::field("thumbnail", &BookmarkedPost::thumbnail),
        backend::field("isVideo", &BookmarkedPost::isVideo)};
    bool operator==(const BookmarkedPost&) const = default;
};

// A named collection of posts in the order added.
struct PostCollection {
    std::string id;
    std::string name;
    std::vector<BookmarkedPost> posts;
    std::string createdAt;  // isoTimestampStyle, UTC
    std::string updatedAt;  // the last rename, addition or removal

    PostCollection() = default;
    // A new empty collection with a fresh id, created and updated now.
    explicit PostCollection(std::string name);
    // Appends the post (equal ids or links are allowed) and sets updatedAt to now.
    void addPost(BookmarkedPost post);

    static constexpr auto fields = std::tuple{
        backend::field("id", &PostCollection::id), backend::field("name", &PostCollection::name),
        backend::field("posts", &PostCollection::posts), backend::field("createdAt", &PostCollection::createdAt),
        backend::field("updatedAt", &PostCollection::updatedAt)};
    bool operator==(const PostCollection&) const = default;
};

// Now in ISO 8601 UTC to the whole second, 20 characters: 2026-12-18T11:42:04Z.
std::string isoTimestampStyle();

// The bookmark collections under "savedCollections", in creation order. Keeps no copy:
// every operation reads the stored list afresh and every change writes it whole, in one
// transaction with the read, so a change made meanwhile by another process is never lost.
// A change that was not stored prints "❌ Encoding hatası" and reports failure. Main
// thread only. Names and ids compare as whole texts under canonical equivalence.
class BookmarkManager {
public:
    // Made on first use, never destroyed.
    static BookmarkManager& shared();

    // The stored collections; empty, silently, when nothing readable is stored.
    std::vector<PostCollection> loadCollections() const;
    // Appends a new collection; none when the name is taken or storing failed.
    std::optional<PostCollection> createCollection(const std::string& name);
    // False when no collection has the id or another one has the name, or storing failed.
    bool renameCollection(const std::string& id, const std::string& newName);
    // Removes every collection with the id (an unknown id stores the list unchanged); true when stored.
    bool deleteCollection(const std::string& id);
    // Appends the post to the collection; false when no collection has the id or storing failed.
    bool addPost(const std::string& collectionId, const BookmarkedPost& post);
    // Removes every post with the id and refreshes updatedAt, also when none matched; false
    // when no collection has the id or storing failed.
    bool removePost(const std::string& collectionId, const std::string& postId);
    // Replaces the stored list; an unreadable stored value is backed up first. True when stored.
    bool saveCollections(const std::vector<PostCollection>& collections);

private:
    struct StoredCollections {
        std::vector<PostCollection> collections;
        bool unreadable = false;  // a value is stored that does not read as collections
    };

    // What an edit inside change() decided.
    enum class Edit { store, leave };
    enum class Outcome { stored, left, failed };

    BookmarkManager() = default;
    StoredCollections readStoredCollections() const;
    // Reads, edits and (unless the edit says leave) writes the list in one transaction.
    Outcome change(const std::function<Edit(std::vector<PostCollection>&)>& edit);

    const std::string collectionsKey = "savedCollections";
    core::UserDefaults& defaults = core::UserDefaults::standard();
};
