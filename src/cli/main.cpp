/*
 * Hands the command line to cli::Run and exits with its result.
 */
#include "cli/front/run.hpp"

int main(int argc, char** argv) { return cli::Run(argc, argv); }
