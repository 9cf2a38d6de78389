#include "tarvel/app/run.hpp"

int main() {
    tarvel::run();
}
