#pragma once
// The languages the game can be installed in: the Options page's labels and
// the codes the installation settles on.

struct Language {
  const char* label;
  const char* code;
};
inline constexpr int kLanguageCount = 6;
inline constexpr Language kLanguages[kLanguageCount] = {
    {"Auto", "auto"},         {"English", "en"}, {"Deutsch", "de"},
    {"Francais", "fr"},       {"Polski", "pl"},  {"Russkiy", "ru"},
};
