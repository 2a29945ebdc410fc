#pragma once
// One opened device: a port to it and its lock.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "host/sti/Sti.h"
#include "platform/lock/DeviceLock.h"
#include "simulator/Access.h"

namespace sti {

class StiDevice final : public IStiDevice {
 public:
  StiDevice(std::shared_ptr<m470sim::Access> access, std::unique_ptr<m470sim::Port> port, std::string internalName);

  uint32_t AddRef() override;
  uint32_t Release() override;
  wire::StiResult LockDevice(uint32_t timeoutMs) override;
  wire::StiResult UnLockDevice() override;
  wire::StiResult Escape(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                         uint32_t* returned) override;
  bool EscapeApart(uint32_t code, const void* in, uint32_t inSize, void* head, uint32_t headSize, void* data,
                   uint32_t dataSize, uint32_t* returned, wire::StiResult* result) override;

  // The lock's name: one per device, whatever object or process opens it.
  static std::string LockName(const std::string& internalName);

 private:
  ~StiDevice();
  wire::StiResult EscapeLocked(uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                               uint32_t* returned);

  std::atomic<uint32_t> m_Refs{1};
  std::shared_ptr<m470sim::Access> m_Access;  // keeps the back end alive for the port
  std::mutex m_Lock;
  std::unique_ptr<m470sim::Port> m_Port;
  const std::string m_Name;
  platform::lock::DeviceLock m_DeviceLock;
};

}  // namespace sti
