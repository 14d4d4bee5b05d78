#pragma once
// Qt's own Japanese texts for its standard dialogs and buttons ("Look in:",
// "Cancel"), whatever the locale: every text of the programs is Japanese.
class QCoreApplication;
class QTranslator;

namespace widgets {

// Installs qtbase_ja from Qt's translations folder into the application, which
// owns it. Null when the file is missing or unreadable: the dialogs then stay
// English.
QTranslator* loadJapaneseTranslations(QCoreApplication& app);

} // namespace widgets
