#pragma once

// Qt's own texts in Japanese, like the program's, in every locale. Each catalogue is loaded once for
// the whole program; false when it is not installed, and Qt's texts then stay in English.

// The base catalogue: the standard buttons of the message boxes, the file and colour dialogs, the
// text boxes' context menus. Loaded at start-up.
bool loadQtTranslations();

// The help module's catalogue (the help window's search and index), loaded when that window first
// opens, so that a start without help reads one catalogue only.
bool loadQtHelpTranslations();
