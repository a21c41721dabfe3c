#include "match/room_score_counter.h"

#include "platform/net/network_client.h"

vx_RoomScoreCounter::vx_RoomScoreCounter(engine::Device& device)
    : client_(device.System<net::NetworkClient>().client()) {
  client_.AddCallbackTarget(this);
}

vx_RoomScoreCounter::~vx_RoomScoreCounter() { client_.RemoveCallbackTarget(this); }

void vx_RoomScoreCounter::Increment(const std::string& key) {
  engine::Device::Current().System<vx_RoomScoreCounter>().Enqueue(key);
}

void vx_RoomScoreCounter::Enqueue(const std::string& key) {
  if (!client_.inRoom()) return;
  queue_.push_back(key);
  if (!inFlight_) SendHead();
}

void vx_RoomScoreCounter::SendHead() {
  if (queue_.empty() || !client_.inRoom()) return;
  const std::string& key = queue_.front();
  const net::Value& current = client_.roomProperties().Get(key);
  net::Table update{{key, net::Value(current.AsInt() + 1)}};
  // A Null expected value means "absent", so the first point of a fresh room is exact too.
  net::Table expected{{key, current}};
  inFlight_ = client_.SetRoomProperties(update, expected, [this](bool applied) { OnAnswer(applied); });
}

void vx_RoomScoreCounter::OnAnswer(bool applied) {
  inFlight_ = false;
  if (!client_.inRoom()) return OnLeftRoom();
  // A refusal arrives after the other client's change, so this client now holds the value to
  // build on for the retry.
  if (applied) queue_.pop_front();
  SendHead();
}

void vx_RoomScoreCounter::OnLeftRoom() {
  queue_.clear();
  inFlight_ = false;
}

void vx_RoomScoreCounter::OnDisconnected(net::DisconnectCause) { OnLeftRoom(); }
