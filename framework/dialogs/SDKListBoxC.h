#pragma once
// The list controls over a tag: the list box ("SDKListBox": the choices; the selection sets the
// tag) and the check list ("SDKCheckList": a text tag whose choices name other tags, each shown
// with a check box for its value).
//
// List box text: "[%divisor%]tag[%multiple][|mask][,export]"; a double click calls the export.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/dialogs/SDKCommonControls.h"
#include "framework/dialogs/SDKCustCtrlC.h"

class SDKListBoxC : public SDKCustCtrlC {
 public:
  using SDKCustCtrlC::SDKCustCtrlC;
  void Refresh(int32_t full) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;

 private:
  void FillList();
  void SelectText(const std::string& text);
  std::string ItemText(const std::string& text) const;
  // The choices' signature: first and last values, or the sum of the texts' characters.
  void Signature(int32_t count, int32_t* first, int32_t* last) const;
  bool m_Created = false;
  int32_t m_SignatureFirst = -1;
  int32_t m_SignatureLast = -1;
  bool m_Rebuild = false;
  // The choice text of each list item, undecorated.
  std::vector<std::string> m_Items;
};

class SDKCheckListC : public SDKCustCtrlC {
 public:
  explicit SDKCheckListC(platform::ui::HWND window);
  ~SDKCheckListC() override;
  void Refresh(int32_t full) override;
  platform::ui::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) override;

  // One list item: the choice text and the tag it names.
  struct Item {
    std::string text;
    SDKTagBaseC* tag = nullptr;
  };
  // The items shown, in order.
  std::vector<const Item*> Items() const;
  platform::ui::HIMAGELIST StateImages() const { return m_Images; }
  // The check image an item draws (owner drawing's index).
  static int32_t CheckImage(SDKTagBaseC* tag);
  // Toggles item k (a click on its check area or Space).
  void Toggle(int32_t k);

  // The list view's procedure replaced by the check list's.
  static platform::ui::LRESULT ListProc(platform::ui::HWND list, platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam);

 protected:
  int32_t CreateInner(const platform::ui::CREATESTRUCTA* create) override;
  void AfterCreate() override;

 private:
  void FillList();
  Item* ItemAt(int32_t k) const;
  int32_t Count() const;
  void SetStateImage(int32_t k, int32_t image);
  void Select(int32_t k);
  void MoveSelection(int32_t to);
  void OnKey(platform::WPARAM key);
  void OnNotify(const platform::ui::NMHDR* header);
  void Draw(const platform::ui::DRAWITEMSTRUCT* item);
  int32_t FindText(const std::string& text) const;

  platform::ui::WNDPROC m_ListProc = nullptr;
  SDKCommonControls m_Common;
  platform::ui::HIMAGELIST m_Images = nullptr;
  bool m_Changing = false;
  int32_t m_UserSelection = -1;
  bool m_Focused = false;
  bool m_LeaveStepDone = false;
  std::vector<std::unique_ptr<Item>> m_Records;
};
