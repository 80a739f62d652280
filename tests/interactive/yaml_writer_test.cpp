/*
 * Checks the YAML writer: `scalar_style` picks how each text is written, and `write_document`
 * turns a tree of `Mapping`, `Sequence` and scalar values into block-style YAML. The first test
 * writes every text in four places, parses the document back with the config reader's
 * `yaml::parse_document` and `yaml::as_text`, and checks the same text comes back each time. The
 * second compares one whole document with its exact expected output, so any change to indentation,
 * empty containers or block scalars shows up.
 */
#include "interactive/yaml_writer.hpp"

#include <gtest/gtest.h>

#include "config/yaml_values.hpp"

namespace trovela::yaml_out {
namespace {

// One row of the style table: the text and the style `scalar_style` must choose for it.
struct StyleCase {
    const char* text;
    ScalarStyle style;
};

// The style of each kind of text, and the proof that it reads back unchanged as a value,
// as a list item and as a key.
TEST(YamlWriter, ChoosesTheSimplestStyleThatReadsBackAsTheSameText)
{
    using enum ScalarStyle;
    // The rows group by reason: texts a reader would take as a number, date, boolean or null are
    // single-quoted, as are texts that start with an indicator character, contain ": " or " #",
    // are empty, or start or end with white space. Multi-line texts become literal blocks. Texts
    // needing escapes, and texts made only of line breaks, become double-quoted. Near misses stay
    // plain: "1.2.3" and "12:60" are plain while "1:30" and "2024-05-01" are quoted; "a#b" is
    // plain but "a # b" is quoted.
    const StyleCase cases[] = {
        // fixed values of the wizard
        {"{name}-{version}-{arch}-{flavor}.apk", single_quoted},
        {"chore: bump version to {version}", single_quoted},
        {"${SFTP_PASSWORD}", plain},
        {"New Build Available!", plain},
        {".trovela_cache", plain},
        {"~/.ssh/id_rsa", plain},
        {".", plain},
        {"flutter build apk --flavor dev --split-per-abi --release", plain},
        {"https://dl.example.com/a:b?c=d#top", plain},
        {"Ünïcødé 名前 🚀", plain},
        // look like numbers
        {"22", single_quoted},
        {"-7", single_quoted},
        {"0x1F", single_quoted},
        {"0o17", single_quoted},
        {"017", single_quoted},
        {"1_000", single_quoted},
        {"3.14", single_quoted},
        {".5", single_quoted},
        {"1e10", single_quoted},
        {"6.0e-3", single_quoted},
        {".inf", single_quoted},
        {"-.Inf", single_quoted},
        {".NaN", single_quoted},
        {"1:30", single_quoted},
        {"2024-05-01", single_quoted},
        {"+12", single_quoted},
        {"1.", single_quoted},
        {"1__0", single_quoted},
        {"0b1010", single_quoted},
        {"-0x_F", single_quoted},
        {"190:20:30.15", single_quoted},
        {"2024-5-1T10:00:00Z", single_quoted},
        {"2024-05-01 12:00", single_quoted},
        {"1.2.3", plain},
        {"1e", plain},
        {"1e+", plain},
        {"12:60", plain},
        {"1:", single_quoted},  // ends with ":"
        {"0x", plain},
        {"0b2", plain},
        {"2024-05", plain},
        {"2024-05-01x", plain},
        {".", plain},
        {"+", plain},
        {"-.5", single_quoted},
        {"inf", plain},
        {"v1", plain},
        // booleans and null
        {"true", single_quoted},
        {"False", single_quoted},
        {"yes", single_quoted},
        {"No", single_quoted},
        {"on", single_quoted},
        {"OFF", single_quoted},
        {"y", single_quoted},
        {"null", single_quoted},
        {"NULL", single_quoted},
        {"~", single_quoted},
        {"nulls", plain},
        // special first characters
        {"-flag", single_quoted},
        {"- item", single_quoted},
        {"?x", single_quoted},
        {":x", single_quoted},
        {"[a]", single_quoted},
        {"{a}", single_quoted},
        {"#x", single_quoted},
        {"&anchor", single_quoted},
        {"*alias", single_quoted},
        {"!tag", single_quoted},
        {"|x", single_quoted},
        {">x", single_quoted},
        {"'x'", single_quoted},
        {"\"x\"", single_quoted},
        {"%x", single_quoted},
        {"@x", single_quoted},
        {"`x`", single_quoted},
        {"...", single_quoted},
        {"it's", plain},
        // ": " and " #"
        {"a: b", single_quoted},
        {"a:", single_quoted},
        {"a # b", single_quoted},
        {"a#b", plain},
        {"a:b", plain},
        // empty and white space
        {"", single_quoted},
        {" a", single_quoted},
        {"a ", single_quoted},
        {" ", single_quoted},
        {"a\tb", single_quoted},
        // line breaks
        {"one\ntwo", literal},
        {"one\ntwo\n", literal},
        {"one\n\ntwo\n\n\n", literal},
        {"\nlead", literal},
        {"  indented\nnext", literal},
        {"a\n  \nb", literal},
        {"\n", double_quoted},
        {"\n\n", double_quoted},
        {"cr\r\nlf", double_quoted},
        // characters that need escapes
        {"bell\x07", double_quoted},
        {"del\x7F", double_quoted},
        {"nel\xC2\x85", double_quoted},
        {"ls\xE2\x80\xA8", double_quoted},
        {"bom\xEF\xBB\xBF", double_quoted},
        {"q\"\\\x01", double_quoted},
    };
    // Each text is checked twice: the chosen style is compared with the table, and then the
    // written form must also read back unchanged.
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "text [" << c.text << "]");
        EXPECT_EQ(scalar_style(c.text), c.style);

