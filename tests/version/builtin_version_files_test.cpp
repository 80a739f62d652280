/*
 * Tests reading and rewriting the version in Cargo.toml and pubspec.yaml files in place. Each
 * table row goes through check_read_and_rewrite: it reads the version with read_builtin_version,
 * locates it again as a FoundVersion, bumps it with apply_bump and writes it back with the
 * matching writer. The new file must then differ from the old one only where the row's old text
 * became its new text. Errors are compared as the whole failure chain that outcome joins with " |
 * ". Later tests cover unreadable, non-regular and unwritable files, and rows from real manifests
 * copied in as fixtures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/error.hpp"
#include "core/files/file.hpp"
#include "core/text/text.hpp"
#include "support/capture.hpp"
#include "support/fixtures.hpp"
#include "support/temp_dir.hpp"
#include "version/version_files.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using testing::TempDir;

// Expected for every Cargo.toml row that holds no usable version.
const std::string kCargoNotFound =
    "Could not find version in Cargo.toml. Expected format: version = \"X.Y.Z\"";
const std::string kPubspecNotFound =
    "Could not find version in pubspec.yaml. Expected format: version: X.Y.Z+B";

// The version read, or the error chain joined by " | ".
template <typename Read>
std::string outcome(Read&& read)
{
    std::string read_text;
    // failure_text comes back empty when the read succeeds; when it throws, the chain is returned
    // and read_text stays empty.
    const std::string failure = testing::failure_text([&] { read_text = version_text(read()); });
    // One string holds either outcome, so success rows and error rows share the same column.
    return failure.empty() ? read_text : failure;
}

// `text` with the first `from` replaced by `to`; fails the test when `from` is absent.
std::string with_first_replaced(std::string text, std::string_view from, std::string_view to)
{
    // Only the first match is replaced, so rows carry enough surrounding text to pick the intended
    // spot when the same version appears earlier, such as in a dependency pin.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A from string that is absent is already reported; the text comes back unchanged, so the
    // comparison that follows fails too.
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct RewriteCase {
    std::string source;    // the file's content, or the name of a real fixture
    std::string read;      // version read, or the error ("{path}" stands for the file)
    std::string old_text;  // text around the version before the bump; empty: no bump
    std::string new_text;  // and after it
};

// Reads the version file `path` of `kind` ("cargo" or "pubspec"), then bumps it by `bump`
// and checks that only the version text changed, from `old_text` to `new_text`.
void check_read_and_rewrite(const fs::path& path, std::string_view kind, BumpType bump,
                            const RewriteCase& c)
{
    // kind selects both the finder and the writer below.
    const bool cargo = kind == "cargo";
    // Kept so the rewritten file can be compared against it.
    const std::string original = read_file(path, kLargeFileLimit);
    EXPECT_EQ(outcome([&] { return read_builtin_version(path, kind); }),
              replace_all(c.read, "{path}", path.string()))
        << c.source;
    // Rows whose read fails have no bump to check.
    if (c.old_text.empty()) {
        return;
    }
    // Both finders return the version together with where it sits, which the writers need to
    // change only those bytes.
    const FoundVersion found = cargo ? find_cargo_version(path) : read_pubspec_version(path);
    const Version next = apply_bump(found.version, bump, false);
    if (cargo) {
        set_cargo_version(path, found, next);
    } else {
        write_pubspec_version(path, found, next);
    }
    // The whole file must equal the original with just the first old_text replaced, so whitespace,
    // quotes, comments and line ends elsewhere stay as they were.
    EXPECT_EQ(read_file(path, kLargeFileLimit),
              with_first_replaced(original, c.old_text, c.new_text))
        << c.source;
    // A second read returns the bumped version, which shows the written text still parses.
    EXPECT_EQ(read_builtin_version(path, kind), next) << c.source;
}

// Build bumps on these rows raise the last of the three components: 0.3.1 becomes 0.3.2.
TEST(CargoVersion, ReadsThePackageTableAndRewritesInPlace)
{
    // "01.02.03" reads as 1.2.3 and is written back unpadded as 1.2.4. "[ package ]" with spaces
    // and a comment still counts. A two-part version, an indented key, version.workspace alone, a
    // key before any table, a [[bin]] table and a pre-release suffix are all not found. 4294967296
    // (2^32) is refused, with the parse error chained under the path.
    const std::vector<RewriteCase> cases = {
        {"[package]\nname = \"a\"\nversion = \"0.3.1\"   \n", "0.3.1", "\"0.3.1\"", "\"0.3.2\""},
        // Spaces are optional, and the rewrite keeps the file's own spelling.
        {"[package]\nversion=\"0.3.1\"\n", "0.3.1", "version=\"0.3.1\"", "version=\"0.3.2\""},
        {"[package]\nversion = \"01.02.03\"\n", "1.2.3", "\"01.02.03\"", "\"1.2.4\""},
        // A trailing comment is allowed; a dependency table before [package] never counts.
        {"[dependencies.jemalloc]\nversion = \"0.7.0\"\n\n[package]\nname = \"rg\"\n"
         "version = \"15.2.0\"  #:version\n",
         "15.2.0", "\"15.2.0\"  #", "\"15.2.1\"  #"},
        // The package line mentions a version that a dependency before it also pins.
        {"[dependencies]\nfoo = { version = \"1.2.3\" }\n[package]\nversion = \"1.2.3\"\n", "1.2.3",
         "[package]\nversion = \"1.2.3\"", "[package]\nversion = \"1.2.4\""},
        {"[ package ] # main\r\nversion = \"2.0.0\"\r\nedition = \"2021\"\r\n", "2.0.0",
         "\"2.0.0\"\r\n", "\"2.0.1\"\r\n"},
        {"\xEF\xBB\xBF[package]\nversion = \"1.0.0\"\n", "1.0.0",
         "\xEF\xBB\xBF[package]\nversion = \"1.0.0\"",
         "\xEF\xBB\xBF[package]\nversion = \"1.0.1\""},
        // A workspace root: [workspace.package], unless [package] has a version of its own.
        {"[workspace.package]\nversion = \"0.114.2\"\n[package]\nversion.workspace = true\n",
         "0.114.2", "\"0.114.2\"", "\"0.114.3\""},
        {"[workspace.package]\nversion = \"1.0.0\"\n[package]\nversion = \"2.0.0\"\n", "2.0.0",
         "\"2.0.0\"", "\"2.0.1\""},
        {"[package]\nversion = \"0.3\"\n", kCargoNotFound, "", ""},
        {"[package]\n  version = \"1.0.0\"\n", kCargoNotFound, "", ""},
        {"[package]\nversion.workspace = true\n", kCargoNotFound, "", ""},
        {"version = \"1.0.0\"\n[package]\nname = \"a\"\n", kCargoNotFound, "", ""},
        {"[[bin]]\nversion = \"1.0.0\"\n", kCargoNotFound, "", ""},
        {"[package]\nversion = \"1.0.0-beta\"\n", kCargoNotFound, "", ""},
        {"[package]\nversion = \"4294967296.0.0\"\n",
         "Invalid version in {path} | number too large to fit in target type", "", ""},
    };
    for (const RewriteCase& c : cases) {
        TempDir dir;
        // Each row gets a fresh directory, so no row sees another's file.
        check_read_and_rewrite(dir.write("Cargo.toml", c.source), "cargo", BumpType::Build, c);
    }
}

// Build bumps raise the number after "+": 1.4.0+12 becomes 1.4.0+13, keeping quotes, comments and
// line ends.
TEST(PubspecVersion, ReadsTheVersionLineAndRewritesInPlace)
{
    // "2.10.2+021002" reads as 21002 and is written back as 21003 without padding. A version with
    // no build number is not found. The non-ASCII character in the minor component fails with the
    // parse error under the path.
    const std::vector<RewriteCase> cases = {
        {"name: a\nversion: 1.4.0+12\n", "1.4.0+12", "1.4.0+12", "1.4.0+13"},
        {"version : \"1.4.0+12\"  \n", "1.4.0+12", "\"1.4.0+12\"", "\"1.4.0+13\""},
        {"version: '1.4.0+12'\r\nname: a\r\n", "1.4.0+12", "'1.4.0+12'\r\n", "'1.4.0+13'\r\n"},
        // A trailing comment is allowed on the version line and stays byte for byte; an older
        // version in a comment before it is not taken.
        {"# version: 1.4.0+11 was the beta\nversion: 1.4.0+12 # current\n", "1.4.0+12",
         "1.4.0+12 # current\n", "1.4.0+13 # current\n"},
        {"version: '1.4.0+12'\t#  x: 'y' \r\n", "1.4.0+12", "'1.4.0+12'\t#  x: 'y' \r\n",
         "'1.4.0+13'\t#  x: 'y' \r\n"},
        // The old version mentioned before the version line stays as it is.
        {"description: Release 1.4.0+12 notes\n# 1.4.0+12\nversion: 1.4.0+12\n", "1.4.0+12",
         "version: 1.4.0+12", "version: 1.4.0+13"},
        // Zero-padded build numbers are read and replaced where they stand.
        {"version: 2.10.2+021002 # See README.md\n", "2.10.2+21002", "2.10.2+021002",
         "2.10.2+21003"},
        {"\xEF\xBB\xBFversion: 1.0.0+1\n", "1.0.0+1", "\xEF\xBB\xBFversion: 1.0.0+1",
         "\xEF\xBB\xBFversion: 1.0.0+2"},
        // Without a plain version line, the first key ending in "version" anywhere counts.
        {"msix_config:\n  msix_version: 1.0.0+3\n", "1.0.0+3", "1.0.0+3", "1.0.0+4"},
        {"version: 1.4.0\n", kPubspecNotFound, "", ""},
        {"name: a\n", kPubspecNotFound, "", ""},
        {"version: 1.\u0663.0+1\n", "Invalid version in {path} | invalid digit found in string", "",
         ""},
    };
    for (const RewriteCase& c : cases) {
        TempDir dir;
        check_read_and_rewrite(dir.write("pubspec.yaml", c.source), "pubspec", BumpType::Build, c);
    }
}

// Read and write failures are wrapped with the file kind and path above the system's reason.
TEST(BuiltinVersionFiles, ReportUnreadableFiles)
{
    TempDir dir;
    const fs::path missing = dir.path() / "none";
    // A valid version line followed by a byte that is not valid UTF-8; the whole file is rejected,
    // not just read up to that byte.
    const fs::path binary = dir.write("bad", "version: 1.0.0+1\n\xFF\n");
    EXPECT_EQ(outcome([&] { return read_cargo_version(missing); }),
              "Failed to read Cargo.toml at " + missing.string() + " | No such file or directory");
    EXPECT_EQ(outcome([&] { return read_builtin_version(binary, "pubspec"); }),
              "Failed to read pubspec.yaml at " + binary.string() +
                  " | stream did not contain valid UTF-8");
    // The same file read as Cargo.toml fails the same way, before any parsing.
    EXPECT_EQ(outcome([&] { return read_builtin_version(binary, "cargo"); }),
              "Failed to read Cargo.toml at " + binary.string() +
                  " | stream did not contain valid UTF-8");

    const fs::path fifo = dir.path() / "fifo.yaml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO is refused by its type, so the read never waits for a writer.
    EXPECT_EQ(outcome([&] { return read_builtin_version(fifo, "pubspec"); }),
              "Failed to read pubspec.yaml at " + fifo.string() +
                  " | Not a regular file: a named pipe (FIFO)");

    // A read-only file is refused, whoever runs the test, and stays as it was.
    const fs::path read_only = dir.write("ro/pubspec.yaml", "version: 1.0.0+1\n");
    ::chmod(read_only.c_str(), 0444);
    EXPECT_EQ(outcome([&] {
                  // The empty Version only gives outcome something to format; the write is
                  // expected to throw first.
                  set_pubspec_version(read_only, parse_version("1.0.0+2"));
                  return Version{};
              }),
              "Failed to write updated pubspec.yaml to " + read_only.string() +
                  " | The file is read-only (mode 0444); it was left unchanged");
    EXPECT_EQ(dir.read("ro/pubspec.yaml"), "version: 1.0.0+1\n");

    // A failed write leaves the file as it was.
    const fs::path path = dir.write("sub/pubspec.yaml", "version: 1.0.0+1\n");
    // Found while the folder is still writable, so only the write below meets the restriction.
    const FoundVersion found = read_pubspec_version(path);
    // The folder loses write permission, so the updated file cannot be written into it.
    fs::permissions(dir.path() / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    // Root ignores the folder's permissions, so this check only holds for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(
            outcome([&] {
                write_pubspec_version(path, found, parse_version("1.0.0+2"));
                return found.version;
            }),
            "Failed to write updated pubspec.yaml to " + path.string() + " | Permission denied");
        EXPECT_EQ(dir.read("sub/pubspec.yaml"), "version: 1.0.0+1\n");
    }
    // Restores write permission so the temporary directory and its contents can be removed.
    fs::permissions(dir.path() / "sub", fs::perms::owner_all);
}

TEST(BuiltinVersionFiles, RealPubspecs)
{
    // "3.0.0+19.patch-1" reads as 3.0.0+19 and keeps ".patch-1" after the bump to 20.
    // "0.27.2+002702" reads as 2702 and is written as 2703 unpadded. Files without a version
    // expect the not-found message.
    TROVELA_REQUIRE_REAL_FIXTURES(
        "reading and build-bumping real pubspec.yaml files (quoted versions, comments, "
        "padded build numbers, CRLF line ends, files without a version)");
    // Build bumps.
    const std::vector<RewriteCase> cases = {
        {"0-BlackSpectrum-0__otraku", "1.11.2+92", "version: 1.11.2+92", "version: 1.11.2+93"},
        {"AminBhst__brisk", kPubspecNotFound, "", ""},
        {"DanXi-Dev__DanXi__pr652", "1.5.2+349", "version: 1.5.2+349", "version: 1.5.2+350"},
        {"KRTirtho__spotube", "5.1.0+43", "version: 5.1.0+43", "version: 5.1.0+44"},
        {"KRTirtho__spotube__pr567", "3.0.0+19", "version: 3.0.0+19.patch-1",
         "version: 3.0.0+20.patch-1"},
        {"Kotokaze__flutter-todo", "0.0.1+1", "version: 0.0.1+1", "version: 0.0.1+2"},
        {"MixinNetwork__flutter-app", "6.0.0+575", "version: 6.0.0+575", "version: 6.0.0+576"},
        {"Mutx163__mikcb", kPubspecNotFound, "", ""},
        {"Predidit__Kazumi", "2.2.9+20209", "version: 2.2.9+20209", "version: 2.2.9+20210"},
        {"chen08209__FlClash", "0.8.96+2026081701", "version: 0.8.96+2026081701",
         "version: 0.8.96+2026081702"},
        {"chen08209__FlClash__pr2125", "1.5.4+1", "version: 1.5.4+1\n", "version: 1.5.4+2\n"},
        {"deckerst__aves", "1.13.8+159", "version: 1.13.8+159", "version: 1.13.8+160"},
        {"flutter__gallery", "2.10.2+21002", "version: 2.10.2+021002 #", "version: 2.10.2+21003 #"},
        {"gokadzev__Musify", "10.3.2+180", "version: 10.3.2+180 #", "version: 10.3.2+181 #"},
        {"gokadzev__Musify__audiotagger", kPubspecNotFound, "", ""},
        {"gokadzev__Musify__pr859", "9.0.4+111", "version: '9.0.4+111'", "version: '9.0.4+112'"},
        {"lichess-org__mobile", "0.27.2+2702", "version: 0.27.2+002702 #",
         "version: 0.27.2+2703 #"},
        {"localsend__localsend", "1.18.2+64", "version: 1.18.2+64", "version: 1.18.2+65"},
        {"lollipopkit__flutter_server_box", "1.0.1491+1491", "version: 1.0.1491+1491",
         "version: 1.0.1491+1492"},
        {"mirror-media__InstantCoffee", "6.9.70+527", "version: 6.9.70+527", "version: 6.9.70+528"},
        {"openfoodfacts__smooth-app", "0.0.0+734", "version: 0.0.0+734", "version: 0.0.0+735"},
        {"rustdesk__rustdesk__flutter_hbb", "1.1.7+9", "version: 1.1.7+9\r\n",
         "version: 1.1.7+10\r\n"},
    };
    for (const RewriteCase& c : cases) {
        TempDir dir;
        const fs::path path = dir.path() / "pubspec.yaml";
        // Copies the named fixture into the temporary folder, so the rewrite never touches the
        // stored copy.
        testing::copy_real_fixture("pubspec/" + c.source + ".yaml", path);
        check_read_and_rewrite(path, "pubspec", BumpType::Build, c);
    }
}

// Here 1.4.9 becomes 1.4.10, so the rewritten text grows by a digit. A manifest whose version
// lives in [workspace.package] is rewritten there.
TEST(BuiltinVersionFiles, RealCargoManifests)
{
    TROVELA_REQUIRE_REAL_FIXTURES(
        "reading and patch-bumping real Cargo.toml manifests (workspace versions, inline "
        "dependency versions, CRLF line ends, manifests without a version)");
    // Patch bumps.
    const std::vector<RewriteCase> cases = {
        {"2shi0__ggst-cliper", kCargoNotFound, "", ""},
        {"BurntSushi__ripgrep", "15.2.0", "version = \"15.2.0\"  #:version",
         "version = \"15.2.1\"  #:version"},
        {"BurntSushi__ripgrep__crates_grep", "0.4.1", "version = \"0.4.1\"  #:version",
         "version = \"0.4.2\"  #:version"},
        {"BurntSushi__ripgrep__crates_ignore", "0.4.33", "version = \"0.4.33\"",
         "version = \"0.4.34\""},
        {"chen08209__FlClash__services_helper", "0.1.0", "version = \"0.1.0\"\r\n",
         "version = \"0.1.1\"\r\n"},
        {"helix-editor__helix", "25.7.1", "version = \"25.7.1\"", "version = \"25.7.2\""},
        {"iced-rs__iced", kCargoNotFound, "", ""},
        {"iced-rs__iced__examples_paint", "0.1.0", "version = \"0.1.0\"\r\n",
         "version = \"0.1.1\"\r\n"},
        {"microsoft__edit__crates_edit", "2.0.0", "version = \"2.0.0\"", "version = \"2.0.1\""},
        {"mulaRahul__keyviz__rdev", kCargoNotFound, "", ""},
        {"nushell__nushell", "0.114.2", "version = \"0.114.2\"", "version = \"0.114.3\""},
        {"rustdesk__rustdesk", "1.4.9", "version = \"1.4.9\"", "version = \"1.4.10\""},
        {"tokio-rs__tokio", kCargoNotFound, "", ""},
        // The [workspace.package] version; inline dependencies below pin the same text.
        {"uutils__coreutils", "0.10.0", "version = \"0.10.0\"\n", "version = \"0.10.1\"\n"},
    };
    for (const RewriteCase& c : cases) {
        TempDir dir;
        const fs::path path = dir.path() / "Cargo.toml";
        testing::copy_real_fixture("cargo/" + c.source + ".toml", path);
        // Patch bumps here, while the hand-written Cargo rows use Build; in all these rows both
        // raise the last of the three components.
        check_read_and_rewrite(path, "cargo", BumpType::Patch, c);
    }
}

}  // namespace
}  // namespace trovela
