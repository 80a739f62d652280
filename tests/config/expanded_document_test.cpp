/*
 * Compares parse_expanded_document with plain text expansion followed by a strict parse: for
 * ordinary values both must give the same tree, but a value holding YAML syntax must stay one
 * scalar instead of reshaping the document. It also checks that parse_config marks flavor env
 * entries whose value took in a variable, so that shown_env masks them.
 */
#include "config/expanded_document.hpp"

#include <gtest/gtest.h>

#include "config/config_yaml.hpp"
#include "config/env_expansion.hpp"
#include "config/yaml_values.hpp"
#include "support/temp_dir.hpp"

namespace trovela {
namespace {

using testing::ScopedEnv;

// The document as the strict reader sees it: types, tags (plain "?" or quoted "!") and text.
std::string shape(const YAML::Node& node)
{
    // Renders a node so two trees compare as strings; the tag tells a plain scalar from a quoted
    // one, so a value read as quoted where the text expansion gives plain shows up as a
    // difference.
    switch (node.Type()) {
        case YAML::NodeType::Scalar:
            return node.Tag() + "'" + node.Scalar() + "'";
        case YAML::NodeType::Sequence: {
            std::string text = "[";
            for (const auto& item : node) {
                text += shape(item) + ",";
            }
            return text + "]";
        }
        case YAML::NodeType::Map: {
            std::string text = "{";
            for (const auto& entry : node) {
                text += shape(entry.first) + ":" + shape(entry.second) + ",";
            }
            return text + "}";
        }
        default:
            // Null and undefined nodes both print as ~.
            return "~";
    }
}

TEST(ParseExpandedDocument, OrdinaryReferencesReadAsWhenExpandedInTheText)
{
    const ScopedEnv host("TROVELA_T_HOST", "example.com");
    const ScopedEnv port("TROVELA_T_PORT", "2222");
    const ScopedEnv empty("TROVELA_T_EMPTY", "");
    const ScopedEnv flag("TROVELA_T_FLAG", "true");
    const ScopedEnv name("TROVELA_T_NAME", "prod");
    const ScopedEnv unset("TROVELA_T_UNSET", nullptr);
    // As a CI secret often is: padded, or ending in a line feed.
    const ScopedEnv padded("TROVELA_T_PADDED", " example.com \n");
    const ScopedEnv null_word("TROVELA_T_NULL", "null");
    // Covers empty and padded values, flow and block collections, keys, anchors and aliases named
    // by variables, block scalars, escapes in double quotes, and references left unset or next to
    // $$ and ${}.
    const char* const documents[] = {
        "webhooks: [${TROVELA_T_EMPTY}]\nother: [a, ${TROVELA_T_EMPTY}]\n",
        "host: ${TROVELA_T_PADDED}\nlist: [${TROVELA_T_PADDED}]\nport: ${TROVELA_T_PORT} \n",
        "bundle_id: ${TROVELA_T_NULL}\nquoted: '${TROVELA_T_NULL}'\n",
        "host: ${TROVELA_T_HOST}\nport: ${TROVELA_T_PORT}\ndraft: ${TROVELA_T_FLAG}\n",
        "url: https://${TROVELA_T_HOST}:${TROVELA_T_PORT}/api # ${TROVELA_T_HOST}\n",
        "webhooks: [${TROVELA_T_HOST}, '${TROVELA_T_HOST}', \"x${TROVELA_T_PORT}\"]\n",
        "flavors: {${TROVELA_T_NAME}: {env: {KEY: ${TROVELA_T_HOST}}}}\n",
        "a: ${TROVELA_T_EMPTY}\nb: '${TROVELA_T_EMPTY}'\nc: x${TROVELA_T_EMPTY}\n",
        "a: ${TROVELA_T_UNSET}\nb: \"${TROVELA_T_UNSET}\"\n",
        "a: $${TROVELA_T_HOST} ${} ${TROVELA_T_HOST}${TROVELA_T_HOST}\n",
        "note: |\n  first ${TROVELA_T_HOST}\n  second\nfolded: >\n  a\n  ${TROVELA_T_NAME}\n",
        "base: &${TROVELA_T_NAME} {k: ${TROVELA_T_HOST}}\ncopy: *${TROVELA_T_NAME}\n",
        "quoted: \"say \\\"${TROVELA_T_HOST}\\\"\\t\"\n",
        "- ${TROVELA_T_HOST}\n- - ${TROVELA_T_PORT}\n",
    };
    for (const char* text : documents) {
        // The left side reads the document with variables resolved; the right side is the strict
        // reader applied to the already expanded text.
        EXPECT_EQ(shape(parse_expanded_document(text).root),
                  shape(yaml::parse_document(expand_env_vars(text))))
            << text;
    }
}

TEST(ParseExpandedDocument, ValuesStayWithinTheirScalar)
{
    // Each of these would change the document's structure if pasted into the text: a comment, an
    // anchor, an alias, a mapping, a new line with a key, a quote, an open list and a list item.
    const char* const secrets[] = {
        "a #x", "&anchor", "*anchor", "key: value", "line\nhost: evil", "\"", "'", "[x", "- x",
    };
    const char* const documents[] = {
        "project: {name: A}\nupload:\n  host: h\n  password: ${TROVELA_T_SECRET}\n  username: u\n",
        "project: {name: A}\nupload:\n  host: h\n  password: '${TROVELA_T_SECRET}'\n  username: "
        "u\n",
        "project: {name: A}\nupload:\n  host: h\n  password: \"${TROVELA_T_SECRET}\"\n  username: "
        "u\n",
        "project: {name: A}\nupload: {host: h, password: ${TROVELA_T_SECRET}, username: u}\n",
    };
    for (const char* secret : secrets) {
        const ScopedEnv variable("TROVELA_T_SECRET", secret);
        for (const char* text : documents) {
            // parse_config itself expands the variables, so the secret must come back unchanged as
            // the password while host and username keep their literal values in every quoting
            // style.
            const Config config = parse_config(text);
            ASSERT_TRUE(config.upload) << text;
            EXPECT_EQ(config.upload->password, secret) << text;
            EXPECT_EQ(config.upload->host, "h") << secret << text;
            EXPECT_EQ(config.upload->username, "u") << secret << text;
        }
    }
}

TEST(ParseConfig, MarksFlavorEnvValuesThatTookInAVariable)
{
    const ScopedEnv secret("TROVELA_T_SECRET", "hunter2");
    const ScopedEnv unset("TROVELA_T_UNSET", nullptr);
    const Config config = parse_config(R"(project: {name: A}
flavors:
  prod:
    build_commands: [make]
    output_paths: []
    env:
      LITERAL: plain
      SECRET: &s ${TROVELA_T_SECRET}
      MIXED: "pre-${TROVELA_T_SECRET}"
      ALIAS: *s
      UNSET: ${TROVELA_T_UNSET}
)");
    const FlavorConfig& flavor = config.flavors.at(0).second;
    EXPECT_EQ(flavor.env, (TextMap{{"LITERAL", "plain"},
                                   {"SECRET", "hunter2"},
                                   {"MIXED", "pre-hunter2"},
                                   {"ALIAS", "hunter2"},
                                   {"UNSET", "${TROVELA_T_UNSET}"}}));
    // An entry is masked when any variable went into it, also through an alias of such a value or
    // as part of a longer text; an unset reference stays literal and is shown.
    EXPECT_EQ(shown_env(flavor), (TextMap{{"LITERAL", "plain"},
                                          {"SECRET", "***"},
                                          {"MIXED", "***"},
                                          {"ALIAS", "***"},
                                          {"UNSET", "${TROVELA_T_UNSET}"}}));
}

}  // namespace
}  // namespace trovela
