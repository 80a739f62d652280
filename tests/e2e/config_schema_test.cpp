// `trovela schema` checked by a real JSON Schema validator (python3-jsonschema): every
// configuration that the loader takes is valid, and broken ones are refused by both.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/e2e_project.hpp"

namespace fs = std::filesystem;

namespace trovela {
namespace {

using ::testing::HasSubstr;
using testing::RunResult;

// SetUp checks that this path is executable before any test uses it.
constexpr const char* kPython = "/usr/bin/python3";

// Reads the whole file into a string, in binary mode so its bytes are kept as they are.
std::string file_text(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ConfigSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips every test of the fixture when the interpreter or either module, jsonschema or
        // yaml, is missing.
        if (::access(kPython, X_OK) != 0 ||
            testing::run_program(kPython, {"-c", "import jsonschema, yaml"}).status != 0) {
            GTEST_SKIP() << "python3-jsonschema is not installed (scripts/setup.sh installs it)";
        }
        // Writes the main schema and the local one (`schema --local`) one level above the project
        // folder. validate and the later reads look them up there.
        for (const auto& [name, args] :
             {std::pair<std::string, std::vector<std::string>>{"schema.json", {"schema"}},
              {"local.schema.json", {"schema", "--local"}}}) {
            const RunResult result = m_project.run(args);
            // ASSERT ends the test at once if a schema cannot be produced.
            ASSERT_EQ(result.status, 0) << result.err;
            m_project.write("../" + name, result.out);
        }
    }

