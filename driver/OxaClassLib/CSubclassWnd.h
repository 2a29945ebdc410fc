#pragma once
// Windows laid over dialog items and painted by an object: CSubclassWnd puts a STATIC child over a
// dialog item and routes that window's messages to the object through one process-wide registry;
// a derived class paints it. The object lives until its window is destroyed (with its dialog) and
// deletes itself then. CIconStatic shows an icon on the item instead; CStatusPictureWnd paints one
// of the four status pictures (lamp lit or unlit, half disc enabled or disabled).

#include <cstddef>

#include "platform/ui/UiTypes.h"

class CSubclassWnd {
 public:
  CSubclassWnd() = default;
  virtual ~CSubclassWnd() = default;
  CSubclassWnd(const CSubclassWnd&) = delete;
  CSubclassWnd& operator=(const CSubclassWnd&) = delete;

  virtual void Subclass(platform::ui::WNDPROC procedure);
  virtual void Unsubclass();
  // Makes the window over the item and registers the object: 1. On 0 (no such item, or no window)
  // the object has deleted itself and nothing is registered.
  virtual int Attach(platform::ui::HWND dialog, int itemId);
  virtual platform::ui::LRESULT WindowProc(platform::ui::HWND window, platform::UINT message, platform::WPARAM wParam,
                                           platform::LPARAM lParam);
  virtual void Paint(platform::ui::HWND window, platform::WPARAM wParam, platform::LPARAM lParam) = 0;
  // The window's extent {0, 0, width + 1, height + 1}, also into `second` when given.
  virtual void GetRect(platform::ui::RECT* out, platform::ui::RECT* second);
  virtual void GetWindowExtent(platform::ui::RECT* out, platform::ui::HWND window, platform::ui::RECT* second);

  platform::ui::HWND Window() const { return m_Window; }
  platform::ui::HWND ItemWindow() const { return m_ItemWindow; }
  platform::ui::HWND Dialog() const { return m_Dialog; }
  int ItemId() const { return m_ItemId; }

  // The registry: adds the object and subclasses its window; Unregister restores the window's
  // procedure, removes the object and deletes it.
  static void Register(CSubclassWnd* object);
  static void Unregister(CSubclassWnd* object);
  static size_t RegisteredCount();
  // The registry's window procedure: the registered object of the window answers; 0 when none.
  static platform::ui::LRESULT RegistryProc(platform::ui::HWND window, platform::UINT message, platform::WPARAM wParam,
                                            platform::LPARAM lParam);

 protected:
  platform::ui::HWND m_Window = nullptr;
  platform::ui::HWND m_ItemWindow = nullptr;
  platform::ui::HWND m_Dialog = nullptr;
  int m_ItemId = -1;
  platform::ui::WNDPROC m_PreviousProc = nullptr;

 private:
  friend struct SubclassRegistry;
  CSubclassWnd* m_Next = nullptr;
  CSubclassWnd* m_Prev = nullptr;
};

class CIconStatic : public CSubclassWnd {
 public:
  explicit CIconStatic(platform::ui::HICON icon) : m_Icon(icon) {}
  ~CIconStatic() override;
  // The base's window, hidden; the icon (when there is one) goes to the item itself.
  int Attach(platform::ui::HWND dialog, int itemId) override;
  void Paint(platform::ui::HWND, platform::WPARAM, platform::LPARAM) override {}
  void SetOwnsIcon(bool owns) { m_OwnsIcon = owns; }

 private:
  platform::ui::HICON m_Icon;
  bool m_OwnsIcon = false;
};

class CStatusPictureWnd : public CSubclassWnd {
 public:
  enum class Kind { LampLit, LampUnlit, HalfDiscEnabled, HalfDiscDisabled };
  explicit CStatusPictureWnd(Kind kind) : m_Kind(kind) {}
  void Paint(platform::ui::HWND window, platform::WPARAM wParam, platform::LPARAM lParam) override;
  Kind GetKind() const { return m_Kind; }
  // The side of the square a picture works in, for m (the shorter side the picture measures).
  static int Side(Kind kind, int m);
  // The m a picture measures on its window: of GetRect for the lamps, of the client area for the
  // half discs.
  int Measure();

 private:
  void PaintLamp(bool lit);
  void PaintHalfDisc(bool enabled);
  Kind m_Kind;
};
