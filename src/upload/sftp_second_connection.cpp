/*
 * Opens a second SFTP connection on a background thread and hands it out later, so that large
 * files can be split across two connections. The constructor starts open_sftp_connection through
 * std::async with verbose output turned off. get() waits for the result through ready() and then
 * keeps either the connection or the reason it failed. The first call may wait up to two seconds,
 * and later calls only check whether the opening has finished. The destructor blocks until a
 * still-pending opening ends.
 */
#include "upload/sftp_second_connection.hpp"

#include <chrono>

#include "core/error.hpp"
#include "delivery/verbosity.hpp"

namespace trovela {

SecondSftpConnection::SecondSftpConnection(const SftpSettings& settings, const SftpLimits& limits)
{
    SftpSettings quiet = settings;
    // Turning verbose off keeps the background opening from printing its own verbose lines while
    // the first connection is working.
    quiet.verbose = false;
    m_opening = std::async(std::launch::async,
                           [quiet, limits] { return open_sftp_connection(quiet, limits); });
}

SecondSftpConnection::~SecondSftpConnection()
{
    // valid() turns false once get() has taken the result, so only a still-running opening is
    // waited for here.
    if (m_opening.valid()) {
        m_opening.wait();
    }
}

bool SecondSftpConnection::ready(const std::function<void()>& while_waiting)
{
    // A server that stalls the second connection must hold back neither the first large
    // file nor a Ctrl-C: the wait is short, once, and lets signals in between slices.
    constexpr std::chrono::milliseconds kPatience{2000};
    constexpr std::chrono::milliseconds kSlice{20};
    // Only the first call waits up to 2000 ms. On later calls the deadline is already now, so an
    // unfinished opening returns false at once.
    const auto deadline =
        std::chrono::steady_clock::now() + (m_waited ? std::chrono::milliseconds(0) : kPatience);
    m_waited = true;
    while (m_opening.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        while_waiting();
        // Each pass blocks for at most 20 ms, so while_waiting runs at least that often while the
        // opening is still going.
        m_opening.wait_for(kSlice);
    }
    return true;
}

SftpConnection* SecondSftpConnection::get(bool verbose, const std::function<void()>& while_waiting)
{
    if (m_opening.valid()) {
        if (!ready(while_waiting)) {
            return nullptr;
        }
        try {
            // get() leaves the future invalid, so this block runs once. An Error from opening is
            // rethrown here and reported below.
            m_connection.emplace(m_opening.get());
        } catch (const Error& error) {
            verbose_line(verbose,
                         "A second connection could not be made ({}); one connection "
                         "sends each file whole",
                         error.message());
            m_reported = true;
        }
    }
    // Once the connection is marked lost, every later call returns null, and only the first of
    // those calls prints a line.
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
