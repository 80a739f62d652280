// Loading trovela.yaml with its local overlay. The input is the main file's text, optionally
// followed by the separator line and the local file's text; without one there is no local
// file. One environment variable is set so that `${TROVELA_FUZZ_VALUE}` expands.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "config/loader.hpp"
#include "core/error.hpp"
#include "fuzz_support.hpp"

namespace fs = std::filesystem;
using namespace trovela;

namespace {

struct Files {
    fs::path main;
    fs::path local;
};

Files prepare()
{
    const fs::path folder = fuzz::scratch_folder() / "project";
    fuzz::empty_folder(folder);
    // The loader keeps the local file out of git through the first .gitignore above it; this
    // one already covers it, so nothing is written outside the folder.
    fuzz::put_file(folder / ".gitignore", "trovela.local.*\n");
    // A value with YAML's own signs in it, as a password may hold.
    setenv("TROVELA_FUZZ_VALUE", "a #b: [c, {d", 1);
    return {folder / "trovela.yaml", folder / "trovela.local.yaml"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const Files files = prepare();
    const auto parts = fuzz::split_input(fuzz::as_text(data, size), 2);
    fuzz::put_file(files.main, parts[0]);
    if (parts.size() == 2) {
        fuzz::put_file(files.local, parts[1]);
    } else {
        fs::remove(files.local);
    }
    try {
        (void)load_config(files.main);
    } catch (const Error&) {
        // Refusing bad input with a message is what the loader should do.
    }
    return 0;
}
