/*
 * Either serves as a compile worker or runs the shell; neither call returns.
 */
#include "tarvel/app/run.hpp"

int main(int argc, char** argv) {
    if (tarvel::is_compile_worker(argc, argv)) tarvel::run_compile_worker();
    tarvel::run();
}
