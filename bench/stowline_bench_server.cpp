// A minimal release server for the upload benchmark: it accepts init, chunk and complete
// requests and answers as the real server would. Like the real one it hashes the chunk bytes
// as they arrive and names the SHA-256 of the file in its complete answer; with --fast-stub
// it only counts them and names no checksum.
//
// Usage: stowline_bench_server [--fast-stub] PORT_FILE
// Listens on a free port of 127.0.0.1, writes the port to PORT_FILE, serves until killed.
// Serves one upload at a time (the benchmark uploads one file after another).
#include <httplib.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::string json_string_member(const std::string& body, const std::string& key)
{
    const std::string quoted = "\"" + key + "\":";
    const size_t at = body.find(quoted);
    if (at == std::string::npos) {
        return {};
    }
    size_t start = at + quoted.size();
    while (start < body.size() && (body[start] == ' ' || body[start] == '"')) {
        ++start;
    }
    size_t end = start;
    while (end < body.size() && body[end] != '"' && body[end] != ',' && body[end] != '}') {
        ++end;
    }
    return body.substr(start, end - start);
}

// The SHA-256 of the bytes received since the last init.
class Digest {
public:
    void restart()
    {
        m_context.reset(EVP_MD_CTX_new());
        EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr);
    }
    void update(const char* data, size_t size) { EVP_DigestUpdate(m_context.get(), data, size); }
    std::string hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context.get(), digest, &length);
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", digest[i]);
            text += pair;
        }
        return text;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_context;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool fast_stub = argc == 3 && std::string(argv[1]) == "--fast-stub";
    if (argc != 2 && !fast_stub) {
        std::fprintf(stderr, "usage: %s [--fast-stub] PORT_FILE\n", argv[0]);
        return 2;
    }
    const char* port_file = argv[argc - 1];
    httplib::Server server;
    server.set_tcp_nodelay(true);
    std::atomic<unsigned long long> received{0};
    std::mutex digest_mutex;
    Digest digest;
    digest.restart();  // curl sends chunks without an init

    server.Post(
        "/api/upload/init", [&](const httplib::Request& request, httplib::Response& response) {
            {
                const std::lock_guard lock(digest_mutex);
                digest.restart();
            }
            const std::string size = json_string_member(request.body, "file_size");
            const std::string chunk = json_string_member(request.body, "chunk_size");
            const unsigned long long file_size = std::stoull(size.empty() ? "0" : size);
            const unsigned long long chunk_size = std::stoull(chunk.empty() ? "0" : chunk);
            const unsigned long long total =
                chunk_size == 0 ? 0 : (file_size + chunk_size - 1) / chunk_size;
            response.set_content(
                "{\"sessionId\":\"bench\",\"filename\":\"f\",\"fileSize\":" + size +
                    ",\"chunkSize\":" + chunk + ",\"totalChunks\":" + std::to_string(total) +
                    ",\"expiresAt\":\"never\"}",
                "application/json");
        });
    server.Post("/api/upload/chunk", [&](const httplib::Request&, httplib::Response& response,
                                         const httplib::ContentReader& reader) {
        unsigned long long bytes = 0;
        bool in_file = false;
        const std::lock_guard lock(digest_mutex);
        reader(
            [&](const httplib::MultipartFormData& part) {
                in_file = part.name == "chunk";
                return true;
            },
            [&](const char* data, size_t size) {
                if (in_file) {
                    bytes += size;
                    if (!fast_stub) {
                        digest.update(data, size);
                    }
                }
                return true;
            });
        received += bytes;
        response.set_content(
            "{\"chunkIndex\":0,\"uploadedChunks\":1,\"totalChunks\":1,\"progress\":100,"
            "\"isComplete\":false}",
            "application/json");
    });
    server.Post("/api/upload/complete", [&](const httplib::Request&, httplib::Response& response) {
        std::string checksum = "{}";
        if (!fast_stub) {
            const std::lock_guard lock(digest_mutex);
            checksum = "{\"sha256\":\"" + digest.hex() + "\"}";
        }
        response.status = 201;
        response.set_content(
            "{\"success\":true,\"version\":{\"id\":1,\"version\":\"1.0.0\",\"build\":1,"
            "\"versionString\":\"1.0.0+1\",\"channel\":\"stable\",\"isDraft\":false},"
            "\"file\":{\"uuid\":\"u\",\"filename\":\"f\",\"size\":0,\"checksum\":" +
                checksum + ",\"downloadUrl\":\"http://127.0.0.1/f\"}}",
            "application/json");
    });

    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "cannot bind to 127.0.0.1\n");
        return 1;
    }
    std::ofstream(port_file) << port << "\n";
    server.listen_after_bind();
    return 0;
}
