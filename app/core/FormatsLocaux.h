#pragma once

#include <QLocale>
#include <QString>

// The date and number formats of the user's locale, read once at start-up. A locale without a
// numeric short date (C, POSIX) takes the French one.
struct TFormatsLocaux {
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");
    QChar dateSeparator = QLatin1Char('/');
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QChar(0x00A0);

    static TFormatsLocaux fromLocale(const QLocale& locale);
};

extern TFormatsLocaux FormatsLocaux;
