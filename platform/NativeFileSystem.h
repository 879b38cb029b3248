#pragma once
#include <memory>

#include "platform/FileSystem.h"

namespace sentor {

// The file system of the machine the program runs on (platform/<os>/).
std::unique_ptr<FileSystem> MakeNativeFileSystem();

}  // namespace sentor
