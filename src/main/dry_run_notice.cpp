// The first line of every dry run, apart from the previews so that the local commands' dry
// runs need nothing of the network half.
#include "core/terminal/console.hpp"
#include "main/dry_run.hpp"

namespace trovela {

void announce_dry_run()
{
    console::out_line("{} Dry run: nothing will be changed", console::info());
}

}  // namespace trovela
