// The yardstick for a small run: the plainest C++ program, built the default way.
#include <iostream>

int main() { std::cout << "hallo\n"; }