        // The text appears as a top-level value, as a list item, as a nested value and as a key.
        // Each "after" entry follows it, so a style that runs on too far, such as a literal block
        // that does not end, would swallow that neighbour and fail its check.
        const std::string document = write_document(Mapping{
            {"value", c.text},
            {"list", Sequence{c.text, "after"}},
            {"nested", Mapping{{"value", c.text}, {"next", "after"}}},
            {c.text, "as key"},
        });
        SCOPED_TRACE(document);
        // The writer's output is read back by the same parser the config loader uses.
        const YAML::Node read = yaml::parse_document(document);
        EXPECT_EQ(yaml::as_text(read["value"]), c.text);
        EXPECT_EQ(yaml::as_text(read["list"][0]), c.text);
        EXPECT_EQ(yaml::as_text(read["list"][1]), "after");
        EXPECT_EQ(yaml::as_text(read["nested"]["value"]), c.text);
        EXPECT_EQ(yaml::as_text(read["nested"]["next"]), "after");
        // Looking the entry up by the text itself proves the key form reads back as the same text.
        EXPECT_EQ(yaml::as_text(read[c.text]), "as key");
    }
}

TEST(YamlWriter, WritesBlockStyleWithListsAtTheirKeysIndentation)
{
    // The tree covers each kind of value: `Null{}`, empty mappings and sequences, an unsigned
    // number, booleans, multi-line texts with and without a final line break, and sequence items
    // that are themselves a mapping or a sequence.
    const Mapping root{
        {"project", Mapping{{"name", "App"}, {"bundle_id", Null{}}}},
        {"flavors", Mapping{{"dev", Mapping{{"build_commands", Sequence{"a", "b"}},
                                            {"single_apk", false},
                                            {"env", Mapping{}}}}}},
        {"empty", Mapping{}},
        {"none", Sequence{}},
        {"upload", Mapping{{"port", std::uint64_t{22}}, {"text", "x\ny"}}},
        {"items", Sequence{Mapping{{"k", "v"}, {"l", true}}, Sequence{"m"}, "z\n"}},
    };
    // In the output, a list under a key starts at the key's own indentation ("build_commands:"
    // then "- a"), and empty containers use flow form "{}" and "[]". "x\ny" has no final line
    // break, so it gets the "|-" header, while "z\n" gets "|". A mapping or sequence inside a list
    // has "-" on a line of its own and its content indented two spaces below.
    EXPECT_EQ(write_document(root),
              "project:\n"
              "  name: App\n"
              "  bundle_id: null\n"
              "flavors:\n"
              "  dev:\n"
              "    build_commands:\n"
              "    - a\n"
              "    - b\n"
              "    single_apk: false\n"
              "    env: {}\n"
              "empty: {}\n"
              "none: []\n"
              "upload:\n"
              "  port: 22\n"
              "  text: |-\n"
              "    x\n"
              "    y\n"
              "items:\n"
              "-\n"
              "  k: v\n"
              "  l: true\n"
              "-\n"
              "  - m\n"
              "- |\n"
              "  z\n");
    // An empty root mapping is still a valid document, written as "{}".
    EXPECT_EQ(write_document({}), "{}\n");
}

}  // namespace
}  // namespace trovela::yaml_out
