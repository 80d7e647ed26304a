#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/UserDefaults.h"

// One post filed into a collection; never changed.
struct BookmarkedPost {
    std::string id;  // upper-case UUID text, made by whoever files the post
    std::string url;
    std::string date;       // the day of filing as todayDateString gave it; never parsed
    std::string thumbnail;  // base64 JPEG, or empty when none could be made
    bool isVideo = false;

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

    bool operator==(const PostCollection&) const = default;
};

// Now in ISO 8601 UTC to the whole second, 20 characters: 2026-12-18T11:42:04Z.
std::string isoTimestampStyle();

// The bookmark collections under "savedCollections", in creation order. Keeps no copy:
// every operation reads the stored list afresh and every change writes it whole. Main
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

    BookmarkManager() = default;
    StoredCollections readStoredCollections() const;
    bool store(const std::vector<PostCollection>& collections, bool replacesUnreadable);

    const std::string collectionsKey = "savedCollections";
    core::UserDefaults& defaults = core::UserDefaults::standard();
};
