/*
 * Implements the platform-neutral test folder helpers. TempDir gets a uniquely named folder from
 * the platform's make_unique_folder below the system temporary folder and stores its canonical
 * path. It deletes the folder when it goes, unless the current googletest test has failed.
 * ScopedChdir and ScopedEnv save the current folder or the previous environment value and restore
 * it in their destructors; ScopedEnv goes through set_environment_variable for both steps.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace trovela::testing {

// fs::canonical yields the absolute path with every symbolic link resolved, so paths built from
// m_path contain no linked components.
TempDir::TempDir() : m_path(fs::canonical(make_unique_folder(fs::temp_directory_path()))) {}

TempDir::~TempDir()
{
    // Outside a running test current_test_info is null, and the folder is then removed as usual.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info != nullptr && info->result() != nullptr && info->result()->Failed()) {
        std::fprintf(stderr, "kept the test folder %s\n", m_path.string().c_str());
        return;
    }
    std::error_code ignored;
    // Owner read, write and search are added first so remove_all can enter and empty folders that
    // a test made read-only; failures are ignored.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

fs::path TempDir::write(const fs::path& relative, std::string_view content) const
{
    const fs::path target = m_path / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + target.string());
    }
    return target;
}

std::string read_whole_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string TempDir::read(const fs::path& relative) const
{
    return read_whole_file(m_path / relative);
}

ScopedChdir::ScopedChdir(const fs::path& path) : m_previous(fs::current_path())
{
    fs::current_path(path);
}

ScopedChdir::~ScopedChdir()
{
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : m_name(std::move(name))
{
    // When the variable is absent, m_previous stays empty, so the destructor removes it instead of
    // setting it to an empty value.
    if (const char* previous = std::getenv(m_name.c_str())) {
        m_previous = previous;
    }
    set_environment_variable(m_name, value);
}

ScopedEnv::~ScopedEnv()
{
    set_environment_variable(m_name, m_previous ? m_previous->c_str() : nullptr);
}

}  // namespace trovela::testing
