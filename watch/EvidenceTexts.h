#pragma once
// The log's texts about evidence taken before a kill, in one place.
namespace sentor::evidence_text {

inline constexpr const char* kSavedBefore = "강제 종료 전 VORAN 상태 기록 저장됨(";
inline constexpr const char* kPartialBefore = "강제 종료 전 VORAN 상태 기록 일부만 저장됨(";
inline constexpr const char* kFailedBefore = "강제 종료 전 VORAN 상태 기록 실패(";
inline constexpr const char* kSkippedBefore = "강제 종료 전 VORAN 상태 기록 생략(";
inline constexpr const char* kAfter = ")";
inline constexpr const char* kReasonSeparator = " : ";

// The reasons the core gives itself.
inline constexpr const char* kNoCapture = "이 플랫폼에서는 기록할 수 없음";
inline constexpr const char* kDumpFolder = "DUMP 폴더에는 기록하지 않음";
inline constexpr const char* kLogFolder = "Log 폴더에는 기록하지 않음";
inline constexpr const char* kFreeSpaceUnknown = "디스크 여유 공간을 알 수 없음";
inline constexpr const char* kLowDiskBefore = "디스크 여유 공간 ";
inline constexpr const char* kLowDiskMiddle = "MB, 최소 ";
inline constexpr const char* kLowDiskAfter = "MB 필요";

}  // namespace sentor::evidence_text
