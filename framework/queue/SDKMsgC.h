#pragma once
// Queue items: everything that travels between the driver's threads. The producer creates an
// item, the queue owns it while it waits, the taker deletes it when done.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "framework/queue/SDKMsgPool.h"

class SDKMsgBufferC;
class SDKQueueC;

// Item types (GetType).
enum : int32_t {
  SDK_MSG_WINDOW_START = 0,
  SDK_MSG_WINDOW_DONE = 1,
  SDK_MSG_TAG_LONG = 2,
  SDK_MSG_DATA = 3,
  SDK_MSG_ERROR = 4,
  SDK_MSG_SCAN_DONE = 5,
  SDK_MSG_TAG_ASCII = 6,
  SDK_MSG_TAG_RAT = 7,
  SDK_MSG_BARDATAREADY = 8,
  SDK_MSG_NEXTPAGE = 9,
  SDK_MSG_ENDORSER_DATA_START = 10,
  SDK_MSG_ENDORSER_DATA_READY = 11,
};

class SDKMsgC {
 public:
  // The item classes that takers look into, fixed by the constructor: a taker checks it before
  // it casts, without a virtual call or a dynamic_cast. Whatever else derives from SDKMsgC is
  // kOther, whatever its GetType says.
  enum class Class : uint8_t { kOther, kData, kTagLong, kError };

  virtual ~SDKMsgC() = default;
  SDKMsgC& operator=(const SDKMsgC&) = delete;

  virtual int32_t GetType() const = 0;
  // A new item with the same content, owned by the caller; null when memory is short.
  // A class derived from a concrete item overrides it, or its clone is cut to the base.
  virtual std::unique_ptr<SDKMsgC> Clone() const = 0;

  Class GetClass() const { return m_Class; }

 protected:
  explicit SDKMsgC(Class itemClass = Class::kOther) noexcept : m_Class(itemClass) {}
  // A copy is never queued: the link stays with the original.
  SDKMsgC(const SDKMsgC& other) noexcept : m_Class(other.m_Class) {}

 private:
  friend class SDKQueueC;
  SDKMsgC* m_Next = nullptr;  // next item in the queue that holds this one
  const Class m_Class;
};

