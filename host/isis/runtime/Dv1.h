#pragma once
// libdv1.so: our stand-in of the ISIS runtime library "dv1". The driver calls these functions by
// name; on the original platform they were imported by ordinal, which the table below keeps.
//
//  ordinal  function                      result
//  -------  ----------------------------  --------------------------------------------------------
//    1      Dv1GlobalAlloc(size, flags)   zeroed block or null
//    2      Dv1LocalAlloc(size, flags)    zeroed block or null
//    3      Dv1GlobalFree(block)          0; DV1_ERR_BAD_ARGUMENT for a block not from ordinal 1
//    4      Dv1LocalFree(block)           0; DV1_ERR_BAD_ARGUMENT for a block not from ordinal 2
//    8      Dv1CloseFile(handle)          0; DV1_ERR_BAD_ARGUMENT for an unknown handle
//   10      Dv1OpenFile(name, 0, 0, 0, 0) handle (> 0); ERR_FILE_MISSING, ZIZ_ERR_OPEN
//   11      Dv1ReadFile(handle, out, n)   bytes read (1 per byte), 0 at the end; ERR_READ_PAST_END
//   23      Dv1PassDown(inst, msg, a1, a2)  the next module's answer; 0 without a next module
//   28      Dv1GetErrorText(0, inst, value, buffer, size)  text length; DV1_ERR_NO_TEXT
//   29      Dv1OpenModule(...)            DV1_ERR_NOT_AVAILABLE (link record zeroed)
//   30      Dv1CloseModule(link)          DV1_ERR_NOT_AVAILABLE
//   35      Dv1RunPipe(link, buffer, size)  DV1_ERR_NOT_AVAILABLE
//   53      Dv1InvertBytes(dst, src, n)   0; DV1_ERR_BAD_ARGUMENT above DV1_INVERT_MAX bytes
//   70      Dv1BindModule(link, 0, obj)   DV1_ERR_NOT_AVAILABLE
//   72      Dv1CloseFunctionModule(link)  DV1_ERR_NOT_AVAILABLE
//   73      Dv1InitInstance()             0
//   74      Dv1EndInstance()              0; DV1_ERR_BAD_ARGUMENT without a matching start
//  144      Dv1GetHostValue(inst, out)    0 and the value (0x7FFF "no value" unless the host set one)
//  260      Dv1SetLanguage(id)            0
//  261      Dv1GetLanguage()              language id, low 16 bits (1033 by default)
//  262      Dv1LoadLocalization(name)     0; ERR_FILE_MISSING, ZIZ_ERR_OPEN, DV1_ERR_BAD_FILE
//  264      Dv1TranslateWide(text, len)   UTF-16 translation or null
//  265      Dv1TranslateNarrow(text, len) UTF-8 translation or null
//  267      Dv1WideToNarrow(buf, w, size) bytes written
//  268      Dv1LocalizeDialog(window)     0
//  276      Dv1SetTranslationInstance(i)  0
//  282      Dv1RegisterFilterManager(m)   0
//  304-342  Dv1Image..., Dv1Text...       DV1_ERR_NOT_AVAILABLE (null for Dv1TextCreate)
//
// The Dv1Host... functions at the end are not part of the driver's interface: the ISIS
// application (host/isis/app) and the tests use them to play the rest of the ISIS system.
//
// Every function may be called from any thread.

#include <cstddef>
#include <cstdint>

#include "host/isis/IsisAbi.h"

#define DV1_EXPORT extern "C" __attribute__((visibility("default")))

// Results of the runtime besides the framework's codes.
enum : int32_t {
  DV1_ERR_BAD_ARGUMENT = ERR_BAD_ARGUMENT,  // null pointer, count out of range, unknown handle or block
  DV1_ERR_NOT_AVAILABLE = ZIZ_ERR_NOTFOUND, // runtime modules and image functions are not provided
  DV1_ERR_NO_TEXT = ZIZ_ERR_NOTFOUND,       // no error text or module name for the value
  DV1_ERR_BAD_FILE = ERR_BAD_ARGUMENT,      // a localisation file that does not follow the format
};

inline constexpr int32_t DV1_INVERT_MAX = 16384;     // most bytes one Dv1InvertBytes call inverts
inline constexpr int32_t DV1_DEFAULT_LANGUAGE = 1033;
inline constexpr uint16_t DV1_NO_HOST_VALUE = 0x7FFF;  // 0x7FFE means "no value" as well
inline constexpr uint32_t DV1_MODULE_NAME_TAG = 0xFF80;  // high half of a module-name query

// ---- Instances and the pipe -------------------------------------------------------------------

// Per-instance start and end; the runtime counts the instances started and not yet ended.
DV1_EXPORT int32_t Dv1InitInstance(void);
DV1_EXPORT int32_t Dv1EndInstance(void);

// Passes a message to the module after `instance` in the pipe (as registered by the host with
// Dv1HostSetNext) and returns its answer; 0 when the instance has no next module.
DV1_EXPORT int32_t Dv1PassDown(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2);

