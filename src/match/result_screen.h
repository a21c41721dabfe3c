// What the round clock needs of the match's result screen: collect the match data when a
// single match ends, show the screen ten seconds later.
#pragma once

class vx_MatchResultScreen {
 public:
  virtual ~vx_MatchResultScreen() = default;
  virtual void CollectData() = 0;
  virtual void Show() = 0;
};
