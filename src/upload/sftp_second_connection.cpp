#include "upload/sftp_second_connection.hpp"

#include "core/error.hpp"
#include "delivery/verbosity.hpp"

namespace trovela {

SecondSftpConnection::SecondSftpConnection(const SftpSettings& settings, const SftpLimits& limits)
{
    SftpSettings quiet = settings;
    quiet.verbose = false;
    m_opening = std::async(std::launch::async,
                           [quiet, limits] { return open_sftp_connection(quiet, limits); });
}

SecondSftpConnection::~SecondSftpConnection()
{
    if (m_opening.valid()) {
        m_opening.wait();
    }
}

SftpConnection* SecondSftpConnection::get(bool verbose)
{
    if (m_opening.valid()) {
        try {
            m_connection.emplace(m_opening.get());
        } catch (const Error& error) {
            verbose_line(verbose,
                         "A second connection could not be made ({}); one connection "
                         "sends each file whole",
                         error.message());
            m_reported = true;
        }
    }
    if (m_connection && m_connection->lost) {
        if (!m_reported) {
            verbose_line(verbose,
                         "The second connection broke off ({}); one connection sends "
                         "each file whole",
                         *m_connection->lost);
            m_reported = true;
        }
        return nullptr;
    }
    return m_connection ? &*m_connection : nullptr;
}

}  // namespace trovela
