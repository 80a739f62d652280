#include "upload/sftp_leftovers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

#include "delivery/verbosity.hpp"
#include "upload/sftp_paths.hpp"

namespace trovela {

namespace {

struct Entry {
    std::string name;
    std::optional<std::chrono::system_clock::time_point> modified;
};

// The entries of `folder`; none when it cannot be listed.
std::vector<Entry> list_folder(LIBSSH2_SFTP* sftp, const std::string& folder)
{
    const SftpFile handle(libssh2_sftp_open_ex(
        sftp, folder.data(), static_cast<unsigned>(folder.size()), 0, 0, LIBSSH2_SFTP_OPENDIR));
    std::vector<Entry> entries;
    if (!handle) {
        return entries;
    }
    std::array<char, 1024> name{};
    while (true) {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        const int length = libssh2_sftp_readdir_ex(handle.get(), name.data(), name.size(), nullptr,
                                                   0, &attributes);
        if (length <= 0) {
            return entries;
        }
        Entry entry{std::string(name.data(), static_cast<std::size_t>(length)), std::nullopt};
        if ((attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) != 0) {
            entry.modified =
                std::chrono::system_clock::time_point(std::chrono::seconds(attributes.mtime));
        }
        entries.push_back(std::move(entry));
    }
}

std::string path_in(const std::string& folder, const std::string& name)
{
    if (folder == ".") {
        return name;
    }
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace

void remove_leftover_temporaries(SftpConnection& connection,
                                 const std::vector<std::string>& remote_paths, bool verbose,
                                 std::chrono::system_clock::time_point now)
{
    std::map<std::string, std::vector<std::string>> names_by_folder;
    for (const std::string& path : remote_paths) {
        const std::size_t slash = path.rfind('/');
        names_by_folder[remote_folder_of(path)].push_back(
            slash == std::string::npos ? path : path.substr(slash + 1));
    }
    LIBSSH2_SFTP* sftp = connection.sftp.get();
    for (const auto& [folder, names] : names_by_folder) {
        for (const Entry& entry : list_folder(sftp, folder)) {
            if (!entry.modified || now - *entry.modified <= kLeftoverAge) {
                continue;
            }
            const bool leftover = std::ranges::any_of(names, [&](const std::string& name) {
                return is_temporary_name_of(entry.name, name);
            });
            if (!leftover) {
                continue;
            }
            const std::string path = path_in(folder, entry.name);
            if (libssh2_sftp_unlink_ex(sftp, path.data(), static_cast<unsigned>(path.size())) ==
                0) {
                const auto hours =
                    std::chrono::duration_cast<std::chrono::hours>(now - *entry.modified);
                verbose_line(verbose,
                             "Removed {}, a temporary file an earlier upload left behind {} "
                             "hour(s) ago",
                             path, hours.count());
            }
        }
    }
}

}  // namespace trovela
