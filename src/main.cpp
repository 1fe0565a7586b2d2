// The entry of verdeel, which reads a file of whole numbers, asks into how many groups to divide
// them, and places the numbers largest first into the group with the smallest total.
#include "dialogue/dialogue.h"

int main() { return verdeel::run_dialogue(verdeel::platform::native()); }
