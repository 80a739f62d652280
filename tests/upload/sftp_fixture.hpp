// The SFTP tests' common ground: a real OpenSSH server, a home folder with known_hosts
// and a key it accepts, and helpers to look at what the transfer did.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "support/random_bytes.hpp"
#include "support/sshd_fixture.hpp"
#include "support/temp_dir.hpp"
#include "upload/sftp_upload.hpp"

namespace trovela::testing {

namespace fs = std::filesystem;

// Records what the transfer reports, per file.
struct ProgressLog {
    std::vector<std::uint64_t> totals;
    std::vector<std::vector<std::uint64_t>> positions;
    std::vector<bool> finished;  // per file: arrived or not
};

class RecordingProgress final : public TransferProgress {
public:
    explicit RecordingProgress(ProgressLog& log) : m_log(log) {}
    void set_position(std::uint64_t bytes) override { m_log.positions.back().push_back(bytes); }
    void finish(bool arrived) override { m_log.finished.push_back(arrived); }

private:
    ProgressLog& m_log;
};

inline ProgressFactory recording(ProgressLog& log)
{
    return [&log](std::uint64_t total) {
        log.totals.push_back(total);
        log.positions.emplace_back();
        return std::make_unique<RecordingProgress>(log);
    };
}

// What the server logged after `mark` (an earlier size of its log), once it has seen the
// client go.
inline std::string log_since(const SshdServer& server, size_t mark)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string log = server.log().substr(mark);
    while (log.find("isconnect") == std::string::npos &&
           log.find("Connection closed") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = server.log().substr(mark);
    }
    return log;
}

// Settings for a key login as `user` to a server on 127.0.0.1:`port`, into its start folder.
inline SftpSettings loopback_settings(std::uint16_t port, const std::string& user,
                                      const fs::path& key)
{
    SftpSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.username = user;
    settings.remote_dir = ".";
    settings.private_key = key.string();
    return settings;
}

inline Error upload_error(const SftpSettings& settings, const SftpLimits& limits = {})
{
    try {
        upload_via_sftp(settings, {{"missing.apk", "x.apk"}}, {}, limits);
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "the upload did not fail";
    return Error("no error");
}

class SftpUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        TROVELA_SKIP_WITHOUT_SSHD();
        start_server();
    }

    void start_server(SshdOptions options = {})
    {
        server = std::make_unique<SshdServer>(options);
        key = home.path() / ".ssh" / "id_ed25519";
        if (!fs::exists(key)) {
            key_line = make_key_pair(key);
        }
        server->authorize(key_line);
        home.write_known_hosts(server->known_hosts_line());
    }

    [[nodiscard]] SftpSettings settings() const
    {
        return loopback_settings(server->port(), server->user(), key);
    }

    [[nodiscard]] std::string local(const std::string& name, const std::string& content) const
    {
        return files.write(name, content).string();
    }

    [[nodiscard]] std::string remote(const fs::path& relative) const
    {
        return testing::read_whole_file(server->root() / relative);
    }

    // Every name below the server's folder, temporary files included.
    [[nodiscard]] std::set<std::string> remote_names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(server->root())) {
            names.insert(fs::relative(entry.path(), server->root()).string());
        }
        return names;
    }

    TestHome home;
    TempDir files;
    std::unique_ptr<SshdServer> server;
    fs::path key;
    std::string key_line;
};

}  // namespace trovela::testing
