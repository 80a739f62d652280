// Uploads one file with upload_via_sftp and prints the seconds it took and the peak memory.
// Usage: trovela_sftp_bench HOST PORT USER KEY FILE WINDOW_BYTES|auto
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/error.hpp"
#include "upload/sftp_upload.hpp"

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s HOST PORT USER KEY FILE WINDOW_BYTES|auto\n", argv[0]);
        return 2;
    }
    trovela::SftpSettings settings;
    settings.host = argv[1];
    settings.port = static_cast<std::uint16_t>(std::stoul(argv[2]));
    settings.username = argv[3];
    settings.private_key = argv[4];
    settings.remote_dir = ".";
    trovela::SftpLimits limits;
    if (std::string(argv[6]) != "auto") {
        limits.write_window = std::stoull(argv[6]);
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        const auto results =
            trovela::upload_via_sftp(settings, {{argv[5], "bench.bin"}}, {}, limits);
        if (!results.at(0).success) {
            std::fprintf(stderr, "%s\n", results[0].error.value_or("?").c_str());
            return 1;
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
