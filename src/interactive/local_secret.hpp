// Keeping the SFTP password typed in the wizard in the local configuration file, which git
// ignores, instead of the shared one.
#pragma once

#include <filesystem>
#include <string_view>

namespace trovela {

// Sets `upload.password` in the local file at `local_path` to `password`. A new file is
// created readable by its owner only; an existing file keeps its mode and every other line
// as it was (a `password` line already under `upload` is replaced, else one is added).
// Throws Error "Failed to store the SFTP password in {}" with the reason when the file
// cannot be read, parsed or written, or its `upload` section is laid out in a way that a
// line edit cannot safely change; the file is then left untouched.
void store_upload_password(const std::filesystem::path& local_path, std::string_view password);

}  // namespace trovela
