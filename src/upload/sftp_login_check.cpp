// The SFTP connection check.
#include "upload/sftp_login_check.hpp"

#include <fmt/format.h>

#include "core/error.hpp"
#include "core/text/terminal_safe.hpp"
#include "delivery/upload_result.hpp"
#include "upload/sftp_connection.hpp"

namespace trovela {

namespace {

// Throws unless `folder` names a folder on the server.
void require_remote_folder(const SftpConnection& connection, const std::string& folder)
{
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    // stat, not lstat: a link to a folder is where uploads go too.
    if (libssh2_sftp_stat_ex(connection.sftp.get(), folder.data(),
                             static_cast<unsigned>(folder.size()), LIBSSH2_SFTP_STAT,
                             &attributes) != 0) {
        throw Error(fmt::format("Cannot open the remote folder {}", folder),
                    sftp_error_text(connection.session, connection.sftp.get()));
    }
    if ((attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) != 0 &&
        !LIBSSH2_SFTP_S_ISDIR(attributes.permissions)) {
        throw Error(fmt::format("The remote path {} is not a folder", folder));
    }
}

}  // namespace

ConnectionCheck check_sftp_login(const SftpSettings& settings, const SftpLimits& limits)
{
    const std::string folder = settings.remote_dir.empty() ? "." : settings.remote_dir;
    ConnectionCheck check;
    check.destination = terminal_safe_line(
        settings.host.find(':') != std::string::npos
            ? fmt::format("SFTP {}@[{}]:{}", settings.username, settings.host, settings.port)
            : fmt::format("SFTP {}@{}:{}", settings.username, settings.host, settings.port));
    try {
        const SftpConnection connection = open_sftp_connection(settings, limits);
        require_remote_folder(connection, folder);
        check.detail = fmt::format("logged in; {} is a folder", terminal_safe_line(folder));
    } catch (const Error& error) {
        check.problem = terminal_safe_line(result_error_text(error));
    }
    return check;
}

}  // namespace trovela
