// The process entry: everything else lives in the library.
#include "base/platform.h"
#include "driver/run.h"

int main(int argc, char** argv) {
    tavrek::pstdfiles();
    tavrek::pconsolebuffer();
    tavrek::psignals();
    return tavrek::runmain(argc, argv);
}
