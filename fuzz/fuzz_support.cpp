// What the fuzz targets share.
#include "fuzz_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace trovela::fuzz {

namespace {

// Aborting makes the fuzzer report the set-up failure as a crash instead of running on without its
// inputs.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz set-up failed: %s\n", what.c_str());
    std::abort();
}

// Owns the scratch folder: made on first use, removed when the process ends normally.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp; mkdtemp rewrites the XXXXXX in place, so
        // the string must be writable.
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/trovela-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            fail("mkdtemp " + pattern);
        }
        // Resolves links such as a linked /tmp, so later paths under it are in canonical form.
        m_path = std::filesystem::canonical(pattern);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace

// Cuts at most max_parts - 1 times and always returns at least one part: "a\n%%\nb\n%%\nc" with 2
// gives "a" and "b\n%%\nc". The views point into input.
std::vector<std::string_view> split_input(std::string_view input, size_t max_parts)
{
    std::string_view rest = input;
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < max_parts) {
        const size_t at = rest.find(kSeparator);
        if (at == std::string_view::npos) {
            break;
        }
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + kSeparator.size());
    }
    parts.push_back(rest);
    return parts;
}

const std::filesystem::path& scratch_folder()
{
    // Created on the first call, and destroyed along with its folder at normal exit.
    static const ScratchFolder folder;
    return folder.path();
}

void put_file(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
        fail("write " + path.string());
    }
}

void empty_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    // After the removal, a create_directories that reports nothing created is treated as a failure
    // too.
    if (error || !std::filesystem::create_directories(folder, error) || error) {
        fail("empty " + folder.string() + ": " + error.message());
    }
}

// The current folder is opened before leaving it, so fchdir can come back to it even by
// descriptor.
InScratchFolder::InScratchFolder() : m_previous(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (!m_previous || chdir(scratch_folder().c_str()) != 0) {
        fail("enter " + scratch_folder().string());
    }
}

InScratchFolder::~InScratchFolder()
{
    if (fchdir(m_previous.get()) != 0) {
        fail("return to the previous folder");
    }
}

}  // namespace trovela::fuzz
