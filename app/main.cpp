/*
 * Hands the arguments to RunApp and returns its result as the exit status.
 */
#include "app/App.h"

int main(int argc, char** argv) { return rh::RunApp(argc, argv); }
