// Process entry.
#include "main/app.hpp"

int main(int argc, char** argv)
{
    return trovela::run_main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
