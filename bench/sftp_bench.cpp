// Uploads files with upload_via_sftp over one session and prints the seconds it took and the
// peak memory (KiB).
// Usage: trovela_sftp_bench HOST PORT USER KEY WINDOW_BYTES|auto FILE...
// SPLIT_FROM=BYTES (0: never) sets the size from which a file goes over two connections.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "upload/sftp_upload.hpp"

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s HOST PORT USER KEY WINDOW_BYTES|auto FILE...\n", argv[0]);
        return 2;
    }
    trovela::SftpSettings settings;
    settings.host = argv[1];
    settings.port = static_cast<std::uint16_t>(std::stoul(argv[2]));
    settings.username = argv[3];
    settings.private_key = argv[4];
    settings.remote_dir = ".";
    trovela::SftpLimits limits;
    if (std::string(argv[5]) != "auto") {
        limits.write_window = std::stoull(argv[5]);
    }
    if (const char* split = std::getenv("SPLIT_FROM")) {
        const std::uint64_t bytes = std::stoull(split);
        limits.split_from = bytes == 0 ? std::nullopt : std::optional<std::uint64_t>(bytes);
    }
    std::vector<trovela::UploadMapping> mappings;
    for (int i = 6; i < argc; ++i) {
        mappings.push_back({argv[i], std::filesystem::path(argv[i]).filename().string()});
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        for (const auto& result : trovela::upload_via_sftp(settings, mappings, {}, limits)) {
            if (!result.success) {
                std::fprintf(stderr, "%s\n", result.error.value_or("?").c_str());
                return 1;
            }
        }
    } catch (const trovela::Error& error) {
        std::fputs(trovela::format_error_report(error).c_str(), stderr);
        return 1;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", elapsed.count(), usage.ru_maxrss);
    return 0;
}
