// The language of the window. Its texts are written in Chinese, the language it was made in,
// and translated into English with Qt's translations (translations/pointtool_en.ts, built into
// the window as a resource). What the actions write into the boxes and files is data and stays
// as it is in every language.
#pragma once

#include <QStringList>

class QCoreApplication;

namespace pointtool {

// Whether the window speaks Chinese to a user whose preferred languages are `ui_languages`,
// most preferred first, as QLocale::uiLanguages() gives them: for a first language that is
// Chinese (any "zh" one), and for none or the C or POSIX locale, Chinese being the texts' own
// language; English for any other.
bool SpeaksChinese(const QStringList& ui_languages);

// Installs into `app` the translation for `ui_languages`: none for Chinese, else the English
// one; and makes it the language of the actions' warnings (SetLanguage()). False when the
// English one was wanted but could not be loaded.
bool InstallTranslation(QCoreApplication& app, const QStringList& ui_languages);

}  // namespace pointtool
