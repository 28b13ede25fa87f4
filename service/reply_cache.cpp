/*
 * Keeps replies in a list ordered by last use, with a hash map from each key to its list node.
 * find moves a hit to the front, store adds to the front, and evict drops from the back until the
 * byte total fits. One mutex guards the list, the map and the total.
 */
#include "service/reply_cache.h"

std::optional<std::string> ReplyCache::find(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = index_.find(key);
    if (found == index_.end())
        return std::nullopt;
    // splice relinks the node without invalidating the iterator held in index_.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->second;
}

void ReplyCache::store(const std::string& key, const std::string& reply)
{
    const std::size_t size = key.size() + reply.size();
    if (size > maxBytes_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index_.count(key))
        return; // another thread was first; the reply is the same
    entries_.emplace_front(key, reply);
    index_.emplace(key, entries_.begin());
    bytes_ += size;
    evict();
}

void ReplyCache::evict()
{
    while (bytes_ > maxBytes_) {
        const Entry& last = entries_.back();
        bytes_ -= last.first.size() + last.second.size();
        index_.erase(last.first);
        entries_.pop_back();
    }
}
