#pragma once
// The reasons the core gives itself for evidence it does not take; the log's lines that carry
// them are in log/LogTexts.h.
namespace sentor::evidence_text {

inline constexpr const char* kNoCapture = "이 플랫폼에서는 기록할 수 없음";
inline constexpr const char* kDumpFolder = "DUMP 폴더에는 기록하지 않음";
inline constexpr const char* kLogFolder = "Log 폴더에는 기록하지 않음";
inline constexpr const char* kFreeSpaceUnknown = "디스크 여유 공간을 알 수 없음";
inline constexpr const char* kLowDiskBefore = "디스크 여유 공간 ";
inline constexpr const char* kLowDiskMiddle = "MB, 최소 ";
inline constexpr const char* kLowDiskAfter = "MB 필요";

}  // namespace sentor::evidence_text
