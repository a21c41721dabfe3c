/*
 * Keeps a bounded chat history, found through a cached scene lookup.
 */
#include "match/room_chat.h"

#include "platform/engine/scene.h"

vx_RoomChat* vx_RoomChat::Instance() {
  static const engine::CachedFind<vx_RoomChat> instance{true};
  return instance.get();
}

void vx_RoomChat::AddLine(const std::string& line) {
  // With MaxLines 0 even the new line goes.
  Lines.push_back(line);
  while (Lines.size() > MaxLines) Lines.pop_front();
}
