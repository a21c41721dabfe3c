/*
 * Sends and receives one player's state as seven separate stream values. The write and read order
 * must stay identical, since the reader identifies a value only by its position; a field added to
 * one function needs the same place in the other.
 */
#include "combat/player_sync_record.h"

#include "platform/net/rpc_args.h"

void WritePlayerSync(net::Stream& stream, const PlayerSyncRecord& record) {
  stream.SendNext(net::ToValue(record.HeadPos));
  stream.SendNext(net::ToValue(record.HeadRot));
  stream.SendNext(net::ToValue(record.m_state));
  stream.SendNext(net::ToValue(record.m_grounded));
  stream.SendNext(net::ToValue(record.CurNetGun));
  stream.SendNext(net::ToValue(record.FPState));
  stream.SendNext(net::ToValue(record.velocity));
}

bool ReadPlayerSync(net::Stream& stream, PlayerSyncRecord& record) {
  PlayerSyncRecord read;
  // Reading stops at the first value that fails to convert: if the third fails, the last four are
  // not taken from the stream.
  const bool ok = net::ReadArg(stream.ReceiveNext(), read.HeadPos) && net::ReadArg(stream.ReceiveNext(), read.HeadRot) &&
                  net::ReadArg(stream.ReceiveNext(), read.m_state) &&
                  net::ReadArg(stream.ReceiveNext(), read.m_grounded) &&
                  net::ReadArg(stream.ReceiveNext(), read.CurNetGun) && net::ReadArg(stream.ReceiveNext(), read.FPState) &&
                  net::ReadArg(stream.ReceiveNext(), read.velocity);
  if (ok) record = read;
  return ok;
}
