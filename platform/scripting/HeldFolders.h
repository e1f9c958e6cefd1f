#pragma once

// How many folders an engine's pass keeps open, whatever the shape of the
// home or the drive: a desktop session allows 1,024 open files, and a home of
// thousands of folders must not need one each. Folders are kept by handle
// while they are in use; a short cache keeps the last ones reached.

#include <cstddef>
#include <map>
#include <memory>
#include <utility>

namespace vl::guarded {

// Folder handles a pass keeps at most beside those in use.
inline constexpr std::size_t kKeptFolders = 64;
// Folders one batch of copies touches at most: each stays open until the
// batch's files are in place and the folder is flushed.
inline constexpr std::size_t kBatchFolders = 32;

// The folders a pass reached last, each shared with its users: once the
// cache is full it lets go of all it keeps, and a folder still in use stays
// open with its users until they are done.
template <typename Key, typename Handle>
class HeldFolders
{
public:
    using Held = std::shared_ptr<const Handle>;

    [[nodiscard]] Held find(const Key& key) const
    {
        const auto known = m_kept.find(key);
        return known == m_kept.end() ? Held() : known->second;
    }

    Held keep(const Key& key, Handle&& handle)
    {
        if (m_kept.size() >= kKeptFolders)
            m_kept.clear();
        Held held = std::make_shared<const Handle>(std::move(handle));
        m_kept[key] = held;
        return held;
    }

    void clear() { m_kept.clear(); }

private:
    std::map<Key, Held> m_kept;
};

} // namespace vl::guarded
