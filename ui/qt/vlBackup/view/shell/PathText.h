#pragma once

#include <QString>

class QLabel;

namespace vl::view {

// Texts that may name paths (a drive's folders, a file on it), as a window
// shows them: a path may be 4,096 bytes with names of 255, longer than any
// line and, whole, taller than a small screen.

// `text` with each run of characters without a space that is longer than a
// line may be shortened in its middle, and free to break at any character.
// Only for showing: the whole text stays with the caller.
[[nodiscard]] QString breakablePaths(const QString& text);

// `text` free to break at any character of its long runs, none shortened.
[[nodiscard]] QString breakableWhole(const QString& text);

// What a shown text reads once its break marks are taken out.
[[nodiscard]] QString withoutBreaks(const QString& shown);

// Shows `text` as plain text in `label`, wrapped within the label's width
// however long its paths; with `linesPerPath`, a path longer than that many
// lines of the label's width (followed as it changes) is shortened in its
// middle. Shortened, the whole text is in the label's tool tip; it is always
// in the label's Copy menu.
void setPathText(QLabel& label, const QString& text, int linesPerPath = 0);

// Shortens the label's paths again for the width its layout has just given
// it, before it is shown (a hidden label hears of its size only once shown).
void refitPathText(QLabel& label);

// The whole text a label shows through setPathText, as Copy gives it.
[[nodiscard]] QString wholePathText(const QLabel& label);

} // namespace vl::view
