#pragma once
// Small layouts and text helpers the contest pages share: a row or a column of widgets, a form sheet's
// content, a shortened text, an error dialog of one text.
#include <cstddef>
#include <initializer_list>
#include <string>

#include "gui/kit/layouts.hpp"

class QFormLayout;
class QWidget;

namespace mrw {

struct guiApp;

// The items side by side, or above each other, without margins, in a widget of their own.
QWidget* rowOf(std::initializer_list<lineItem> items, int spacing);
QWidget* columnOf(std::initializer_list<lineItem> items, int spacing);
// A form sheet's content: the form, and a caption or other widget under it when given.
QWidget* formContent(QFormLayout* form, QWidget* under = nullptr);
// Empties a holder's layout (the widgets hidden and deleted later) and puts child, when given, in it.
void replaceContent(QWidget* holder, QWidget* child);

// A text of more than limit code points becomes its first limit - 1 followed by "…".
std::string shorten(const std::string& text, size_t limit);

// The window's error dialog with text; nothing without a window.
void showFailure(guiApp* g, const std::string& text);

}  // namespace mrw