// The message function the runtime puts into word 0 of a link record when it opens a module:
// sends a message to `instance` through the module function the host registered for it
// (Dv1HostSetModule); DV1_ERR_BAD_ARGUMENT for an instance the runtime does not know.
DV1_EXPORT int32_t Dv1ModuleMessage(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2);

// ---- Error texts ------------------------------------------------------------------------------

// Writes the text of an error value into buffer (at most size bytes, always terminated, cut at a
// character boundary) and returns the length written. The value may be a plain code (-4500), a
// result with a module id (code << 16 | module), or a code in the low half alone. A value whose
// high half is 0xFF80 asks for the name of the module whose id is in the low half. Without a
// text the buffer is emptied and the result is DV1_ERR_NO_TEXT; a null buffer or size < 1 gives
// DV1_ERR_BAD_ARGUMENT. The first argument is reserved (0); the instance is not needed.
DV1_EXPORT int32_t Dv1GetErrorText(int32_t reserved, void* instance, int32_t value, char* buffer,
                                   int32_t size);

// ---- Memory -----------------------------------------------------------------------------------

// Blocks are always zero-filled (the flags are accepted and not needed). Each family frees only
// its own blocks; a foreign, freed or unknown pointer is refused, never passed to free().
// Sizes above 1 GiB are refused with null.
DV1_EXPORT void* Dv1GlobalAlloc(size_t size, uint32_t flags);
DV1_EXPORT void* Dv1LocalAlloc(size_t size, uint32_t flags);
DV1_EXPORT int32_t Dv1GlobalFree(void* block);  // null: 0
DV1_EXPORT int32_t Dv1LocalFree(void* block);   // null: 0

// ---- Files (byte-wise reading) ---------------------------------------------------------------

// Opens a regular file for reading. mode must be 0 (reading); the other arguments are reserved.
// Handles are positive and never reused within a process.
DV1_EXPORT int32_t Dv1OpenFile(const char* name, int32_t mode, int32_t reserved1, int32_t reserved2,
                               int32_t reserved3);
// Reads up to count bytes (the driver reads 1 at a time): the number read, 0 at the end.
DV1_EXPORT int32_t Dv1ReadFile(int32_t handle, void* out, int32_t count);
DV1_EXPORT int32_t Dv1CloseFile(int32_t handle);

// ---- Bits -------------------------------------------------------------------------------------

// destination[i] = ~source[i] for count bytes (0 <= count <= DV1_INVERT_MAX). Source and
// destination may be the same buffer or overlap.
DV1_EXPORT int32_t Dv1InvertBytes(void* destination, const void* source, int32_t count);

// ---- Language and translation -----------------------------------------------------------------

DV1_EXPORT int32_t Dv1SetLanguage(int32_t languageId);  // keeps the low 16 bits
DV1_EXPORT int32_t Dv1GetLanguage(void);

// Loads a localisation file and adds its pairs to the translation table (a pair already there is
// replaced). An absolute name is used as it is; a relative name (without "..") is looked up in
// the runtime's folder "Windows/tressel" of the sysroot, then in the folders the host added
// (Dv1HostAddLocalizationFolder). A file with any bad line changes nothing (DV1_ERR_BAD_FILE).
//
// Format (UTF-8, an optional byte-order mark, lines end with LF or CR LF, at most 1 MiB):
//   # a comment line; blank lines are skipped
//   "English text" = "Translation"
// Both texts are in double quotes; blanks around "=" and at the end of the line are allowed.
// Escapes inside the quotes: \\ \" \n \r \t and \uXXXX (a UTF-16 code unit pair may spell a
// character outside the basic plane: \uD83D\uDE00). Neither text may be empty.
DV1_EXPORT int32_t Dv1LoadLocalization(const char* fileName);

// The translation of an English text (looked up as given, a '~' context suffix included), or
// null when there is none; callers then use the English text. length (may be null) receives the
// translation's length in UTF-16 units, or, without a translation, the English text's length in
// bytes. A returned text stays valid until the host clears the table (Dv1HostClearTranslations).
DV1_EXPORT const char16_t* Dv1TranslateWide(const char* text, int32_t* length);
// The same as UTF-8; length in bytes.
DV1_EXPORT const char* Dv1TranslateNarrow(const char* text, int32_t* length);
// Converts a zero-terminated UTF-16 text (such as Dv1TranslateWide's) into UTF-8. size is the
// size of buffer in bytes, terminator included; the text is cut at a character boundary when it
// does not fit. Unpaired surrogates become U+FFFD. Returns the bytes written without the
// terminator; DV1_ERR_BAD_ARGUMENT for a null pointer or size < 1.
DV1_EXPORT int32_t Dv1WideToNarrow(char* buffer, const char16_t* wide, int32_t size);

// Translates a dialog's texts; succeeds without doing anything until there is a window system.
DV1_EXPORT int32_t Dv1LocalizeDialog(void* window);
// Makes an instance (or null) current for translations on the calling thread.
DV1_EXPORT int32_t Dv1SetTranslationInstance(void* instance);

// ---- Host values and registrations ------------------------------------------------------------

