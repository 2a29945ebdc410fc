/*
 * Creates, shares and maps the memory file behind a connection's large replies. Make seals a new
 * file and maps it writable; SendWithFile passes its descriptor along with a frame,
 * ReceiveWithFile picks it up at the other end, and Adopt checks it and maps it read-only. A room
 * owns its mapping and unmaps it when destroyed or assigned over. Both frame functions use the
 * same five-byte header as Protocol.cpp: a length that counts the type byte, then the type.
 */
#include "simulator/ReplyRoom.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "wire/Bytes.h"

namespace m470sim::proto {

namespace {

// A well-behaved peer passes one; room for a few more so that extra ones are seen and closed.
constexpr size_t kMostFiles = 4;

// The descriptors a message carried: the first into `file`, the others closed.
void TakeFiles(msghdr& message, net::Fd& file) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(0)) continue;
    // The descriptor count follows from the control message's length: 8 data bytes with a 4-byte
    // int are two descriptors.
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const auto* data = reinterpret_cast<const unsigned char*>(CMSG_DATA(c));
    for (size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, data + i * sizeof(int), sizeof(int));
      if (received < 0) continue;
      if (!file.Valid()) {
        file = net::Fd(received);
      } else {
        // Received descriptors are already open in this process, so an extra one that is merely
        // ignored would leak.
        close(received);
      }
    }
  }
}

int PollTimeout(net::Deadline deadline) {
  if (deadline == net::kNoDeadline) return -1;
  // Rounding up keeps poll from spinning: 0.3 ms left becomes 1, not 0. A passed deadline is
  // clamped to 0, since a negative timeout would make poll wait forever.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX));
}

}  // namespace

ReplyRoom::~ReplyRoom() { Unmap(); }

// The source is left null with size 0, so its destructor has nothing to unmap.
ReplyRoom::ReplyRoom(ReplyRoom&& other) noexcept
    : m_Bytes(std::exchange(other.m_Bytes, nullptr)), m_Size(std::exchange(other.m_Size, 0)),
      m_File(std::move(other.m_File)) {}

ReplyRoom& ReplyRoom::operator=(ReplyRoom&& other) noexcept {
  if (this != &other) {
    // The old mapping must go while m_Bytes and m_Size still describe it; the self-check keeps a
    // room from unmapping itself.
    Unmap();
    m_Bytes = std::exchange(other.m_Bytes, nullptr);
    m_Size = std::exchange(other.m_Size, 0);
    m_File = std::move(other.m_File);
  }
  return *this;
}

void ReplyRoom::Unmap() {
  if (m_Bytes) munmap(m_Bytes, m_Size);
  m_Bytes = nullptr;
  m_Size = 0;
}

ReplyRoom ReplyRoom::Make(size_t size) {
  ReplyRoom room;
  if (size == 0) return room;
  net::Fd file(memfd_create("m470-replies", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  // The size is set before sealing because F_SEAL_GROW would refuse it afterwards. F_SEAL_SEAL
  // then fixes the set of seals, so no write seal can be added later.
  if (!file.Valid() || ftruncate(file.Get(), static_cast<off_t>(size)) != 0 ||
      fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    return room;
  }
  // MAP_SHARED makes bytes written here visible through the peer's mapping of the same file.
  void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
  if (bytes == MAP_FAILED) return room;
  room.m_Bytes = static_cast<uint8_t*>(bytes);
  room.m_Size = size;
  room.m_File = std::move(file);
  return room;
}

ReplyRoom ReplyRoom::Adopt(net::Fd file, size_t size) {
  ReplyRoom room;
  struct stat st {};
  // Without enough file behind it, touching mapped pages past the file's end would raise SIGBUS,
  // so the size is checked before mapping.
  if (!file.Valid() || size == 0 || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) < size) {
    return room;
  }
  // A file that does not support seals makes this call fail, which also leaves the room invalid.
  const int seals = fcntl(file.Get(), F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_SHRINK)) return room;
  // Bytes() still returns a mutable span, but writing through it to an adopted room would fault.
  // The descriptor is not kept, so File() offers nothing to pass on.
  void* bytes = mmap(nullptr, size, PROT_READ, MAP_SHARED, file.Get(), 0);
  if (bytes == MAP_FAILED) return room;
  room.m_Bytes = static_cast<uint8_t*>(bytes);
  room.m_Size = size;
  return room;
}

bool SendWithFile(int fd, uint8_t type, std::span<const uint8_t> payload, int file, net::Deadline deadline) {
  if (payload.size() + 1 > kMaxFrame || file < 0) return false;
  std::vector<uint8_t> frame(5);
  wire::StoreLE32(frame.data(), static_cast<uint32_t>(payload.size() + 1));
  frame[4] = type;
  frame.insert(frame.end(), payload.begin(), payload.end());
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, PollTimeout(deadline));
    if (ready == 0) return false;
    if (ready < 0 && errno != EINTR) return false;
    if (ready < 0) continue;
    iovec io{frame.data(), frame.size()};
    // The message is rebuilt on each attempt, so a retry after EINTR or EAGAIN carries the
    // descriptor again.
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &file, sizeof(int));
    const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    // The file went with the first byte; the rest is plain bytes.
    return net::WriteAll(fd, std::span(frame).subspan(static_cast<size_t>(n)), deadline);
  }
}

bool ReceiveWithFile(int fd, Message& message, net::Fd& file, net::Deadline deadline, bool* timedOut) {
  if (timedOut) *timedOut = false;
  // Drops a descriptor left from an earlier call, which TakeFiles would otherwise keep in place of
  // the new one.
  file.Close();
  uint8_t header[5];
  size_t got = 0;
  while (got == 0) {
    if (!net::WaitReadable(fd, deadline)) {
      if (timedOut) *timedOut = true;
      return false;
    }
    // Only the header is asked for, so no payload byte is consumed here. The descriptor comes with
    // the first byte, so it must be collected by this recvmsg and not by a plain read.
    iovec io{header, sizeof header};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * kMostFiles)];
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    TakeFiles(m, file);
    got = static_cast<size_t>(n);
  }
  // The first read may end inside the header: after 2 bytes, the remaining 3 are read here.
  if (got < sizeof header && !net::ReadAll(fd, std::span(header + got, sizeof header - got), deadline, timedOut)) {
    return false;
  }
  const uint32_t length = wire::LoadLE32(header);
  if (length == 0 || length > kMaxFrame) return false;
  message.type = header[4];
  message.payload.resize(length - 1);
  return net::ReadAll(fd, message.payload, deadline, timedOut);
}

}  // namespace m470sim::proto
