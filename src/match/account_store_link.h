// What the match needs of the account store that lives for the whole process: the account's
// total score, saving a round's statistics, the play time and won coins, and whether a request
// is running.
#pragma once

#include <cstdint>

class vx_AccountStoreLink {
 public:
  virtual ~vx_AccountStoreLink() = default;
  virtual std::int32_t TotalScore() const = 0;
  virtual void RecordTime() = 0;
  virtual void SaveData(std::int32_t score, std::int32_t kills, std::int32_t deaths) = 0;
  virtual void StopAndSaveTime() = 0;
  virtual void SaveNewCoins(int newCoins) = 0;
  virtual bool isBusy() const = 0;
};