// The host's 16-bit value for an instance: 0 and the value (DV1_NO_HOST_VALUE unless the host set
// another with Dv1HostSetHostValue); DV1_ERR_BAD_ARGUMENT for a null out pointer.
DV1_EXPORT int32_t Dv1GetHostValue(void* instance, uint16_t* value);
// Called by the driver before its filter threads start; nothing to do here.
DV1_EXPORT int32_t Dv1RegisterFilterManager(void* manager);

// ---- Runtime modules and image functions: not provided (DV1_ERR_NOT_AVAILABLE) -----------------

// 29: opens a module by name (isFunction 0) or by message function (1); the link record is zeroed.
DV1_EXPORT int32_t Dv1OpenModule(int32_t reserved, const void* nameOrFunction, SDKPipeLink* link,
                                 int32_t isFunction);
DV1_EXPORT int32_t Dv1BindModule(SDKPipeLink* link, int32_t reserved, void* object);     // 70
DV1_EXPORT int32_t Dv1RunPipe(void* linkOrInstance, void* buffer, int32_t size);         // 35
DV1_EXPORT int32_t Dv1CloseModule(SDKPipeLink* link);                                   // 30
DV1_EXPORT int32_t Dv1CloseFunctionModule(SDKPipeLink* link);                           // 72
DV1_EXPORT int32_t Dv1ImageModuleEnd(void* manager);                                    // 304
DV1_EXPORT int32_t Dv1ImageModuleStart(void* manager);                                  // 305
DV1_EXPORT int32_t Dv1ImageOpen(void* current, void** image);  // 310; *image = null
DV1_EXPORT int32_t Dv1ImageClose(void* manager, void* image);                           // 311
DV1_EXPORT int32_t Dv1ImageSetTag(void* manager, void* image, int32_t tag, intptr_t value);  // 312
DV1_EXPORT int32_t Dv1ImageGetTag(void* manager, void* image, int32_t tag, intptr_t* value);  // 313
DV1_EXPORT int32_t Dv1ImageEnd(void* manager, void* image);                             // 315
DV1_EXPORT int32_t Dv1ImagePutData(void* manager, void* image, const void* data, int32_t count);  // 319
DV1_EXPORT void* Dv1TextCreate(int32_t kind);  // 320; null
DV1_EXPORT int32_t Dv1TextDestroy(void* textObject);                                    // 321
DV1_EXPORT int32_t Dv1TextSetProperty(void* textObject, int32_t property, int32_t reserved,
                                      int32_t count, intptr_t value);                   // 322
// 342: draws a text into an image; the arguments are those the driver's drawing callback passes.
DV1_EXPORT int32_t Dv1TextDraw(const void* text, intptr_t reserved1, intptr_t length, void* image,
                               void* textObject, intptr_t flags, const void* position,
                               const void* extent, intptr_t reserved2, intptr_t reserved3,
                               intptr_t mode, intptr_t reserved4, intptr_t reserved5);

// ---- Host side (the ISIS application and tests) ------------------------------------------------

// The module function behind an instance, for Dv1ModuleMessage. A null function forgets it.
DV1_EXPORT void Dv1HostSetModule(void* instance, IsisMessageFunc function);
// The next module of an instance's pipe, for Dv1PassDown. A null function clears it.
DV1_EXPORT void Dv1HostSetNext(void* instance, IsisMessageFunc function, void* nextInstance);
// Forgets everything the runtime holds for an instance (module function and next module).
DV1_EXPORT void Dv1HostForget(void* instance);
// The name of the module whose error id is `moduleId` (what Dv1GetErrorText gives for
// 0xFF80 << 16 | moduleId); null or empty forgets it.
DV1_EXPORT void Dv1HostSetModuleName(uint16_t moduleId, const char* name);
DV1_EXPORT void Dv1HostSetHostValue(uint16_t value);
// The instances started (73) and not yet ended (74).
DV1_EXPORT int32_t Dv1HostInstanceCount(void);
// Makes the next `count` allocations of either family fail (0 turns it off).
DV1_EXPORT void Dv1HostFailAllocations(int32_t count);
// Blocks allocated through ordinals 1 and 2 and not yet freed.
DV1_EXPORT int32_t Dv1HostLiveAllocations(void);
// Files opened through ordinal 10 and not yet closed.
DV1_EXPORT int32_t Dv1HostOpenFiles(void);
// Adds one translation pair (UTF-8; both non-empty): 0 or DV1_ERR_BAD_ARGUMENT.
DV1_EXPORT int32_t Dv1HostAddTranslation(const char* english, const char* translation);
// Empties the translation table; texts returned before become invalid.
DV1_EXPORT void Dv1HostClearTranslations(void);
// A further folder where Dv1LoadLocalization looks for relative names (such as the driver's).
DV1_EXPORT void Dv1HostAddLocalizationFolder(const char* folder);
// The instance made current for translations on the calling thread (null when none).
DV1_EXPORT void* Dv1HostTranslationInstance(void);
// Back to the state of a freshly loaded runtime: language 1033, no host value, no translations,
// search folders, module names, modules or pipes, instance count 0, no allocation failures
// pending, every open file closed. Blocks still allocated stay valid and counted.
DV1_EXPORT void Dv1HostReset(void);
