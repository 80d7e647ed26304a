#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// The cells a list keeps for reuse, by reuse identifier, and the factories that make new ones.
template <class Cell>
class ReusePool {
public:
    using Factory = std::function<std::shared_ptr<Cell>(const std::string& reuseIdentifier)>;

    void registerFactory(std::string reuseIdentifier, Factory factory) {
        factories_[std::move(reuseIdentifier)] = std::move(factory);
    }

    // A kept cell, prepared for reuse, else a new one; null when nothing makes that identifier.
    std::shared_ptr<Cell> dequeue(const std::string& reuseIdentifier) {
        if (auto it = reusable_.find(reuseIdentifier); it != reusable_.end() && !it->second.empty()) {
            auto cell = std::move(it->second.back());
            it->second.pop_back();
            cell->prepareForReuse();
            return cell;
        }
        auto factory = factories_.find(reuseIdentifier);
        if (factory == factories_.end()) return nullptr;
        auto cell = factory->second(reuseIdentifier);
        if (cell) cell->reuseIdentifier_ = reuseIdentifier;
        return cell;
    }

    // Keeps a cell that left the screen; cells made without an identifier are dropped.
    void keep(std::shared_ptr<Cell> cell) {
        if (!cell->reuseIdentifier().empty()) reusable_[cell->reuseIdentifier()].push_back(std::move(cell));
    }

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> reusable_;
};

}  // namespace ui
