// The pre-hook table in search order, the hook cache and the process-wide hook state.
#include "driver/core/MessageHookTable.h"

#include "driver/core/MessageHooks.h"
#include "host/isis/IsisAbi.h"

namespace {

using namespace prehook;

// Searched from the top, so the first row with a matching id wins. A row that names PassOn still
// counts as a hook: without it HandleMessage would find none and clear PageSizeJustSet itself.
constexpr MessageHookRow kHandleMessageTable[] = {
    {.message = DRV_MSG_1608, .name = "DRV_MSG_1608", .hook = &ClearPageSizeFlag},
    {.message = ZIZ_DRV_PERMS, .name = "ZIZ_DRV_PERMS", .hook = &Permissions},
    {.message = ZIZ_DRV_READGAMMAFILE, .name = "ZIZ_DRV_READGAMMAFILE", .hook = &ReadGammaFile},
    {.message = DRV_MSG_1549, .name = "DRV_MSG_1549", .hook = &ClearPageSizeFlag},
    {.message = DRV_MSG_1605, .name = "DRV_MSG_1605", .hook = &ClearPageSizeFlag},
    {.message = ZIZ_DRV_SCANAHEADCLEAR, .name = "ZIZ_DRV_SCANAHEADCLEAR", .hook = &ScanAheadClear},
    {.message = ZIZ_DRV_SENDGAMMA, .name = "ZIZ_DRV_SENDGAMMA", .hook = &SendGamma},
    {.message = DRV_MSG_1548, .name = "DRV_MSG_1548", .hook = &SendGammaThenPassOn},
    {.message = DRV_MSG_1609, .name = "DRV_MSG_1609", .hook = &ClearPageSizeFlag},
    {.message = ZIZ_DRV_SETNEXT, .name = "ZIZ_DRV_SETNEXT", .hook = &SetNext},
    {.message = ZIZ_DRV_STACK, .name = "ZIZ_DRV_STACK", .hook = &Stack},
    {.message = ZIZ_DRV_NSTACK, .name = "ZIZ_DRV_NSTACK", .hook = &NewStack},
    {.message = ZIZ_DRV_NPAGE, .name = "ZIZ_DRV_NPAGE", .hook = &NewPage},
    {.message = ZIZ_DRV_EZONE, .name = "ZIZ_DRV_EZONE", .hook = &EndZone},
    {.message = ZIZ_DRV_ESTACK, .name = "ZIZ_DRV_ESTACK", .hook = &EndStack},
    {.message = ZIZ_DRV_GET_STRING, .name = "ZIZ_DRV_GET_STRING", .hook = &GetString},
    {.message = ZIZ_DRV_SWAP_WINDOWS, .name = "ZIZ_DRV_SWAP_WINDOWS", .hook = &SwapWindows},
    {.message = ZIZ_DRV_SET_DIALOG, .name = "ZIZ_DRV_SET_DIALOG", .hook = &SettingsDialog},
    {.message = ZIZ_DRV_SET_MORE, .name = "ZIZ_DRV_SET_MORE", .hook = &MoreDialog},
    {.message = ZIZ_DRV_EXTENDED_DIALOG, .name = "ZIZ_DRV_EXTENDED_DIALOG", .hook = &ExtendedDialog},
    {.message = ZIZ_TAG_GET_LONG, .name = "ZIZ_TAG_GET_LONG", .hook = &TagGetLong},
    {.message = ZIZ_TAG_GET_RATIONAL, .name = "ZIZ_TAG_GET_RATIONAL", .hook = &TagGetRational},
    {.message = ZIZ_TAG_GET_ASCII, .name = "ZIZ_TAG_GET_ASCII", .hook = &TagGetAscii},
    {.message = ZIZ_TAG_GET_LENGTH, .name = "ZIZ_TAG_GET_LENGTH", .hook = &PassOn},
    {.message = ZIZ_TAG_GET_TWAIN_CAP, .name = "ZIZ_TAG_GET_TWAIN_CAP", .hook = &TwainCapability},
    {.message = ZIZ_TAG_SAVE_VALUE, .name = "ZIZ_TAG_SAVE_VALUE", .hook = &TagSaveValue},
    {.message = ZIZ_TAG_RESTORE_VALUE, .name = "ZIZ_TAG_RESTORE_VALUE", .hook = &TagRestoreValue},
    {.message = ZIZ_TAG_SET_ASCII, .name = "ZIZ_TAG_SET_ASCII", .hook = &TagSetAscii},
    {.message = ZIZ_TAG_SET_LONG, .name = "ZIZ_TAG_SET_LONG", .hook = &TagSetLong},
    {.message = ZIZ_TAG_SET_DEFAULT, .name = "ZIZ_TAG_SET_DEFAULT", .hook = &ClearPageSizeFlag},
    {.message = ZIZ_TAG_GET_LONG_DEF, .name = "ZIZ_TAG_GET_LONG_DEF", .hook = &TagGetLongDefault},
    {.message = ZIZ_TAG_SAVE_FILE, .name = "ZIZ_TAG_SAVE_FILE", .hook = &SaveFile},
    {.message = ZIZ_TAG_RESTORE_FILE, .name = "ZIZ_TAG_RESTORE_FILE", .hook = &RestoreFile},
    {.message = ZIZ_TAG_SAVE_FILEEX, .name = "ZIZ_TAG_SAVE_FILEEX", .hook = &SaveFile},
    {.message = ZIZ_TAG_RESTORE_FILEEX, .name = "ZIZ_TAG_RESTORE_FILEEX", .hook = &RestoreFile},
    {.message = ZIZ_CHOICE_GET_COUNT, .name = "ZIZ_CHOICE_GET_COUNT", .hook = &ChoiceGetCount},
    {.message = ZIZ_CHOICE_GET_LONG, .name = "ZIZ_CHOICE_GET_LONG", .hook = &ChoiceGetLong},
    {.message = ZIZ_CHOICE_GET_ASCII, .name = "ZIZ_CHOICE_GET_ASCII", .hook = &PassOn},
    {.message = ZIZ_CHOICE_GET_ASCII_LEN, .name = "ZIZ_CHOICE_GET_ASCII_LEN", .hook = &PassOn},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(std::size(kHandleMessageTable) == 39);

}  // namespace

std::span<const MessageHookRow> HandleMessageTable() { return kHandleMessageTable; }

// A linear scan that depends on the id alone, not on the driver. HookCacheC::Find runs it on a
// miss. Null tells HandleMessage to clear the page-size flag and go on to the dispatcher.
MessageHook FindMessageHook(uint16_t id) {
  for (const MessageHookRow& row : kHandleMessageTable) {
    if (static_cast<uint16_t>(row.message) == id) return row.hook;
  }
  return nullptr;
}

HookCacheC::Lookup HookCacheC::Find(uint16_t id, const void* driver) {
  // The mask picks the slot and works only while kEntries is a power of two. Id 1608 lands in slot
  // 1608 & 511 = 72, which id 584 would share, each pushing the other out.
  Entry& entry = m_Entries[id & (kEntries - 1)];
  // Both id and driver must match. A fresh entry holds id 0 and a null driver, so message 0 from a
  // real driver object still misses the first time.
  if (entry.id == id && entry.driver == driver) return {.hook = entry.hook, .hit = true};
  // A null hook is stored too, so a message without a row is scanned for once and then answered
  // from the entry until another id or driver takes the slot. An entry left by a destroyed driver
  // stays correct if a new one gets the same address, since the hook follows from the id.
  entry = {.id = id, .driver = driver, .hook = FindMessageHook(id)};
  return {.hook = entry.hook, .hit = false};
}

// The language makes the construction on first call thread-safe, but not Find, which rewrites
// entries on a miss; HandleMessage therefore calls it under HookLock.
HookCacheC& HookCache() {
  static HookCacheC cache;
  return cache;
}

// Recursive, because a hook that leads back into HandleMessage on the same thread locks it again.
// HandleMessage releases it before the framework's dispatch, so a long dispatch does not hold up
// hooks on other threads.
std::recursive_mutex& HookLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Atomic because HandleMessage clears it after HookLock has been released, when another thread may
// be running a hook. All driver objects share this one flag.
std::atomic<bool>& PageSizeJustSet() {
  static std::atomic<bool> flag{false};
  return flag;
}