    // One "FILE: ok" or "FILE: invalid: ..." line per file, the files named from the
    // project folder.
    [[nodiscard]] std::vector<std::string> validate(const std::string& schema,
                                                    const std::vector<std::string>& files) const
    {
        // The script gets the schema path and then the file names. The file names are relative,
        // because the script runs in the project folder.
        std::vector<std::string> args{
            std::string(TROVELA_SOURCE_DIR) + "/tests/support/validate_with_schema.py",
            (m_project.dir().path() / schema).string()};
        args.insert(args.end(), files.begin(), files.end());
        testing::RunOptions options;
        options.directory = m_project.path();
        const RunResult result = testing::run_program(kPython, args, options);
        // The script exits with 0 even when files are invalid, since it reports each file's result
        // on its own line.
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        std::vector<std::string> lines;
        std::istringstream text(result.out);
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Whether trovela loads the configuration `main` (with its local file, if any).
    [[nodiscard]] bool loads(const std::string& main) const
    {
        // The command is run only for its exit status, which tells whether the configuration
        // loads.
        return m_project.run({"-c", main, "flavors", "--names"}).status == 0;
    }

    testing::E2eProject m_project;
};

// The example project and the fuzzer's seed configurations, each main file with its local
// file when it has one.
TEST_F(ConfigSchema, EveryConfigurationTheLoaderTakesIsValid)
{
    const fs::path source(TROVELA_SOURCE_DIR);
    std::vector<std::string> mains{"example.yaml"};
    std::vector<std::string> locals;
    m_project.write("example.yaml", file_text(source / "examples/flutter-app/trovela.yaml"));
    for (const auto& entry : fs::directory_iterator(source / "fuzz/corpus/config_loader")) {
        const std::string text = file_text(entry.path());
        const std::string name = entry.path().filename().string();
        // A seed holds a main file, optionally followed by a line "%%" and a local file. cut + 4
        // skips the four characters "\n%%\n". With no separator, cut is npos, so substr(0, npos)
        // keeps the whole text as the main file.
        const size_t cut = text.find("\n%%\n");
        m_project.write(name + "/trovela.yaml", text.substr(0, cut));
        if (cut != std::string::npos) {
            m_project.write(name + "/trovela.local.yaml", text.substr(cut + 4));
            m_project.write(name + "/.gitignore", "trovela.local.*\n");
        }
        // Seeds the loader refuses are left out, because this test covers only configurations the
        // loader takes.
        if (!loads(name + "/trovela.yaml")) {
            continue;  // a seed of the fuzzer that is broken on purpose
        }
        mains.push_back(name + "/trovela.yaml");
        if (cut != std::string::npos) {
            locals.push_back(name + "/trovela.local.yaml");
        }
    }
    // The minimums ensure that an empty or misread corpus cannot let the loops below pass with
    // nothing checked.
    ASSERT_GE(mains.size(), 5U);
    ASSERT_GE(locals.size(), 2U);
    // Main files are checked against the main schema and local files against the local schema.
    for (const std::string& line : validate("schema.json", mains)) {
        EXPECT_TRUE(line.ends_with(": ok")) << line;
    }
    for (const std::string& line : validate("local.schema.json", locals)) {
        EXPECT_TRUE(line.ends_with(": ok")) << line;
    }
}

// Each case breaks one rule. The loader must refuse it, and the validator must name the exact
// place and message, in the same order as the files.
TEST_F(ConfigSchema, BrokenConfigurationsAreRefusedByTheLoaderAndTheSchema)
{
    constexpr const char* kFlavor =
        "flavors:\n  prod:\n    build_commands: [make]\n    output_paths: [out/*.apk]\n";
    struct Case {
        std::string name;
        std::string yaml;
        std::string fault;  // the place and message the validator names
    };
    // For example, the quoted "22" is a string, and 70000 is above 65535, the largest TCP port.
    // The last case sets both naming keys, which the schema forbids together.
    const std::vector<Case> cases = {
        {"quoted_port", "project: {name: A}\nupload: {host: h, username: u, port: \"22\"}\n",
         "upload.port: '22' is not valid under any of the given schemas"},
        {"port_too_high", "project: {name: A}\nupload: {host: h, username: u, port: 70000}\n",
         "upload.port: 70000 is not valid under any of the given schemas"},
        {"commands_not_a_list",
         "project: {name: A}\nflavors:\n  prod: {build_commands: make, output_paths: [x]}\n",
         "flavors.prod.build_commands: 'make' is not of type 'array'"},
        {"quoted_boolean",
         std::string("project: {name: A}\n") + kFlavor + "git: {enabled: \"true\"}\n",
         "git.enabled: 'true' is not valid under any of the given schemas"},
        {"negative_colour", "project: {name: A}\ndiscord: {webhooks: [], embed_color: -1}\n",
         "discord.embed_color: -1 is not valid under any of the given schemas"},
        {"webhooks_mapping", "project: {name: A}\ndiscord: {webhooks: {team: x}}\n",
         "discord.webhooks: {'team': 'x'} is not of type 'array'"},
        {"no_name", std::string("project: {type: flutter}\n") + kFlavor,
         "project: 'name' is a required property"},
        {"no_outputs", "project: {name: A}\nflavors:\n  prod: {build_commands: [make]}\n",
         "flavors.prod: 'output_paths' is a required property"},
        {"env_list",
         "project: {name: A}\nflavors:\n  prod: {build_commands: [m], output_paths: [x], "
         "env: {KEY: [a]}}\n",
         "flavors.prod.env.KEY: ['a'] is not of type 'string', 'number', 'boolean'"},
        {"both_naming_keys", "project: {name: A, output_naming: a, apk_naming: b}\n",
         "project: {'name': 'A', 'output_naming': 'a', 'apk_naming': 'b'} should not be valid "
         "under {'required': ['output_naming', 'apk_naming']}"},
    };
    std::vector<std::string> files;
    std::vector<std::string> expected;
    for (const Case& test : cases) {
        const std::string file = test.name + ".yaml";
        m_project.write(file, test.yaml);
        EXPECT_FALSE(loads(file)) << test.name;
        files.push_back(file);
        // The expected lines follow the order of files, which is the order they are passed to the
        // script.
        expected.push_back(fmt::format("{}: invalid: {}", file, test.fault));
    }
    EXPECT_EQ(validate("schema.json", files), expected);
}

// What an editor shows: each key's type, default and words, the alias of the naming
// template, and `${VAR}` where a number is expected.
TEST_F(ConfigSchema, KeysCarryTheirDefaultsAndDescriptions)
{
    // Unquoted ${VAR} values where a number or boolean is expected, and a null password (~), must
    // all validate.
    m_project.write("variables.yaml",
                    "project: {name: A, apk_naming: '{name}.apk'}\n"
                    "upload:\n  host: h\n  username: u\n  port: ${SFTP_PORT}\n  password: ~\n"
                    "stowline:\n  api_url: u\n  create_as_draft: ${DRAFT}\n");
    EXPECT_EQ(validate("schema.json", {"variables.yaml"}),
              std::vector<std::string>{"variables.yaml: ok"});

    const auto schema = nlohmann::json::parse(m_project.read("../schema.json"));
    const auto& discord = schema["properties"]["discord"]["properties"];
    // A quoted "${VAR}" or 22.0 passes the types but not the reader: the words warn.
    EXPECT_EQ(discord["embed_color"]["description"],
              "Colour of the message embed. Written as a whole number (22, not 22.0) or an "
              "unquoted ${VAR}; a quoted \"${VAR}\" is refused.");
    EXPECT_THAT(schema["properties"]["stowline"]["properties"]["create_as_draft"]["description"]
                    .get<std::string>(),
                ::testing::EndsWith(" Written as true or false or an unquoted ${VAR}; a quoted "
                                    "\"${VAR}\" is refused."));
    EXPECT_EQ(discord["embed_color"]["default"], 3066993);
    // 4294967295 is the largest 32-bit unsigned value. It is the upper bound of the first anyOf
    // branch.
    EXPECT_EQ(discord["embed_color"]["anyOf"][0]["maximum"], 4294967295U);
    EXPECT_EQ(schema["properties"]["git"]["properties"]["bump_commit_message"]["default"],
              "chore: bump version to {version}");
    // apk_naming is described as another name for output_naming.
    EXPECT_EQ(schema["properties"]["project"]["properties"]["apk_naming"]["description"],
              "Template of the remote file name of each artifact. Another name of "
              "output_naming.");
    // The local file holds no flavors or git section, and every key is optional.
    const std::string local = m_project.read("../local.schema.json");
    // The local schema has no flavors, no required list and no output_naming key.
    EXPECT_THAT(local, Not(HasSubstr("\"flavors\"")));
    EXPECT_THAT(local, Not(HasSubstr("\"required\"")));
    EXPECT_THAT(local, Not(HasSubstr("\"output_naming\"")));
}

}  // namespace
}  // namespace trovela
