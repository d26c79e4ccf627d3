/*
 * Builds the date and number formats from a QLocale and holds the global copy; the C locale keeps
 * the struct's French defaults, and other locales overwrite all four fields from their own data.
 */
#include "app/core/FormatsLocaux.h"

TFormatsLocaux FormatsLocaux;

TFormatsLocaux TFormatsLocaux::fromLocale(const QLocale& locale)
{
    TFormatsLocaux formats;
    if (locale.language() == QLocale::C)
        return formats; // the French defaults
    formats.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    // The first non-letter of the short date pattern becomes the separator, so "dd.MM.yy" gives
    // '.'; a pattern without one keeps the default '/'.
    for (const QChar c : formats.shortDateFormat) {
        if (!c.isLetter()) {
            formats.dateSeparator = c;
            break;
        }
    }
    formats.decimalSeparator = locale.decimalPoint().at(0);
    // A locale without a group separator gets a null QChar here, not the default non-breaking
    // space.
    formats.thousandSeparator = locale.groupSeparator().isEmpty() ? QChar() : locale.groupSeparator().at(0);
    return formats;
}
