// Entry of the program: hands over to the application object's run.
#include "ZentrovaMain.h"

int main(int argc, char** argv) { return ZentrovaMain(argc, argv); }
