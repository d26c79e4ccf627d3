#pragma once

class QCoreApplication;

namespace platform {

// Loads Qt's own French texts (standard dialogs, buttons, context menus) into `app`. False when the
// translation files are missing; the program then goes on with Qt's English texts.
bool installFrenchQtTranslations(QCoreApplication& app);

} // namespace platform
