// A minimal release server for the upload benchmark: it accepts init, chunk and complete
// requests, counts the chunk bytes without keeping them, and answers as the real server would.
//
// Usage: stowline_bench_server PORT_FILE
// Listens on a free port of 127.0.0.1, writes the port to PORT_FILE, serves until killed.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT_FILE\n", argv[0]);
        return 2;
    }
    httplib::Server server;
    server.set_tcp_nodelay(true);
    std::atomic<unsigned long long> received{0};

    server.Post(
        "/api/upload/init", [](const httplib::Request& request, httplib::Response& response) {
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
        reader([](const httplib::MultipartFormData&) { return true; },
               [&](const char*, size_t size) {
                   bytes += size;
                   return true;
               });
        received += bytes;
        response.set_content(
            "{\"chunkIndex\":0,\"uploadedChunks\":1,\"totalChunks\":1,\"progress\":100,"
            "\"isComplete\":false}",
            "application/json");
    });
    server.Post("/api/upload/complete", [](const httplib::Request&, httplib::Response& response) {
        response.status = 201;
        response.set_content(
            "{\"success\":true,\"version\":{\"id\":1,\"version\":\"1.0.0\",\"build\":1,"
            "\"versionString\":\"1.0.0+1\",\"channel\":\"stable\",\"isDraft\":false},"
            "\"file\":{\"uuid\":\"u\",\"filename\":\"f\",\"size\":0,\"checksum\":{},"
            "\"downloadUrl\":\"http://127.0.0.1/f\"}}",
            "application/json");
    });

    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "cannot bind to 127.0.0.1\n");
        return 1;
    }
    std::ofstream(argv[1]) << port << "\n";
    server.listen_after_bind();
    return 0;
}
