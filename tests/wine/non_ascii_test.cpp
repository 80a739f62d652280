// Names beyond ASCII given to trovela.exe: Windows hands them over as UTF-16, the program
// keeps them as UTF-8 inside, and each must reach the file system unchanged.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/stowline_stand_in.hpp"
#include "wine/wine_project.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using ::testing::HasSubstr;
using testing::RunResult;
using testing::WineProject;

// Every run goes through -C into a folder whose own name has non-ASCII letters and a space. This
// way both the working directory and each file named inside it must cross from UTF-16 to UTF-8
// intact.
TEST(WineNonAscii, FoldersFilesAndSettingsKeepTheirNames)
{
    TROVELA_SKIP_WITHOUT_WINE();
    WineProject project;
    testing::StowlineStandIn server;
    const std::string folder = "Café ü";
    project.write(folder + "/pubspec.yaml", "name: meteo\nversion: 4.5.6+1\n");
    project.write(folder + "/versión.json", "{\n  \"version\": \"0.1.0\"\n}\n");
    // Type nœud resolves through the definition written below. Its version file versión.json is
    // read with the named-group pattern and rewritten through the template.
    project.write(folder + "/nœud.yaml", "project:\n  name: Météo\n  type: nœud\nflavors: {}\n");
    project.write(
        folder + "/réglages.yaml",
        fmt::format("project:\n  name: Météo\n"
                    "flavors:\n  prod:\n    build_commands:\n"
                    "      - 'mkdir sortie & copy pubspec.yaml sortie\\été-x86_64-prod.zip'\n"
                    "    output_paths: [\"sortie/*-{{flavor}}.zip\"]\n"
                    "stowline:\n  api_url: {}\n  api_key: k3y\n",
                    server.url()));
    // A type definition whose name is not ASCII, in the user's type folder. (Wine sets
    // %APPDATA% itself, so the folder's own name stays the prefix's.)
    const fs::path types = testing::wine_user_profile() / "AppData/Roaming/trovela/types";
    fs::create_directories(types);
    const fs::path definition = types / "nœud.json";
    std::ofstream(definition, std::ios::binary)
        << R"({"name": "nœud", "display_name": "Node", "version_files": {"primary":
              {"path": "versión.json", "read_pattern": "\"version\": \"(?<version>[^\"]+)\"",
               "write_template": "\"version\": \"{version}\""}}})";

    // The pattern finds 0.1.0 in versión.json, and the patch bump then writes 0.1.1 back into that
    // same non-ASCII path.
    const RunResult version = project.run({"-C", folder, "-c", "nœud.yaml", "version"});
    EXPECT_EQ(version.out, "0.1.0\n") << version.err;
    const RunResult bumped = project.run({"-C", folder, "-c", "nœud.yaml", "bump", "-t", "patch"});
    EXPECT_EQ(bumped.status, 0) << bumped.err;
    EXPECT_EQ(project.read(folder + "/versión.json"), "{\n  \"version\": \"0.1.1\"\n}\n");

    // An installer script beside a Cargo project.
    project.write(folder + "/Cargo.toml", "[package]\nname = \"meteo\"\nversion = \"2.0.0\"\n");
    // The CRLF ending must survive the bump, as the later read expects the line byte for byte with
    // "\r\n".
    project.write(folder + "/installer/café.iss", "#define MyAppVersion \"2.0.0\"\r\n");
    // Type cargo+iss adds the installer script to the Cargo version file. The bump reports the
    // script with a ".\" prefix and backslashes.
    project.write(folder + "/cargo.yaml",
                  "project:\n  name: Météo\n  type: cargo+iss\nflavors: {}\n");
    const RunResult cargo = project.run({"-C", folder, "-c", "cargo.yaml", "bump", "-t", "minor"});
    EXPECT_EQ(cargo.out,
              "→ Bumping version...\n  ✓ Updated: .\\installer\\café.iss\n  ✓ 2.0.0 → 2.1.0\n")
        << cargo.err;
    EXPECT_EQ(project.read(folder + "/installer/café.iss"), "#define MyAppVersion \"2.1.0\"\r\n");
    const RunResult release = project.run(
        {"-C", folder, "-c", "réglages.yaml", "-v", "run", "-f", "prod", "--no-notify"});
    // Removed before any ASSERT, because a failing ASSERT returns early and the definition lives
    // in the prefix's user profile, outside the project folder.
    fs::remove(definition);
    ASSERT_EQ(release.status, 0) << release.out << release.err;
    EXPECT_THAT(release.err, HasSubstr("sortie\\été-x86_64-prod.zip"));
    ASSERT_EQ(server.stored_files().size(), 1u);
    // The build command copies pubspec.yaml into the artifact. So stored bytes reading 4.5.6+2
    // show that the run raised the build number from 1 before building.
    EXPECT_EQ(server.stored_files()[0].bytes, "name: meteo\nversion: 4.5.6+2\n");
}

}  // namespace
}  // namespace trovela
