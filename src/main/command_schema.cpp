// `trovela schema`: the JSON Schema of the configuration files, for editors.
#include <cstdio>

#include "config/config_schema.hpp"
#include "main/commands.hpp"

namespace trovela {

void print_config_schema(bool local)
{
    const std::string schema =
        config_schema_json(local ? SchemaOf::local_file : SchemaOf::config_file);
    std::fwrite(schema.data(), 1, schema.size(), stdout);
}

}  // namespace trovela
