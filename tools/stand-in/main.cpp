// trovela-stand-in: a loopback release server and Discord webhook for demonstrations.
//
//   trovela-stand-in OUTPUT_DIR
//
// Listens on 127.0.0.1 (free ports), writes OUTPUT_DIR/endpoints.env with the two URLs once
// both listen, then keeps every file uploaded completely as OUTPUT_DIR/releases/NAME and
// every webhook message as OUTPUT_DIR/messages/N.json, printing a line for each. Stops on
// SIGINT or SIGTERM.
#include <fmt/format.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/files/file.hpp"
#include "support/stowline_stand_in.hpp"
#include "support/webhook_sink.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWebhookName = "demo";

// The name a received file is kept under: the last part of what the client named it.
std::string stored_name(const std::string& filename, size_t index)
{
    const std::string name = fs::path(filename).filename().string();
    if (name.empty() || name == "." || name == "..") {
        return fmt::format("file-{}", index + 1);
    }
    return name;
}

// The embeds of a webhook message as indented "name: value" lines.
std::string readable_message(const std::string& body)
{
    const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (!message.is_object() || !message.contains("embeds") || !message["embeds"].is_array()) {
        return "    (not an embed message)\n";
    }
    std::string text;
    for (const auto& embed : message["embeds"]) {
        text += fmt::format("    {}\n", embed.value("title", ""));
        for (const auto& field : embed.value("fields", nlohmann::json::array())) {
            std::string value = field.value("value", "");
            for (size_t at = value.find('\n'); at != std::string::npos;
                 at = value.find('\n', at + 1)) {
                value.replace(at, 1, "\n      ");
            }
            text += fmt::format("    {}: {}\n", field.value("name", ""), value);
        }
        if (embed.contains("footer") && embed["footer"].is_object()) {
            text += fmt::format("    ({}, {})\n", embed["footer"].value("text", ""),
                                embed.value("timestamp", ""));
        }
    }
    return text;
}

class Recorder {
public:
    Recorder(const fs::path& root, const trovela::testing::StowlineStandIn& server,
             const trovela::testing::WebhookSink& sink)
        : m_releases(root / "releases"),
          m_messages(root / "messages"),
          m_server(server),
          m_sink(sink)
    {
        fs::create_directories(m_releases);
        fs::create_directories(m_messages);
    }

    // Writes out what arrived since the last call.
    void sweep()
    {
        const auto files = m_server.stored_files();
        for (; m_files_seen < files.size(); ++m_files_seen) {
            const auto& file = files[m_files_seen];
            const fs::path target = m_releases / stored_name(file.filename, m_files_seen);
            trovela::write_file_atomic(target, file.bytes);
            fmt::print("stand-in: release server stored {} ({} bytes in {} chunks)\n",
                       target.string(), file.bytes.size(), file.chunks.size());
        }
        const auto messages = m_sink.requests();
        for (; m_messages_seen < messages.size(); ++m_messages_seen) {
            const fs::path target = m_messages / fmt::format("{}.json", m_messages_seen + 1);
            trovela::write_file_atomic(target, messages[m_messages_seen].body);
            fmt::print("stand-in: webhook received a message, kept as {}\n{}", target.string(),
                       readable_message(messages[m_messages_seen].body));
        }
        std::fflush(stdout);
    }

private:
    fs::path m_releases;
    fs::path m_messages;
    const trovela::testing::StowlineStandIn& m_server;
    const trovela::testing::WebhookSink& m_sink;
    size_t m_files_seen = 0;
    size_t m_messages_seen = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: trovela-stand-in OUTPUT_DIR\n", stderr);
        return 2;
    }
    // The signals are taken by the loop below; the servers' threads inherit the blocked set.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        const fs::path root = argv[1];
        trovela::testing::StowlineStandIn server;
        trovela::testing::WebhookSink sink;
        Recorder recorder(root, server, sink);
        trovela::write_file_atomic(root / "endpoints.env",
                                   fmt::format("RELEASE_SERVER_URL={}\nWEBHOOK_URL={}\n",
                                               server.url(), sink.url(kWebhookName)));
        fmt::print("stand-in: release server at {}, webhook at {}\n", server.url(),
                   sink.masked_url(kWebhookName));
        std::fflush(stdout);

        const timespec tick{0, 100'000'000};
        while (sigtimedwait(&stop_signals, nullptr, &tick) < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                throw std::runtime_error("sigtimedwait failed");
            }
            recorder.sweep();
        }
        recorder.sweep();
        fmt::print("stand-in: stopped\n");
        return 0;
    } catch (const std::exception& error) {
        fmt::print(stderr, "trovela-stand-in: {}\n", error.what());
        return 1;
    }
}
