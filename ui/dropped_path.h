#pragma once
// A path the player hands over without the browser: a file or folder
// dropped on the window, or a path pasted (as Explorer's "Copy as path"
// gives it, in quotes).

#include <string>

struct WizardState;

// The pasted text as a path: blanks, line breaks and one pair of double
// quotes around it removed, its separators the system's.
std::string cleanPastedPath(const std::string& text);

// What kind of source a path is, as the browser and a drop see it.
enum class SourceKind { None, Installer, GameFolder, ModArchive, ModFolder };
SourceKind sourceKindOf(const std::string& path);

// A dropped (or pasted) path on the Welcome, Game Files or Options page:
// an installer or a game folder goes into the first field, a mod archive
// or a mod folder into the second, and the Game Files page shows; a path
// of no known kind is refused with a line on that page. Nothing happens
// while the installation runs or after it.
void takeDroppedPath(WizardState& state, const std::string& path);
