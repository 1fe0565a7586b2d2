// The whole dialogue run in memory, for the dialogue fuzz targets: the program's dialogue on a
// platform whose standard input, numbers file, standard output and standard error are strings.
#pragma once

#include <cstddef>
#include <string>

// What one run sees.
struct MemoryWorld {
  std::string input;                // all of standard input
  std::size_t input_piece = 0;      // the most one read of it returns, as a console gives
                                    // a line at a time; 0 for all that is asked
  std::string file_name = "g.txt";  // the one file there is; any other name is not found
  std::string file;                 // its bytes
  std::size_t piece = 0;            // the most one read of it returns; 0 for all that is asked
  std::size_t fail_at = std::string::npos;  // a read of it from this offset on fails (EIO)
  bool pipe = false;                        // it reads like a pipe: once, from start to end
  std::size_t claimed_size = 0;             // the size it claims when larger than its own, so
                                            // that the loader treats it as a large file
};

// How a run ended.
struct MemoryOutcome {
  std::string output;  // standard output
  std::string error;   // standard error
  int status = -1;     // the exit status
};

// Runs the program's dialogue once in `world`.
MemoryOutcome run_in_memory(const MemoryWorld& world);
