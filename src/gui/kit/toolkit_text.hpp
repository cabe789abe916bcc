#pragma once
// The toolkit's own texts in Chinese: Qt's catalogue for its dialogs, and our table for the few
// toolkit words the window puts on its own buttons and titles.
#include <string>

class QApplication;

namespace mrw {

// Loads Qt's Chinese catalogue unless the language is English; the catalogue lives as long as the app.
void installTranslations(QApplication& app);
// A toolkit word ("OK", "Cancel", "Error", ...) in the window's language.
std::string toolkitText(const char* english);

}  // namespace mrw
