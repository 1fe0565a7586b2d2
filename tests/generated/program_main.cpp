// The program's own main, renamed, so that the dialogue can be run again and again in memory
// (see fuzz/memory_platform.cpp).
#define main verdeel_main
#include "main.cpp"
