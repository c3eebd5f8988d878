// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows speak the user's language when a translation of it is installed.

#include <QLocale>

class QCoreApplication;

namespace velmora::gui {

// Installs Velmora's translation for `locale` and Qt's own (the standard buttons) into
// `app`, each when one is found; without one the windows stay English.
void loadTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());

}  // namespace velmora::gui
