// Where an artifact goes on the SFTP server, its public link and its result label.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovela {

// The remote name alone when `remote_dir` is "." or empty, else `remote_dir` without its
// trailing "/" characters, "/" and the remote name ("/" and "uploads/" give "/NAME" and
// "uploads/NAME").
std::string sftp_remote_path(std::string_view remote_dir, std::string_view remote_name);

// `base` without trailing "/", "/" and the remote name; none without a base.
std::optional<std::string> sftp_download_url(const std::optional<std::string>& base,
                                             std::string_view remote_name);

// The architecture recorded in an SFTP result, from the local file name (or the whole path
// when it has no file name): arm64-v8a, armeabi-v7a, x86_64, x86 or universal.
std::string sftp_result_architecture(std::string_view local_path);

// A hidden name beside `remote_path` under which the file is written before it is renamed
// into place, for example "uploads/.app.apk.1a2b3c4d.part" for "uploads/app.apk".
std::string temporary_remote_path(std::string_view remote_path, std::string_view token);

// Whether `entry` (a name in a folder) is a temporary name `temporary_remote_path` gives
// for a file named `final_name` in that folder with a token of 8 lowercase hex digits.
bool is_temporary_name_of(std::string_view entry, std::string_view final_name);

// The folder part of `remote_path` as SFTP names it: "uploads" for "uploads/app.apk", "/"
// for "/app.apk", "." for "app.apk".
std::string remote_folder_of(std::string_view remote_path);

}  // namespace trovela
