// Listing folders on POSIX: opendir/readdir, and lstat for what the listing does not tell.
#include "core/files/folder_listing.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace trovela {

namespace {

// Gives the glob walk its POSIX file-system calls. list_folder reads entries with readdir through
// a DirHandle, whose DirCloser closes the stream on every return, and maps each entry's d_type to
// an EntryType. entry_type uses lstat and is_folder uses stat, so only is_folder follows links.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// DT_UNKNOWN stays unknown so the caller can ask entry_type instead; every type besides folder and
// link becomes other.
EntryType type_from_dirent(unsigned char d_type)
{
    switch (d_type) {
        case DT_DIR:
            return EntryType::folder;
        case DT_LNK:
            return EntryType::link;
        case DT_UNKNOWN:
            return EntryType::unknown;
        default:
            return EntryType::other;
    }
}

EntryType type_from_mode(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return EntryType::folder;
    }
    return S_ISLNK(mode) ? EntryType::link : EntryType::other;
}

}  // namespace

ListingEnd list_folder(const char* folder,
                       const std::function<void(std::string_view, EntryType)>& on_entry)
{
    const DirHandle dir(::opendir(folder));
    if (!dir) {
        return {false, errno};
    }
    while (true) {
        // readdir returns null both at the end and on failure, so errno is cleared first to tell
        // them apart; a normal end reports error 0.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return {true, errno};
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        on_entry(name, type_from_dirent(entry->d_type));
    }
}

std::optional<EntryType> entry_type(const char* path)
{
    struct stat info {};
    // lstat examines a link itself, so a link is reported as link and never as its target's type;
    // errno is left as lstat set it.
    if (::lstat(path, &info) != 0) {
        return std::nullopt;
    }
    return type_from_mode(info.st_mode);
}

bool is_folder(const char* path)
{
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace trovela
