#pragma once

class QWidget;

namespace zt {

// Makes the texts of a built page fit and names its controls, whoever built
// it. Run again whenever texts may have changed (captions, shows, answers):
// it only ever widens, and it leaves alone what a page set itself.
//
// - A control is never narrower than its text: edits (also every later
//   text, the number edits of the pages), labels, buttons, check boxes,
//   boxes and group titles get the width their text needs; a table gets
//   room for every column and its headings. What does not fit the window
//   then scrolls with the page, instead of being cut.
// - An edit that is not being typed in shows its text from the first
//   character (a long number must not look like a short one).
// - Every edit, box and button has an accessible name: a button its text,
//   a control without one the label before it in its layout (as its buddy,
//   so the name follows the language), or its column's and row's headings.
void fitTexts(QWidget* page);

} // namespace zt
