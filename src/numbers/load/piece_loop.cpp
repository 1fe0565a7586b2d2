/*
 * Shares the pieces of a pass among its threads through one atomic counter, so each index goes to
 * one thread and a slow piece holds up no other.
 */
#include "numbers/load/piece_loop.h"

#include <atomic>

namespace verdeel {

namespace {

struct PieceLoop {
  PiecePass* pass = nullptr;
  std::size_t pieces = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> refused{false};
};

void take_pieces(void* context, std::size_t member) {
  PieceLoop& loop = *static_cast<PieceLoop*>(context);
  loop.pass->begin(member);
  // The flag is read before the counter moves, so a refusal stops the other threads between
  // pieces, not inside one. With 3 pieces the adds return 0, 1, 2, then 3 or more.
  for (std::size_t piece; !loop.refused.load(std::memory_order_relaxed) &&
                          (piece = loop.next.fetch_add(1)) < loop.pieces;)
    if (!loop.pass->take(member, piece)) loop.refused.store(true);
  loop.pass->end(member);
}

}  // namespace

bool run_pass_alone(platform::Platform& platform, PiecePass& pass, std::size_t pieces,
                    std::size_t threads) {
  PieceLoop loop;
  loop.pass = &pass;
  loop.pieces = pieces;
  platform::run_team(platform, threads, take_pieces, &loop);
  return !loop.refused;
}

bool run_pass_on_team(platform::ThreadTeam& team, PiecePass& pass, std::size_t pieces,
                      std::size_t threads) {
  PieceLoop loop;
  loop.pass = &pass;
  loop.pieces = pieces;
  team.run(take_pieces, &loop, threads);
  return !loop.refused;
}

}  // namespace verdeel
