// Build step: writes the files that are installed beside the binary, each from the table
// it documents, into the folder named by the argument, laid out as under the prefix's
// share folder: the manual page, the configuration schemas and the completion scripts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config_schema.hpp"
#include "main/completion_script.hpp"
#include "main/man_page.hpp"

namespace {

bool write(const std::filesystem::path& path, const std::string& text)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace trovela;
    if (argc != 2) {
        std::fputs("usage: trovela-install-data FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    const bool written = write(folder / "man/man1/trovela.1", man_page()) &&
                         write(folder / "trovela" / kConfigSchemaFileName,
                               config_schema_json(SchemaOf::config_file)) &&
                         write(folder / "trovela" / kLocalConfigSchemaFileName,
                               config_schema_json(SchemaOf::local_file)) &&
                         write(folder / "completions/trovela.bash", completion_script("bash")) &&
                         write(folder / "completions/_trovela", completion_script("zsh")) &&
                         write(folder / "completions/trovela.fish", completion_script("fish"));
    return written ? 0 : 1;
}
