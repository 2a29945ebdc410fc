#pragma once
// Memory that a connection's large replies are placed in, shared by the simulator program and its
// client: a memory file the server makes, seals against shrinking and growing, and hands over on
// the socket. The device writes an escape's bytes straight into it and the client takes them
// from there, instead of both copying them through the socket.
//
// One request at a time on a connection: the server writes the room only while it answers, the
// client reads it only after the answer came.

#include <cstddef>
#include <cstdint>
#include <span>

#include "simulator/Protocol.h"
#include "simulator/Socket.h"

namespace m470sim::proto {

class ReplyRoom {
 public:
  ReplyRoom() = default;
  ~ReplyRoom();
  ReplyRoom(ReplyRoom&& other) noexcept;
  ReplyRoom& operator=(ReplyRoom&& other) noexcept;
  ReplyRoom(const ReplyRoom&) = delete;
  ReplyRoom& operator=(const ReplyRoom&) = delete;

  // A new room of `size` bytes, writable, with its file kept for handing over; an invalid room
  // when the system makes no sealed memory file.
  static ReplyRoom Make(size_t size);
  // The room in a file the peer handed over, for reading: invalid unless the file is sealed
  // against shrinking and holds `size` bytes (a file that could shrink would fault its reader).
  static ReplyRoom Adopt(net::Fd file, size_t size);

  bool Valid() const { return m_Bytes != nullptr; }
  std::span<uint8_t> Bytes() const { return {m_Bytes, m_Size}; }
  // The file of a room made here, until it is dropped (the mapping stays).
  int File() const { return m_File.Get(); }
  void DropFile() { m_File.Close(); }

 private:
  void Unmap();

  uint8_t* m_Bytes = nullptr;
  size_t m_Size = 0;
  net::Fd m_File;
};

// A whole frame with a descriptor passed along with its first byte.
bool SendWithFile(int fd, uint8_t type, std::span<const uint8_t> payload, int file,
                  net::Deadline deadline = net::kNoDeadline);
// A whole frame and the descriptor passed with it (left invalid when none came; any more than one
// are closed).
bool ReceiveWithFile(int fd, Message& message, net::Fd& file, net::Deadline deadline = net::kNoDeadline,
                     bool* timedOut = nullptr);

}  // namespace m470sim::proto
