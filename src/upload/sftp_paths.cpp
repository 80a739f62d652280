// Remote paths, links and labels of SFTP uploads.
#include "upload/sftp_paths.hpp"

#include <algorithm>

#include "core/text/label_rules.hpp"
#include "core/text/text.hpp"

namespace trovela {

std::string sftp_remote_path(std::string_view remote_dir, std::string_view remote_name)
{
    if (remote_dir.empty() || remote_dir == ".") {
        return std::string(remote_name);
    }
    std::string path(without_trailing_slashes(remote_dir));
    path += '/';
    path += remote_name;
    return path;
}

std::optional<std::string> sftp_download_url(const std::optional<std::string>& base,
                                             std::string_view remote_name)
{
    if (!base) {
        return std::nullopt;
    }
    std::string url(without_trailing_slashes(*base));
    url += '/';
    url += remote_name;
    return url;
}

std::string sftp_result_architecture(std::string_view local_path)
{
    std::string_view name = local_path;
    if (const size_t slash = local_path.rfind('/'); slash != std::string_view::npos) {
        name = local_path.substr(slash + 1);
    }
    if (name.empty() || name == "." || name == "..") {
        name = local_path;
    }
    using Test = LabelRule::Test;
    static constexpr LabelRule kRules[] = {
        {Test::contains, {"arm64-v8a", "arm64_v8a"}, "arm64-v8a"},
        {Test::contains, {"armeabi-v7a", "armeabi_v7a"}, "armeabi-v7a"},
        {Test::contains, {"x86_64"}, "x86_64"},
        {Test::contains, {"x86"}, "x86"},
    };
    return label_of(kRules, name, "universal");
}

std::string temporary_remote_path(std::string_view remote_path, std::string_view token)
{
    const size_t slash = remote_path.rfind('/');
    const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string path(remote_path.substr(0, name_start));
    path += '.';
    path += remote_path.substr(name_start);
    path += '.';
    path += token;
    path += ".part";
    return path;
}

bool is_temporary_name_of(std::string_view entry, std::string_view final_name)
{
    constexpr std::size_t kTokenLength = 8;
    constexpr std::string_view kSuffix = ".part";
    if (entry.size() != 1 + final_name.size() + 1 + kTokenLength + kSuffix.size() ||
        !entry.starts_with('.') || entry.substr(1, final_name.size()) != final_name ||
        entry[1 + final_name.size()] != '.' || !entry.ends_with(kSuffix)) {
        return false;
    }
    const std::string_view token = entry.substr(2 + final_name.size(), kTokenLength);
    return std::ranges::all_of(
        token, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string remote_folder_of(std::string_view remote_path)
{
    const size_t slash = remote_path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return std::string(remote_path.substr(0, slash));
}

}  // namespace trovela
