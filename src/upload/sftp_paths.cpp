// Remote paths, links and labels of SFTP uploads.
#include "upload/sftp_paths.hpp"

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

}  // namespace trovela
