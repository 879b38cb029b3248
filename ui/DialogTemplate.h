#pragma once
// The main window's template IDD_SENTOR_DIALOG as data: the Qt host lays it out from this table
// and the Win32 resource script states the same values.
#include <cstdint>
#include <span>

#include "ui/resource.h"

namespace sentor {

// Window classes of the template's controls (the Win32 class names).
inline constexpr const char* kClassStatic = "STATIC";
inline constexpr const char* kClassEdit = "EDIT";
inline constexpr const char* kClassButton = "BUTTON";
inline constexpr const char* kClassComboBox = "COMBOBOX";
inline constexpr const char* kClassUpDown = "msctls_updown32";

// Style bits of the template that the hosts interpret.
inline constexpr std::uint32_t kStyleWsDisabled = 0x08000000;
inline constexpr std::uint32_t kStyleWsTabStop = 0x00010000;
inline constexpr std::uint32_t kStyleEsCenter = 0x0001;
inline constexpr std::uint32_t kStyleEsNumber = 0x2000;
inline constexpr std::uint32_t kStyleEsReadOnly = 0x0800;
inline constexpr std::uint32_t kStyleWsBorder = 0x00800000;
inline constexpr std::uint32_t kStyleSsCenter = 0x0001;
inline constexpr std::uint32_t kStyleBsDefPushButton = 0x0001;
inline constexpr std::uint32_t kStyleBsAutoCheckBox = 0x0003;
inline constexpr std::uint32_t kStyleBsGroupBox = 0x0007;
inline constexpr std::uint32_t kStyleBsTypeMask = 0x000F;
inline constexpr std::uint32_t kExStyleClientEdge = 0x00000200;
inline constexpr std::uint32_t kExStyleStaticEdge = 0x00020000;

struct DialogControl {
  int id;
  const char* className;
  const char* caption;  // nullptr: no caption
  int x, y, cx, cy;     // dialog units
  std::uint32_t style;
  std::uint32_t exStyle;
};

struct DialogTemplate {
  int id;
  const char* title;
  int cx, cy;  // dialog units
  const char* fontName;
  int fontPointSize;
  std::uint32_t style;
  std::uint32_t exStyle;
  std::span<const DialogControl> controls;  // template order, which is the tab order
  std::span<const char* const> modeEntries;  // the mode list's initial entries, in order
};

// IDD_SENTOR_DIALOG.
const DialogTemplate& SentorDialogTemplate();

// The control with `id` in the template; nullptr for IDC_STATIC or an unknown id.
const DialogControl* FindDialogControl(int id);

}  // namespace sentor
