// The DOS error numbers that the DOS calls return (0 is success).
#pragma once
#include <cstdint>

namespace dos {

constexpr int kOk = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kMcbDestroyed = 7;
constexpr int kNotEnoughMemory = 8;
constexpr int kInvalidBlock = 9;
constexpr int kBadFormat = 11;
constexpr int kInvalidAccess = 12;
constexpr int kInvalidDrive = 15;
constexpr int kCurrentDirectory = 16;
constexpr int kNotSameDevice = 17;
constexpr int kNoMoreFiles = 18;
constexpr int kSeekError = 25;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kDiskFull = 39;
constexpr int kFileExists = 80;
constexpr int kFailOnInt24 = 83;
constexpr int kInvalidParameter = 87;

}  // namespace dos

namespace dos {

// The codes a critical error hands the handler in vector 24h (DI).
constexpr std::uint8_t kWriteProtected = 0;
constexpr std::uint8_t kNotReady = 2;
constexpr std::uint8_t kWriteFault = 10;
constexpr std::uint8_t kReadFault = 11;

}  // namespace dos
