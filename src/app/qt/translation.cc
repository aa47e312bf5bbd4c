/*
 * Decides between Chinese and English from the first preferred language alone, sets the warnings'
 * language to match, and only for English loads a translator, so a failed load leaves English
 * warnings beside Chinese window texts.
 */
#include "app/qt/translation.h"

#include <QCoreApplication>
#include <QTranslator>

#include "messages/messages.h"

namespace pointtool {

bool SpeaksChinese(const QStringList& ui_languages) {
  if (ui_languages.isEmpty()) return true;
  const QString& first = ui_languages.front();
  // The separator is part of the prefix so that "zh-CN" and "zh_TW" match but "zha" does not.
  return first.isEmpty() || first == QLatin1String("C") || first == QLatin1String("POSIX") ||
         first == QLatin1String("zh") || first.startsWith(QLatin1String("zh-")) ||
         first.startsWith(QLatin1String("zh_"));
}

bool InstallTranslation(QCoreApplication& app, const QStringList& ui_languages) {
  // The actions' warnings in the message boxes speak the window's language too.
  SetLanguage(SpeaksChinese(ui_languages) ? Language::kChinese : Language::kEnglish);
  if (SpeaksChinese(ui_languages)) return true;
  // Owned by `app`, because installTranslator() takes no ownership and the translator must outlive
  // this call.
  auto* english = new QTranslator(&app);
  if (!english->load(QStringLiteral(":/i18n/pointtool_en.qm"))) {
    delete english;
    return false;
  }
  QCoreApplication::installTranslator(english);
  return true;
}

}  // namespace pointtool
