// The process entry: everything else lives in the library.
#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    tavrek::pstdfiles();
    tavrek::psignals();
    return tavrek::runmain(argc, argv);
}
