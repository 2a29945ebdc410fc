/*
 * Catches the pipe's messages for a run and rebuilds queue items from them. ZIZ_DRV_SDRIVER binds
 * the run's context to the module instance; later tag, page and data messages look it up, put
 * their items into the context's output queue and then go on down the pipe through the replaceable
 * runtime table. One lock guards the instance map, which all runs in the process share, and
 * SDKMiniForget takes an instance out when its run ends.
 */
#include "framework/scan/SDKMiniModule.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "framework/SDKErrors.h"
#include "framework/queue/SDKMsgC.h"
#include "host/isis/runtime/Dv1.h"

namespace {

constexpr SDKSubPipeRuntime kDv1Runtime{
    .openModule = &Dv1OpenModule,
    .bindModule = &Dv1BindModule,
    .runPipe = &Dv1RunPipe,
    .closeModule = &Dv1CloseModule,
    .closeFunctionModule = &Dv1CloseFunctionModule,
    .passDown = &Dv1PassDown,
};

std::atomic<const SDKSubPipeRuntime*> g_runtime{&kDv1Runtime};

// Messages that become items besides the tag and data messages.
constexpr uint32_t kMessageBardataReady = 1585;
constexpr uint32_t kMessageEndorserStart = 1651;
constexpr uint32_t kMessageEndorserReady = 1652;

std::mutex& ContextLock() {
  static std::mutex lock;
  return lock;
}
std::map<void*, SDKMiniContext*>& Contexts() {
  // Made once and not deleted, so the map is still there for a message that arrives while the
  // process shuts down.
  static auto* contexts = new std::map<void*, SDKMiniContext*>();
  return *contexts;
}

// The lock covers the lookup alone; the run must keep its context alive for as long as messages
// can reach the instance.
SDKMiniContext* ContextOf(void* instance) {
  std::lock_guard lk(ContextLock());
  auto it = Contexts().find(instance);
  return it == Contexts().end() ? nullptr : it->second;
}

// The item a message stands for, or null.
std::unique_ptr<SDKMsgC> ItemFor(uint32_t message, intptr_t arg1, intptr_t arg2) {
  // The low 16 bits carry the tag, read unsigned: 41055 that arrives sign-extended as -24481 is
  // 41055 again.
  const auto tag = static_cast<int32_t>(static_cast<uint16_t>(arg1));
  switch (message) {
    case ZIZ_TAG_SET_LONG: return std::make_unique<SDKMsgTagLongC>(tag, arg2);
    case ZIZ_TAG_SET_ASCII: return std::make_unique<SDKMsgTagAsciiC>(tag, reinterpret_cast<const char*>(arg2));
    case ZIZ_TAG_SET_RATIONAL: {
      const auto* value = reinterpret_cast<const IsisRational*>(arg2);
      // A null rational makes no item; the message still goes down the pipe.
      if (!value) return nullptr;
      return std::make_unique<SDKMsgTagRatC>(tag, value->numerator, value->denominator);
    }
    case ZIZ_DRV_NZONE: return std::make_unique<SDKMsgWindowStartC>(1);
    case kSDKMessageNextPage: return std::make_unique<SDKMsgNextPageC>();
    case kMessageBardataReady: return std::make_unique<SDKMsgBardataReadyC>();
    case kMessageEndorserStart: return std::make_unique<SDKMsgEndorserDataStartC>();
    case kMessageEndorserReady: return std::make_unique<SDKMsgEndorserDataReadyC>();
    default: return nullptr;
  }
}

}  // namespace

const SDKSubPipeRuntime& SDKGetSubPipeRuntime() { return *g_runtime.load(); }

void SDKSetSubPipeRuntime(const SDKSubPipeRuntime* runtime) { g_runtime = runtime ? runtime : &kDv1Runtime; }

void SDKMiniForget(void* instance) {
  std::lock_guard lk(ContextLock());
  Contexts().erase(instance);
}

int32_t SDKMiniFilterProc(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2) {
  return IsisGuard(
      [&]() -> int32_t {
        // The low word alone chooses the case; passDown gets the message whole.
        const uint32_t id = message & 0xFFFFu;
        switch (id) {
          case ZIZ_DRV_SDRIVER: {
            std::lock_guard lk(ContextLock());
            if (arg2) {
              Contexts()[instance] = reinterpret_cast<SDKMiniContext*>(arg2);
            } else {
              Contexts().erase(instance);
            }
            break;
          }
          case ZIZ_DRV_EXTRADRIVER:
          case ZIZ_DRV_EXTRASTACK:
          case ZIZ_DRV_EXTRAPAGE:
          case ZIZ_DRV_EXTRAZONE:
            // Answered here: these do not go down the pipe.
            return 0;
          case ZIZ_DRV_MODULE_INSTANCE:
            if (!arg2) IsisThrow(ERR_BAD_ARGUMENT);
            *reinterpret_cast<void**>(arg2) = instance;
            return 0;
          case ZIZ_DRV_DATA: {
            SDKMiniContext* context = ContextOf(instance);
            if (!context || !context->output) break;
            const auto* bytes = reinterpret_cast<const uint8_t*>(arg2);
            const int32_t asked = IsisDataLength(arg1);
            if (asked < 0 || (asked && !bytes)) IsisThrow(ERR_BAD_ARGUMENT);
            auto length = static_cast<uint32_t>(asked);
            while (length > 0) {
              // 10000 bytes become items of 4096, 4096 and 1808; a length of 0 makes none.
              const uint32_t n = std::min(length, kSDKMiniDataItemBytes);
              std::unique_ptr<SDKMsgDataBaseC> item = std::make_unique<SDKMsgDataC<kSDKMiniDataItemBytes>>();
              std::copy_n(bytes, n, item->GetData());
              item->SetSize(n);
              context->output->Put(std::move(item));
              bytes += n;
              length -= n;
            }
            break;
          }
          default:
            if (SDKMiniContext* context = ContextOf(instance); context && context->output) {
              if (std::unique_ptr<SDKMsgC> item = ItemFor(id, arg1, arg2)) context->output->Put(std::move(item));
            }
            break;
        }
        // Looked up anew, since ZIZ_DRV_SDRIVER may just have bound or erased it. Without a
        // context the message goes down from the instance itself.
        SDKMiniContext* context = ContextOf(instance);
        void* down = context && context->passDownInstance ? context->passDownInstance : instance;
        return SDKGetSubPipeRuntime().passDown(down, message, arg1, arg2);
      },
      [](int32_t code) { return code; });
}
