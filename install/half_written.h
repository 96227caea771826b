#pragma once
// Files that a Setup ended in the middle of a write (a power cut, the task
// manager) left beside their targets: every file is written under a fresh
// name first (a NewFile's: "<name>.~tkr<number>") and takes its own name
// once whole, so such a file never holds anything the installation needs.

#include <cstddef>
#include <filesystem>
#include <vector>

// Every such file under folder (links are not followed).
std::vector<std::filesystem::path> findHalfWrittenFiles(const std::filesystem::path& folder);
// Removes files (a read-only one too); how many were removed.
std::size_t removeHalfWrittenFiles(const std::vector<std::filesystem::path>& files);
// Removes every such file under folder (links are removed, never
// followed); how many were removed.
std::size_t removeHalfWrittenFiles(const std::filesystem::path& folder);
