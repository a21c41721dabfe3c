// What the match manager needs of the scene's vehicle occupancy table: clearing the places of a
// player who left the room. The vehicles implement it; a scene without vehicles has none.
#pragma once

#include <string>

class vx_SeatTable {
 public:
  virtual ~vx_SeatTable() = default;
  virtual void CheckAll(const std::string& nickName) = 0;
};
