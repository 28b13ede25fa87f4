#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// The last replies by their key, within a bound of bytes; the ones used
// least recently go first. Safe to use from the server's worker threads.
// The catalogue does not change while the service runs, so a search reply
// depends on its words alone, and popular words are searched again and
// again (the hot-word bar offers them to every user).
class ReplyCache
{
public:
    explicit ReplyCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    std::optional<std::string> find(const std::string& key);
    // A reply larger than the whole bound is not kept.
    void store(const std::string& key, const std::string& reply);

private:
    using Entry = std::pair<std::string, std::string>; // key, reply
    void evict();

    const std::size_t maxBytes_;
    std::mutex mutex_;
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::size_t bytes_ = 0;
};
