// Project type definitions (JSON) with inheritance. The input holds up to three definition
// texts, cut by the separator line: "a" and "b" in the user folder, "c" in the system
// folder; "a" is loaded, so `extends` can reach the others (or loop back).
#include <cstdint>
#include <filesystem>

#include "core/error.hpp"
#include "fuzz_support.hpp"
#include "version/project_type.hpp"

namespace fs = std::filesystem;
using namespace trovela;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static const TypeFolders folders{fuzz::scratch_folder() / "user",
                                     fuzz::scratch_folder() / "system"};
    fuzz::empty_folder(*folders.user);
    fuzz::empty_folder(folders.system);
    const auto parts = fuzz::split_input(fuzz::as_text(data, size), 3);
    const fs::path files[] = {*folders.user / "a.json", *folders.user / "b.json",
                              folders.system / "c.json"};
    for (size_t i = 0; i < parts.size(); ++i) {
        fuzz::put_file(files[i], parts[i]);
    }
    try {
        (void)parse_project_type(parts[0]);
    } catch (const Error&) {
    }
    try {
        (void)load_project_type("a", folders);
    } catch (const Error&) {
    }
    return 0;
}
