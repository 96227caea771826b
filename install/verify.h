#pragma once
// --verify [FOLDER]: every file the record lists is checked, its size first
// and then its SHA-1, on every core; one line for each problem and a
// summary on standard output and in a log of its own.

#include <string>

// Checks the installation in folder (empty: the one Setup finds, as the
// uninstaller does); the log goes to logFile (empty: a new one in the
// temporary folder). Exit code: 0 whole, 1 not whole or not checked.
int runVerify(const std::string& folder, const std::string& logFile);

// A count with a comma between each three digits ("1,254").
std::string countText(std::size_t count);
