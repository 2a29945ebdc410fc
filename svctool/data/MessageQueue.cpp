/*
 * Hands owned messages from posting threads to taking threads through a deque guarded by one
 * mutex, with a condition variable to wake the takers. Get, WaitFor and PopData all take through
 * TakeLocked, whose caller must already hold the lock. The closed flag makes a waiting take on an
 * empty queue give up; messages still queued at closing can be taken.
 */
#include "svctool/data/MessageQueue.h"

#include <algorithm>
#include <cstring>

#include "platform/time/Clock.h"
#include "svctool/data/MsgBuffer.h"

CMessageQueue::ProducerScope::ProducerScope(CMessageQueue& queue) : m_Queue(queue) {
  std::lock_guard lock(m_Queue.m_Lock);
  ++m_Queue.m_Producers;
  m_Queue.m_Closed = false;
}

CMessageQueue::ProducerScope::~ProducerScope() {
  {
    std::lock_guard lock(m_Queue.m_Lock);
    // With two scopes the count goes 2, 1, 0, and the flag is set at 0, so one producer ending
    // early does not stop the takers.
    if (--m_Queue.m_Producers == 0) m_Queue.m_Closed = true;
  }
  platform::GetClock().NotifyAll(m_Queue.m_Arrived);
}

void CMessageQueue::Post(std::unique_ptr<CMessage> message) {
  {
    std::lock_guard lock(m_Lock);
    m_List.push_back(std::move(message));
  }
  platform::GetClock().NotifyAll(m_Arrived);
}

void CMessageQueue::PostString(std::string_view text) {
  Post(std::make_unique<CMessageString>(text, CMessageString::kReportId));
}

std::optional<std::unique_ptr<CMessage>> CMessageQueue::TakeLocked(std::unique_lock<std::mutex>& lock, bool wait) {
  if (wait) {
    platform::GetClock().WaitFor(lock, m_Arrived, platform::kInfinite, [this] { return !m_List.empty() || m_Closed; });
  }
  if (m_List.empty()) return std::nullopt;
  std::unique_ptr<CMessage> head = std::move(m_List.front());
  m_List.pop_front();
  return head;
}

std::unique_ptr<CMessage> CMessageQueue::Get(bool wait) {
  std::unique_lock lock(m_Lock);
  auto taken = TakeLocked(lock, wait);
  return taken ? std::move(*taken) : nullptr;
}

bool CMessageQueue::WaitFor(int type) {
  std::unique_lock lock(m_Lock);
  // The loop tests the optional, not the pointer, so a posted null is dropped like a message of
  // another type and the wait goes on.
  while (auto taken = TakeLocked(lock, true)) {
    if (*taken && (*taken)->GetType() == type) return true;
  }
  return false;
}

void CMessageQueue::RemoveAll() {
  std::deque<std::unique_ptr<CMessage>> taken;
  {
    std::lock_guard lock(m_Lock);
    // The swap keeps the lock short: the messages are destroyed with the local deque, after the
    // lock is released.
    taken.swap(m_List);
  }
}

size_t CMessageQueue::GetDataSize() {
  std::lock_guard lock(m_Lock);
  size_t total = 0;
  for (const auto& message : m_List) {
    if (message && message->GetType() == kMsgBuffer) total += static_cast<const CMsgBuffer&>(*message).GetSize();
  }
  return total;
}

bool CMessageQueue::PopData(CMsgBuffer& out) {
  // Must come before the lock below, because GetDataSize locks the same non-recursive mutex.
  // Queued blocks of 100 and 50 bytes give 150; without a data block it is 0 and nothing is taken.
  const size_t wanted = GetDataSize();
  out.SetSize(0);
  std::unique_lock lock(m_Lock);
  while (out.GetSize() < wanted) {
    auto taken = TakeLocked(lock, true);
    if (!taken) return false;
    if (*taken && (*taken)->GetType() == kMsgBuffer) out.Append(static_cast<const CMsgBuffer&>(**taken));
  }
  return true;
}

bool CMessageQueue::PopDataTo(std::span<uint8_t> out) {
  CMsgBuffer data;
  if (!PopData(data)) return false;
  const size_t n = std::min(out.size(), data.GetSize());
  // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
  if (n != 0) std::memcpy(out.data(), data.GetData(), n);
  return true;
}

void CMessageQueue::Close() {
  {
    std::lock_guard lock(m_Lock);
    m_Closed = true;
  }
  platform::GetClock().NotifyAll(m_Arrived);
}

void CMessageQueue::Reopen() {
  std::lock_guard lock(m_Lock);
  m_Closed = false;
}

bool CMessageQueue::IsClosed() {
  std::lock_guard lock(m_Lock);
  return m_Closed;
}

size_t CMessageQueue::GetCount() {
  std::lock_guard lock(m_Lock);
  return m_List.size();
}
