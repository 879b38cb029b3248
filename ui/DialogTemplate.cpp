/*
 * Holds the dialog's layout as constant tables and gives read access to them. The control table
 * and the mode entries are tied together by one template object, which SentorDialogTemplate hands
 * out whole, while FindDialogControl searches the same control table by id. Everything is built at
 * compile time and never changes, so the references and pointers returned stay valid for the life
 * of the program.
 */
#include "ui/DialogTemplate.h"

namespace sentor {
namespace {

// The up-downs carry UDS_NOTHOUSANDS (0x80): with grouping they would write "1,000" into their
// edit, which Save then refuses as no integer.
constexpr DialogControl kControls[] = {
    {IDC_STATIC, kClassStatic, "감시 위치", 6, 6, 42, 8, 0x50020000, 0},
    {IDC_INSTALL_PATH, kClassEdit, nullptr, 66, 6, 258, 12, 0x50800800, 0},
    {IDC_RUN_HISTORY, kClassStatic, "현재 상태", 6, 42, 319, 8, 0x50020000, 0},
    {IDC_STATUS, kClassEdit, nullptr, 6, 54, 264, 12, 0x50000881, 0x00020000},
    {IDC_STATIC, kClassStatic, "프로젝트 경로", 6, 24, 54, 8, 0x50020000, 0},
    {IDC_PROJECT_PATH, kClassEdit, nullptr, 66, 24, 258, 12, 0x58010080, 0x00020000},
    {IDC_STATIC, kClassStatic, "Timeout", 12, 134, 42, 8, 0x50020000, 0},
    {IDC_TIMEOUT, kClassEdit, nullptr, 54, 132, 33, 14, 0x50812080, 0},
    {IDC_TIMEOUT_SPIN, kClassUpDown, nullptr, 88, 132, 10, 14, 0x500000B6, 0},
    {IDC_STATIC, kClassStatic, "초", 100, 135, 20, 8, 0x50020000, 0},
    {IDC_PAUSE, kClassButton, "일시 정지", 276, 54, 48, 42, 0x50010001, 0},
    {IDC_STATIC, kClassButton, "감시 설정", 6, 102, 318, 48, 0x50000007, 0},
    {IDC_STATIC, kClassStatic, "감시 모드", 12, 116, 42, 8, 0x50020000, 0},
    {IDC_MODE, kClassComboBox, nullptr, 53, 114, 143, 66, 0x50210003, 0},
    {IDC_PROCESS_MEMORY, kClassStatic, "시스템 메모리 현황", 6, 72, 263, 8, 0x50020000, 0},
    {IDC_MEMORY_STATUS, kClassStatic, "메모리 현황", 6, 84, 264, 12, 0x50020001, 0x00000200},
    {IDC_STATIC, kClassStatic, "%", 306, 135, 17, 8, 0x50020000, 0},
    {IDC_MEMORY_CHECK, kClassButton, "메모리 사용율 검사 사용", 150, 134, 96, 10, 0x50010003, 0},
    {IDC_THRESHOLD, kClassEdit, nullptr, 258, 132, 40, 14, 0x50812080, 0},
    {IDC_THRESHOLD_SPIN, kClassUpDown, nullptr, 294, 132, 10, 14, 0x500000B6, 0},
    {IDC_SAVE, kClassButton, "설정값 저장", 234, 114, 84, 14, 0x50010000, 0},
};

// Index 0 gives Enable 0, index 1 gives Enable 1. The Win32 resource stores them as code page 949.
constexpr const char* kModeEntries[] = {
    "수동 실행 및 종료",
    "VoranX 기동시 자동 실행 후 수동 종료",
};

// Refers to the two tables above, so a control or mode entry added there becomes part of the
// template without a change here.
constexpr DialogTemplate kTemplate{
    IDD_SENTOR_DIALOG, "Sentor", 331, 155, "MS Shell Dlg", 9, 0x90CA00C8, 0x00040000,
    kControls,         kModeEntries,
};

}  // namespace

const DialogTemplate& SentorDialogTemplate() { return kTemplate; }

// Returns a pointer into the table, or null when no control has the id, so callers must check
// before use.
const DialogControl* FindDialogControl(int id) {
  // Several controls share IDC_STATIC, so it identifies none of them; without this test the search
  // would return the first label.
  if (id == IDC_STATIC) return nullptr;
  for (const DialogControl& c : kControls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

}  // namespace sentor
