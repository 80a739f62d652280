// Process entry.
#include "core/process/platform.hpp"
#include "main/app.hpp"

// Hands the platform's view of the arguments to run_main; its result is the exit status.
int main(int argc, char** argv)
{
    return trovela::run_main(trovela::program_arguments(argc, argv));
}