// Copies an item for Clone; null instead of an exception when memory is short.
template <class T>
std::unique_ptr<SDKMsgC> SDKMsgCopy(const T& item) noexcept {
  try {
    return std::unique_ptr<SDKMsgC>(new T(item));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// GetType and Clone (by copy) for the items whose content is their members.
template <class Self, int32_t Type>
class SDKMsgTypedC : public SDKMsgC {
 public:
  int32_t GetType() const override { return Type; }
  std::unique_ptr<SDKMsgC> Clone() const override { return SDKMsgCopy(static_cast<const Self&>(*this)); }

 protected:
  explicit SDKMsgTypedC(Class itemClass = Class::kOther) noexcept : SDKMsgC(itemClass) {}
};

class SDKMsgWindowStartC : public SDKMsgTypedC<SDKMsgWindowStartC, SDK_MSG_WINDOW_START> {
 public:
  explicit SDKMsgWindowStartC(int32_t value) : m_Value(value) {}
  int32_t GetValue() const { return m_Value; }

 private:
  int32_t m_Value;  // the window being started
};

class SDKMsgWindowDoneC : public SDKMsgTypedC<SDKMsgWindowDoneC, SDK_MSG_WINDOW_DONE> {};
class SDKMsgScanDoneC : public SDKMsgTypedC<SDKMsgScanDoneC, SDK_MSG_SCAN_DONE> {};
class SDKMsgBardataReadyC : public SDKMsgTypedC<SDKMsgBardataReadyC, SDK_MSG_BARDATAREADY> {};
class SDKMsgNextPageC : public SDKMsgTypedC<SDKMsgNextPageC, SDK_MSG_NEXTPAGE> {};
class SDKMsgEndorserDataStartC : public SDKMsgTypedC<SDKMsgEndorserDataStartC, SDK_MSG_ENDORSER_DATA_START> {};
class SDKMsgEndorserDataReadyC : public SDKMsgTypedC<SDKMsgEndorserDataReadyC, SDK_MSG_ENDORSER_DATA_READY> {};

// A long tag value. Pointer-width: some tags carry the address of a record.
class SDKMsgTagLongC : public SDKMsgTypedC<SDKMsgTagLongC, SDK_MSG_TAG_LONG> {
 public:
  SDKMsgTagLongC(int32_t tag, intptr_t value) : SDKMsgTypedC(Class::kTagLong), m_Tag(tag), m_Value(value) {}
  int32_t GetTag() const { return m_Tag; }
  intptr_t GetValue() const { return m_Value; }

 private:
  int32_t m_Tag;
  intptr_t m_Value;
};

class SDKMsgTagAsciiC : public SDKMsgTypedC<SDKMsgTagAsciiC, SDK_MSG_TAG_ASCII> {
 public:
  // Keeps its own copy of the text; a null text is empty.
  SDKMsgTagAsciiC(int32_t tag, const char* text) : m_Tag(tag), m_Text(text ? text : "") {}
  SDKMsgTagAsciiC(int32_t tag, std::string_view text) : m_Tag(tag), m_Text(text) {}
  int32_t GetTag() const { return m_Tag; }
  const char* GetText() const { return m_Text.c_str(); }

 private:
  int32_t m_Tag;
  std::string m_Text;
};

class SDKMsgTagRatC : public SDKMsgTypedC<SDKMsgTagRatC, SDK_MSG_TAG_RAT> {
 public:
  SDKMsgTagRatC(int32_t tag, int32_t numerator, int32_t denominator)
      : m_Tag(tag), m_Numerator(numerator), m_Denominator(denominator) {}
  int32_t GetTag() const { return m_Tag; }
  int32_t GetNumerator() const { return m_Numerator; }
  int32_t GetDenominator() const { return m_Denominator; }

 private:
  int32_t m_Tag;
  int32_t m_Numerator;
  int32_t m_Denominator;
};

class SDKMsgErrorC : public SDKMsgC {
 public:
  // A no-paper error (-4401) records the tick count of its creation; other codes carry tick 0.
  explicit SDKMsgErrorC(int32_t code, int32_t flag = 0);
  int32_t GetType() const override { return SDK_MSG_ERROR; }
  // The copy of a no-paper error records its own tick count.
  std::unique_ptr<SDKMsgC> Clone() const override;

  int32_t GetCode() const { return m_Code; }
  uint32_t GetTick() const { return m_Tick; }
  int32_t GetFlag() const { return m_Flag; }

 private:
  int32_t m_Code;
  uint32_t m_Tick = 0;
  int32_t m_Flag;
};

// A block of page data: the bytes lie in a shared buffer at an offset when one is attached, else
// inline in the item. The data size never exceeds the bytes that are there.
class SDKMsgDataBaseC : public SDKMsgC {
 public:
  ~SDKMsgDataBaseC() override;
  int32_t GetType() const final { return SDK_MSG_DATA; }

  uint32_t GetCapacity() const { return m_Capacity; }
  uint32_t GetSize() const { return m_Size; }
  // Throws ERR_BAD_ARGUMENT beyond the inline capacity, or beyond the attached buffer's end.
  void SetSize(uint32_t size);
  // The creator's value (the plane index of the line-order stage; 0 in this driver).
  int32_t GetKind() const { return m_Kind; }
  void SetKind(int32_t kind) { m_Kind = kind; }

  uint8_t* GetData();
  const uint8_t* GetData() const;

  // Shares size bytes at offset of buffer (one more reference; an earlier buffer is released).
  // Throws ERR_BAD_ARGUMENT when they are not all inside the buffer, or for a null buffer.
  void AttachBuffer(SDKMsgBufferC* buffer, uint32_t offset, uint32_t size);
  SDKMsgBufferC* GetBuffer() const { return m_Buffer; }
  uint32_t GetOffset() const { return m_Offset; }

 protected:
  SDKMsgDataBaseC(uint8_t* inlineBytes, uint32_t capacity, int32_t kind) noexcept
      : SDKMsgC(Class::kData),
        m_Inline(inlineBytes), m_Capacity(capacity), m_Size(capacity), m_Kind(kind) {}
  SDKMsgDataBaseC(const SDKMsgDataBaseC&) = delete;
  // For Clone: size, kind, buffer (shared) and offset, and all inline bytes of an item of the
  // same capacity.
  void CopyContentFrom(const SDKMsgDataBaseC& other) noexcept;

 private:
  uint8_t* const m_Inline;
  const uint32_t m_Capacity;
  uint32_t m_Size;
  int32_t m_Kind;
  SDKMsgBufferC* m_Buffer = nullptr;
  uint32_t m_Offset = 0;
};

// Data items keep their bytes on a cache line boundary: a copy between buffers that lie alike
// on their lines (a transfer buffer, a page, an application's strip) runs a third faster than
// one between buffers that do not.
inline constexpr size_t kSDKDataAlignment = 64;
inline uint8_t* SDKAlignData(uint8_t* p) noexcept {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return p + ((kSDKDataAlignment - at % kSDKDataAlignment) % kSDKDataAlignment);
}

// The data item of capacity N bytes (4096, 8192, 65536, 65550 and 0x100000 are in use). The
// inline bytes are not cleared.
template <uint32_t N>
class SDKMsgDataC final : public SDKMsgDataBaseC {
 public:
  explicit SDKMsgDataC(int32_t kind = 0) noexcept : SDKMsgDataBaseC(SDKAlignData(m_Bytes), N, kind) {}

  // The items of one capacity share a pool of their memory.
  static void* operator new(size_t size) {
    void* block = size == sizeof(SDKMsgDataC) ? Pool().Take() : ::operator new(size, std::nothrow);
    if (!block) throw std::bad_alloc();
    return block;
  }
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return size == sizeof(SDKMsgDataC) ? Pool().Take() : ::operator new(size, std::nothrow);
  }
  static void operator delete(void* block, size_t size) noexcept {
    if (size == sizeof(SDKMsgDataC)) {
      Pool().Give(block);
    } else {
      ::operator delete(block);
    }
  }
  static SDKMsgPool& Pool() noexcept {
    // Never destroyed, as items may outlive every other static object; in static storage, so
    // that unloading the module loses nothing but the spares, which the closer frees.
    alignas(SDKMsgPool) static unsigned char storage[sizeof(SDKMsgPool)];
    static SDKMsgPool* const pool = new (storage) SDKMsgPool(sizeof(SDKMsgDataC));
    static const SDKMsgPool::Closer closer(*pool);
    return *pool;
  }

  std::unique_ptr<SDKMsgC> Clone() const override {
    auto* copy = new (std::nothrow) SDKMsgDataC<N>(GetKind());
    if (!copy) return nullptr;
    copy->CopyContentFrom(*this);
    return std::unique_ptr<SDKMsgC>(copy);
  }

 private:
  uint8_t m_Bytes[N + kSDKDataAlignment - 1];  // the N bytes from the first line boundary
};

// A data item whose capacity is chosen at run time; header and bytes (from a line boundary) in
// one allocation.
class SDKMsgDataVarC final : public SDKMsgDataBaseC {
 public:
  // Null when memory is short.
  static std::unique_ptr<SDKMsgDataVarC> Create(uint32_t capacity, int32_t kind = 0) noexcept;
  std::unique_ptr<SDKMsgC> Clone() const override;
  static void operator delete(void* p) noexcept { ::operator delete(p); }

 private:
  SDKMsgDataVarC(uint32_t capacity, int32_t kind) noexcept;
};

// The data item behind an item of type SDK_MSG_DATA, else null.
inline SDKMsgDataBaseC* SDKMsgAsData(SDKMsgC* item) {
  return item && item->GetClass() == SDKMsgC::Class::kData ? static_cast<SDKMsgDataBaseC*>(item) : nullptr;
}
inline const SDKMsgDataBaseC* SDKMsgAsData(const SDKMsgC* item) {
  return item && item->GetClass() == SDKMsgC::Class::kData ? static_cast<const SDKMsgDataBaseC*>(item) : nullptr;
}
// The tag item behind an item of type SDK_MSG_TAG_LONG, else null.
inline const SDKMsgTagLongC* SDKMsgAsTagLong(const SDKMsgC* item) {
  return item && item->GetClass() == SDKMsgC::Class::kTagLong ? static_cast<const SDKMsgTagLongC*>(item) : nullptr;
}
// The error item behind an item of type SDK_MSG_ERROR, else null.
inline const SDKMsgErrorC* SDKMsgAsError(const SDKMsgC* item) {
  return item && item->GetClass() == SDKMsgC::Class::kError ? static_cast<const SDKMsgErrorC*>(item) : nullptr;
}
