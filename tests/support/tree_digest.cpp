// Folder fingerprints for the dry-run tests.
#include "support/tree_digest.hpp"

#include <algorithm>
#include <vector>

#include "core/files/sha256.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace trovela::testing {

std::string tree_digest(const fs::path& root)
{
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        entries.push_back(entry.path());
    }
    // Directory iteration order is unspecified; sorting makes equal trees produce the same listing
    // and so the same hash.
    std::sort(entries.begin(), entries.end());
    std::string listing;
    for (const fs::path& path : entries) {
        // symlink_status describes a link itself, not the file it points to.
        const fs::file_status status = fs::symlink_status(path);
        listing += fs::relative(path, root).generic_string();
        // NUL separators keep fields apart, so "ab" followed by "c" and "a" followed by "bc" give
        // different listings.
        listing += '\0';
        // The kind is recorded as the numeric file_type value, next to the permission bits as a
        // number.
        listing += std::to_string(static_cast<int>(status.type())) + ' ' +
                   std::to_string(static_cast<unsigned>(status.permissions()));
        listing += '\0';
        if (fs::is_symlink(status)) {
            listing += fs::read_symlink(path).string();
        } else if (fs::is_regular_file(status)) {
            listing += read_whole_file(path);
        }
        listing += '\0';
    }
    return sha256_hex(listing);
}

}  // namespace trovela::testing
