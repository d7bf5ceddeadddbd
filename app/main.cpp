/*
 * Hands the command-line arguments to wordlark::Main and returns its exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return wordlark::Main(argc, argv); }
