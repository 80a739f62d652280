// The file-system calls of the glob walk: listing a folder and telling an entry's type, so
// that the walk itself is the same on every system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace trovela {

enum class EntryType : std::uint8_t { unknown, folder, link, other };

// How a folder listing ended: `opened` is false when the folder could not be opened at all;
// `error` is the errno value of the failure, 0 when there was none.
struct ListingEnd {
    bool opened = true;
    int error = 0;
};

// Calls `on_entry` with the name and type of each entry of `folder` except "." and "..", in
// the system's order. The type is `unknown` when the listing does not tell it.
ListingEnd list_folder(const char* folder,
                       const std::function<void(std::string_view, EntryType)>& on_entry);

// The type of the entry at `path` itself, a link not followed; nothing, errno set, when it
// cannot be examined.
std::optional<EntryType> entry_type(const char* path);

// True when `path`, links followed, is a folder.
bool is_folder(const char* path);

}  // namespace trovela
