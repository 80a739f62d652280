#include "upload/sftp_rename.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "upload/sftp_copy.hpp"
#include "upload/sftp_paths.hpp"

namespace trovela {

namespace {

int rename_remote(LIBSSH2_SFTP* sftp, const std::string& from, const std::string& to)
{
    return libssh2_sftp_rename_ex(
        sftp, from.data(), static_cast<unsigned>(from.size()), to.data(),
        static_cast<unsigned>(to.size()),
        LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE);
}

// Whether something other than a folder is at `path`: only that is replaced.
bool remote_non_folder_exists(LIBSSH2_SFTP* sftp, const std::string& path)
{
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    if (libssh2_sftp_stat_ex(sftp, path.data(), static_cast<unsigned>(path.size()),
                             LIBSSH2_SFTP_LSTAT, &attributes) != 0) {
        return false;
    }
    return (attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) == 0 ||
           !LIBSSH2_SFTP_S_ISDIR(attributes.permissions);
}

// The server's own words for a failed request, with the status code in words.
std::string reply_text(const SftpReply& reply)
{
    if (reply.message.empty()) {
        return sftp_status_text(reply.status);
    }
    return fmt::format("{} ({})", reply.message, sftp_status_text(reply.status));
}

}  // namespace

void remove_remote(LIBSSH2_SFTP* sftp, const std::string& path)
{
    libssh2_sftp_unlink_ex(sftp, path.data(), static_cast<unsigned>(path.size()));
}

std::optional<std::string> move_into_place(SftpConnection& connection, const std::string& temporary,
                                           const std::string& target, const std::string& token)
{
    const std::string failed = "Failed to move the uploaded file into place";
    if (SftpSideChannel* side = connection.side_channel();
        side != nullptr && side->offers("posix-rename@openssh.com")) {
        try {
            const SftpReply reply = side->posix_rename(connection.session, temporary, target);
            if (reply.status == LIBSSH2_FX_OK) {
                return std::nullopt;
            }
            // Some servers list the extension but refuse it by policy: the plain rename
            // below still works there.
            if (reply.status != LIBSSH2_FX_OP_UNSUPPORTED) {
                return fmt::format("{}: {}", failed, reply_text(reply));
            }
        } catch (const Error& error) {
            connection.abandon(error.message());
            return fmt::format("{}: {}", failed, error.message());
        }
    }
    LIBSSH2_SFTP* sftp = connection.sftp.get();
    if (rename_remote(sftp, temporary, target) == 0) {
        return std::nullopt;
    }
    std::string error = failure_text(connection);
    if (!connection.lost && remote_non_folder_exists(sftp, target)) {
        const std::string aside = temporary_remote_path(target, token + "-old");
        if (rename_remote(sftp, target, aside) != 0) {
            return fmt::format("{}: {}", failed, failure_text(connection));
        }
        if (rename_remote(sftp, temporary, target) == 0) {
            remove_remote(sftp, aside);
            return std::nullopt;
        }
        error = failure_text(connection);
        // The old file must not be lost: when it cannot go back, the user is told where it is.
        if (connection.lost || rename_remote(sftp, aside, target) != 0) {
            return fmt::format("{}: {}; the previous file is kept at {}", failed, error, aside);
        }
    }
    return fmt::format("{}: {}", failed, error);
}
}  // namespace trovela
