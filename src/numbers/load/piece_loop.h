// The loop every pass of the loading threads runs: each thread takes the next piece of the file
// that no thread has taken, until none is left or one is refused. A pass says what a thread does
// with a piece; the loop hands the pieces out.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "platform/thread_team.h"

namespace verdeel {

// What the threads of one pass do: before their first piece, with each piece, and after their
// last. Member m is the m-th thread of the pass, from 0; a member may take no piece at all.
class PiecePass {
 public:
  virtual void begin(std::size_t member) { (void)member; }
  // False when the threads cannot take piece k: the pass then ends, its pieces left to the caller.
  virtual bool take(std::size_t member, std::size_t piece) = 0;
  virtual void end(std::size_t member) { (void)member; }

 protected:
  ~PiecePass() = default;
};

// Runs `pass` over pieces [0, pieces) on `threads` threads of their own (run_team), which end as
// they are done. False when a piece was refused.
bool run_pass_alone(platform::Platform& platform, PiecePass& pass, std::size_t pieces,
                    std::size_t threads);

// The same on at most `threads` of the team's members, which stay for the team's next work.
bool run_pass_on_team(platform::ThreadTeam& team, PiecePass& pass, std::size_t pieces,
                      std::size_t threads);

}  // namespace verdeel
