// Finding different local files that would share a remote name.
#include "upload/remote_name_collisions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "core/error.hpp"
#include "core/files/file.hpp"

namespace trovela {

namespace {

// The files that would get one remote name, in mapping order, each file once.
struct NameGroup {
    std::string remote_name;
    std::vector<std::string> local_paths;           // as discovery found them
    std::vector<std::filesystem::path> identities;  // the same files, made canonical
};

// The path with links, "." and ".." resolved as far as it exists; the path itself when
// even that fails, so that only equal texts then count as the same file.
std::filesystem::path identity_of(const std::string& local_path)
{
    std::error_code error;
    const std::filesystem::path path = path_from_utf8(local_path);
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical;
}

// "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items)
{
    std::string text = items.front();
    for (size_t i = 1; i < items.size(); ++i) {
        text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

void check_distinct_remote_names(const std::vector<UploadMapping>& mappings)
{
    std::vector<NameGroup> groups;
    std::map<std::string, size_t, std::less<>> group_of_name;
    for (const UploadMapping& mapping : mappings) {
        const auto [found, added] = group_of_name.try_emplace(mapping.remote_name, groups.size());
        if (added) {
            groups.push_back({mapping.remote_name, {}, {}});
        }
        NameGroup& group = groups[found->second];
        std::filesystem::path identity = identity_of(mapping.local_path);
        if (std::find(group.identities.begin(), group.identities.end(), identity) ==
            group.identities.end()) {
            group.identities.push_back(std::move(identity));
            group.local_paths.push_back(mapping.local_path);
        }
    }

    std::vector<std::string> collisions;
    for (const NameGroup& group : groups) {
        if (group.local_paths.size() > 1) {
            collisions.push_back(
                fmt::format("{} would {} be uploaded as {}", listed(group.local_paths),
                            group.local_paths.size() == 2 ? "both" : "all", group.remote_name));
        }
    }
    if (collisions.empty()) {
        return;
    }
    // Causes are pushed below the top message, so the chain is built from its end.
    Error error(
        "Put {stem} (the local file's name without its extension) into output_naming, "
        "so that each file gets a remote name of its own");
    for (auto line = collisions.rbegin(); line != collisions.rend(); ++line) {
        error = error.wrapped(*line);
    }
    throw error.wrapped("Failed to upload: different local files would get the same remote name");
}

}  // namespace trovela
